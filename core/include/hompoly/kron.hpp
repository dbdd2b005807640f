// The moment structure of a Kronecker product of degree-1 moment
// matrices: the combined moment held by every entry of the product.
#pragma once

#include <cstdint>

#include "hompoly/interrupt.hpp"
#include "hompoly/span.hpp"

namespace hompoly {

// The sizes of the product of the degree-1 bases of counts[0], ...,
// counts[k - 1] variables.
struct combined_size {
  std::int64_t moments = 0;      // P = prod C(n_i + 1, 2), the combined moments
  std::int64_t entry_count = 0;  // E = prod n_i^2, the entries of the combined moment matrix
  double working_bytes = 0.0;    // a bound on what combine_blocks allocates for itself
};

// The sizes for `counts`.  count_error "every variable count must be
// at least 1, got <n>" for the first count below 1 in input order; argument_error (noFactors) for no counts;
// overflow_error when a factor's moment matrix has 2^31 entries or more,
// or P or E exceed 2^63 - 1.
[[nodiscard]] combined_size combined_moment_size(span<const std::int32_t> counts);

// For the product of the degree-1 bases of counts[0], ..., counts[k - 1]
// variables, whose combined moment matrix is kron(M_1, ..., M_k) with M_1
// outermost: writes to moment_of[p - 1], for every position p = 1 .. E of
// that matrix (1-based, column-major), the number of the combined moment
// it holds, counted from `first` (1 for the moment numbers 1 .. P, 0 for
// 0-based row indices).  Combined moment (r_1, ..., r_k), r_i the factor's
// rank of x_a * x_b among its degree-2 monomials, has number
// first + sum_i (r_i - 1) * M_{i+1} * ... * M_k: lexicographic, r_1 most
// significant.  moment_of must have E entries.  Errors as
// combined_moment_size.  Index is std::int32_t (when P and E fit in it),
// std::int64_t or std::size_t.  Polls
// `interrupt`, when given, after about every 2^20 entries of every
// factor's pass (interrupted_error).
template <class Index>
combined_size combine_blocks(span<const std::int32_t> counts, span<Index> moment_of, Index first,
                             interrupt_check* interrupt = nullptr);

}  // namespace hompoly
