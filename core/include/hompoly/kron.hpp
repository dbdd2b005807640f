// The moment structure of a Kronecker product of moment matrices: index
// pairs of a Kronecker product, the moments of one factor grouped by
// position, and the combined moment held by every entry of the product.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hompoly/interrupt.hpp"
#include "hompoly/span.hpp"

namespace hompoly {

// The entries of kron(first, second) that pair entry a of `first` (size_a
// entries) with entry b of `second` (size_b entries), for every a of `a`
// (outer loop) and every b of `b` (inner loop), in that order.  Entries
// are 1-based column-major linear indices of square matrices; the first
// matrix is the outer factor.  Indices are not compared with the sizes:
// the index formula applies to every value.  shape_error "Argument X has
// to be a square matrix" when a size is not a perfect square (negative
// sizes included) or is 0 while its list is not empty; overflow_error when
// size_a * size_b or a result index leaves 64 bits.
[[nodiscard]] std::vector<std::int64_t> kron_indices(span<const std::int64_t> a, std::int64_t size_a,
                                                     span<const std::int64_t> b, std::int64_t size_b);

// Lists 0 .. size() - 1 stored back to back: list r is
// values[offsets[r] .. offsets[r + 1]).
struct flat_lists {
  std::vector<std::int64_t> offsets;
  std::vector<std::int64_t> values;

  [[nodiscard]] std::size_t size() const { return offsets.empty() ? 0 : offsets.size() - 1; }
  [[nodiscard]] span<const std::int64_t> operator[](std::size_t r) const {
    return span<const std::int64_t>(values).subspan(static_cast<std::size_t>(offsets[r]),
                                                    static_cast<std::size_t>(offsets[r + 1] - offsets[r]));
  }
};

// One factor of a product: the moment matrix of the degree-d monomial
// basis of n variables, its positions grouped by the moment they hold.
struct moment_block {
  std::int32_t n = 0;
  std::int32_t two_d = 0;
  // N^2, the number of entries of the factor's moment matrix (n * n for
  // d = 1); N = C(n + d - 1, d).
  std::int64_t entry_count = 0;
  // M + 1 lists, M = C(n + 2d - 1, 2d): list r (1 <= r <= M) holds the
  // 1-based column-major positions whose moment has rank r, in the order
  // the moment pairing emits them; list 0 is empty.  Every position
  // 1 .. entry_count occurs exactly once.
  flat_lists buckets;
  // The M weights of the moment pairing; weights[r - 1] belongs to rank r.
  std::vector<double> weights;

  // Builds the block from the moment pairing.  Errors as
  // moment_pairing_size(n, d): count_error "n=<n+d-1> < k=<d>" for n < 1
  // with d >= 1.
  moment_block(std::int32_t n, std::int32_t d);
};

// The sizes of the product of the degree-1 bases of counts[0], ...,
// counts[k - 1] variables.
struct combined_size {
  std::int64_t moments = 0;      // P = prod C(n_i + 1, 2), the combined moments
  std::int64_t entry_count = 0;  // E = prod n_i^2, the entries of the combined moment matrix
  double working_bytes = 0.0;    // a bound on what combine_blocks allocates for itself
};

// The sizes for `counts`.  count_error "n=<n> < k=1" for the first count
// below 1 in input order; argument_error (noFactors) for no counts;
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
// combined_moment_size.  Index is std::int64_t or std::size_t.  Polls
// `interrupt`, when given, after every column of every factor's pass
// (interrupted_error).
template <class Index>
combined_size combine_blocks(span<const std::int32_t> counts, span<Index> moment_of, Index first,
                             interrupt_check* interrupt = nullptr);

}  // namespace hompoly
