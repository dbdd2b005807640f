// The Octave-native host: the only code of the oct-files that knows
// octave_value.  Inputs are read in place, outputs are Octave's own arrays
// that the core fills, and a failure is raised as an Octave error with its
// identifier; the entries' argument handling is face.hpp's.
#pragma once

#include <octave/oct.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "face.hpp"
#include "hompoly/interrupt.hpp"
#include "hompoly/span.hpp"

namespace hompoly::oct {

// Octave's interrupt state (Ctrl-C), for core routines that poll it.
class host_interrupt final : public interrupt_check {
 public:
  [[nodiscard]] bool requested() override;
};

// One call of an entry, as Octave hands it over.
class host {
 public:
  using index = octave_idx_type;
  using interrupt = host_interrupt;
  // Octave keeps the arrays an oct-file returns: one copy of each result.
  static constexpr double copies = 1.0;

  host(const char* module, const char* usage, const octave_value_list& args, int nargout)
      : module_(module), usage_(usage), args_(args), nargout_(nargout) {}

  [[nodiscard]] const char* module() const { return module_; }
  [[nodiscard]] const char* usage() const { return usage_; }
  [[nodiscard]] int inputs() const { return static_cast<int>(args_.length()); }
  [[nodiscard]] int outputs() const { return nargout_; }

  // Input `index` (0-based) whole; badType naming it unless it is a real,
  // full, numeric or logical array.  A range is made an array first.
  [[nodiscard]] face::element_view read_elements(int index, const char* name) const;
  [[nodiscard]] bool is_text(int index) const { return args_(index).is_string(); }
  // The option string of input `index`, matched case-insensitively against
  // `choices`; returns the matching choice's position.  badOption otherwise.
  [[nodiscard]] std::size_t read_option(int index, std::initializer_list<const char*> choices) const;

  // A new double matrix; its storage is not cleared.
  [[nodiscard]] static NDArray create_matrix(std::int64_t rows, std::int64_t columns);
  [[nodiscard]] static span<double> doubles(NDArray& a);
  // A new rows-by-columns sparse double matrix with room for `entries`;
  // its storage is not cleared.
  [[nodiscard]] static face::compressed_columns<SparseMatrix, octave_idx_type> create_compressed_columns(
      std::int64_t rows, std::int64_t columns, std::int64_t entries);
  // Gives `a` the dimensions of input `index`, which has as many elements.
  void take_shape(NDArray& a, int index) const { a = a.reshape(args_(index).dims()); }
  void set_output(int index, const NDArray& a) { output(index, octave_value(a)); }
  void set_output(int index, const SparseMatrix& a) { output(index, octave_value(a)); }
  [[nodiscard]] const octave_value_list& results() const { return results_; }

  // Nothing: the core's threads end in its static destructor, which runs
  // as Octave unloads the oct-file.
  static void prepare() {}
  // Octave's error unwinds C++ scopes; it is raised, as the MEX host's is,
  // once the body's have closed, with the message as Octave gives a MEX
  // file's: after the function's name.
  void raise(const face::failure& f) const;

 private:
  void output(int index, const octave_value& v) {
    if (face::wants(*this, index)) results_(index) = v;
  }

  const char* module_;
  const char* usage_;
  const octave_value_list& args_;
  int nargout_;
  octave_value_list results_;
  // Inputs that had to be made arrays (ranges), kept while the call reads them.
  mutable std::vector<octave_value> made_;
};

// The help text of `<name>.m` beside the oct-file `library`: the one copy
// of a module's help, which Octave shows for the oct-file.
[[nodiscard]] std::string help_beside(const octave::dynamic_library& library);

// The body of `Entry` (face.hpp's entries) as one call of the oct-file.
template <class Entry>
octave_value_list enter(const octave_value_list& args, int nargout) {
  host h(Entry::name, Entry::usage, args, nargout);
  face::run(h, [&] { Entry::body(h); });
  return h.results();
}

}  // namespace hompoly::oct

// An oct-file's function `name`: DEFUN_DLD, with its help text read as
// Octave loads the oct-file (`shl` is the library DEFUN_DLD's installer is
// given) from the <name>.m beside it.
#define HOMPOLY_DEFUN(name)                                         \
  DEFUN_DLD(name, args, nargout, hompoly::oct::help_beside(shl)) {  \
    return hompoly::oct::enter<hompoly::face::name>(args, nargout); \
  }
