#include "hompoly/rank.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "hompoly/counting.hpp"
#include "hompoly/errors.hpp"
#include "oracle.hpp"

namespace hompoly {
namespace {

// The rank as the step-by-step count over zero runs and larger exponents,
// with the 32-bit binomial: the reference for vectors whose degree is not
// the sum of their positive entries.
std::int64_t rank_by_steps(const std::vector<std::int32_t>& e, std::int32_t degree) {
  const auto n = static_cast<std::int32_t>(e.size());
  std::int64_t total = 1;
  std::int32_t r = degree;
  std::int32_t previous = 0;
  for (std::int32_t p = 1; p <= n; ++p) {
    const std::int32_t ep = e[static_cast<std::size_t>(p - 1)];
    if (ep <= 0) continue;
    const std::int32_t g = p - previous - 1;
    if (g >= 1 && r >= 1) {
      for (std::int32_t t = 1; t <= r; ++t) {
        total += static_cast<std::int64_t>(binomial(r - t + n - p, r - t)) * binomial(t + g - 1, t);
      }
    }
    for (std::int32_t c = ep + 1; c <= r; ++c) total += binomial(r - c + n - p - 1, r - c);
    r -= ep;
    previous = p;
  }
  return total;
}

TEST(MonomialRank, MatchesTheSortedListForAllSmallVectors) {
  for (int n = 1; n <= 6; ++n) {
    const rank_table table(n, 12);
    for (int d = 0; d <= 6; ++d) {
      const auto list = testing::all_vectors(n, d);
      ASSERT_EQ(static_cast<std::int64_t>(list.size()), monomial_count(n, d));
      for (std::size_t i = 0; i < list.size(); ++i) {
        const auto expected = static_cast<std::int64_t>(i + 1);
        EXPECT_EQ(monomial_rank(list[i], d), expected);
        EXPECT_EQ(table.rank(list[i]), expected);
      }
    }
  }
}

TEST(MonomialRank, KnownValues) {
  struct Case {
    std::vector<std::int32_t> e;
    std::int64_t rank;
  };
  const Case cases[] = {{{0, 3, 1, 2}, 65}, {{2, 0, 0}, 1},     {{1, 1, 0}, 2}, {{1, 0, 1}, 3},
                        {{0, 2, 0}, 4},     {{0, 1, 1}, 5},     {{0, 0, 2}, 6}, {{0, 0, 0, 0}, 1},
                        {{7}, 1},           {{0, 0, 0, 5}, 56}, {{}, 1}};
  for (const auto& c : cases) {
    std::int64_t degree = 0;
    for (const auto x : c.e) degree += x;
    EXPECT_EQ(monomial_rank(c.e, degree), c.rank);
  }
}

TEST(MonomialRank, NegativeEntriesFollowTheStepCount) {
  // Every vector of length <= 4 with entries in -2..3: the degree is the
  // sum, so negative entries lower it and count as zero positions.
  for (int n = 1; n <= 4; ++n) {
    std::vector<std::int32_t> v(static_cast<std::size_t>(n), -2);
    while (true) {
      std::int32_t degree = 0;
      for (const auto x : v) degree += x;
      EXPECT_EQ(monomial_rank(v, degree), rank_by_steps(v, degree));
      int i = 0;
      while (i < n && v[static_cast<std::size_t>(i)] == 3) v[static_cast<std::size_t>(i++)] = -2;
      if (i == n) break;
      ++v[static_cast<std::size_t>(i)];
    }
  }
}

TEST(MonomialRank, ExactBeyond32BitsAndOverflowBeyond64) {
  std::vector<std::int32_t> last(20, 0);
  last[19] = 40;
  EXPECT_EQ(monomial_rank(last, 40), binomial64(59, 40));
  std::vector<std::int32_t> huge(40, 0);
  huge[39] = 1000;
  EXPECT_THROW((void)monomial_rank(huge, 1000), overflow_error);
}

TEST(MonomialRank, RefusesADegreeNoSumOfExponentsReaches) {
  const std::vector<std::int32_t> e{1, 2};
  EXPECT_THROW((void)monomial_rank(e, std::numeric_limits<std::int64_t>::min()), argument_error);
  EXPECT_THROW((void)monomial_rank(e, std::numeric_limits<std::int64_t>::max()), argument_error);
}

TEST(MonomialRank, DegreeTwoAboveTheSumAtTheLastPositionIsACountError) {
  EXPECT_THROW((void)monomial_rank(std::vector<std::int32_t>{0, 1}, 3), count_error);
  EXPECT_EQ(monomial_rank(std::vector<std::int32_t>{0, 1}, 2), rank_by_steps({0, 1}, 2));
}

}  // namespace
}  // namespace hompoly
