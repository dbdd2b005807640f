#include "hompoly/counting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "hompoly/errors.hpp"

namespace hompoly {
namespace {

// Pascal's triangle in 128 bits: an oracle independent of the product formula.
std::vector<std::vector<uint128>> pascal(int rows) {
  std::vector<std::vector<uint128>> t(rows + 1);
  for (int n = 0; n <= rows; ++n) {
    t[n].assign(n + 1, 1);
    for (int k = 1; k < n; ++k) t[n][k] = t[n - 1][k - 1] + t[n - 1][k];
  }
  return t;
}

TEST(Binomial, KnownValues) {
  struct Case {
    std::int64_t n, k, value;
  };
  const Case cases[] = {
      {5, 2, 10}, {24, 23, 24}, {25, 20, 53130}, {28, 26, 378}, {33, 16, 1166803110}, {2001, 2000, 2001},
      {7, 0, 1},  {-3, 0, 1},   {4, 4, 1},       {-2, -2, 1},   {5, -2, 1},           {-1, -3, 1}};
  for (const auto& c : cases) EXPECT_EQ(binomial64(c.n, c.k), c.value) << c.n << " " << c.k;
}

TEST(Binomial, AgreesWithPascalWhereverItFits) {
  const auto t = pascal(130);
  for (int n = 1; n <= 130; ++n) {
    for (int k = 1; k < n; ++k) {
      const auto exact = t[n][k];
      if (exact <= static_cast<uint128>(std::numeric_limits<std::int64_t>::max())) {
        EXPECT_EQ(binomial64(n, k), static_cast<std::int64_t>(exact));
      } else {
        EXPECT_THROW((void)binomial64(n, k), overflow_error) << n << " " << k;
      }
      if (exact < (static_cast<uint128>(1) << 127)) {
        EXPECT_TRUE(binomial128(n, k) == static_cast<int128>(exact)) << n << " " << k;
      }
    }
  }
}

// The saturated coefficient is min(C(n, k), limit) for limits on either side
// of 2^64, where it takes different steps, and for limits a value hits exactly.
TEST(Binomial, UpToSaturatesAtTheLimit) {
  const auto t = pascal(130);
  const uint128 limits[] = {1,
                            1000,
                            t[40][20],
                            uint128{std::numeric_limits<std::uint64_t>::max()},
                            uint128{1} << 64,
                            t[120][60],
                            uint128{1} << 127};
  for (const uint128 limit : limits) {
    for (int n = 0; n <= 130; ++n) {
      for (int k = 0; k <= n; ++k) {
        const uint128 expected = t[n][k] < limit ? t[n][k] : limit;
        EXPECT_TRUE(binomial_up_to(n, k, limit) == expected) << n << " " << k;
      }
    }
  }
}

TEST(Binomial, OverflowIsReportedNotWrapped) {
  try {
    (void)binomial64(68, 34);
    FAIL();
  } catch (const overflow_error& e) {
    EXPECT_STREQ(e.what(), "overflow: C(68, 34) is too large");
  }
  EXPECT_THROW((void)binomial64(399, 200), overflow_error);
}

TEST(Binomial, UpperBelowLowerIsACountError) {
  struct Case {
    std::int32_t n, k;
    const char* text;
  };
  const Case cases[] = {{2, 3, "n=2 < k=3"}, {0, 1, "n=0 < k=1"}, {-5, 2, "n=-5 < k=2"}};
  for (const auto& c : cases) {
    try {
      (void)binomial64(c.n, c.k);
      FAIL() << c.text;
    } catch (const count_error& e) {
      EXPECT_STREQ(e.what(), c.text);
      EXPECT_STREQ(e.mnemonic(), "count");
    }
  }
}

TEST(CheckCountAndDegree, NamesWhatTheCallerPassed) {
  struct Case {
    const char* function;
    std::int32_t n, d;
    const char* mnemonic;
    const char* text;
  };
  const Case cases[] = {
      {"pairweave", -1, 2, "count", "pairweave needs n >= 1 for d = 2, got n = -1"},
      {"orbitmean", 0, 3, "count", "orbitmean needs n >= 1 for d = 3, got n = 0"},
      {"pairweave", -2147483647 - 1, 2147483647, "count",
       "pairweave needs n >= 1 for d = 2147483647, got n = -2147483648"},
      {nullptr, -3, 1, "count", "every variable count must be at least 1, got -3"},
      {"pairweave", 0, 0, "badCount", "n must be a positive integer"},
      {"pairweave", -5, -1, "badCount", "n must be a positive integer"},
      {"orbitmean", 3, -1, "badDegree", "d must be a non-negative integer"},
  };
  for (const auto& c : cases) {
    try {
      check_count_and_degree(c.function, c.n, c.d);
      ADD_FAILURE() << c.text;
    } catch (const error& e) {
      EXPECT_STREQ(e.mnemonic(), c.mnemonic);
      EXPECT_STREQ(e.what(), c.text);
    }
  }
  EXPECT_NO_THROW(check_count_and_degree("pairweave", 1, 0));
  EXPECT_NO_THROW(check_count_and_degree("pairweave", 2147483647, 2147483647));
}

TEST(Multinomial, ExactIntegersAgainstBinomialProducts) {
  const auto t = pascal(130);
  // Two parts: C(a + b, a), exact whenever it is below 2^53.
  for (int a = 0; a <= 60; ++a) {
    for (int b = 0; b <= 60; ++b) {
      const std::int32_t alpha[] = {a, b};
      const double expected = static_cast<double>(t[a + b][a]);
      EXPECT_EQ(multinomial(alpha), expected) << a << " " << b;
    }
  }
  const std::int32_t three[] = {2, 3, 4};  // 9! / (2! 3! 4!)
  EXPECT_EQ(multinomial(three), 1260.0);
  const std::int32_t thirteen[] = {6, 7};
  EXPECT_EQ(multinomial(thirteen), 1716.0);
  EXPECT_EQ(multinomial({}), 1.0);
}

TEST(Multinomial, RoundsHugeValuesCorrectly) {
  // C(200, 100) = 90548514656103281165404177077484163874504589675413336841320,
  // whose nearest double is printed by Python as 9.054851465610328e+58.
  const std::int32_t alpha[] = {100, 100};
  EXPECT_EQ(multinomial(alpha), 9.054851465610328e+58);
  const std::int32_t beyond[] = {1000, 1000};
  EXPECT_EQ(multinomial(beyond), std::numeric_limits<double>::infinity());
  const std::int32_t near_top[] = {511, 511};  // C(1022, 511) ~ 2^1017.7, still finite
  EXPECT_TRUE(std::isfinite(multinomial(near_top)));
}

TEST(MonomialCount, CountsAndReports) {
  EXPECT_EQ(monomial_count(3, 2), 6);
  EXPECT_EQ(monomial_count(4, 6), 84);
  EXPECT_EQ(monomial_count(5, 0), 1);
  EXPECT_THROW((void)monomial_count(0, 1), count_error);
  EXPECT_THROW((void)monomial_count(200, 200), overflow_error);
}

}  // namespace
}  // namespace hompoly
