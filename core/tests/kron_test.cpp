#include "hompoly/kron.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "hompoly/errors.hpp"
#include "oracle.hpp"

namespace hompoly {
namespace {

using list = std::vector<std::int64_t>;

TEST(KronIndices, Examples) {
  struct Case {
    list a;
    std::int64_t size_a;
    list b;
    std::int64_t size_b;
    list expected;
  };
  const Case cases[] = {
      {{3, 2}, 4, {3, 2}, 4, {13, 10, 7, 4}},
      {{2}, 4, {1, 2, 3, 4}, 9, {4, 5, 6, 10}},
      {{3, 1}, 4, {1, 3}, 4, {9, 13, 1, 5}},
      {{1}, 1, {5, 2, 9}, 9, {5, 2, 9}},
      {{7, 3, 3}, 9, {1}, 1, {7, 3, 3}},
      {{}, 4, {1, 2}, 4, {}},
      {{1, 2}, 4, {}, 0, {}},
      {{}, 0, {}, 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kron_indices(c.a, c.size_a, c.b, c.size_b), c.expected);
  }
}

// Against the Kronecker product itself: with first(i) = i and second(j) = j,
// entry q of kron(first, second) holds the pair (i, j) that kron_indices
// must send to q.
TEST(KronIndices, AgreesWithTheKroneckerProduct) {
  for (std::int64_t m1 = 1; m1 <= 4; ++m1) {
    for (std::int64_t m2 = 1; m2 <= 4; ++m2) {
      const std::int64_t m = m1 * m2;
      std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> where;
      for (std::int64_t c1 = 0; c1 < m1; ++c1) {
        for (std::int64_t r1 = 0; r1 < m1; ++r1) {
          for (std::int64_t c2 = 0; c2 < m2; ++c2) {
            for (std::int64_t r2 = 0; r2 < m2; ++r2) {
              const std::int64_t row = r1 * m2 + r2;
              const std::int64_t col = c1 * m2 + c2;
              where[{1 + r1 + c1 * m1, 1 + r2 + c2 * m2}] = 1 + row + col * m;
            }
          }
        }
      }
      list a(static_cast<std::size_t>(m1 * m1));
      list b(static_cast<std::size_t>(m2 * m2));
      for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<std::int64_t>(a.size() - i);  // descending
      for (std::size_t j = 0; j < b.size(); ++j) b[j] = static_cast<std::int64_t>(j + 1);
      const list got = kron_indices(a, m1 * m1, b, m2 * m2);
      ASSERT_EQ(got.size(), a.size() * b.size());
      for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) {
          EXPECT_EQ(got[i * b.size() + j], (where[{a[i], b[j]}])) << m1 << " " << m2;
        }
      }
    }
  }
}

TEST(KronIndices, RefusesSizesThatAreNoSquares) {
  struct Case {
    list a;
    std::int64_t size_a;
    list b;
    std::int64_t size_b;
  };
  const Case cases[] = {
      {{}, 8, {1}, 1},  {{1}, 4, {1}, 2}, {{1}, 2, {1}, 4},    {{1}, -4, {1}, 4},
      {{1}, 4, {}, -1}, {{1}, 0, {1}, 1}, {{1}, 1, {1, 2}, 0},
  };
  for (const auto& c : cases) {
    try {
      (void)kron_indices(c.a, c.size_a, c.b, c.size_b);
      ADD_FAILURE() << c.size_a << " " << c.size_b;
    } catch (const shape_error& e) {
      EXPECT_STREQ(e.what(), "Argument X has to be a square matrix");
      EXPECT_STREQ(e.mnemonic(), "notSquare");
    }
  }
}

TEST(KronIndices, ReportsOverflow) {
  const std::int64_t big = std::int64_t{1} << 62;  // (2^31)^2
  EXPECT_THROW((void)kron_indices(list{1}, big, list{1}, 4), overflow_error);
  EXPECT_EQ(kron_indices(list{big}, big, list{1}, 1), list{big});
  EXPECT_THROW((void)kron_indices(list{std::numeric_limits<std::int64_t>::max()}, 4, list{1}, 4),
               overflow_error);
  EXPECT_THROW((void)kron_indices(list{std::numeric_limits<std::int64_t>::min()}, 4, list{1}, 4),
               overflow_error);
}

std::vector<list> buckets_of(const moment_block& b) {
  std::vector<list> out;
  for (std::size_t r = 0; r < b.buckets.size(); ++r)
    out.emplace_back(b.buckets[r].begin(), b.buckets[r].end());
  return out;
}

