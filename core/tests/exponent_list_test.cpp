#include "hompoly/exponent_list.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "hompoly/errors.hpp"
#include "hompoly/rank.hpp"
#include "hompoly/workers.hpp"
#include "oracle.hpp"

namespace hompoly {
namespace {

std::vector<double> list_of(std::int32_t n, std::int32_t d) {
  std::vector<double> out(static_cast<std::size_t>(exponent_list_size(n, d).rows * n), -7.0);
  exponent_list(n, d, out);
  return out;
}

TEST(ExponentList, MatchesAllVectorsSorted) {
  for (int n = 1; n <= 7; ++n) {
    for (int d = 0; d <= 7; ++d) {
      const auto expected = testing::all_vectors(n, d);
      const auto rows = static_cast<std::size_t>(exponent_list_size(n, d).rows);
      ASSERT_EQ(rows, expected.size()) << n << " " << d;
      const auto out = list_of(n, d);
      for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < static_cast<std::size_t>(n); ++j) {
          ASSERT_EQ(out[i + j * rows], expected[i][j]) << n << " " << d << " row " << i;
        }
      }
    }
  }
}

// Row-major int64 rows, written in windows on several threads, against the
// sorted vectors; and lists of 2^18 elements and more, where the windows
// are shared, against the column-major list of one thread.
TEST(ExponentList, RowMajorOnThreadsMatchesAllVectorsSorted) {
  for (const std::int32_t threads : {1, 4, thread_count()}) {
    for (int n = 1; n <= 6; ++n) {
      for (int d = 0; d <= 6; ++d) {
        const auto expected = testing::all_vectors(n, d);
        std::vector<std::int64_t> out(expected.size() * static_cast<std::size_t>(n), -7);
        exponent_list(n, d, span<std::int64_t>(out), matrix_order::row_major, nullptr, threads);
        for (std::size_t i = 0; i < expected.size(); ++i) {
          for (std::size_t j = 0; j < static_cast<std::size_t>(n); ++j)
            ASSERT_EQ(out[i * static_cast<std::size_t>(n) + j], expected[i][j])
                << n << " " << d << " row " << i;
        }
      }
    }
    const std::pair<std::int32_t, std::int32_t> large[] = {{2, 300000}, {5, 30}, {20, 5}};
    for (const auto& [n, d] : large) {
      const auto column = list_of(n, d);
      const auto rows = column.size() / static_cast<std::size_t>(n);
      std::vector<std::int64_t> out(column.size(), -7);
      exponent_list(n, d, span<std::int64_t>(out), matrix_order::row_major, nullptr, threads);
      std::vector<double> by_columns(column.size(), -7.0);
      exponent_list(n, d, span<double>(by_columns), matrix_order::column_major, nullptr, threads);
      for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < static_cast<std::size_t>(n); ++j) {
          ASSERT_EQ(out[i * static_cast<std::size_t>(n) + j], column[i + j * rows])
              << n << " " << d << " row " << i;
          ASSERT_EQ(by_columns[i + j * rows], column[i + j * rows]) << n << " " << d << " row " << i;
        }
      }
    }
  }
}

TEST(ExponentList, SpecialCases) {
  struct Case {
    std::int32_t n, d;
    std::int64_t rows;
    std::vector<double> values;  // column-major
  };
  const Case cases[] = {{0, 0, 1, {}},
                        {0, 1, 0, {}},
                        {0, 4, 0, {}},
                        {1, 9, 1, {9}},
                        {3, 0, 1, {0, 0, 0}},
                        {2, 1, 2, {1, 0, 0, 1}},
                        {1, 2147483647, 1, {2147483647.0}}};
  for (const auto& c : cases) {
    EXPECT_EQ(exponent_list_size(c.n, c.d).rows, c.rows) << c.n << " " << c.d;
    EXPECT_EQ(list_of(c.n, c.d), c.values) << c.n << " " << c.d;
  }
}

TEST(ExponentList, RefusesNegativeCountsAndDegreesAndReportsOverflow) {
  EXPECT_THROW((void)exponent_list_size(-1, 2).rows, argument_error);
  EXPECT_THROW((void)exponent_list_size(200, 200).rows, overflow_error);
  // A negative degree has no monomials: refused as the ranks form refuses
  // it, whatever n, rather than listed as a row with a negative exponent.
  for (const std::int32_t n : {0, 1, 2, 3}) {
    for (const std::int32_t d : {-1, -2147483647 - 1}) {
      try {
        (void)exponent_list_size(n, d);
        ADD_FAILURE() << n << " " << d;
      } catch (const argument_error& e) {
        EXPECT_STREQ(e.mnemonic(), "badDegree") << n << " " << d;
      }
    }
  }
  // The largest degree: C(n + d - 1, d) exact for n = 2, 3, past 2^63 for 4.
  EXPECT_EQ(exponent_list_size(2, 2147483647).rows, std::int64_t{1} << 31);
  EXPECT_EQ(exponent_list_size(3, 2147483647).rows, ((std::int64_t{1} << 31) + 1) << 30);
  EXPECT_THROW((void)exponent_list_size(4, 2147483647).rows, overflow_error);
}

TEST(ExponentList, RowSixtyFiveOfFourVariablesDegreeSix) {
  const auto out = list_of(4, 6);
  EXPECT_EQ(out[64 + 0 * 84], 0);
  EXPECT_EQ(out[64 + 1 * 84], 3);
  EXPECT_EQ(out[64 + 2 * 84], 1);
  EXPECT_EQ(out[64 + 3 * 84], 2);
}

}  // namespace
}  // namespace hompoly
