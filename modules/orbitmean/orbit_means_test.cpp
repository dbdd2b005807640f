#include "orbitmean/orbit_means.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "hompoly/errors.hpp"
#include "hompoly/span.hpp"

namespace hompoly {
namespace {

using tuple = std::vector<std::int32_t>;

// The offsets of every distinct ordering of `sorted`, in lexicographic
// order, by filling the positions left to right, each with every value
// still available, smallest first.
void fill_orderings(std::map<std::int32_t, std::int32_t>& left, const std::vector<std::int64_t>& strides,
                    std::size_t k, std::int64_t offset, std::vector<std::int64_t>& out) {
  if (k == strides.size()) {
    out.push_back(offset);
    return;
  }
  for (auto& [value, count] : left) {
    if (count == 0) continue;
    --count;
    fill_orderings(left, strides, k + 1, offset + value * strides[k], out);
    ++count;
  }
}

std::vector<std::int64_t> brute_offsets(const tuple& sorted, const std::vector<std::int64_t>& strides) {
  std::map<std::int32_t, std::int32_t> left;
  for (const auto v : sorted) ++left[v];
  std::vector<std::int64_t> offsets;
  fill_orderings(left, strides, 0, 0, offsets);
  return offsets;
}

// d indices, the last `ones` of them 1 and the others 0.
tuple ones_at_end(std::int32_t d, std::int32_t ones) {
  tuple t(static_cast<std::size_t>(d), 0);
  std::fill(t.end() - ones, t.end(), 1);
  return t;
}

std::vector<std::int64_t> stepped_offsets(const tuple& sorted, std::vector<std::int64_t> strides,
                                          std::size_t room) {
  ordering_offsets walk(std::move(strides));
  std::copy(sorted.begin(), sorted.end(), walk.tuple().begin());
  walk.restart();
  std::vector<std::int64_t> got;
  std::vector<std::int64_t> buffer(room);
  while (!walk.done()) {
    const std::size_t k = walk.take(buffer);
    EXPECT_GE(k, 1U);
    got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(k));
  }
  return got;
}

// Tuples with every pattern of equal values among the last positions, on
// strides that need 64 bits.
TEST(OrderingOffsets, AgreeWithBruteForceIncludingOffsetsBeyond32Bits) {
  struct Case {
    std::int32_t n, d;
    tuple sorted;
  };
  const Case cases[] = {
      {1291, 3, {0, 0, 1290}},
      {1291, 3, {5, 700, 1290}},
      {1291, 3, {7, 7, 7}},
      {2, 40, ones_at_end(40, 3)},
      {9, 1, {4}},
      {9, 2, {3, 8}},
      {9, 2, {6, 6}},
      {5, 6, {0, 1, 2, 3, 4, 4}},
      {5, 6, {0, 0, 1, 2, 2, 3}},
      {5, 6, {1, 1, 1, 2, 3, 3}},
      {4, 7, {0, 1, 1, 2, 2, 3, 3}},
      {3000, 5, {0, 1, 2999, 2999, 2999}},
  };
  for (const auto& c : cases) {
    const tuple& sorted = c.sorted;
    const auto strides = tensor_strides(c.n, c.d);
    const auto expected = brute_offsets(sorted, strides);
    EXPECT_EQ(stepped_offsets(sorted, strides, ordering_offsets::group), expected) << c.n << " " << c.d;
    EXPECT_EQ(stepped_offsets(sorted, strides, 256), expected) << c.n << " " << c.d;
  }
  // The last ordering of (0, 0, 1290) over n = 1291 lies past 2^31.
  EXPECT_EQ(brute_offsets({0, 0, 1290}, tensor_strides(1291, 3)).front(), std::int64_t{1290} * 1291 * 1291);
}

TEST(OrbitMeansSize, CountsAndRefusals) {
  struct Case {
    std::int32_t n, d;
    std::int64_t entries, orbits;
  };
  const std::int64_t beyond = std::numeric_limits<std::int64_t>::max();
  const Case cases[] = {{3, 2, 9, 6},
                        {2, 3, 8, 4},
                        {1, 2000000000, 1, 1},
                        {5, 0, 1, 1},
                        {2, 62, std::int64_t{1} << 62, 63},
                        {2, 63, beyond, 0},
                        {3, 40, beyond, 0},
                        {2147483647, 2147483647, beyond, 0}};
  for (const auto& c : cases) {
    const orbit_size s = orbit_means_size(c.n, c.d);
    EXPECT_EQ(s.entries, c.entries) << c.n << " " << c.d;
    EXPECT_EQ(s.orbits, c.orbits) << c.n << " " << c.d;
  }
  EXPECT_THROW((void)orbit_means_size(0, 2), count_error);
  EXPECT_THROW((void)orbit_means_size(0, 0), argument_error);
  EXPECT_THROW((void)orbit_means_size(2, -1), argument_error);
}

// Brute force: every offset decoded into its index list, sorted, grouped.
struct expected_orbits {
  std::map<tuple, std::pair<double, std::int64_t>> sums;
  std::map<tuple, double> first;
  bool symmetric = true;
};

expected_orbits brute_orbits(std::int32_t n, std::int32_t d, const std::vector<double>& t) {
  // The sorted index tuple of offset o.
  auto sorted_tuple = [&](std::size_t o) {
    tuple idx(static_cast<std::size_t>(d));
    for (auto& i : idx) {
      i = static_cast<std::int32_t>(o % static_cast<std::size_t>(n));
      o /= static_cast<std::size_t>(n);
    }
    std::sort(idx.begin(), idx.end());
    return idx;
  };
  expected_orbits e;
  for (std::size_t o = 0; o < t.size(); ++o) {
    auto& s = e.sums[sorted_tuple(o)];
    s.first += t[o];
    ++s.second;
  }
  for (const auto& [idx, s] : e.sums) {
    std::int64_t o = 0;
    std::int64_t stride = 1;
    for (const auto i : idx) {
      o += i * stride;
      stride *= n;
    }
    e.first[idx] = t[static_cast<std::size_t>(o)];
  }
  for (std::size_t o = 0; o < t.size(); ++o) {
    if (std::fabs(e.first[sorted_tuple(o)] - t[o]) > 1e-10) e.symmetric = false;
  }
  return e;
}

// Orbits of up to 720 orderings run over several batches of reads.
TEST(OrbitMeans, AgreeWithBruteForceOnLargeOrbits) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  const std::pair<std::int32_t, std::int32_t> sizes[] = {{7, 6}, {3, 9}, {40, 3}};
  for (const auto& [n, d] : sizes) {
    const orbit_size size = orbit_means_size(n, d);
    std::vector<double> t(static_cast<std::size_t>(size.entries));
    for (auto& x : t) x = uniform(random);
    const expected_orbits e = brute_orbits(n, d, t);
    std::vector<double> table(static_cast<std::size_t>(size.orbits) * (static_cast<std::size_t>(d) + 1));
    const double flag = orbit_means(n, d, span<const double>(t), span<double>(table));
    EXPECT_EQ(flag, 0.0);
    const auto rows = static_cast<std::size_t>(size.orbits);
    ASSERT_EQ(e.sums.size(), rows);
    std::size_t m = 0;
    for (const auto& [idx, s] : e.sums) {  // std::map walks the tuples in ascending order
      for (std::size_t c = 0; c < idx.size(); ++c)
        ASSERT_EQ(table[m + c * rows], idx[c] + 1.0) << n << " " << d;
      EXPECT_NEAR(table[m + idx.size() * rows], s.first / static_cast<double>(s.second), 1e-12);
      ++m;
    }
    // Symmetrised by the brute force: every orbit constant, flag 1 with or
    // without the table.
    std::vector<double> symmetric(t.size());
    for (std::size_t o = 0; o < t.size(); ++o) {
      tuple idx(static_cast<std::size_t>(d));
      std::size_t r = o;
      for (auto& i : idx) {
        i = static_cast<std::int32_t>(r % static_cast<std::size_t>(n));
        r /= static_cast<std::size_t>(n);
      }
      std::sort(idx.begin(), idx.end());
      const auto& s = e.sums.at(idx);
      symmetric[o] = s.first / static_cast<double>(s.second);
    }
    EXPECT_EQ(orbit_means(n, d, span<const double>(symmetric), span<double>(table)), 1.0);
    EXPECT_EQ(orbit_means(n, d, span<const double>(symmetric), span<double>()), 1.0);
    EXPECT_TRUE(brute_orbits(n, d, symmetric).symmetric);
  }
}