TEST(MomentBlock, Examples) {
  struct Case {
    std::int32_t n;
    std::vector<list> buckets;
  };
  const Case cases[] = {
      {1, {{}, {1}}},
      {2, {{}, {1}, {3, 2}, {4}}},
      {3, {{}, {1}, {4, 2}, {7, 3}, {5}, {8, 6}, {9}}},
  };
  for (const auto& c : cases) {
    const moment_block b(c.n, 1);
    EXPECT_EQ(b.n, c.n);
    EXPECT_EQ(b.two_d, 2);
    EXPECT_EQ(b.entry_count, c.n * c.n);
    EXPECT_EQ(buckets_of(b), c.buckets);
    EXPECT_EQ(b.weights.size(), c.buckets.size() - 1);
  }
  EXPECT_EQ(moment_block(3, 1).weights, (std::vector<double>{1, 0, 0, 1, 0, 1}));
  EXPECT_EQ(moment_block(2, 2).weights, (std::vector<double>{1, 0, 2, 0, 1}));
}

// Against brute force: bucket r lists, for basis pairs i <= j in order,
// the position of (i, j) and then that of (j, i), whenever m_i + m_j is
// the r-th vector of the sorted degree-2d list.
TEST(MomentBlock, AgreesWithBruteForce) {
  for (int n = 1; n <= 6; ++n) {
    for (int d = 0; d <= 3; ++d) {
      const auto basis = testing::all_vectors(n, d);
      const auto products = testing::all_vectors(n, 2 * d);
      std::map<std::vector<std::int32_t>, std::size_t> rank_of;
      for (std::size_t r = 0; r < products.size(); ++r) rank_of[products[r]] = r + 1;
      const auto big_n = static_cast<std::int64_t>(basis.size());
      std::vector<list> expected(products.size() + 1);
      for (std::int64_t i = 0; i < big_n; ++i) {
        for (std::int64_t j = i; j < big_n; ++j) {
          std::vector<std::int32_t> sum(static_cast<std::size_t>(n));
          for (std::size_t v = 0; v < sum.size(); ++v) {
            sum[v] = basis[static_cast<std::size_t>(i)][v] + basis[static_cast<std::size_t>(j)][v];
          }
          list& bucket = expected[rank_of[sum]];
          bucket.push_back(1 + i + j * big_n);
          if (i < j) bucket.push_back(1 + j + i * big_n);
        }
      }
      const moment_block b(n, d);
      EXPECT_EQ(b.two_d, 2 * d);
      EXPECT_EQ(b.entry_count, big_n * big_n);
      EXPECT_EQ(buckets_of(b), expected) << n << " " << d;
    }
  }
}

TEST(MomentBlock, RefusesCountsBelowOne) {
  for (const std::int32_t n : {0, -1, -7}) {
    try {
      (void)moment_block(n, 1);
      ADD_FAILURE() << n;
    } catch (const count_error& e) {
      EXPECT_EQ(std::string(e.what()), "n=" + std::to_string(n) + " < k=1");
    }
  }
}

// The moment numbers of combine_blocks grouped by moment: slot r holds
// the positions of moment r, ascending.
std::vector<list> slots(const std::vector<std::int32_t>& counts) {
  const combined_size size = combined_moment_size(counts);
  list map(static_cast<std::size_t>(size.entry_count));
  EXPECT_EQ(combine_blocks<std::int64_t>(counts, map, 1).moments, size.moments);
  std::vector<list> out(static_cast<std::size_t>(size.moments) + 1);
  for (std::size_t p = 0; p < map.size(); ++p) {
    EXPECT_GE(map[p], 1);
    EXPECT_LE(map[p], size.moments);
    out[static_cast<std::size_t>(map[p])].push_back(static_cast<std::int64_t>(p + 1));
  }
  return out;
}

TEST(CombineBlocks, Examples) {
  const std::vector<list> two = {{}, {1}, {2, 3}, {4}};
  EXPECT_EQ(slots({2}), two);
  EXPECT_EQ(slots({1, 2}), two);
  EXPECT_EQ(slots({2, 1}), two);
  EXPECT_EQ(slots({1}), (std::vector<list>{{}, {1}}));
  EXPECT_EQ(slots({1, 1, 1}), (std::vector<list>{{}, {1}}));
  EXPECT_EQ(slots({2, 2}),
            (std::vector<list>{{}, {1}, {2, 5}, {6}, {3, 9}, {4, 7, 10, 13}, {8, 14}, {11}, {12, 15}, {16}}));
  const auto s23 = slots({2, 3});
  EXPECT_EQ(s23.size(), 19u);
  EXPECT_EQ(s23[2], (list{2, 7}));
  EXPECT_EQ(s23[3], (list{3, 13}));
  EXPECT_EQ(combined_moment_size(std::vector<std::int32_t>{2, 2, 2}).moments, 27);
  EXPECT_EQ(combined_moment_size(std::vector<std::int32_t>{2, 2, 2}).entry_count, 64);
}

