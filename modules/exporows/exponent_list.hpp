// Every exponent vector of n variables and total degree d, in
// degree-lexicographic order, written as the rows of a column-major matrix.
#pragma once

#include <cstdint>

#include "hompoly/interrupt.hpp"
#include "hompoly/span.hpp"

namespace hompoly {

// The number of rows exponent_list writes: 1 for d = 0 (n zeros, or one
// empty row for n = 0), n for d = 1, 1 for n = 1 and for a negative d with
// n >= 2 (the row (d, 0, ..., 0)), 0 for n = 0 otherwise, and
// C(n + d - 1, d) in general.  argument_error for n < 0, overflow_error
// when the count exceeds 2^63 - 1.
[[nodiscard]] std::int64_t exponent_list_rows(std::int32_t n, std::int32_t d);

// Writes the rows x n matrix into `out` (rows = exponent_list_rows(n, d)),
// element (i, j) at out[i + j * rows].  Each column is written as runs of
// one value, so the cost is that of filling the storage once.  Polls
// `interrupt`, when given, every 2^20 elements or so (interrupted_error).
void exponent_list(std::int32_t n, std::int32_t d, span<double> out, interrupt_check* interrupt = nullptr);

}  // namespace hompoly
