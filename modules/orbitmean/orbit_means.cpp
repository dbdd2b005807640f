// Sizes and strides of an orbit-mean call, checked before any work.
#include "orbitmean/orbit_means.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include "hompoly/checked.hpp"
#include "hompoly/counting.hpp"
#include "hompoly/errors.hpp"

namespace hompoly {

orbit_size orbit_means_size(std::int32_t n, std::int32_t d) {
  check_count_and_degree("orbitmean", n, d);
  orbit_size s;
  s.entries = 1;
  if (n > 1) {
    for (std::int32_t k = 0; k < d; ++k) {
      if (mul_overflows(s.entries, static_cast<std::int64_t>(n), s.entries)) {
        s.entries = std::numeric_limits<std::int64_t>::max();
        return s;  // no tensor holds that many entries; the orbits are not counted
      }
    }
  }
  s.orbits = monomial_count(n, d);  // at most n^d
  return s;
}

std::vector<std::int64_t> tensor_strides(std::int32_t n, std::int32_t d) {
  std::vector<std::int64_t> strides(static_cast<std::size_t>(d > 0 ? d : 0));
  std::int64_t stride = 1;
  for (auto& s : strides) {
    s = stride;
    if (&s != &strides.back()) stride = checked_mul(stride, n);
  }
  return strides;
}

}  // namespace hompoly
