#include "hompoly/pairing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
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

}  // namespace
}  // namespace hompoly
