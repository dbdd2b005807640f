// The MEX host: the only code that knows mxArray.  It reads inputs
// whatever their class, creates outputs, and raises a failure as a host
// error after all C++ scopes of the call have closed (the host's error
// call does not unwind them); the entries' argument handling is face.hpp's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "face.hpp"
#include "hompoly/interrupt.hpp"
#include "hompoly/span.hpp"
#include "mex.h"

namespace hompoly::mex {

// The host's interrupt state (Ctrl-C), for core routines that poll it.
class host_interrupt final : public interrupt_check {
 public:
  [[nodiscard]] bool requested() override;
};

// One call of an entry, as the host hands it over.
class host {
 public:
  using index = mwIndex;
  using interrupt = host_interrupt;
  // How many copies of a call's results the host holds at once: Octave
  // copies every MEX output while taking it over, MATLAB takes the arrays
  // themselves.
#if defined(HAVE_OCTAVE)
  static constexpr double copies = 2.0;
#else
  static constexpr double copies = 1.0;
#endif

  host(const char* module, const char* usage, int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs)
      : module_(module), usage_(usage), nlhs_(nlhs), plhs_(plhs), nrhs_(nrhs), prhs_(prhs) {}

  [[nodiscard]] const char* module() const { return module_; }
  [[nodiscard]] const char* usage() const { return usage_; }
  [[nodiscard]] int inputs() const { return nrhs_; }
  [[nodiscard]] int outputs() const { return nlhs_; }
  [[nodiscard]] const mxArray* input(int index) const { return prhs_[index]; }

  // Input `index` (0-based) whole; badType naming it unless it is a real,
  // full, numeric or logical array.
  [[nodiscard]] face::element_view read_elements(int index, const char* name) const;
  [[nodiscard]] bool is_text(int index) const { return mxIsChar(prhs_[index]); }
  // The option string of input `index`, matched case-insensitively against
  // `choices`; returns the matching choice's position.  badOption otherwise.
  [[nodiscard]] std::size_t read_option(int index, std::initializer_list<const char*> choices) const;

  // A new real double matrix; its storage is not cleared.
  [[nodiscard]] static mxArray* create_matrix(std::int64_t rows, std::int64_t columns);
  [[nodiscard]] static span<double> doubles(mxArray* a);
  // A new rows-by-columns sparse double matrix with room for `entries`.
  [[nodiscard]] static face::compressed_columns<mxArray*, mwIndex> create_compressed_columns(
      std::int64_t rows, std::int64_t columns, std::int64_t entries);
  // Gives `a` the dimensions of input `index`, which has as many elements.
  void take_shape(mxArray* a, int index) const;
  void set_output(int index, mxArray* a) const {
    if (face::wants(*this, index)) plhs_[index] = a;
  }

  // Has the host stop the worker threads before it unloads the module.  On
  // every call: a module the loader cannot unload keeps its statics across
  // a clear, while the host forgets the handler.
  static void prepare();
  static void raise(const face::failure& f);

 private:
  const char* module_;
  const char* usage_;
  int nlhs_;
  mxArray** plhs_;
  int nrhs_;
  const mxArray** prhs_;
};

// The body of `Entry` (face.hpp's entries) as one MEX call.
template <class Entry>
void enter(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  host h(Entry::name, Entry::usage, nlhs, plhs, nrhs, prhs);
  face::run(h, [&] { Entry::body(h); });
}

}  // namespace hompoly::mex