// Against brute force: position p of the combined matrix is row R, column
// C of an (n_1 ... n_k)-sided matrix; their digits (first factor most
// significant) are the factors' rows a_i and columns b_i, whose product
// x_a x_b is ranked in the sorted list of degree-2 vectors of the factor.
// Also against the described formula: the positions of (r_1, ..., r_k)
// are kron_indices(bucket_1[r_1], n_1^2, kron_indices(bucket_2[r_2], ...)).
TEST(CombineBlocks, AgreesWithBruteForceAndTheKroneckerFormula) {
  std::vector<std::vector<std::int32_t>> tuples;
  for (std::int32_t a = 1; a <= 4; ++a) {
    tuples.push_back({a});
    for (std::int32_t b = 1; b <= 4; ++b) {
      tuples.push_back({a, b});
      for (std::int32_t c = 1; c <= 4; ++c) tuples.push_back({a, b, c});
    }
  }
  tuples.push_back({2, 1, 3, 2});
  for (const auto& counts : tuples) {
    const std::size_t k = counts.size();
    std::vector<std::map<std::vector<std::int32_t>, std::int64_t>> rank_of(k);
    std::vector<std::int64_t> moments(k);
    std::int64_t side = 1;
    std::int64_t p_total = 1;
    for (std::size_t i = 0; i < k; ++i) {
      const auto products = testing::all_vectors(counts[i], 2);
      for (std::size_t r = 0; r < products.size(); ++r)
        rank_of[i][products[r]] = static_cast<std::int64_t>(r + 1);
      moments[i] = static_cast<std::int64_t>(products.size());
      side *= counts[i];
      p_total *= moments[i];
    }
    list map(static_cast<std::size_t>(side * side));
    const combined_size size = combine_blocks<std::int64_t>(counts, map, 1);
    ASSERT_EQ(size.moments, p_total);
    ASSERT_EQ(size.entry_count, side * side);
    for (std::int64_t p = 0; p < side * side; ++p) {
      std::int64_t row = p % side;
      std::int64_t col = p / side;
      std::int64_t number = 0;
      for (std::size_t i = k; i-- > 0;) {
        const std::int32_t n = counts[i];
        std::vector<std::int32_t> e(static_cast<std::size_t>(n), 0);
        ++e[static_cast<std::size_t>(row % n)];
        ++e[static_cast<std::size_t>(col % n)];
        row /= n;
        col /= n;
        std::int64_t stride = 1;
        for (std::size_t j = i + 1; j < k; ++j) stride *= moments[j];
        number += (rank_of[i][e] - 1) * stride;
      }
      ASSERT_EQ(map[static_cast<std::size_t>(p)], number + 1);
    }

    std::vector<moment_block> blocks;
    blocks.reserve(k);
    for (const std::int32_t n : counts) blocks.emplace_back(n, 1);
    std::vector<std::int64_t> r(k, 1);
    for (std::int64_t number = 1; number <= p_total; ++number) {
      list positions(blocks[k - 1].buckets[static_cast<std::size_t>(r[k - 1])].begin(),
                     blocks[k - 1].buckets[static_cast<std::size_t>(r[k - 1])].end());
      std::int64_t size_after = blocks[k - 1].entry_count;
      for (std::size_t i = k - 1; i-- > 0;) {
        positions = kron_indices(blocks[i].buckets[static_cast<std::size_t>(r[i])], blocks[i].entry_count,
                                 positions, size_after);
        size_after *= blocks[i].entry_count;
      }
      for (const std::int64_t q : positions) ASSERT_EQ(map[static_cast<std::size_t>(q - 1)], number);
      for (std::size_t i = k; i-- > 0;) {  // next tuple, r_k fastest
        if (++r[i] <= moments[i]) break;
        r[i] = 1;
      }
    }
  }
}

TEST(CombineBlocks, CountsFromFirst) {
  const std::vector<std::int32_t> counts = {3, 2};
  list one(36);
  std::vector<std::size_t> zero(36);
  (void)combine_blocks<std::int64_t>(counts, one, 1);
  (void)combine_blocks<std::size_t>(counts, zero, 0);
  for (std::size_t p = 0; p < one.size(); ++p) EXPECT_EQ(static_cast<std::int64_t>(zero[p]), one[p] - 1);
}

TEST(CombineBlocks, Errors) {
  const auto size_of = [](std::vector<std::int32_t> counts) { return combined_moment_size(counts); };
  try {
    (void)size_of({2, 0, -3});
    ADD_FAILURE();
  } catch (const count_error& e) {
    EXPECT_STREQ(e.what(), "n=0 < k=1");
  }
  try {
    (void)size_of({-5});
    ADD_FAILURE();
  } catch (const count_error& e) {
    EXPECT_STREQ(e.what(), "n=-5 < k=1");
  }
  // A count below 1 is reported before any size overflows.
  EXPECT_THROW((void)size_of({46340, 46340, 46340, 0}), count_error);
  EXPECT_THROW((void)size_of({}), argument_error);
  EXPECT_THROW((void)size_of({46341}), overflow_error);
  EXPECT_THROW((void)size_of({46340, 46340, 46340}), overflow_error);
  EXPECT_EQ(size_of({46340}).entry_count, std::int64_t{46340} * 46340);
  EXPECT_EQ(size_of({1000, 1000}).moments, std::int64_t{500500} * 500500);
  list wrong(3);
  EXPECT_THROW((void)combine_blocks<std::int64_t>(std::vector<std::int32_t>{2}, wrong, 1), argument_error);
}

}  // namespace
}  // namespace hompoly
