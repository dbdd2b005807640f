#include "hompoly/permutations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace hompoly {
namespace {

using sequences = std::vector<std::vector<std::int32_t>>;

// Every permutation of the multiset's positions, mapped to values, then
// sorted and deduplicated.
sequences brute_force(const std::vector<std::int32_t>& counts) {
  std::vector<std::int32_t> values;
  for (std::size_t v = 0; v < counts.size(); ++v)
    values.insert(values.end(), static_cast<std::size_t>(counts[v]), static_cast<std::int32_t>(v));
  if (values.empty()) return {};
  std::vector<std::size_t> positions(values.size());
  std::iota(positions.begin(), positions.end(), 0);
  sequences all;
  do {
    std::vector<std::int32_t> s;
    s.reserve(values.size());
    for (const auto p : positions) s.push_back(values[p]);
    all.push_back(s);
  } while (std::next_permutation(positions.begin(), positions.end()));
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

// Every ordering from the sorted arrangement on, stepped in place.
sequences stepped(const std::vector<std::int32_t>& counts) {
  std::vector<std::int32_t> seq;
  for (std::size_t v = 0; v < counts.size(); ++v)
    seq.insert(seq.end(), static_cast<std::size_t>(counts[v]), static_cast<std::int32_t>(v));
  if (seq.empty()) return {};
  sequences out = {seq};
  while (next_ordering(seq) != seq.size()) out.push_back(seq);
  return out;
}

// Every count vector of up to four values with counts 0..3 and at most
// seven elements in all.
TEST(NextOrdering, VisitsEveryOrderingOnce) {
  for (std::size_t length = 0; length <= 4; ++length) {
    std::vector<std::int32_t> counts(length, 0);
    while (true) {
      if (std::accumulate(counts.begin(), counts.end(), 0) <= 7) {
        ASSERT_EQ(stepped(counts), brute_force(counts)) << ::testing::PrintToString(counts);
      }
      std::size_t i = 0;
      while (i < length && counts[i] == 3) counts[i++] = 0;
      if (i == length) break;
      ++counts[i];
    }
  }
}

// The entry keeps index offsets up to date from the reported position on:
// everything before it must be unchanged and the position itself changed.
TEST(NextOrdering, ReportsTheFirstChangedPositionAndStopsAtTheLast) {
  const std::vector<std::vector<std::int32_t>> multisets = {
      {0}, {0, 0, 0}, {0, 1, 1, 2, 2, 2}, {0, 0, 1, 1, 1, 3}, {0, 1, 2, 3, 4}, {2, 2, 5, 5}};
  for (const auto& start : multisets) {
    std::vector<std::int32_t> seq = start;
    sequences seen = {seq};
    while (true) {
      const std::vector<std::int32_t> before = seq;
      const std::size_t pivot = next_ordering(seq);
      if (pivot == seq.size()) {
        EXPECT_EQ(seq, before);
        break;
      }
      ASSERT_LT(pivot, seq.size());
      EXPECT_TRUE(std::equal(seq.begin(), seq.begin() + static_cast<std::ptrdiff_t>(pivot), before.begin()));
      EXPECT_NE(seq[pivot], before[pivot]);
      seen.push_back(seq);
    }
    std::vector<std::int32_t> counts(8, 0);
    for (const auto v : start) ++counts[static_cast<std::size_t>(v)];
    EXPECT_EQ(seen, brute_force(counts)) << ::testing::PrintToString(start);
  }
  std::vector<std::int32_t> empty;
  EXPECT_EQ(next_ordering(empty), 0U);
}

}  // namespace
}  // namespace hompoly
