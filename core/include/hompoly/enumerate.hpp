// The monomial enumerator: the degree-d monomials of n variables stepped
// in place, with no allocation per monomial, in degree-lexicographic order.
// A monomial is held as the non-decreasing tuple of its d variable indices
// (0-based; x1^2 x3 is (0, 0, 2)); ascending lexicographic order of these
// tuples is degree-lexicographic order of the exponent vectors.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hompoly/span.hpp"

namespace hompoly {

// Steps `tuple`, non-decreasing with entries in 0 .. n - 1, to the next
// such tuple in lexicographic order and returns the first position that
// changed; every position before it keeps its value.  When `tuple` is the
// last one (all n - 1) it is left as it is and tuple.size() is returned.
inline std::size_t next_monomial(span<std::int32_t> tuple, std::int32_t n) {
  std::size_t i = tuple.size();
  while (i > 0 && tuple[i - 1] == n - 1) --i;
  if (i == 0) return tuple.size();
  const std::int32_t value = ++tuple[i - 1];
  std::fill(tuple.begin() + i, tuple.end(), value);
  return i - 1;
}

// The walk over all degree-d monomials of n >= 1 variables, from x1^d
// (the tuple of d zeros) to xn^d.  For d = 0 it holds the one empty tuple.
class monomial_walk {
 public:
  monomial_walk(std::int32_t n, std::int32_t d) : n_(n), tuple_(static_cast<std::size_t>(d), 0) {}

  [[nodiscard]] span<const std::int32_t> tuple() const { return tuple_; }
  // Steps to the next monomial; returns the first tuple position that
  // changed, or the degree when the walk had reached its last monomial.
  std::size_t next() { return next_monomial(tuple_, n_); }

 private:
  std::int32_t n_;
  std::vector<std::int32_t> tuple_;
};

}  // namespace hompoly
