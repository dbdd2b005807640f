// Brute-force oracles shared by the tests: every exponent vector of a
// length and degree, found by counting through all small vectors.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace hompoly::testing {

using vector_list = std::vector<std::vector<std::int32_t>>;

// All vectors of n entries in 0..d whose sum is d, in strictly decreasing
// lexicographic order (the degree-lexicographic order).
inline vector_list all_vectors(int n, int d) {
  vector_list out;
  std::vector<std::int32_t> v(static_cast<std::size_t>(n), 0);
  while (true) {
    int sum = 0;
    for (const auto x : v) sum += x;
    if (sum == d) out.push_back(v);
    int i = 0;
    while (i < n && v[static_cast<std::size_t>(i)] == d) v[static_cast<std::size_t>(i++)] = 0;
    if (i == n) break;
    ++v[static_cast<std::size_t>(i)];
  }
  std::sort(out.begin(), out.end(), std::greater<>());
  return out;
}

}  // namespace hompoly::testing
