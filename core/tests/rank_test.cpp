#include "hompoly/rank.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "hompoly/counting.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/interrupt.hpp"
#include "hompoly/workers.hpp"
#include "interrupt_check_test_helper.hpp"
#include "oracle.hpp"

namespace hompoly {
namespace {

// The rank as the step-by-step count over zero runs and larger exponents,
// with the binomial: the reference for vectors whose degree is not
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
        total += binomial64(r - t + n - p, r - t) * binomial64(t + g - 1, t);
      }
    }
    for (std::int32_t c = ep + 1; c <= r; ++c) total += binomial64(r - c + n - p - 1, r - c);
    r -= ep;
    previous = p;
  }
  return total;
}

TEST(MonomialRank, MatchesTheSortedListForAllSmallVectors) {
  for (int n = 1; n <= 6; ++n) {
    for (int d = 0; d <= 6; ++d) {
      const auto list = testing::all_vectors(n, d);
      ASSERT_EQ(static_cast<std::int64_t>(list.size()), monomial_count(n, d));
      for (std::size_t i = 0; i < list.size(); ++i) {
        const auto expected = static_cast<std::int64_t>(i + 1);
        EXPECT_EQ(monomial_rank(list[i], d), expected);
      }
    }
  }
}

// The bound from a prefix is the place of prefix-then-rest among the shorter
// vectors, and no vector starting with the prefix comes before it.
TEST(MonomialRank, PrefixBoundIsALowerBoundOnEveryVectorWithThatPrefix) {
  for (int d = 0; d <= 6; ++d) {
    std::vector<testing::vector_list> lists(7);
    for (int n = 1; n <= 6; ++n) lists[static_cast<std::size_t>(n)] = testing::all_vectors(n, d);
    for (int n = 2; n <= 6; ++n) {
      const auto& list = lists[static_cast<std::size_t>(n)];
      for (std::size_t i = 0; i < list.size(); ++i) {
        for (int m = 1; m < n; ++m) {
          const std::vector<std::int32_t> prefix(list[i].begin(), list[i].begin() + m);
          std::vector<std::int32_t> shortest = prefix;
          shortest.push_back(d - std::accumulate(prefix.begin(), prefix.end(), 0));
          const std::int64_t bound = monomial_rank_lower_bound(prefix, d);
          EXPECT_EQ(bound, testing::rank_in(lists[static_cast<std::size_t>(m + 1)], shortest));
          EXPECT_LE(bound, static_cast<std::int64_t>(i + 1));
        }
      }
    }
  }
  EXPECT_EQ(monomial_rank_lower_bound(std::vector<std::int32_t>{1}, std::int64_t{1} << 40), 0);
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

// Exponents of 2^31 - 1, alone and in rows whose degree passes 2^31:
// (a, b) has rank b + 1, and (0, 0, d) is the last of C(d + 2, 2).
TEST(RankRows, TheLargestExponents) {
  constexpr std::int32_t top = 2147483647;
  const std::int64_t last3 = ((std::int64_t{1} << 31) + 1) << 30;
  const std::vector<std::int32_t> by_rows = {top, 0, 0, 0, top, 0, top, top, 0, 0, 0, top, 1, top, top};
  std::vector<std::int64_t> out(5);
  monomial_rank_rows<std::int32_t, std::int64_t>(by_rows, 5, 3, out, matrix_order::row_major);
  const std::int64_t d = top;
  // Of degree d: (d, 0, 0) first, (0, d, 0) d places before the last,
  // (0, 0, d).  (d, d, 0) after the d (d + 1) / 2 vectors whose first
  // exponent exceeds d; (1, d, d) after the d (2d + 1) whose first exceeds
  // 1 and the d whose first is 1 and second exceeds d.
  EXPECT_EQ(out,
            (std::vector<std::int64_t>{1, last3 - d, d * (d + 1) / 2 + 1, last3, d * (2 * d + 1) + d + 1}));
  for (std::size_t i = 0; i < 5; ++i) {
    const span<const std::int32_t> row(by_rows.data() + 3 * i, 3);
    EXPECT_EQ(out[i], monomial_rank(row, std::int64_t{row[0]} + row[1] + row[2])) << i;
  }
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

// The rows of `list` stacked into one column-major matrix of `type`.
template <class E>
std::vector<E> column_major(const testing::vector_list& list, std::size_t n) {
  std::vector<E> a(list.size() * n);
  for (std::size_t i = 0; i < list.size(); ++i) {
    for (std::size_t j = 0; j < n; ++j) a[i + j * list.size()] = static_cast<E>(list[i][j]);
  }
  return a;
}

// The rows of `list` stacked into one row-major matrix of `type`.
template <class E>
std::vector<E> row_major(const testing::vector_list& list, std::size_t n) {
  std::vector<E> a;
  for (const auto& row : list) {
    for (std::size_t j = 0; j < n; ++j) a.push_back(static_cast<E>(row[j]));
  }
  return a;
}

// The message of the hompoly::error a call throws, with its mnemonic.
template <class F>
std::string failure_of(F&& f, std::string& mnemonic) {
  try {
    f();
  } catch (const error& e) {
    mnemonic = e.mnemonic();
    return e.what();
  }
  mnemonic = "none";
  return "";
}

TEST(RankRows, EveryRowInItsOwnDegreeMatchesTheSortedLists) {
  // All vectors of degrees 0 .. 6 in one matrix, shuffled by a fixed
  // stride so that neighbouring rows differ in degree.
  for (std::size_t n = 1; n <= 6; ++n) {
    testing::vector_list rows;
    std::vector<double> expected;
    for (int d = 0; d <= 6; ++d) {
      const auto list = testing::all_vectors(static_cast<int>(n), d);
      for (std::size_t i = 0; i < list.size(); ++i) {
        rows.push_back(list[i]);
        expected.push_back(static_cast<double>(i + 1));
      }
    }
    testing::vector_list mixed;
    std::vector<double> mixed_expected;
    for (std::size_t k = 0, i = 0; k < rows.size(); ++k, i = (i + 7) % rows.size()) {
      mixed.push_back(rows[i]);
      mixed_expected.push_back(expected[i]);
    }
    std::vector<double> out(mixed.size());
    const auto a = column_major<double>(mixed, n);
    monomial_rank_rows<double, double>(a, mixed.size(), n, out);
    EXPECT_EQ(out, mixed_expected) << "n = " << n;
    const auto small = column_major<std::uint8_t>(mixed, n);
    std::fill(out.begin(), out.end(), 0.0);
    monomial_rank_rows<std::uint8_t, double>(small, mixed.size(), n, out);
    EXPECT_EQ(out, mixed_expected) << "n = " << n << ", uint8";
  }
}

TEST(RankRows, ElementTypesAndShapes) {
  const std::vector<float> f{0, 2, 3, 0, 1, 0, 2, 0};  // rows [0 3 1 2] and [2 0 0 0]
  std::vector<double> out(2);
  monomial_rank_rows<float, double>(f, 2, 4, out);
  EXPECT_EQ(out, (std::vector<double>{65, 1}));
  const std::vector<std::int64_t> i64{0, 2, 3, 0, 1, 0, 2, 0};
  monomial_rank_rows<std::int64_t, double>(i64, 2, 4, out);
  EXPECT_EQ(out, (std::vector<double>{65, 1}));
  const bool logical[] = {false, true, true, true};  // rows [0 1] and [1 1]
  monomial_rank_rows<bool, double>(logical, 2, 2, out);
  EXPECT_EQ(out, (std::vector<double>{2, 2}));
  std::vector<double> ones(3, 0.0);
  monomial_rank_rows<double, double>(span<const double>(), 3, 0, ones);
  EXPECT_EQ(ones, (std::vector<double>{1, 1, 1}));
  monomial_rank_rows<double, double>(span<const double>(), 0, 5, span<double>());
}

TEST(RankRows, LargeDegreesTakeTheExactRankAndBlocksJoin) {
  // 5000 rows (more than one block) of 20 variables, degree 40 at the last
  // position in every 1000th row, a growing degree elsewhere; against
  // monomial_rank row by row.
  const std::size_t m = 5000;
  const std::size_t n = 20;
  std::vector<std::int32_t> a(m * n, 0);
  for (std::size_t i = 0; i < m; ++i) {
    if (i % 1000 == 0) {
      a[i + (n - 1) * m] = 40;
    } else {
      for (std::size_t j = 0; j < n; ++j) a[i + j * m] = static_cast<std::int32_t>((i * (j + 3)) % 5);
    }
  }
  for (std::size_t j = 0; j < n; ++j) a[4321 + j * m] = 0;
  a[4321] = 1000000;  // degree far beyond any table, rank 20
  a[4321 + (n - 1) * m] = 1;
  std::vector<double> out(m);
  monomial_rank_rows<std::int32_t, double>(a, m, n, out);
  for (std::size_t i = 0; i < m; ++i) {
    std::vector<std::int32_t> row(n);
    std::int64_t degree = 0;
    for (std::size_t j = 0; j < n; ++j) degree += row[j] = a[i + j * m];
    ASSERT_EQ(out[i], static_cast<double>(monomial_rank(row, degree))) << "row " << i;
  }
  EXPECT_EQ(out[0], 1397281501935165.0);
  EXPECT_EQ(out[4321], 20.0);
}

TEST(RankRows, WideRowsWithSmallOrNoTables) {
  // Columns enough that the table covers degree 1 only, or nothing.
  for (const std::size_t m : {std::size_t{1}, std::size_t{3}}) {
    const std::size_t n = 5000;
    std::vector<double> a(m * n, 0.0);
    a[(n - 1) * m] = 1;  // row 1: the last unit vector
    if (m == 3) {
      a[1] = 1;  // row 2: x1 * xn
      a[1 + (n - 1) * m] = 1;
      a[2 + 7 * m] = 2;  // row 3: x8^2
    }
    std::vector<double> out(m);
    monomial_rank_rows<double, double>(a, m, n, out);
    for (std::size_t i = 0; i < m; ++i) {
      std::vector<std::int32_t> row(n);
      std::int64_t degree = 0;
      for (std::size_t j = 0; j < n; ++j) degree += row[j] = static_cast<std::int32_t>(a[i + j * m]);
      EXPECT_EQ(out[i], static_cast<double>(monomial_rank(row, degree))) << "m = " << m << ", row " << i;
    }
    EXPECT_EQ(out[0], 5000.0);
  }
}

TEST(RankRows, TheFirstFaultyRowIsNamed) {
  struct Case {
    std::vector<double> a;  // 3 rows, 2 columns
    const char* mnemonic;
    const char* text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {{1, 2, 3, 4, -1, 6}, "badExponent", "row 2, column 2 "},
      {{1, 2.5, 3, 4, -1, 6}, "badExponent", "row 2, column 1 "},
      {{1, 2, nan, 4, 5, 6}, "badExponent", "row 3, column 1 "},
      {{1, 2, 3, 4, 5, 2147483648.0}, "badExponent", "row 3, column 2 "},
      {{0, 0, 0, 0, 1e9, 0}, "none", ""},
      {{0, 1, 0, 2147483647.0, 0, 0}, "none", ""},
  };
  for (const auto& c : cases) {
    std::vector<double> out(3);
    std::string mnemonic;
    const std::string text =
        failure_of([&] { monomial_rank_rows<double, double>(c.a, 3, 2, out); }, mnemonic);
    EXPECT_EQ(mnemonic, c.mnemonic) << text;
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
  const std::vector<std::uint64_t> big{1, std::uint64_t{1} << 31};
  const std::vector<std::int8_t> negative{1, -1};
  std::vector<double> out(2);
  std::string mnemonic;
  EXPECT_NE(failure_of([&] { monomial_rank_rows<std::uint64_t, double>(big, 2, 1, out); }, mnemonic)
                .find("row 2, column 1 "),
            std::string::npos);
  EXPECT_NE(failure_of([&] { monomial_rank_rows<std::int8_t, double>(negative, 2, 1, out); }, mnemonic)
                .find("row 2, column 1 "),
            std::string::npos);
  // Ranks beyond 2^53, in a table's range (degree 60) and beyond it
  // (degree 10^6): the row is named, and a bad element in a later row does
  // not hide it.
  for (const double degree : {60.0, 1e6}) {
    const std::size_t n = 40;
    std::vector<double> a(3 * n, 0.0);
    a[1 + (n - 1) * 3] = degree;
    a[2] = -1;
    std::vector<double> ranks(3);
    const std::string text =
        failure_of([&] { monomial_rank_rows<double, double>(a, 3, n, ranks); }, mnemonic);
    EXPECT_EQ(mnemonic, "overflow");
    EXPECT_NE(text.find("row 2 "), std::string::npos) << text;
  }
}

TEST(RankRows, FaultsAmongManyRowsAndMixedDegrees) {
  // 5000 rows of 40 variables, so that the rows are read in several
  // blocks: a rank beyond 2^53 (degree 60 in the last column), a bad
  // element and a degree beyond the first table, placed in one block, in
  // different blocks, or in either order; the first fault in row order is
  // the one reported, and the good rows before it are exact.
  const std::size_t m = 5000;
  const std::size_t n = 40;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::size_t overflow_row, bad_row, bad_column;
    double bad;
    const char* mnemonic;
    const char* text;
  };
  const Case cases[] = {
      {1500, 1800, 7, -1, "overflow", "row 1501 "},
      {1800, 1500, 7, nan, "badExponent", "row 1501, column 8 "},
      {4999, 1023, 0, 0.5, "badExponent", "row 1024, column 1 "},
      {1024, 1023, 39, 2147483648.0, "badExponent", "row 1024, column 40 "},
      {1023, 1024, 39, -0.25, "overflow", "row 1024 "},
      {4000, 4001, 3, std::numeric_limits<double>::infinity(), "overflow", "row 4001 "},
  };
  for (const auto& c : cases) {
    std::vector<double> a(m * n, 0.0);
    for (std::size_t i = 0; i < m; ++i) a[i + (i % n) * m] = static_cast<double>(i % 7);
    a[2500] = 45;  // beyond the first table: it grows
    a[c.overflow_row + (n - 1) * m] = 60;
    a[c.bad_row + c.bad_column * m] = c.bad;
    std::vector<double> out(m, 0.0);
    std::string mnemonic;
    const std::string text = failure_of([&] { monomial_rank_rows<double, double>(a, m, n, out); }, mnemonic);
    EXPECT_EQ(mnemonic, c.mnemonic) << text;
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
  // Whole numbers up to the largest float below 2^31 are exponents, -0 is
  // 0; 2^31, a half and infinity are not.
  const std::vector<float> good{2147483520.0f, -0.0f};
  std::vector<double> out(2);
  monomial_rank_rows<float, double>(good, 2, 1, out);
  EXPECT_EQ(out, (std::vector<double>{1, 1}));
  std::string mnemonic;
  for (const float bad : {2147483648.0f, 0.5f, std::numeric_limits<float>::infinity()}) {
    const std::vector<float> a{1, bad};
    EXPECT_NE(failure_of([&] { monomial_rank_rows<float, double>(a, 1, 2, out); }, mnemonic)
                  .find("row 1, column 2 "),
              std::string::npos)
        << bad;
  }
}

TEST(RankRows, SixtyFourBitRanksCountedFromZero) {
  // Rank 2^63 - 1 (counted from 1) of 40 variables and degree 40, reached
  // through the table's saturated sums, is the last one an int64 holds;
  // the last vector of that degree, rank C(79, 40) > 2^63, is refused,
  // and so are exponents beyond 32 bits, with rows and columns counted from 0.
  const std::size_t n = 40;
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  std::vector<std::int64_t> a(2 * n, 0);
  const std::int64_t rank[] = {top};
  monomial_unrank_rows(40, 40, span<const std::int64_t>(rank), span<std::int64_t>(a.data(), n),
                       matrix_order::row_major, 1);
  a[2 * n - 1] = 40;
  std::vector<std::int64_t> out(2, 0);
  monomial_rank_rows<std::int64_t, std::int64_t>(span<const std::int64_t>(a.data(), n), 1, n, out,
                                                 matrix_order::row_major, 0);
  EXPECT_EQ(out[0], top - 1);
  struct Case {
    std::vector<std::int64_t> a;
    std::size_t rows;
    const char* mnemonic;
    const char* text;
  };
  const Case cases[] = {
      {a, 2, "overflow", "row 1 exceeds 2^63 - 2"},
      {{0, 1, 2, 3, std::int64_t{1} << 31, 5}, 3, "badExponent", "row 2, column 0 "},
      {{0, 1, 2, -3, 4, 5}, 3, "badExponent", "row 1, column 1 "},
  };
  for (const auto& c : cases) {
    std::string mnemonic;
    const std::string text = failure_of(
        [&] {
          monomial_rank_rows<std::int64_t, std::int64_t>(c.a, c.rows, c.a.size() / c.rows, out,
                                                         matrix_order::row_major, 0);
        },
        mnemonic);
    EXPECT_EQ(mnemonic, c.mnemonic) << text;
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
}

// The thread counts the threaded tests run: one, a few, more than the
// blocks of some inputs, and the machine's.
std::vector<std::int32_t> thread_counts() { return {1, 2, 3, 64, thread_count()}; }

TEST(RankRowsThreaded, SameRanksForEveryThreadCountAsTheSortedLists) {
  // Every vector of n = 3 and degrees 0 .. 10 and 45 (beyond the first
  // table, so that the threads' tables grow), and of n = 6 and degrees
  // 0 .. 5, repeated in a fixed shuffle over many blocks.
  struct Case {
    int n;
    std::vector<int> degrees;
  };
  const Case cases[] = {{3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 45}}, {6, {0, 1, 2, 3, 4, 5}}};
  const std::size_t m = 120000;
  for (const auto& c : cases) {
    testing::vector_list list;
    std::vector<double> ranks;
    for (const int d : c.degrees) {
      const auto all = testing::all_vectors(c.n, d);
      for (std::size_t i = 0; i < all.size(); ++i) {
        list.push_back(all[i]);
        ranks.push_back(static_cast<double>(i + 1));
      }
    }
    testing::vector_list rows;
    std::vector<double> expected;
    for (std::size_t k = 0, i = 0; k < m; ++k, i = (i + 7919) % list.size()) {
      rows.push_back(list[i]);
      expected.push_back(ranks[i]);
    }
    const auto n = static_cast<std::size_t>(c.n);
    const auto a = column_major<double>(rows, n);
    const auto by_rows = row_major<std::int16_t>(rows, n);
    std::vector<std::int64_t> from_zero(m);
    for (std::size_t i = 0; i < m; ++i) from_zero[i] = static_cast<std::int64_t>(expected[i]) - 1;
    for (const std::int32_t threads : thread_counts()) {
      std::vector<double> out(m, 0.0);
      monomial_rank_rows<double, double>(a, m, n, out, matrix_order::column_major, 1, nullptr, threads);
      EXPECT_EQ(out, expected) << "n = " << c.n << ", " << threads << " threads";
      std::vector<std::int64_t> out64(m, -1);
      monomial_rank_rows<std::int16_t, std::int64_t>(by_rows, m, n, out64, matrix_order::row_major, 0,
                                                     nullptr, threads);
      EXPECT_EQ(out64, from_zero) << "row-major, n = " << c.n << ", " << threads << " threads";
    }
  }
}

// A check that holds the calling thread at its first poll, so that the
// other threads rank the later blocks first.
struct slow_first_poll final : interrupt_check {
  bool first = true;
  bool requested() override {
    if (first) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    first = false;
    return false;
  }
};

TEST(RankRowsThreaded, TheFirstFaultInRowOrderIsReported) {
  // 200 blocks of 3 columns; a fault early (in the calling thread's first
  // run, which it ranks late, or in the middle) and one in a late block:
  // the earlier one is named, whatever thread found which first.
  const std::size_t m = 200 * 1024;
  const std::size_t n = 3;
  struct Case {
    std::size_t early_row, early_column;
    double early;
    std::size_t late_row;
    double late;
    const char* mnemonic;
    const char* text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double huge = 2e8;  // in the last column: a rank beyond 2^53
  const Case cases[] = {
      {700, 1, -1, m - 5, nan, "badExponent", "row 701, column 2 "},
      {700, 2, huge, m - 5, 0.5, "overflow", "row 701 "},
      {1023, 0, 0.5, 1024, huge, "badExponent", "row 1024, column 1 "},
      {100000, 2, nan, m - 1, huge, "badExponent", "row 100001, column 3 "},
      {150000, 2, huge, 150001, -1, "overflow", "row 150001 "},
  };
  for (const auto& c : cases) {
    std::vector<double> a(m * n, 0.0);
    for (std::size_t i = 0; i < m; ++i) a[i + (i % n) * m] = static_cast<double>(i % 5);
    a[c.early_row + c.early_column * m] = c.early;
    a[c.late_row + (c.late == huge ? n - 1 : 0) * m] = c.late;
    for (const std::int32_t threads : thread_counts()) {
      std::vector<double> out(m);
      slow_first_poll slow;
      std::string mnemonic;
      const std::string text = failure_of(
          [&] {
            monomial_rank_rows<double, double>(a, m, n, out, matrix_order::column_major, 1, &slow, threads);
          },
          mnemonic);
      EXPECT_EQ(mnemonic, c.mnemonic) << text << ", " << threads << " threads";
      EXPECT_NE(text.find(c.text), std::string::npos) << text << ", " << threads << " threads";
    }
  }
}

TEST(RankRowsThreaded, InterruptionStopsEveryThread) {
  const std::size_t m = std::size_t{1} << 20;
  const std::vector<std::int8_t> a(m * 3, 1);
  const auto list = testing::all_vectors(3, 3);
  const auto expected = static_cast<double>(
      std::find(list.begin(), list.end(), std::vector<std::int32_t>{1, 1, 1}) - list.begin() + 1);
  for (const std::int32_t threads : {1, 4, thread_count()}) {
    for (const int after : {1, 3, 40}) {
      std::vector<double> out(m, 0.0);
      testing::expect_stopped_when_asked(
          after,
          [&](interrupt_check& check) {
            monomial_rank_rows<std::int8_t, double>(a, m, 3, out, matrix_order::column_major, 1, &check,
                                                    threads);
          },
          [&] { return std::all_of(out.begin(), out.end(), [&](double r) { return r == expected; }); },
          std::to_string(threads) + " threads, yes from question " + std::to_string(after));
    }
  }
}

// One block of long rows, or of rows each ranked on its own, is work
// enough to be asked about within: the check is asked again inside it.
TEST(RankRows, TheCheckIsAskedWithinABlock) {
  struct Case {
    std::size_t rows, columns;
    std::int32_t head;  // the first column's exponent: beyond every table when large
  };
  const Case cases[] = {{1024, 1000, 1}, {1, 1 << 20, 1}, {1000, 64, 1000000000}};
  for (const auto& c : cases) {
    std::vector<std::int32_t> a(c.rows * c.columns, 0);
    for (std::size_t i = 0; i < c.rows; ++i) {
      a[i] = c.head;
      a[i + (c.columns - 1) * c.rows] = 1;
    }
    std::vector<double> out(c.rows);
    testing::yes_from check(2);
    EXPECT_THROW((monomial_rank_rows<std::int32_t, double>(a, c.rows, c.columns, out,
                                                           matrix_order::column_major, 1, &check, 1)),
                 interrupted_error)
        << c.rows << " x " << c.columns;
  }
}

// A bad value at the very end of an array that ends where an unreadable
// page begins, fixed or changed by another thread between the reads: the
// fault named, or the row's rank from one reading, never a read past it.
TEST(RankRows, ABadValueAtTheEndOfTheLastPageIsReadWithinTheArray) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* mapped = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(mapped) + page, page, PROT_NONE), 0);
  const std::size_t count = page / sizeof(double);
  auto* a = static_cast<double*>(mapped);
  for (const std::size_t columns : {std::size_t{1}, std::size_t{8}, count}) {
    const std::size_t rows = count / columns;
    for (const auto order : {matrix_order::column_major, matrix_order::row_major}) {
      std::fill(a, a + count, 0.0);
      a[count - 1] = -1.0;
      std::vector<double> out(rows);
      std::string mnemonic;
      const std::string text = failure_of(
          [&] {
            monomial_rank_rows<double, double>(span<const double>(a, count), rows, columns, out, order, 1);
          },
          mnemonic);
      EXPECT_EQ(mnemonic, "badExponent");
      EXPECT_NE(text.find("row " + std::to_string(rows) + ", column " + std::to_string(columns) + " "),
                std::string::npos)
          << text;
      // Another thread flips the value between -1 and 0 meanwhile.
      std::atomic<bool> done{false};
      std::thread flipper([&] {
        auto* last = reinterpret_cast<volatile double*>(a + count - 1);
        while (!done.load(std::memory_order_relaxed)) *last = *last == 0.0 ? -1.0 : 0.0;
      });
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
      while (std::chrono::steady_clock::now() < until) {
        try {
          monomial_rank_rows<double, double>(span<const double>(a, count), rows, columns, out, order, 1);
          EXPECT_EQ(out[rows - 1], 1.0);  // the zero row
        } catch (const argument_error& e) {
          EXPECT_STREQ(e.mnemonic(), "badExponent");
        }
      }
      done = true;
      flipper.join();
    }
  }
  munmap(mapped, 2 * page);
}

TEST(Unrank, EveryRankOfSmallListsGivesItsVector) {
  for (int n = 1; n <= 6; ++n) {
    for (int d = 0; d <= 6; ++d) {
      const auto list = testing::all_vectors(n, d);
      std::vector<double> ranks(list.size());
      for (std::size_t i = 0; i < ranks.size(); ++i) ranks[ranks.size() - 1 - i] = static_cast<double>(i + 1);
      std::vector<double> out(ranks.size() * static_cast<std::size_t>(n), -1.0);
      monomial_unrank_rows<double, double>(n, d, ranks, out);
      for (std::size_t i = 0; i < ranks.size(); ++i) {
        const auto& v = list[static_cast<std::size_t>(ranks[i]) - 1];
        for (std::size_t j = 0; j < v.size(); ++j) ASSERT_EQ(out[i + j * ranks.size()], v[j]);
      }
    }
  }
}

// Many ranks at once take the lookup of the last variables and, from n = 4
// on, several threads: every rank of each small list, repeated, in both
// orders, counted from 0 and 1, on each thread count.
TEST(Unrank, ManyRanksInEitherOrderAndBaseGiveTheirVectors) {
  for (int n = 1; n <= 7; ++n) {
    for (int d = 0; d <= 7; ++d) {
      const auto list = testing::all_vectors(n, d);
      const std::size_t m = std::max<std::size_t>(list.size(), 20000 / list.size() * list.size());
      for (const std::int64_t first : {0, 1}) {
        std::vector<std::int32_t> ranks(m);
        for (std::size_t i = 0; i < m; ++i)
          ranks[i] = static_cast<std::int32_t>((i * 7919) % list.size() + first);
        for (const std::int32_t threads : thread_counts()) {
          std::vector<std::int64_t> rows(m * static_cast<std::size_t>(n), -1);
          std::vector<double> columns(rows.size(), -1.0);
          monomial_unrank_rows<std::int32_t, std::int64_t>(n, d, ranks, rows, matrix_order::row_major, first,
                                                           nullptr, threads);
          monomial_unrank_rows<std::int32_t, double>(n, d, ranks, columns, matrix_order::column_major, first,
                                                     nullptr, threads);
          for (std::size_t i = 0; i < m; ++i) {
            const auto& v = list[static_cast<std::size_t>(ranks[i] - first)];
            for (std::size_t j = 0; j < v.size(); ++j) {
              ASSERT_EQ(rows[i * v.size() + j], v[j])
                  << "n = " << n << ", d = " << d << ", row " << i << ", " << threads << " threads";
              ASSERT_EQ(columns[i + j * m], v[j])
                  << "n = " << n << ", d = " << d << ", row " << i << ", " << threads << " threads";
            }
          }
        }
      }
    }
  }
}

// A bad rank early (in the calling thread's first run, which it reaches
// late) and one in a late block: the earlier is named on every thread
// count.
TEST(Unrank, TheFirstBadRankIsNamedOnEveryThreadCount) {
  const std::size_t m = 200 * 1024;
  const std::pair<std::size_t, std::size_t> cases[] = {{700, m - 5}, {1023, 1024}, {100000, m - 1}};
  for (const auto& [early, late] : cases) {
    std::vector<double> ranks(m);
    for (std::size_t i = 0; i < m; ++i) ranks[i] = static_cast<double>(i % 10 + 1);
    ranks[early] = 11;
    ranks[late] = 0.5;
    for (const std::int32_t threads : thread_counts()) {
      std::vector<double> out(m * 3);
      slow_first_poll slow;
      std::string mnemonic;
      const std::string text = failure_of(
          [&] {
            monomial_unrank_rows<double, double>(3, 3, ranks, out, matrix_order::column_major, 1, &slow,
                                                 threads);
          },
          mnemonic);
      EXPECT_EQ(mnemonic, "badRank") << threads << " threads";
      EXPECT_NE(text.find("index " + std::to_string(early + 1) + " "), std::string::npos)
          << text << ", " << threads << " threads";
    }
  }
}

TEST(Unrank, LargeDegreesAndRanksBeyondTheDoublesRoundTrip) {
  struct Case {
    std::int32_t n;
    std::int32_t d;
    std::vector<std::int64_t> ranks;
  };
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  const Case cases[] = {
      {3, 2000, {1, 2, 1000, 2001, 2002, 2003, 2001001, 2003001}},  // no table: halving with binomials
      {2, 1000000000, {1, 2, 1000000001}},
      {40, 100, {1, (std::int64_t{1} << 62) + 12345, top}},  // the count exceeds 2^63
      // The largest degree: the searches' bounds span 2^31.
      {2, 2147483647, {1, 2, 1 << 30, std::int64_t{1} << 31}},
      {3,
       2147483647,
       {1, 2, 3, 2147483649, (std::int64_t{1} << 60) + 7, ((std::int64_t{1} << 31) + 1) << 30}},
      {64, 2147483647, {1, 2, 1000, top / 3, top}},
      {20, 40, {1397281501935165, 1397281501935164, 77}},
      {400, 3, {1, 400, 401, 80200, 10746800}},
  };
  for (const auto& c : cases) {
    std::vector<double> out(c.ranks.size() * static_cast<std::size_t>(c.n));
    monomial_unrank_rows<std::int64_t, double>(c.n, c.d, c.ranks, out);
    for (std::size_t i = 0; i < c.ranks.size(); ++i) {
      std::vector<std::int32_t> v(static_cast<std::size_t>(c.n));
      std::int64_t degree = 0;
      for (std::size_t j = 0; j < v.size(); ++j) {
        v[j] = static_cast<std::int32_t>(out[i + j * c.ranks.size()]);
        ASSERT_GE(v[j], 0);
        degree += v[j];
      }
      ASSERT_EQ(degree, c.d);
      EXPECT_EQ(monomial_rank(v, degree), c.ranks[i]) << "n = " << c.n << ", d = " << c.d;
    }
  }
}

// n = 2 has the closed form rank r = (d - r + 1, r - 1), on every thread
// count, at the largest degree.
TEST(Unrank, TwoVariablesAtTheLargestDegreeOnEveryThreadCount) {
  constexpr std::int32_t d = 2147483647;
  const std::size_t m = 1 << 17;
  std::vector<std::int64_t> ranks(m);
  for (std::size_t i = 0; i < m; ++i)
    ranks[i] = static_cast<std::int64_t>((i * 2654435761u) % (1u << 31)) + 1;
  for (const std::int32_t threads : {1, 4, thread_count()}) {
    std::vector<std::int64_t> out(2 * m, -1);
    monomial_unrank_rows<std::int64_t, std::int64_t>(2, d, ranks, out, matrix_order::row_major, 1, nullptr,
                                                     threads);
    for (std::size_t i = 0; i < m; ++i) {
      ASSERT_EQ(out[2 * i], d - ranks[i] + 1) << i << ", " << threads << " threads";
      ASSERT_EQ(out[2 * i + 1], ranks[i] - 1) << i << ", " << threads << " threads";
    }
  }
}

// The unranking's searches are asked about within a block of ranks too,
// on one thread (counted questions) and on several (the stop seen within
// a moment of the first yes).
TEST(Unrank, TheCheckIsAskedWithinABlockAndStopsEveryThread) {
  struct Case {
    std::int32_t n, d;
    std::size_t m;
  };
  const Case within[] = {{1000, 3, 1024}, {3, 2147483647, 1024}, {200, 2147483647, 64}};
  for (const auto& c : within) {
    const std::vector<std::int64_t> ranks(c.m, 2);
    std::vector<double> out(c.m * static_cast<std::size_t>(c.n));
    testing::yes_from check(2);
    EXPECT_THROW((monomial_unrank_rows<std::int64_t, double>(c.n, c.d, ranks, out, matrix_order::column_major,
                                                             1, &check, 1)),
                 interrupted_error)
        << c.n << " " << c.d;
  }
  const std::size_t m = 1 << 16;
  std::vector<std::int64_t> ranks(m);
  for (std::size_t i = 0; i < m; ++i) ranks[i] = static_cast<std::int64_t>(i * 1000003 + 1);
  std::vector<std::int64_t> expected(m * 3);
  monomial_unrank_rows<std::int64_t, std::int64_t>(3, 2147483647, ranks, expected, matrix_order::row_major,
                                                   1);
  for (const std::int32_t threads : {1, 4, thread_count()}) {
    for (const int after : {1, 3, 30}) {
      std::vector<std::int64_t> out(m * 3, -1);
      testing::expect_stopped_when_asked(
          after,
          [&](interrupt_check& check) {
            monomial_unrank_rows<std::int64_t, std::int64_t>(3, 2147483647, ranks, out,
                                                             matrix_order::row_major, 1, &check, threads);
          },
          [&] { return out == expected; },
          std::to_string(threads) + " threads, yes from question " + std::to_string(after));
    }
  }
}

TEST(Unrank, BadRanksAndArgumentsAreNamed) {
  struct Case {
    std::vector<double> ranks;
    const char* text;
  };
  const Case cases[] = {
      {{1, 0}, "index 2 "},
      {{10, 11}, "index 2 "},
      {{1.5}, "index 1 "},
      {{-1}, "index 1 "},
      {{std::numeric_limits<double>::quiet_NaN()}, "index 1 "},
      {{1, 2, 1e300}, "index 3 "},
  };
  for (const auto& c : cases) {
    std::vector<double> out(c.ranks.size() * 3);
    std::string mnemonic;
    const std::string text =
        failure_of([&] { monomial_unrank_rows<double, double>(3, 3, c.ranks, out); }, mnemonic);
    EXPECT_EQ(mnemonic, "badRank");
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    EXPECT_NE(text.find("to 10"), std::string::npos) << text;
  }
  // Counted from 0, the index and the range are too.
  {
    const std::vector<double> ranks{0, 10};
    std::vector<std::int64_t> out(6);
    std::string mnemonic;
    EXPECT_EQ(
        failure_of(
            [&] { monomial_unrank_rows<double, std::int64_t>(3, 3, ranks, out, matrix_order::row_major, 0); },
            mnemonic),
        "the rank at index 1 is not a whole number from 0 to 9");
    EXPECT_EQ(mnemonic, "badRank");
  }
  const bool no[] = {false};
  const std::vector<std::uint64_t> huge{~std::uint64_t{0}};
  std::vector<double> out(3);
  EXPECT_THROW((monomial_unrank_rows<bool, double>(3, 3, no, out)), argument_error);
  EXPECT_THROW((monomial_unrank_rows<std::uint64_t, double>(3, 3, huge, out)), argument_error);
  std::string mnemonic;
  (void)failure_of([&] { monomial_unrank_rows<double, double>(0, 3, std::vector<double>{}, out); }, mnemonic);
  EXPECT_EQ(mnemonic, "badCount");
  (void)failure_of([&] { monomial_unrank_rows<double, double>(3, -1, std::vector<double>{}, out); },
                   mnemonic);
  EXPECT_EQ(mnemonic, "badDegree");
}

}  // namespace
}  // namespace hompoly
