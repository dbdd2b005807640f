// The host layer: the only code that knows mxArray.  It checks argument
// counts, reads inputs whatever their class, creates outputs with their
// sizes checked, and turns every failure into a host error raised after
// all C++ scopes of the call have closed (the host's error call does not
// unwind them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <stdexcept>
#include <vector>

#include "hompoly/errors.hpp"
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

// The elements of a real, full, numeric or logical input as doubles: the
// host's own storage for a double input, a converted copy otherwise.
class real_array {
 public:
  real_array(const call& c, int index, const char* name);
  [[nodiscard]] std::span<const double> values() const { return {data_, size_}; }
  [[nodiscard]] std::size_t rows() const { return rows_; }
  [[nodiscard]] std::size_t columns() const { return columns_; }

 private:
  const double* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t rows_ = 0;
  std::size_t columns_ = 0;
  std::vector<double> converted_;
};

// Raises tooLarge unless `bytes` of results fit comfortably in this
// machine's memory (the host may hold a result twice while taking it over).
void check_memory(const call& c, double bytes);

// A new real double matrix; its storage is not cleared.
[[nodiscard]] mxArray* create_matrix(std::int64_t rows, std::int64_t columns);
[[nodiscard]] std::span<double> doubles(mxArray* a);

// Whether the caller has a slot for output `index` (0-based): the host
// always provides the first, and as many as were requested.
[[nodiscard]] inline bool wants(const call& c, int index) { return index < (c.nlhs > 0 ? c.nlhs : 1); }
inline void set_output(const call& c, int index, mxArray* a) {
  if (wants(c, index)) c.plhs[index] = a;
}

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
