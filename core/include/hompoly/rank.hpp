// The 1-based rank of an exponent vector in degree-lexicographic order:
// among vectors of the same length and degree, the one with the larger
// exponent at the first differing position comes first.
#pragma once

#include <cstdint>
#include <vector>

#include "hompoly/span.hpp"

namespace hompoly {

// Rank of `exponents` among the vectors of its length and of total degree
// `degree`, which callers pass as the sum of the exponents.  Positions
// whose exponent is not positive count as zeros.  Exact in 64 bits;
// overflow_error when the rank exceeds 2^63 - 1.  A degree above the sum
// yields a number that is no rank, or a count_error where the counting
// would need C(a, b) with a < b.
[[nodiscard]] std::int64_t monomial_rank(span<const std::int32_t> exponents, std::int64_t degree);

// Rank table for many vectors of n variables and degrees up to max_degree:
// rank(e) = 1 + sum over v = 1 .. n-1 of term(v, s_v), where s_v is the sum
// of e[v..n-1].  The terms depend only on suffix sums, so the rank of a sum
// of two vectors follows from their suffix sums without listing anything.
class rank_table {
 public:
  // overflow_error when C(n + max_degree - 1, max_degree) exceeds 2^63 - 1.
  rank_table(std::int32_t n, std::int32_t max_degree);
  // C(s - 1 + n - v, n - v) for s >= 1, 0 for s = 0.
  [[nodiscard]] std::int64_t term(std::int32_t v, std::int32_t s) const {
    return terms_[static_cast<std::size_t>(v) * stride_ + static_cast<std::size_t>(s)];
  }
  [[nodiscard]] std::int64_t rank(span<const std::int32_t> exponents) const;

 private:
  std::size_t stride_;
  std::vector<std::int64_t> terms_;
};

}  // namespace hompoly
