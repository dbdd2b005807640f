#include "hompoly/kron.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hompoly/errors.hpp"
#include "oracle.hpp"

namespace hompoly {
namespace {

using list = std::vector<std::int64_t>;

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
TEST(CombineBlocks, AgreesWithBruteForce) {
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