// A tensor of 2^40 entries that is never stored: each entry is a function of
// its offset, symmetric but for one entry of the second orbit (one index 2),
// at an offset past 2^32.  Without a table the walk stops there: it reads
// offsets of the first two orbits only, the odd one among them.
TEST(OrbitMeans, FlagAloneStopsAtTheFirstAsymmetricOrbitOfAHugeTensor) {
  struct recording_tensor {
    std::int64_t odd;
    mutable std::vector<std::int64_t> read;
    double operator[](std::size_t offset) const {
      const auto o = static_cast<std::int64_t>(offset);
      read.push_back(o);
      return o == odd ? 1.5 : static_cast<double>(__builtin_popcountll(offset));
    }
  };
  const std::int32_t d = 40;
  recording_tensor t{std::int64_t{1} << 35, {}};
  EXPECT_EQ(orbit_means(2, d, t, span<double>()), 0.0);
  const auto strides = tensor_strides(2, d);
  const auto first = brute_offsets(ones_at_end(d, 0), strides);
  auto allowed = brute_offsets(ones_at_end(d, 1), strides);
  allowed.insert(allowed.end(), first.begin(), first.end());
  for (const auto o : t.read) EXPECT_NE(std::find(allowed.begin(), allowed.end(), o), allowed.end()) << o;
  EXPECT_NE(std::find(t.read.begin(), t.read.end(), t.odd), t.read.end());
  EXPECT_NE(std::find(t.read.begin(), t.read.end(), std::int64_t{1} << 39), t.read.end());
}

TEST(OrbitMeans, DegreeZeroGivesNaNAndWrongTableIsRefused) {
  const std::vector<double> t = {4.0};
  std::vector<double> table(1, 0.0);
  EXPECT_EQ(orbit_means(3, 0, span<const double>(t), span<double>(table)), 1.0);
  EXPECT_TRUE(std::isnan(table[0]));
  std::vector<double> wrong(5);
  EXPECT_THROW((void)orbit_means(2, 2, span<const double>(t), span<double>(wrong)), argument_error);
}

}  // namespace
}  // namespace hompoly
