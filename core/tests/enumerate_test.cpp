#include "hompoly/enumerate.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "oracle.hpp"

namespace hompoly {
namespace {

// The exponent vector of a tuple of variable indices.
std::vector<std::int32_t> exponents_of(span<const std::int32_t> tuple, std::int32_t n) {
  std::vector<std::int32_t> e(static_cast<std::size_t>(n), 0);
  for (const auto v : tuple) ++e[static_cast<std::size_t>(v)];
  return e;
}

TEST(MonomialWalk, ListsAllVectorsSortedAndReportsTheFirstChangedPosition) {
  for (std::int32_t n = 1; n <= 6; ++n) {
    for (std::int32_t d = 0; d <= 6; ++d) {
      const auto expected = testing::all_vectors(n, d);
      monomial_walk walk(n, d);
      std::vector<std::int32_t> previous(walk.tuple().begin(), walk.tuple().end());
      for (std::size_t i = 0;; ++i) {
        ASSERT_LT(i, expected.size()) << n << " " << d;
        ASSERT_EQ(exponents_of(walk.tuple(), n), expected[i]) << n << " " << d << " " << i;
        const std::size_t changed = walk.next();
        if (changed == static_cast<std::size_t>(d)) {
          EXPECT_EQ(i + 1, expected.size()) << n << " " << d;
          break;
        }
        for (std::size_t k = 0; k < changed; ++k) EXPECT_EQ(walk.tuple()[k], previous[k]);
        EXPECT_NE(walk.tuple()[changed], previous[changed]);
        previous.assign(walk.tuple().begin(), walk.tuple().end());
      }
    }
  }
}

}  // namespace
}  // namespace hompoly
