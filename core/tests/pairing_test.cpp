#include "hompoly/pairing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "hompoly/errors.hpp"
#include "hompoly/interrupt.hpp"
#include "hompoly/workers.hpp"
#include "interrupt_check_test_helper.hpp"
#include "oracle.hpp"

namespace hompoly {
namespace {

struct pairing {
  std::vector<std::int64_t> ranks, positions;
  std::vector<double> weights;
};

pairing pair(std::int32_t n, std::int32_t d) {
  const auto s = moment_pairing_size(n, d);
  pairing p{std::vector<std::int64_t>(static_cast<std::size_t>(s.cells)),
            std::vector<std::int64_t>(static_cast<std::size_t>(s.cells)),
            std::vector<double>(static_cast<std::size_t>(s.moments))};
  EXPECT_EQ(moment_pairing<std::int64_t>(n, d, p.ranks, p.positions, p.weights), s.moments);
  return p;
}

TEST(MomentPairing, WorkedExamples) {
  struct Case {
    std::int32_t n, d;
    std::vector<std::int64_t> ranks, positions;
    std::vector<double> weights;
  };
  const Case cases[] = {
      {2, 2, {1, 2, 2, 3, 3, 3, 4, 4, 5}, {1, 4, 2, 7, 3, 5, 8, 6, 9}, {1, 0, 2, 0, 1}},
      {2, 1, {1, 2, 2, 3}, {1, 3, 2, 4}, {1, 0, 1}},
      {3, 1, {1, 2, 2, 3, 3, 4, 5, 5, 6}, {1, 4, 2, 7, 3, 5, 8, 6, 9}, {1, 0, 0, 1, 0, 1}},
      {4, 0, {1}, {1}, {1}},
  };
  for (const auto& c : cases) {
    const auto p = pair(c.n, c.d);
    EXPECT_EQ(p.ranks, c.ranks);
    EXPECT_EQ(p.positions, c.positions);
    EXPECT_EQ(p.weights, c.weights);
  }
  for (std::int32_t d = 0; d <= 12; ++d) {
    const auto p = pair(1, d);
    EXPECT_EQ(p.ranks, std::vector<std::int64_t>{1});
    EXPECT_EQ(p.weights, std::vector<double>{1});
  }
  // A single cell without temporaries sized by the degree or the count.
  for (const auto& [n, d] : {std::pair{1, 1 << 20}, {1, 1 << 30}, {1, 2147483647}, {2147483647, 0}}) {
    const auto p = pair(n, d);
    EXPECT_EQ(p.ranks, std::vector<std::int64_t>{1}) << n << " " << d;
    EXPECT_EQ(p.positions, std::vector<std::int64_t>{1}) << n << " " << d;
    EXPECT_EQ(p.weights, std::vector<double>{1}) << n << " " << d;
  }
}

// Against brute force: the product's rank is its index in the sorted list
// of degree-2d vectors, and the weight of m_k counts the index tuples in
// {1..n}^d whose multiset is m_k.
TEST(MomentPairing, AgreesWithBruteForce) {
  for (int n = 1; n <= 6; ++n) {
    for (int d = 0; d <= 4; ++d) {
      const auto basis = testing::all_vectors(n, d);
      const auto products = testing::all_vectors(n, 2 * d);
      std::map<std::vector<std::int32_t>, std::int64_t> rank_of;
      for (std::size_t r = 0; r < products.size(); ++r)
        rank_of[products[r]] = static_cast<std::int64_t>(r + 1);
      const auto big_n = static_cast<std::int64_t>(basis.size());
      const auto p = pair(n, d);
      ASSERT_EQ(static_cast<std::int64_t>(p.ranks.size()), big_n * big_n);

      std::vector<char> seen(p.positions.size() + 1, 0);
      for (std::size_t e = 0; e < p.positions.size(); ++e) {
        const std::int64_t pos = p.positions[e];
        ASSERT_GE(pos, 1);
        ASSERT_LE(pos, big_n * big_n);
        ASSERT_FALSE(seen[static_cast<std::size_t>(pos)]);
        seen[static_cast<std::size_t>(pos)] = 1;
        const auto row = static_cast<std::size_t>((pos - 1) % big_n);
        const auto col = static_cast<std::size_t>((pos - 1) / big_n);
        std::vector<std::int32_t> sum(static_cast<std::size_t>(n));
        for (int v = 0; v < n; ++v) sum[v] = basis[row][v] + basis[col][v];
        ASSERT_EQ(p.ranks[e], rank_of[sum]) << n << " " << d << " cell " << e;
      }

      std::map<std::vector<std::int32_t>, double> tuples;
      std::vector<int> idx(static_cast<std::size_t>(d), 0);
      for (bool more = true; more;) {
        std::vector<std::int32_t> alpha(static_cast<std::size_t>(n), 0);
        for (const int i : idx) ++alpha[static_cast<std::size_t>(i)];
        tuples[alpha] += 1;
        int k = 0;
        while (k < d && idx[static_cast<std::size_t>(k)] == n - 1) idx[static_cast<std::size_t>(k++)] = 0;
        if (k == d)
          more = false;
        else
          ++idx[static_cast<std::size_t>(k)];
      }
      std::vector<double> expected(p.weights.size(), 0.0);
      for (const auto& [alpha, count] : tuples) {
        std::vector<std::int32_t> square(alpha);
        for (auto& x : square) x *= 2;
        expected[static_cast<std::size_t>(rank_of[square] - 1)] = count;
      }
      EXPECT_EQ(p.weights, expected) << n << " " << d;
    }
  }
}

TEST(MomentPairing, WeightsBeyondTwelveAreExactMultinomials) {
  const auto p = pair(2, 13);
  // The square of (13 - k, k) is (26 - 2k, 2k), of rank 2k + 1.
  double c = 1;
  for (int k = 0; k <= 13; ++k) {
    EXPECT_EQ(p.weights[static_cast<std::size_t>(2 * k)], c) << k;
    c = c * (13 - k) / (k + 1);
  }
  const auto q = pair(2, 40);
  EXPECT_EQ(q.weights[40], 137846528820.0);  // C(40, 20)
}

// Counted from 0, every rank and position is one less and the weights stay.
TEST(MomentPairing, CountsFromFirst) {
  for (const auto& [n, d] : {std::pair{4, 3}, {3, 1}, {5, 2}, {1, 5}, {3, 0}}) {
    const auto p = pair(n, d);
    const auto s = moment_pairing_size(n, d);
    pairing z{std::vector<std::int64_t>(p.ranks.size()), std::vector<std::int64_t>(p.ranks.size()),
              std::vector<double>(p.weights.size())};
    EXPECT_EQ(moment_pairing<std::int64_t>(n, d, z.ranks, z.positions, z.weights, 0), s.moments);
    for (std::size_t e = 0; e < p.ranks.size(); ++e) {
      EXPECT_EQ(z.ranks[e], p.ranks[e] - 1) << n << " " << d << " " << e;
      EXPECT_EQ(z.positions[e], p.positions[e] - 1) << n << " " << d << " " << e;
    }
    EXPECT_EQ(z.weights, p.weights) << n << " " << d;
  }
}

TEST(MomentPairing, Int32AndDoubleIndicesAgree) {
  const auto s = moment_pairing_size(4, 3);
  std::vector<std::int32_t> r32(static_cast<std::size_t>(s.cells)), p32(r32.size());
  std::vector<double> rd(r32.size()), pd(r32.size()), w(static_cast<std::size_t>(s.moments));
  moment_pairing<std::int32_t>(4, 3, r32, p32, w);
  moment_pairing<double>(4, 3, rd, pd, w);
  for (std::size_t e = 0; e < r32.size(); ++e) {
    EXPECT_EQ(rd[e], r32[e]);
    EXPECT_EQ(pd[e], p32[e]);
  }
}

// The moment block of every small (n, d) against brute force: position
// p = 1 + row + column N holds m_row * m_column, whose rank is its place
// in the sorted list of degree-2d vectors.
template <class Index>
void expect_blocks_agree(Index first) {
  for (int n = 1; n <= 5; ++n) {
    for (int d = 0; d <= 4; ++d) {
      const auto basis = testing::all_vectors(n, d);
      const auto products = testing::all_vectors(n, 2 * d);  // descending
      const auto big_n = basis.size();
      std::vector<Index> out(big_n * big_n);
      moment_block<Index>(n, d, out, first);
      for (std::size_t p = 0; p < out.size(); ++p) {
        std::vector<std::int32_t> product(static_cast<std::size_t>(n));
        for (int v = 0; v < n; ++v) product[v] = basis[p % big_n][v] + basis[p / big_n][v];
        const std::int64_t rank = testing::rank_in(products, product);
        ASSERT_GE(rank, 1);
        ASSERT_EQ(out[p], first + static_cast<Index>(rank - 1)) << n << " " << d << " position " << p + 1;
      }
    }
  }
}

TEST(MomentBlock, AgreesWithBruteForce) {
  expect_blocks_agree<std::int64_t>(1);
  expect_blocks_agree<std::int64_t>(0);
  expect_blocks_agree<std::size_t>(0);
  expect_blocks_agree<std::int32_t>(1);
  expect_blocks_agree<double>(1);
}

// Matrices large enough for the rows to be shared among threads: on every
// thread count the block agrees with brute force, and the pairing lists
// the same cells and weights as on one thread, each cell's rank the
// block's at its position.
TEST(MomentPairingThreaded, SameOutputOnEveryThreadCount) {
  const std::int32_t counts[] = {1, 2, 3, 64, thread_count()};
  for (const auto& [n, d] : {std::pair{3, 22}, {4, 10}, {2, 700}, {6, 6}}) {
    const auto basis = testing::all_vectors(n, d);
    const auto products = testing::all_vectors(n, 2 * d);
    const std::size_t big_n = basis.size();
    std::vector<std::int64_t> expected(big_n * big_n);
    for (std::size_t p = 0; p < expected.size(); ++p) {
      std::vector<std::int32_t> product(static_cast<std::size_t>(n));
      for (int v = 0; v < n; ++v) product[v] = basis[p % big_n][v] + basis[p / big_n][v];
      expected[p] = testing::rank_in(products, product);
    }
    const auto s = moment_pairing_size(n, d);
    const pairing one = pair(n, d);
    std::vector<char> seen(expected.size(), 0);
    for (std::size_t e = 0; e < one.ranks.size(); ++e) {
      const auto p = static_cast<std::size_t>(one.positions[e] - 1);
      ASSERT_FALSE(seen[p]);
      seen[p] = 1;
      ASSERT_EQ(one.ranks[e], expected[p]) << n << " " << d << " cell " << e;
    }
    for (const std::int32_t threads : counts) {
      std::vector<std::int64_t> block(expected.size(), 0);
      moment_block<std::int64_t>(n, d, block, 1, nullptr, threads);
      EXPECT_EQ(block, expected) << n << " " << d << ", " << threads << " threads";
      pairing p{std::vector<std::int64_t>(one.ranks.size()), std::vector<std::int64_t>(one.ranks.size()),
                std::vector<double>(one.weights.size(), -1.0)};
      EXPECT_EQ(moment_pairing<std::int64_t>(n, d, p.ranks, p.positions, p.weights, 1, nullptr, threads),
                s.moments);
      EXPECT_EQ(p.ranks, one.ranks) << n << " " << d << ", " << threads << " threads";
      EXPECT_EQ(p.positions, one.positions) << n << " " << d << ", " << threads << " threads";
      EXPECT_EQ(p.weights, one.weights) << n << " " << d << ", " << threads << " threads";
    }
  }
}

TEST(MomentPairingThreaded, StopsAtTheCallersInterrupt) {
  const auto s = moment_pairing_size(2, 2000);
  const auto cells = static_cast<std::size_t>(s.cells);
  std::vector<std::int32_t> ranks(cells), positions(cells), block(cells);
  std::vector<double> weights(static_cast<std::size_t>(s.moments));
  std::vector<std::int32_t> expected_ranks(cells), expected_positions(cells), expected_block(cells);
  std::vector<double> expected_weights(weights.size());
  (void)moment_pairing<std::int32_t>(2, 2000, expected_ranks, expected_positions, expected_weights);
  moment_block<std::int32_t>(2, 2000, expected_block, 1);
  for (const std::int32_t threads : {1, 4, thread_count()}) {
    for (const int after : {1, 3, 200}) {
      const std::string label =
          std::to_string(threads) + " threads, yes from question " + std::to_string(after);
      std::fill(ranks.begin(), ranks.end(), 0);
      testing::expect_stopped_when_asked(
          after,
          [&](interrupt_check& check) {
            (void)moment_pairing<std::int32_t>(2, 2000, ranks, positions, weights, 1, &check, threads);
          },
          [&] {
            return ranks == expected_ranks && positions == expected_positions && weights == expected_weights;
          },
          "pairing, " + label);
      std::fill(block.begin(), block.end(), 0);
      testing::expect_stopped_when_asked(
          after,
          [&](interrupt_check& check) { moment_block<std::int32_t>(2, 2000, block, 1, &check, threads); },
          [&] { return block == expected_block; }, "block, " + label);
    }
  }
}

TEST(MomentBlock, RefusesWhatHasNoPairing) {
  std::vector<std::int64_t> one(1);
  try {
    moment_block<std::int64_t>(-1, 2, one, 1);
    FAIL();
  } catch (const count_error& e) {
    EXPECT_STREQ(e.what(), "pairweave needs n >= 1 for d = 2, got n = -1");
  }
  EXPECT_THROW(moment_block<std::int64_t>(0, 0, one, 1), argument_error);
  EXPECT_THROW(moment_block<std::int64_t>(3, -1, one, 1), argument_error);
  EXPECT_THROW(moment_block<std::int64_t>(2, 1, one, 1), argument_error);  // needs 4 entries
  moment_block<std::int64_t>(7, 0, one, 5);
  EXPECT_EQ(one[0], 5);
}

TEST(MomentPairing, RefusesWhatHasNoPairing) {
  try {
    (void)moment_pairing_size(0, 2);
    FAIL();
  } catch (const count_error& e) {
    EXPECT_STREQ(e.what(), "pairweave needs n >= 1 for d = 2, got n = 0");
  }
  EXPECT_THROW((void)moment_pairing_size(0, 0), argument_error);
  EXPECT_THROW((void)moment_pairing_size(-3, 0), argument_error);
  EXPECT_THROW((void)moment_pairing_size(3, -1), argument_error);
  EXPECT_THROW((void)moment_pairing_size(60, 6), overflow_error);
  EXPECT_NO_THROW((void)moment_pairing_size(2, 46339));
  EXPECT_THROW((void)moment_pairing_size(2, 46340), overflow_error);
  std::vector<double> small(3), w(5);
  EXPECT_THROW(moment_pairing<double>(2, 2, small, small, w), argument_error);
}

// A localizing incidence as plain arrays.
struct incidence {
  localizing_size size;
  std::vector<std::int64_t> row_of, starts;
  std::vector<double> values;
};

incidence localize(std::int32_t n, std::int32_t d, const localizing_form& form, std::int32_t threads = 1) {
  incidence s{localizing_pairing_size(n, d, form, threads), {}, {}, {}};
  s.row_of.assign(static_cast<std::size_t>(s.size.entries), -1);
  s.values.assign(s.row_of.size(), 0.0);
  s.starts.assign(static_cast<std::size_t>(s.size.cells) + 1, -1);
  localizing_incidence<std::int64_t>(n, d, form, s.row_of, s.starts, s.values, nullptr, threads);
  return s;
}

// Random terms of degree e in n variables (some repeated, one pair that
// cancels), with small whole coefficients so that every sum is exact.
struct random_form {
  std::vector<std::int32_t> exponents;  // rows x n, column-major as a host stores them
  std::vector<double> coefficients;
};

random_form make_random_form(std::int32_t n, std::int32_t e, std::size_t rows, std::mt19937& random) {
  const auto monomials = testing::all_vectors(n, e);
  std::uniform_int_distribution<std::size_t> pick(0, monomials.size() - 1);
  std::uniform_int_distribution<int> coefficient(-3, 3);
  std::vector<std::vector<std::int32_t>> chosen;
  random_form f;
  for (std::size_t k = 0; k < rows; ++k) {
    chosen.push_back(monomials[pick(random)]);
    f.coefficients.push_back(coefficient(random));
  }
  chosen.push_back(chosen.front());  // a repeat
  f.coefficients.push_back(2.0);
  chosen.push_back(monomials[pick(random)]);  // a pair that cancels
  f.coefficients.push_back(1.5);
  chosen.push_back(chosen.back());
  f.coefficients.push_back(-1.5);
  f.exponents.resize(chosen.size() * static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    for (std::int32_t v = 0; v < n; ++v)
      f.exponents[static_cast<std::size_t>(v) * chosen.size() + k] = chosen[k][v];
  }
  return f;
}

// S' y, reshaped to N x N, against the localizing matrix summed term by
// term over the rows as given: cell (a, b) holds sum_k g_k y(m_a m_b x^G_k),
// every rank found in the sorted list of all monomials of degree 2d + e.
// Also checks the compressed-column form: K entries per column, in rising
// row.
TEST(LocalizingIncidence, AgreesWithBruteForce) {
  struct Case {
    std::int32_t n, d, e;
    std::size_t rows;
  };
  const Case cases[] = {{1, 0, 0, 1}, {1, 3, 2, 2}, {2, 0, 3, 3}, {2, 1, 0, 1}, {2, 2, 1, 2}, {3, 1, 2, 4},
                        {3, 2, 1, 3}, {3, 3, 2, 5}, {4, 2, 2, 6}, {5, 1, 4, 8}, {6, 2, 1, 4}, {4, 3, 3, 7}};
  std::mt19937 random(17);
  for (const auto& c : cases) {
    const random_form f = make_random_form(c.n, c.e, c.rows, random);
    const std::size_t rows = f.coefficients.size();
    const localizing_form form = make_localizing_form<std::int32_t>(
        c.n, f.exponents, rows, static_cast<std::size_t>(c.n), matrix_order::column_major, f.coefficients);
    const incidence s = localize(c.n, c.d, form);
    const auto basis = testing::all_vectors(c.n, c.d);
    const auto moments = testing::all_vectors(c.n, 2 * c.d + c.e);
    const std::size_t big_n = basis.size();
    ASSERT_EQ(s.size.moments, static_cast<std::int64_t>(moments.size()));
    ASSERT_EQ(s.size.cells, static_cast<std::int64_t>(big_n * big_n));
    std::uniform_int_distribution<int> moment(-9, 9);
    std::vector<double> y(moments.size());
    for (double& v : y) v = moment(random);
    const std::string label = std::to_string(c.n) + " " + std::to_string(c.d) + " " + std::to_string(c.e);
    const auto k = static_cast<std::size_t>(s.size.terms);
    for (std::size_t p = 0; p < big_n * big_n; ++p) {
      double expected = 0.0;
      for (std::size_t t = 0; t < rows; ++t) {
        std::vector<std::int32_t> product(static_cast<std::size_t>(c.n));
        for (std::int32_t v = 0; v < c.n; ++v) {
          product[v] =
              basis[p % big_n][v] + basis[p / big_n][v] + f.exponents[static_cast<std::size_t>(v) * rows + t];
        }
        expected += f.coefficients[t] * y[static_cast<std::size_t>(testing::rank_in(moments, product) - 1)];
      }
      ASSERT_EQ(s.starts[p], static_cast<std::int64_t>(p * k)) << label;
      double got = 0.0;
      for (std::size_t at = p * k; at < (p + 1) * k; ++at) {
        ASSERT_TRUE(at == p * k || s.row_of[at] > s.row_of[at - 1]) << label << " column " << p;
        ASSERT_NE(s.values[at], 0.0) << label;
        got += s.values[at] * y[static_cast<std::size_t>(s.row_of[at])];
      }
      ASSERT_EQ(got, expected) << label << " cell " << p;
    }
    EXPECT_EQ(s.starts.back(), s.size.entries) << label;
  }
}

// The terms merged: repeats summed, cancelling pairs dropped, in rank order.
TEST(LocalizingForm, MergesLikeTerms) {
  // Rows (column-major): [0 2], [2 0], [1 1], [2 0], [0 2]; g = 1, 2, 0.5, 3, -1.
  const std::vector<double> g{1, 2, 0.5, 3, -1};
  const std::vector<double> exponents{0, 2, 1, 2, 0, 2, 0, 1, 0, 2};
  const localizing_form form =
      make_localizing_form<double>(2, exponents, 5, 2, matrix_order::column_major, g);
  EXPECT_EQ(form.degree, 2);
  EXPECT_EQ(form.exponents, (std::vector<std::int64_t>{2, 0, 1, 1}));  // x1^2 and x1 x2; x2^2 cancels
  EXPECT_EQ(form.coefficients, (std::vector<double>{5, 0.5}));
  // Everything cancels: an incidence with no entries and every start 0.
  const localizing_form none = make_localizing_form<double>(
      2, std::vector<double>{1, 1, 1, 1}, 2, 2, matrix_order::row_major, std::vector<double>{1, -1});
  const incidence s = localize(2, 2, none);
  EXPECT_EQ(s.size.moments, 7);
  EXPECT_TRUE(s.row_of.empty());
  EXPECT_EQ(s.starts, std::vector<std::int64_t>(10, 0));
}

TEST(LocalizingForm, RefusesWhatIsNoForm) {
  struct Case {
    std::int32_t n;
    std::vector<double> exponents;  // row-major
    std::size_t rows, columns;
    std::vector<double> g;
    const char* mnemonic;
    const char* message;
  };
  const double inf = INFINITY;
  const Case cases[] = {
      {2, {2, 0, 1, 0, 1, 1}, 3, 2, {1, 1, 1}, "badDegree", "row 2 has degree 1, not 2"},
      {2, {2, 0, 1, 1.5}, 2, 2, {1, 1}, "badExponent", "row 2, column 2 is not a whole number"},
      {2, {-1, 3}, 1, 2, {1}, "badExponent", "row 1, column 1 is not a whole number"},
      {2, {2, 0, 1, 1}, 2, 2, {1}, "badSize", "2 exponent rows but 1 coefficients"},
      {3, {2, 0, 1, 1}, 2, 2, {1, 1}, "badSize", "2 columns, not n = 3"},
      {2, {}, 0, 2, {}, "badSize", "at least one term"},
      {2, {2, 0, 1, 1}, 2, 2, {1, inf}, "badValue", "coefficient 2 of the form is not finite"},
      {2, {2, 0, 1, 1}, 2, 2, {NAN, 1}, "badValue", "coefficient 1 of the form is not finite"},
  };
  for (const auto& c : cases) {
    try {
      (void)make_localizing_form<double>(c.n, c.exponents, c.rows, c.columns, matrix_order::row_major, c.g);
      ADD_FAILURE() << c.message;
    } catch (const argument_error& e) {
      EXPECT_STREQ(e.mnemonic(), c.mnemonic) << c.message;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  const localizing_form x2 = make_localizing_form<double>(2, std::vector<double>{0, 2}, 1, 2,
                                                          matrix_order::row_major, std::vector<double>{1});
  EXPECT_THROW((void)localizing_pairing_size(3, 1, x2), argument_error);  // the form has 2 variables
  EXPECT_THROW((void)localizing_pairing_size(2, 46340, x2), overflow_error);
  std::vector<std::int32_t> small(3), starts(4);
  std::vector<double> values(3);
  EXPECT_THROW(localizing_incidence<std::int32_t>(2, 1, x2, small, starts, values), argument_error);
}

// Large enough for the rows to be shared: the same arrays on every thread
// count, and an interrupt stops the call.
TEST(LocalizingIncidenceThreaded, SameOutputOnEveryThreadCount) {
  std::mt19937 random(5);
  const random_form f = make_random_form(12, 2, 4, random);
  const localizing_form form = make_localizing_form<std::int32_t>(12, f.exponents, f.coefficients.size(), 12,
                                                                  matrix_order::column_major, f.coefficients);
  const incidence one = localize(12, 3, form);
  ASSERT_GE(one.size.cells, 1 << 16);
  for (const std::int32_t threads : {2, 5, thread_count()}) {
    const incidence s = localize(12, 3, form, threads);
    EXPECT_EQ(s.row_of, one.row_of) << threads;
    EXPECT_EQ(s.values, one.values) << threads;
    EXPECT_EQ(s.starts, one.starts) << threads;
  }
  // x1 + x2 on a basis of 1001 monomials: long enough for the caller to poll.
  const localizing_form line = make_localizing_form<double>(
      2, std::vector<double>{1, 0, 0, 1}, 2, 2, matrix_order::row_major, std::vector<double>{1, 1});
  const auto size = localizing_pairing_size(2, 1000, line);
  std::vector<std::int32_t> row_of(static_cast<std::size_t>(size.entries)),
      starts(static_cast<std::size_t>(size.cells) + 1);
  std::vector<double> values(row_of.size());
  std::vector<std::int32_t> expected_rows(row_of.size()), expected_starts(starts.size());
  std::vector<double> expected_values(values.size());
  localizing_incidence<std::int32_t>(2, 1000, line, expected_rows, expected_starts, expected_values, nullptr,
                                     1);
  for (const std::int32_t threads : {1, 4, thread_count()}) {
    std::fill(row_of.begin(), row_of.end(), -1);
    testing::expect_stopped_when_asked(
        3,
        [&](interrupt_check& check) {
          localizing_incidence<std::int32_t>(2, 1000, line, row_of, starts, values, &check, threads);
        },
        [&] { return row_of == expected_rows && starts == expected_starts && values == expected_values; },
        "localizing, " + std::to_string(threads) + " threads");
  }
  // 32-bit indices give the same rows.
  std::vector<std::int32_t> rows32(one.row_of.size()), starts32(one.starts.size());
  std::vector<double> values32(one.values.size());
  localizing_incidence<std::int32_t>(12, 3, form, rows32, starts32, values32, nullptr, 4);
  EXPECT_TRUE(std::equal(rows32.begin(), rows32.end(), one.row_of.begin()));
}

}  // namespace
}  // namespace hompoly
