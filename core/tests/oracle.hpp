// Brute-force oracles shared by the unit tests and the fuzz targets:
// every exponent vector of a length and degree found by sharing the degree
// among the places in every way and sorting, ranks found by searching that
// sorted list, and what follows from those alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace hompoly::testing {

using vector_list = std::vector<std::vector<std::int32_t>>;

// All vectors of n entries in 0..d whose sum is d, in strictly decreasing
// lexicographic order (the degree-lexicographic order): each place in turn
// takes 0 .. what the places before it left, the last place the rest, so
// the listing takes at most n steps a vector (counting through all of
// 0..d in n places would take (d + 1)^n, which the fuzz targets' factors
// of a hundred variables cannot wait for).
inline vector_list all_vectors(int n, int d) {
  vector_list out;
  if (d < 0 || (n == 0 && d > 0)) return out;
  std::vector<std::int32_t> v(static_cast<std::size_t>(n), 0);
  const std::function<void(int, int)> share = [&](int place, int left) {
    if (place + 1 >= n) {
      if (n > 0) v[static_cast<std::size_t>(place)] = left;
      out.push_back(v);
      return;
    }
    for (int x = 0; x <= left; ++x) {
      v[static_cast<std::size_t>(place)] = x;
      share(place + 1, left - x);
    }
  };
  share(0, d);
  std::sort(out.begin(), out.end(), std::greater<>());
  return out;
}

// The 1-based place of v in a list from all_vectors, or 0 when it is not
// there.
inline std::int64_t rank_in(const vector_list& sorted, const std::vector<std::int32_t>& v) {
  const auto at = std::lower_bound(sorted.begin(), sorted.end(), v, std::greater<>());
  return at != sorted.end() && *at == v ? static_cast<std::int64_t>(at - sorted.begin()) + 1 : 0;
}

// (sum of parts)! / prod(part!) for sums up to 20, from factorials in 64
// bits: the oracle for counts of orderings and multinomial weights.
inline std::uint64_t multinomial_of(const std::vector<std::int32_t>& parts) {
  auto fact = [](std::int64_t k) {
    std::uint64_t f = 1;
    for (std::int64_t i = 2; i <= k; ++i) f *= static_cast<std::uint64_t>(i);
    return f;
  };
  std::int64_t s = 0;
  std::uint64_t denominator = 1;
  for (const auto c : parts) {
    s += c;
    denominator *= fact(c);
  }
  return fact(s) / denominator;
}

// For the Kronecker product of the degree-1 moment matrices of counts[0],
// ..., counts[k - 1] >= 1 variables, the number of the combined moment at
// every 0-based column-major position, counted from `first`.  Position p
// is row R, column C of a matrix of side m = prod n_i; their digits in
// mixed radix (n_1 most significant) are each factor's row a and column
// b, whose product x_a x_b has a rank r_i among the factor's degree-2
// vectors; the number is first + sum_i (r_i - 1) * M_{i+1} * ... * M_k.
inline std::vector<std::int64_t> combined_moments(const std::vector<std::int32_t>& counts,
                                                  std::int64_t first) {
  const std::size_t k = counts.size();
  std::vector<vector_list> products_of(k);
  std::vector<std::int64_t> moments_after(k + 1, 1);
  std::int64_t side = 1;
  for (std::size_t i = k; i-- > 0;) {
    products_of[i] = all_vectors(counts[i], 2);
    moments_after[i] = moments_after[i + 1] * static_cast<std::int64_t>(products_of[i].size());
    side *= counts[i];
  }
  std::vector<std::int64_t> out(static_cast<std::size_t>(side * side));
  for (std::int64_t p = 0; p < side * side; ++p) {
    std::int64_t row = p % side;
    std::int64_t column = p / side;
    std::int64_t number = first;
    for (std::size_t i = k; i-- > 0;) {
      const std::int32_t n = counts[i];
      std::vector<std::int32_t> e(static_cast<std::size_t>(n), 0);
      ++e[static_cast<std::size_t>(row % n)];
      ++e[static_cast<std::size_t>(column % n)];
      row /= n;
      column /= n;
      number += (rank_in(products_of[i], e) - 1) * moments_after[i + 1];
    }
    out[static_cast<std::size_t>(p)] = number;
  }
  return out;
}

}  // namespace hompoly::testing
