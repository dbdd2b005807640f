// Every exponent vector of n variables and total degree d, in
// degree-lexicographic order, written as the rows of a matrix.
#pragma once

#include <cstdint>

#include "hompoly/interrupt.hpp"
#include "hompoly/rank.hpp"
#include "hompoly/span.hpp"

namespace hompoly {

// The size of the list of (n, d).
struct list_size {
  // The rows exponent_list writes: 1 for d = 0 (n zeros, or one empty row
  // for n = 0), n for d = 1, 1 for n = 1, 0 for n = 0 otherwise, and
  // C(n + d - 1, d) in general.
  std::int64_t rows = 0;
  double working_bytes = 0.0;  // a bound on what exponent_list allocates for itself on the threads
};

// The size for (n, d), written on up to `threads` threads.  argument_error
// for n < 0 (badCount) and for d < 0 (badDegree), overflow_error when the
// row count exceeds 2^63 - 1.
[[nodiscard]] list_size exponent_list_size(std::int32_t n, std::int32_t d, std::int32_t threads = 1);

// Writes the rows x n matrix into `out` (its rows from exponent_list_size),
// element (i, j) at out[i + j * rows].  Each column is written as runs of
// one value, so the cost is that of filling the storage once.  Polls
// `interrupt`, when given, every 2^20 elements or so (interrupted_error).
void exponent_list(std::int32_t n, std::int32_t d, span<double> out, interrupt_check* interrupt = nullptr);

// The same in `order` (row-major: element (i, j) at out[i * n + j]), T
// double or std::int64_t, the rows shared among up to `threads` threads
// where the list holds 2^18 elements or more; only the calling thread
// polls `interrupt`.
template <class T>
void exponent_list(std::int32_t n, std::int32_t d, span<T> out, matrix_order order,
                   interrupt_check* interrupt, std::int32_t threads);

}  // namespace hompoly
