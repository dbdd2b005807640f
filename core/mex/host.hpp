// The host layer: the only code that knows mxArray.  It checks argument
// counts, reads inputs whatever their class, creates outputs with their
// sizes checked, and turns every failure into a host error raised after
// all C++ scopes of the call have closed (the host's error call does not
// unwind them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "hompoly/errors.hpp"
#include "hompoly/interrupt.hpp"
#include "hompoly/span.hpp"
#include "mex.h"

namespace hompoly::mex {

// One call of an entry, as the host hands it over.
struct call {
  const char* module;
  const char* usage;
  int nlhs;
  mxArray** plhs;
  int nrhs;
  const mxArray** prhs;
};

// Refuses a call with fewer or more inputs than the entry takes, or with
// more outputs requested than it gives.
void check_arguments(const call& c, int min_inputs, int max_inputs, int max_outputs);

// The first element of input `index` (0-based), truncated toward zero to a
// 32-bit integer.  The input must be real, full, numeric or logical and not
// empty; the value finite and within the 32-bit range.
[[nodiscard]] std::int32_t read_int32(const call& c, int index, const char* name);

// Every value truncated toward zero to a 32-bit integer; each must be
// finite and within the 32-bit range.
[[nodiscard]] std::vector<std::int32_t> to_int32(span<const double> values, const char* name);

// The elements of a real, full, numeric or logical input as doubles: the
// host's own storage for a double input, a converted copy otherwise.
class real_array {
 public:
  real_array(const call& c, int index, const char* name);
  [[nodiscard]] span<const double> values() const { return {data_, size_}; }
  [[nodiscard]] std::size_t rows() const { return rows_; }
  [[nodiscard]] std::size_t columns() const { return columns_; }

 private:
  const double* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t rows_ = 0;
  std::size_t columns_ = 0;
  std::vector<double> converted_;
};

// The elements of a real, full, numeric or logical input in their own
// type, read in place (checked as real_array checks); rows and columns
// as the host counts them (columns: every dimension after the first).
struct element_view {
  mxClassID type;
  const void* data;
  std::size_t size;
  std::size_t rows = 0;
  std::size_t columns = 0;
};
[[nodiscard]] element_view read_elements(const call& c, int index, const char* name);

// Calls f(span<const E>) with E the element type of the view.
template <class F>
void visit_elements(const element_view& v, F&& f) {
  auto as = [&](auto* typed) {
    using E = std::remove_cv_t<std::remove_pointer_t<decltype(typed)>>;
    f(span<const E>(static_cast<const E*>(v.data), v.size));
  };
  switch (v.type) {
    case mxDOUBLE_CLASS:
      as(static_cast<const double*>(nullptr));
      break;
    case mxSINGLE_CLASS:
      as(static_cast<const float*>(nullptr));
      break;
    case mxINT8_CLASS:
      as(static_cast<const std::int8_t*>(nullptr));
      break;
    case mxUINT8_CLASS:
      as(static_cast<const std::uint8_t*>(nullptr));
      break;
    case mxINT16_CLASS:
      as(static_cast<const std::int16_t*>(nullptr));
      break;
    case mxUINT16_CLASS:
      as(static_cast<const std::uint16_t*>(nullptr));
      break;
    case mxINT32_CLASS:
      as(static_cast<const std::int32_t*>(nullptr));
      break;
    case mxUINT32_CLASS:
      as(static_cast<const std::uint32_t*>(nullptr));
      break;
    case mxINT64_CLASS:
      as(static_cast<const std::int64_t*>(nullptr));
      break;
    case mxUINT64_CLASS:
      as(static_cast<const std::uint64_t*>(nullptr));
      break;
    case mxLOGICAL_CLASS:
      as(static_cast<const mxLogical*>(nullptr));
      break;
    default:
      throw hompoly::error("badType", "unsupported input class");
  }
}

// Raises tooLarge unless `bytes` of results fit comfortably in this
// machine's memory (the host may hold a result twice while taking it over).
void check_memory(const call& c, double bytes);

// A new real double matrix; its storage is not cleared.
[[nodiscard]] mxArray* create_matrix(std::int64_t rows, std::int64_t columns);
[[nodiscard]] span<double> doubles(mxArray* a);

// Whether the caller has a slot for output `index` (0-based): the host
// always provides the first, and as many as were requested.
[[nodiscard]] inline bool wants(const call& c, int index) { return index < (c.nlhs > 0 ? c.nlhs : 1); }
inline void set_output(const call& c, int index, mxArray* a) {
  if (wants(c, index)) c.plhs[index] = a;
}

// A new rows-by-columns sparse double matrix with exactly one stored entry
// per column: the caller writes column k's 0-based row into row_of[k] and
// its value into values[k]; the column starts are set here.
struct one_per_column {
  mxArray* array;
  span<mwIndex> row_of;
  span<double> values;
};
[[nodiscard]] one_per_column create_one_per_column(std::int64_t rows, std::int64_t columns);

// Whether input `index` is a character row vector; throws nothing.
[[nodiscard]] bool is_text(const call& c, int index);

// The option string of input `index`, matched case-insensitively against
// `choices`; returns the matching choice's position.  badOption naming the
// input otherwise.
[[nodiscard]] std::size_t read_option(const call& c, int index, std::initializer_list<const char*> choices);

// The host's interrupt state (Ctrl-C), for core routines that poll it.
class host_interrupt final : public interrupt_check {
 public:
  [[nodiscard]] bool requested() override;
};

namespace detail {
struct failure {
  char id[96];
  char message[512];
};
void describe(failure& f, const char* module, const char* mnemonic, const char* text);
void raise(const failure& f);
}  // namespace detail

// Runs an entry's body.  A failure is copied into fixed storage while the
// body's objects are released, and only then raised as a host error with
// the identifier hompoly:<module>:<mnemonic>.  The host's own errors pass.
template <class Body>
void run(const call& c, Body&& body) {
  detail::failure f{};
  bool failed = false;
  try {
    body();
  } catch (const hompoly::error& e) {
    detail::describe(f, c.module, e.mnemonic(), e.what());
    failed = true;
  } catch (const std::bad_alloc&) {
    detail::describe(f, c.module, "outOfMemory", "out of memory");
    failed = true;
  } catch (const std::length_error&) {
    detail::describe(f, c.module, "tooLarge", "the result is too large for this machine");
    failed = true;
  }
  if (failed) detail::raise(f);
}

}  // namespace hompoly::mex
