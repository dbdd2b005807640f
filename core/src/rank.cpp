// Ranks in degree-lexicographic order, from counts of the vectors before.
#include "hompoly/rank.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "hompoly/checked.hpp"
#include "hompoly/counting.hpp"
#include "hompoly/errors.hpp"

namespace hompoly {
namespace {

constexpr int128 max_i64 = std::numeric_limits<std::int64_t>::max();

void add_checked(int128& sum, int128 term) {
  sum += term;
  if (sum > max_i64) throw overflow_error("overflow: the rank exceeds 2^63 - 1");
}

}  // namespace

// Walks the positive positions p (1-based).  Before p lie g zero positions;
// the vectors that put some t >= 1 of the remaining degree r there, and the
// rest from p on, number sum_t C(r - t + n - p, r - t) C(t + g - 1, t) =
// C(r + n - p + g, r) - C(r + n - p, r) (Vandermonde).  Those that put more
// than e at p number sum_c C(r - c + n - p - 1, r - c) = C(r - e - 1 + n - p,
// r - e - 1) (hockey stick).  Both are exact for the degree's whole range,
// which the literal sums over t and c are not in reasonable time.
std::int64_t monomial_rank(span<const std::int32_t> exponents, std::int64_t degree) {
  const auto n = static_cast<std::int64_t>(exponents.size());
  // A sum of 32-bit exponents lies within 2^62; beyond that no degree is meant.
  constexpr std::int64_t degree_bound = std::int64_t{1} << 62;
  if (degree > degree_bound || degree < -degree_bound) {
    throw argument_error("badDegree", "the degree must lie within 2^62");
  }
  int128 rank = 1;
  std::int64_t r = degree;
  std::int64_t previous = 0;
  for (std::int64_t p = 1; p <= n; ++p) {
    const std::int64_t e = exponents[static_cast<std::size_t>(p - 1)];
    if (e <= 0) continue;
    const std::int64_t g = p - previous - 1;
    if (g >= 1 && r >= 1) {
      add_checked(rank, binomial128(r + n - p + g, r) - binomial128(r + n - p, r));
    }
    if (r - e >= 1) {
      if (p < n) {
        add_checked(rank, binomial128(r - e - 1 + n - p, r - e - 1));
      } else if (r - e == 1) {
        add_checked(rank, 1);  // C(-1, 0): the single c = r
      } else {
        (void)binomial64(r - e - 2, r - e - 1);  // C(a, a + 1): reports the impossible count
      }
    }
    r -= e;
    previous = p;
  }
  return static_cast<std::int64_t>(rank);
}

rank_table::rank_table(std::int32_t n, std::int32_t max_degree)
    : stride_(static_cast<std::size_t>(max_degree) + 1), terms_(static_cast<std::size_t>(n) * stride_, 0) {
  (void)monomial_count(n, max_degree);  // every term is at most this count
  for (std::int32_t v = 1; v < n; ++v) {
    for (std::int32_t s = 1; s <= max_degree; ++s) {
      terms_[static_cast<std::size_t>(v) * stride_ + static_cast<std::size_t>(s)] =
          binomial64(static_cast<std::int64_t>(s) - 1 + n - v, n - v);
    }
  }
}

std::int64_t rank_table::rank(span<const std::int32_t> exponents) const {
  const auto n = static_cast<std::int32_t>(exponents.size());
  std::int64_t r = 1;
  std::int32_t suffix = 0;
  for (std::int32_t v = n - 1; v >= 1; --v) {
    suffix += exponents[static_cast<std::size_t>(v)];
    r += term(v, suffix);
  }
  return r;
}

}  // namespace hompoly
