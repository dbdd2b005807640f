#include "hompoly/kron.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

// Against brute force, for every tuple of up to three counts 1..4 and one
// of four.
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
    const list expected = testing::combined_moments(counts, 1);
    list map(expected.size());
    const combined_size size = combine_blocks<std::int64_t>(counts, map, 1);
    ASSERT_EQ(size.entry_count, static_cast<std::int64_t>(expected.size()));
    ASSERT_EQ(size.moments, *std::max_element(expected.begin(), expected.end()));
    ASSERT_EQ(map, expected) << ::testing::PrintToString(counts);
  }
}

TEST(CombineBlocks, CountsFromFirst) {
  const std::vector<std::int32_t> counts = {3, 2};
  list one(36);
  std::vector<std::size_t> zero(36);
  std::vector<std::int32_t> narrow(36);
  (void)combine_blocks<std::int64_t>(counts, one, 1);
  (void)combine_blocks<std::size_t>(counts, zero, 0);
  (void)combine_blocks<std::int32_t>(counts, narrow, 0);
  for (std::size_t p = 0; p < one.size(); ++p) {
    EXPECT_EQ(static_cast<std::int64_t>(zero[p]), one[p] - 1);
    EXPECT_EQ(narrow[p], one[p] - 1);
  }
}

TEST(CombineBlocks, Errors) {
  const auto size_of = [](std::vector<std::int32_t> counts) { return combined_moment_size(counts); };
  try {
    (void)size_of({2, 0, -3});
    ADD_FAILURE();
  } catch (const count_error& e) {
    EXPECT_STREQ(e.what(), "every variable count must be at least 1, got 0");
  }
  try {
    (void)size_of({-5});
    ADD_FAILURE();
  } catch (const count_error& e) {
    EXPECT_STREQ(e.what(), "every variable count must be at least 1, got -5");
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
