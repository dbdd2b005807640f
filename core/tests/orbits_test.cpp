#include "hompoly/orbits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <type_traits>
#include <vector>

#include "hompoly/errors.hpp"
#include "hompoly/interrupt.hpp"
#include "hompoly/portable.hpp"
#include "hompoly/span.hpp"
#include "hompoly/workers.hpp"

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

// The sorted 0-based index tuple of the entry at `offset` of a
// column-major tensor of order d over n indices.
tuple sorted_indices(std::size_t offset, std::int32_t n, std::int32_t d) {
  tuple idx(static_cast<std::size_t>(d));
  for (auto& i : idx) {
    i = static_cast<std::int32_t>(offset % static_cast<std::size_t>(n));
    offset /= static_cast<std::size_t>(n);
  }
  std::sort(idx.begin(), idx.end());
  return idx;
}

// Brute force: every index list in lexicographic order (the first index
// most significant), its entry added to the sum of its sorted tuple, and
// compared with the entry at the sorted tuple.
struct expected_orbits {
  std::map<tuple, std::pair<double, std::int64_t>> sums;
  std::map<tuple, std::vector<double>> entries;  // each orbit's, in lexicographic order
  std::map<tuple, double> first;
  bool symmetric = true;
};

expected_orbits brute_orbits(std::int32_t n, std::int32_t d, const std::vector<double>& t,
                             double tolerance = 1e-10) {
  const auto un = static_cast<std::size_t>(n);
  auto offset_of = [&](const tuple& idx) {
    std::size_t o = 0;
    std::size_t stride = 1;
    for (const auto i : idx) {
      o += static_cast<std::size_t>(i) * stride;
      stride *= un;
    }
    return o;
  };
  expected_orbits e;
  tuple idx(static_cast<std::size_t>(d), 0);
  for (std::size_t r = 0; r < t.size(); ++r) {
    std::size_t rest = r;
    for (std::size_t k = idx.size(); k-- > 0;) {
      idx[k] = static_cast<std::int32_t>(rest % un);
      rest /= un;
    }
    tuple sorted = idx;
    std::sort(sorted.begin(), sorted.end());
    const double x = t[offset_of(idx)];
    auto& s = e.sums[sorted];
    s.first += x;
    ++s.second;
    e.entries[sorted].push_back(x);
    const double first = t[offset_of(sorted)];
    e.first[sorted] = first;
    if (std::fabs(first - x) > tolerance) e.symmetric = false;
  }
  return e;
}

// The sum of `xs` as an expansion of non-overlapping doubles, exact, and
// that expansion rounded from its smallest part up: within one unit in the
// last place of the exact sum.
double expanded_sum(const std::vector<double>& xs) {
  std::vector<double> parts;
  for (double q : xs) {
    std::size_t kept = 0;
    for (const double p : parts) {
      const double s = q + p;
      const double back = s - q;
      const double error = (q - (s - back)) + (p - back);
      q = s;
      if (error != 0.0) parts[kept++] = error;
    }
    parts.resize(kept);
    parts.push_back(q);
  }
  double sum = 0.0;
  for (const double p : parts) sum += p;
  return sum;
}

// Whether `mean` is the mean of the orbit's entries `xs` as the walk by
// head tuple promises: with a NaN or an Inf among them, the plain sum's
// (NaN, or the infinity of every infinite entry); else within a unit in the
// last place of the exact mean (two, as the reference itself is rounded)
// plus count^3 2^-159 times the mean magnitude.
bool close_to_exact(double mean, const std::vector<double>& xs) {
  const auto count = static_cast<double>(xs.size());
  double plain = 0.0;
  double magnitude = 0.0;
  for (const double x : xs) {
    plain += x;
    magnitude += std::fabs(x);
  }
  if (!std::isfinite(plain)) return std::isnan(plain) ? std::isnan(mean) : mean == plain / count;
  const double exact = expanded_sum(xs) / count;
  const double ulp = std::nextafter(std::fabs(exact), 1e308) - std::fabs(exact);
  return std::fabs(mean - exact) <= 2.0 * ulp + count * count * count * 0x1p-159 * magnitude / count;
}

// Whether the means of the table (its last column) match the brute force:
// bit for bit the sums in lexicographic order, or, for shapes read by
// head tuple, close to the exact sums.
::testing::AssertionResult means_match(std::int32_t n, std::int32_t d, const std::vector<double>& table,
                                       const expected_orbits& e) {
  const bool by_head_tuple = orbit_stream_shape(n, d).tail > 0;
  const std::size_t rows = e.sums.size();
  const double* means = table.data() + table.size() - rows;
  std::size_t m = 0;
  for (const auto& [idx, s] : e.sums) {
    const double plain = s.first / static_cast<double>(s.second);
    const bool ok = by_head_tuple ? close_to_exact(means[m], e.entries.at(idx))
                                  : (std::isnan(plain) ? std::isnan(means[m]) : means[m] == plain);
    if (!ok) return ::testing::AssertionFailure() << n << " " << d << " row " << m << ": " << means[m];
    ++m;
  }
  return ::testing::AssertionSuccess();
}

// Orbits of up to 720 orderings run over several batches of reads.
TEST(OrbitMeans, AgreeWithBruteForceOnLargeOrbits) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  const std::pair<std::int32_t, std::int32_t> sizes[] = {{7, 6}, {3, 9}, {40, 3}, {4, 9}};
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
      ++m;
    }
    EXPECT_TRUE(means_match(n, d, table, e));
    // Symmetrised by the brute force: every orbit constant, flag 1 with or
    // without the table.
    std::vector<double> symmetric(t.size());
    for (std::size_t o = 0; o < t.size(); ++o) {
      const auto& s = e.sums.at(sorted_indices(o, n, d));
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
      if (o == odd) return 1.5;
      int ones = 0;  // the number of indices 2: symmetric under every permutation
      for (std::size_t rest = offset; rest != 0; rest &= rest - 1) ++ones;
      return static_cast<double>(ones);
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

// Whether two tables hold the same bits.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Tensors large enough to be walked by several threads, with values from
// 1e-300 to 1e300 of both signs, some NaN and Inf: the table is the same to
// the bit for every thread count, and equals the brute force's sums in
// lexicographic order (up to the sign of NaN), or for shapes read in
// head tuple lies close to the exact means; the flag alone agrees too.
TEST(OrbitMeans, SameBitsForEveryThreadCountAndAsTheBruteForce) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  std::uniform_int_distribution<int> pick(0, 199);
  const std::pair<std::int32_t, std::int32_t> sizes[] = {{7, 6}, {2, 18}, {40, 3}, {5, 8}, {300, 2}, {9, 6}};
  const std::int32_t hardware = thread_count();
  for (const auto& [n, d] : sizes) {
    const orbit_size size = orbit_means_size(n, d);
    std::vector<double> t(static_cast<std::size_t>(size.entries));
    for (auto& x : t) {
      const int p = pick(random);
      x = p == 0   ? std::numeric_limits<double>::quiet_NaN()
          : p == 1 ? std::numeric_limits<double>::infinity()
          : p == 2 ? -std::numeric_limits<double>::infinity()
                   : uniform(random) * std::pow(10.0, exponent(random));
    }
    const expected_orbits e = brute_orbits(n, d, t);
    const auto rows = static_cast<std::size_t>(size.orbits);
    std::vector<double> tuples(rows * static_cast<std::size_t>(d));
    std::size_t m = 0;
    for (const auto& [idx, s] : e.sums) {
      for (std::size_t c = 0; c < idx.size(); ++c) tuples[m + c * rows] = idx[c] + 1.0;
      ++m;
    }
    // The symmetric tensor of the brute-force means, for the flag 1.
    std::vector<double> symmetric(t.size());
    for (std::size_t o = 0; o < t.size(); ++o) {
      const tuple sorted = sorted_indices(o, n, d);
      symmetric[o] = std::fabs(e.first.at(sorted)) < 1e300 ? e.first.at(sorted) : 0.0;
    }
    std::vector<double> alone;  // the table of one thread
    for (const std::int32_t threads : {1, 2, 3, 8, hardware}) {
      orbit_options options;
      options.threads = threads;
      never_interrupted never;
      std::vector<double> table(rows * (static_cast<std::size_t>(d) + 1));
      EXPECT_EQ(orbit_means(n, d, span<const double>(t), span<double>(table), options, never),
                e.symmetric ? 1.0 : 0.0);
      EXPECT_TRUE(std::equal(tuples.begin(), tuples.end(), table.begin())) << n << " " << d;
      EXPECT_TRUE(means_match(n, d, table, e)) << "threads " << threads;
      if (threads == 1) {
        alone = table;
      } else {
        EXPECT_TRUE(same_bits(table, alone)) << n << " " << d << " threads " << threads;
      }
      // The means alone, without the tuples' columns.
      options.tuples = false;
      std::vector<double> means(rows);
      (void)orbit_means(n, d, span<const double>(t), span<double>(means), options, never);
      EXPECT_TRUE(
          same_bits(means, std::vector<double>(table.end() - static_cast<std::ptrdiff_t>(rows), table.end())))
          << n << " " << d << " threads " << threads;
      EXPECT_THROW((void)orbit_means(n, d, span<const double>(t), span<double>(table), options, never),
                   argument_error);
      options.tuples = true;
      EXPECT_EQ(orbit_means(n, d, span<const double>(t), span<double>(), options, never),
                e.symmetric ? 1.0 : 0.0);
      EXPECT_EQ(orbit_means(n, d, span<const double>(symmetric), span<double>(), options, never), 1.0);
    }
  }
}

// An interruption stops every thread and surfaces as interrupted_error,
// whether it comes at the first poll or later: the call throws exactly when
// the check answered yes, and otherwise has written every mean.  Few large
// orbits and many small ones read by head tuple, and more small ones read
// orbit group by orbit group, on 1, 4 and all threads; the call after it
// is whole.
TEST(OrbitMeans, InterruptionStopsEveryThread) {
  struct after_calls : interrupt_check {
    int left;
    bool said_yes = false;
    explicit after_calls(int calls) : left(calls) {}
    bool requested() override {
      if (left-- <= 0) said_yes = true;
      return said_yes;
    }
  };
  const std::pair<std::int32_t, std::int32_t> sizes[] = {{2, 22}, {30, 4}, {8, 7}};
  for (const auto& [n, d] : sizes) {
    const orbit_size size = orbit_means_size(n, d);
    std::vector<double> t(static_cast<std::size_t>(size.entries), 1.0);
    std::vector<double> table(static_cast<std::size_t>(size.orbits) * (static_cast<std::size_t>(d) + 1));
    for (const std::int32_t threads : {1, 4, thread_count()}) {
      for (const int calls : {0, 3}) {
        orbit_options options;
        options.threads = threads;
        for (const bool with_table : {true, false}) {
          after_calls interrupt(calls);
          std::fill(table.begin(), table.end(), 0.0);
          bool threw = false;
          try {
            (void)orbit_means(n, d, span<const double>(t), with_table ? span<double>(table) : span<double>(),
                              options, interrupt);
          } catch (const interrupted_error&) {
            threw = true;
          }
          EXPECT_EQ(threw, interrupt.said_yes)
              << n << " " << d << " threads " << threads << " " << calls << " " << with_table;
          if (calls == 0) {
            EXPECT_TRUE(threw);
          }
          if (!threw && with_table) {
            EXPECT_EQ(table.back(), 1.0);
          }
        }
      }
      // Nothing of a call cut short reaches the next: every mean is 1.
      orbit_options options;
      options.threads = threads;
      never_interrupted never;
      (void)orbit_means(n, d, span<const double>(t), span<double>(table), options, never);
      const auto means = span<const double>(table).subspan(static_cast<std::size_t>(size.orbits) *
                                                           static_cast<std::size_t>(d));
      EXPECT_TRUE(std::all_of(means.begin(), means.end(), [](double m) { return m == 1.0; }))
          << n << " " << d << " threads " << threads;
    }
  }
}

// Tolerances: a difference equal to tol keeps the flag, the next double
// above it clears it; integers compare by their exact difference, 64-bit
// ones too, and are averaged with one rounding.
TEST(OrbitMeans, ToleranceAndExactIntegers) {
  never_interrupted never;
  for (const double tol : {0.0, 1e-300, 1e-10, 0.5, 3.0, 1e20}) {
    orbit_options options;
    options.tolerance = tol;
    const std::vector<double> keep = {0.0, tol, 0.0, 0.0};
    const std::vector<double> clear = {0.0, std::nextafter(tol, 1e300), 0.0, 0.0};
    EXPECT_EQ(orbit_means(2, 2, span<const double>(keep), span<double>(), options, never), 1.0) << tol;
    EXPECT_EQ(orbit_means(2, 2, span<const double>(clear), span<double>(), options, never), 0.0) << tol;
  }
  for (const double bad : {-1.0, -0.0 - 1e-300, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
    orbit_options options;
    options.tolerance = bad;
    const std::vector<double> t = {0.0, 0.0, 0.0, 0.0};
    EXPECT_THROW((void)orbit_means(2, 2, span<const double>(t), span<double>(), options, never),
                 argument_error);
  }
  const std::int64_t big = std::int64_t{1} << 62;
  const std::vector<std::int64_t> apart = {0, big, big + 1, 0};
  orbit_options options;
  EXPECT_EQ(orbit_means(2, 2, span<const std::int64_t>(apart), span<double>(), options, never), 0.0);
  options.tolerance = 1.0;
  EXPECT_EQ(orbit_means(2, 2, span<const std::int64_t>(apart), span<double>(), options, never), 1.0);
  options.tolerance = 0.999;
  EXPECT_EQ(orbit_means(2, 2, span<const std::int64_t>(apart), span<double>(), options, never), 0.0);
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  const std::vector<std::uint64_t> high = {0, top, top - 1000, 0};
  EXPECT_EQ(orbit_means(2, 2, span<const std::uint64_t>(high), span<double>(), orbit_options{}, never), 0.0);
  // (2^53 + 1 + 2^53 + 2) / 2 rounds to 2^53 + 2; through doubles it would be 2^53.
  const std::int64_t p53 = std::int64_t{1} << 53;
  const std::vector<std::int64_t> near = {-p53 - 3, p53 + 1, p53 + 2, 5};
  std::vector<double> table(9);
  (void)orbit_means(2, 2, span<const std::int64_t>(near), span<double>(table), orbit_options{}, never);
  EXPECT_EQ(table[6], static_cast<double>(-p53 - 3));
  EXPECT_EQ(table[7], static_cast<double>(p53) + 2.0);
  EXPECT_EQ(table[8], 5.0);
}

// 64-bit integers near 2^62 on several threads: every mean is the exact
// sum of its orbit (in 128 bits, summed here in storage order) divided
// with one rounding, as on one thread; orbit group by orbit group and by
// head tuple.
TEST(OrbitMeans, ExactIntegerMeansOnEveryThreadCount) {
  const std::pair<std::int32_t, std::int32_t> sizes[] = {{7, 6}, {9, 6}};
  for (const auto& [n, d] : sizes) {
    std::mt19937_64 random(5);
    std::uniform_int_distribution<std::int64_t> value(-(std::int64_t{1} << 62), std::int64_t{1} << 62);
    const orbit_size size = orbit_means_size(n, d);
    std::vector<std::int64_t> t(static_cast<std::size_t>(size.entries));
    for (auto& x : t) x = value(random);
    std::map<tuple, std::pair<int128, std::int64_t>> sums;
    for (std::size_t o = 0; o < t.size(); ++o) {
      auto& [sum, count] = sums[sorted_indices(o, n, d)];
      sum += t[o];
      ++count;
    }
    const auto rows = static_cast<std::size_t>(size.orbits);
    ASSERT_EQ(sums.size(), rows);
    never_interrupted never;
    for (const std::int32_t threads : {1, 2, 3, thread_count()}) {
      orbit_options options;
      options.threads = threads;
      std::vector<double> table(rows * (static_cast<std::size_t>(d) + 1));
      EXPECT_EQ(orbit_means(n, d, span<const std::int64_t>(t), span<double>(table), options, never), 0.0);
      std::size_t m = 0;
      for (const auto& [sorted, s] : sums) {
        const bool negative = s.first < 0;
        const double magnitude = rounded_quotient(
            negative ? uint128{0} - static_cast<uint128>(s.first) : static_cast<uint128>(s.first), s.second);
        ASSERT_EQ(table[m + static_cast<std::size_t>(d) * rows], negative ? -magnitude : magnitude)
            << "threads " << threads << " row " << m;
        ASSERT_EQ(table[m + (static_cast<std::size_t>(d) - 1) * rows], sorted.back() + 1.0);
        ++m;
      }
    }
  }
}

// rounded_quotient against the hardware's correctly rounded division
// where both operands are exact doubles, and at ties and beyond 64 bits.
TEST(RoundedQuotient, NearestDoubleTiesToEven) {
  std::mt19937_64 random(3);
  for (int k = 0; k < 100000; ++k) {
    const std::uint64_t m = random() >> (11 + random() % 50);
    const auto c = static_cast<std::int64_t>((random() >> (11 + random() % 52)) | 1U);
    ASSERT_EQ(rounded_quotient(m, c), static_cast<double>(m) / static_cast<double>(c)) << m << " " << c;
  }
  const uint128 p53 = uint128{1} << 53;
  const uint128 p64 = uint128{1} << 64;
  struct Case {
    uint128 m;
    std::int64_t c;
    double expected;
  };
  const Case cases[] = {
      {p53 + 1, 1, 0x1p53},                   // a tie: to the even neighbour below
      {p53 + 3, 1, 0x1p53 + 4},               // a tie: to the even neighbour above
      {2 * p53 + 3, 2, 0x1p53 + 2},           // 2^53 + 1.5
      {3 * p64 - 1, 3, 0x1p64},               // 2^64 - 1/3
      {(uint128{1} << 126) + 1, 1, 0x1p126},  // past 64 bits, one above a power of two
      {(p64 - 1) * ((uint128{1} << 63) - 1), (std::int64_t{1} << 62) + 1, 0x1p65},
  };
  for (const auto& c : cases) EXPECT_EQ(rounded_quotient(c.m, c.c), c.expected);
}

// Tensors built to cancel: pairs of entries of one orbit at +-B (B up to
// 2^60) beside small ones, so that a plain sum in any order loses the small
// ones' low bits.  The means read by head tuple stay within two units in
// the last place of the exact mean, on every thread count and to the same
// bits.
TEST(OrbitMeans, CancellingSumsKeepTheExactMean) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  // In storage order, and (9, 6) by head tuple.
  const std::pair<std::int32_t, std::int32_t> sizes[] = {{2, 18}, {3, 12}, {5, 8}, {9, 6}};
  for (const auto& [n, d] : sizes) {
    ASSERT_GT(orbit_stream_shape(n, d).tail, 0);
    ASSERT_EQ(orbit_stream_shape(n, d).in_storage_order, n < 9);
    const orbit_size size = orbit_means_size(n, d);
    std::vector<double> t(static_cast<std::size_t>(size.entries));
    for (auto& x : t) x = uniform(random);
    // Entry o and the entry of its reversed index list share an orbit.
    for (std::size_t o = 0; o < t.size(); ++o) {
      std::size_t reversed = 0;
      for (std::size_t rest = o, k = 0; k < static_cast<std::size_t>(d);
           ++k, rest /= static_cast<std::size_t>(n))
        reversed = reversed * static_cast<std::size_t>(n) + rest % static_cast<std::size_t>(n);
      if (reversed > o && random() % 2 == 0) {
        t[o] = std::ldexp(uniform(random), 60);
        t[reversed] = -t[o];
      }
    }
    const expected_orbits e = brute_orbits(n, d, t);
    std::vector<double> alone;
    for (const std::int32_t threads : {1, 4, thread_count()}) {
      orbit_options options;
      options.threads = threads;
      never_interrupted never;
      std::vector<double> means(static_cast<std::size_t>(size.orbits));
      options.tuples = false;
      (void)orbit_means(n, d, span<const double>(t), span<double>(means), options, never);
      std::size_t m = 0;
      for (const auto& [idx, xs] : e.entries) {
        const double exact = expanded_sum(xs) / static_cast<double>(xs.size());
        const double ulp = std::nextafter(std::fabs(exact), 1e308) - std::fabs(exact);
        EXPECT_LE(std::fabs(means[m] - exact), 2.0 * ulp) << n << " " << d << " row " << m;
        ++m;
      }
      if (threads == 1) {
        alone = means;
      } else {
        EXPECT_TRUE(same_bits(means, alone)) << n << " " << d << " threads " << threads;
      }
    }
  }
}

// Other element types read by head tuple: 32-bit integers near 2^31 are
// summed exactly and rounded once; floats are summed as doubles; the flag
// alone agrees with the table's on every type and thread count.
TEST(OrbitMeans, StorageOrderOnIntegersAndFloats) {
  const std::int32_t n = 2;
  const std::int32_t d = 18;
  ASSERT_GT(orbit_stream_shape(n, d).tail, 0);
  const std::size_t entries = std::size_t{1} << d;
  std::mt19937_64 random(3);
  std::vector<std::int32_t> whole(entries);
  std::vector<float> single(entries);
  for (std::size_t o = 0; o < entries; ++o) {
    whole[o] = static_cast<std::int32_t>(random() >> 33) * (o % 3 == 0 ? -1 : 1);
    single[o] = static_cast<float>(static_cast<double>(random() >> 11) * 0x1p-53 - 0.5);
  }
  // By the number of indices 2 (ones in the offset).
  std::vector<int128> exact(d + 1, 0);
  std::vector<std::vector<double>> floats(d + 1);
  std::vector<std::int64_t> count(d + 1, 0);
  for (std::size_t o = 0; o < entries; ++o) {
    int ones = 0;
    for (std::size_t rest = o; rest != 0; rest &= rest - 1) ++ones;
    exact[static_cast<std::size_t>(ones)] += whole[o];
    floats[static_cast<std::size_t>(ones)].push_back(single[o]);
    ++count[static_cast<std::size_t>(ones)];
  }
  for (const std::int32_t threads : {1, 4, thread_count()}) {
    orbit_options options;
    options.tuples = false;
    options.threads = threads;
    never_interrupted never;
    std::vector<double> means(d + 1);
    EXPECT_EQ(orbit_means(n, d, span<const std::int32_t>(whole), span<double>(means), options, never), 0.0);
    for (std::size_t m = 0; m <= static_cast<std::size_t>(d); ++m) {
      const bool negative = exact[m] < 0;
      const double expected =
          rounded_quotient(static_cast<uint128>(negative ? int128{0} - exact[m] : exact[m]), count[m]) *
          (negative ? -1 : 1);
      EXPECT_EQ(means[m], expected) << "threads " << threads << " row " << m;
    }
    EXPECT_EQ(orbit_means(n, d, span<const std::int32_t>(whole), span<double>(), options, never), 0.0);
    EXPECT_EQ(orbit_means(n, d, span<const float>(single), span<double>(means), options, never), 0.0);
    for (std::size_t m = 0; m <= static_cast<std::size_t>(d); ++m)
      EXPECT_TRUE(close_to_exact(means[m], floats[m])) << "threads " << threads << " row " << m;
    const std::vector<std::int32_t> constant(entries, 7);
    EXPECT_EQ(orbit_means(n, d, span<const std::int32_t>(constant), span<double>(), options, never), 1.0);
    EXPECT_EQ(orbit_means(n, d, span<const std::int32_t>(constant), span<double>(means), options, never),
              1.0);
    EXPECT_EQ(means[5], 7.0);
  }
}

// A list-order sum that overflows while every entry is finite is redone
// scaled: the mean is finite; NaN and Inf entries keep the plain sum.
TEST(OrbitMeans, OverflowingSumsAreScaled) {
  const double top = std::numeric_limits<double>::max();
  std::vector<double> t(81, top);
  std::vector<double> table(15 * 5);
  EXPECT_EQ(orbit_means(3, 4, span<const double>(t), span<double>(table)), 1.0);
  for (std::size_t m = 0; m < 15; ++m) EXPECT_EQ(table[m + 4 * 15], top) << m;
  const std::vector<double> pair = {0.0, 1.5e308, 1.7e308, 0.0};
  std::vector<double> means(9);
  (void)orbit_means(2, 2, span<const double>(pair), span<double>(means));
  EXPECT_EQ(means[7], (1.5e308 / 4 + 1.7e308 / 4) / 2 * 4);
  const std::vector<double> infinite = {0.0, 1.5e308, std::numeric_limits<double>::infinity(), 0.0};
  (void)orbit_means(2, 2, span<const double>(infinite), span<double>(means));
  EXPECT_EQ(means[7], std::numeric_limits<double>::infinity());
}

// For d = 1 every orbit is one entry: the flag is 1 without a read.
TEST(OrbitMeans, DegreeOneFlagReadsNothing) {
  struct recording_tensor {
    mutable std::int64_t reads = 0;
    double operator[](std::size_t) const {
      ++reads;
      return 0.0;
    }
  };
  recording_tensor t;
  EXPECT_EQ(orbit_means(1 << 30, 1, t, span<double>()), 1.0);
  EXPECT_EQ(t.reads, 0);
}

TEST(OrbitMeans, DegreeZeroGivesNaNAndWrongTableIsRefused) {
  const std::vector<double> t = {4.0};
  std::vector<double> table(1, 0.0);
  EXPECT_EQ(orbit_means(3, 0, span<const double>(t), span<double>(table)), 1.0);
  EXPECT_TRUE(std::isnan(table[0]));
  std::vector<double> wrong(5);
  EXPECT_THROW((void)orbit_means(2, 2, span<const double>(t), span<double>(wrong)), argument_error);
}

// The symmetrised tensor against the average over all d! permutations of
// each entry's index list (repeats included), on every small n and d, on
// integer and floating tensors; it holds the call's own means to the bit,
// on every thread count.
template <class V>
void check_spread(std::int32_t n, std::int32_t d, std::mt19937& random) {
  const orbit_size size = orbit_means_size(n, d);
  const auto entries = static_cast<std::size_t>(size.entries);
  const auto degree = static_cast<std::size_t>(d);
  std::uniform_int_distribution<int> pick(-50, 50);
  std::vector<V> t(entries);
  for (auto& x : t)
    x = static_cast<V>(std::is_unsigned_v<V>   ? pick(random) + 50
                       : std::is_integral_v<V> ? pick(random)
                                               : pick(random) / 7.0);
  std::vector<double> table(static_cast<std::size_t>(size.orbits) * (degree + 1));
  (void)orbit_means(n, d, span<const V>(t), span<double>(table));
  const span<const double> means =
      span<const double>(table).subspan(static_cast<std::size_t>(size.orbits) * degree);
  const std::vector<std::int64_t> strides = tensor_strides(n, d);
  std::vector<double> once;
  for (const std::int32_t threads : {1, 4, thread_count()}) {
    std::vector<double> s(entries, -1.0);
    never_interrupted never;
    orbit_spread(n, d, means, span<double>(s), threads, never);
    if (threads == 1) {
      once = s;
    } else {
      EXPECT_EQ(std::memcmp(s.data(), once.data(), entries * sizeof(double)), 0)
          << n << " " << d << " " << threads;
    }
  }
  std::vector<std::int32_t> index(degree);
  for (std::size_t o = 0; o < entries; ++o) {
    std::size_t rest = o;
    for (auto& i : index) {
      i = static_cast<std::int32_t>(rest % static_cast<std::size_t>(n));
      rest /= static_cast<std::size_t>(n);
    }
    std::vector<std::size_t> order(degree);
    for (std::size_t k = 0; k < degree; ++k) order[k] = k;
    double sum = 0.0;
    double count = 0.0;
    do {
      std::int64_t offset = 0;
      for (std::size_t k = 0; k < degree; ++k) offset += index[order[k]] * strides[k];
      sum += static_cast<double>(t[static_cast<std::size_t>(offset)]);
      count += 1.0;
    } while (std::next_permutation(order.begin(), order.end()));
    ASSERT_NEAR(once[o], sum / count, 1e-12) << n << " " << d << " entry " << o;
    // The same double as the row of the means table for its sorted tuple.
    std::vector<std::int32_t> sorted = index;
    std::sort(sorted.begin(), sorted.end());
    std::size_t row = 0;
    while (row < static_cast<std::size_t>(size.orbits)) {
      bool same = true;
      for (std::size_t k = 0; k < degree && same; ++k)
        same = table[k * static_cast<std::size_t>(size.orbits) + row] == sorted[k] + 1;  // 1-based
      if (same) break;
      ++row;
    }
    ASSERT_LT(row, static_cast<std::size_t>(size.orbits));
    ASSERT_EQ(std::memcmp(&once[o], &means[row], sizeof(double)), 0) << n << " " << d << " entry " << o;
  }
}

TEST(OrbitSpread, AverageOverAllPermutationsOnSmallTensors) {
  std::mt19937 random(7);
  for (std::int32_t d = 1; d <= 5; ++d) {
    for (std::int32_t n = 1; n <= 5; ++n) {
      check_spread<double>(n, d, random);
      check_spread<std::int16_t>(n, d, random);
    }
  }
  check_spread<double>(9, 2, random);
  check_spread<std::int32_t>(3, 7, random);
  check_spread<std::uint64_t>(4, 3, random);
}

// Large enough for every thread to take rows, in both walks of the means.
TEST(OrbitSpread, SameBitsOnLargeTensors) {
  std::mt19937 random(11);
  const std::pair<std::int32_t, std::int32_t> sizes[] = {{2, 18}, {40, 3}};
  for (const auto& [n, d] : sizes) {
    const orbit_size size = orbit_means_size(n, d);
    const auto degree = static_cast<std::size_t>(d);
    std::uniform_real_distribution<double> pick(-1.0, 1.0);
    std::vector<double> t(static_cast<std::size_t>(size.entries));
    for (auto& x : t) x = pick(random);
    std::vector<double> table(static_cast<std::size_t>(size.orbits) * (degree + 1));
    (void)orbit_means(n, d, span<const double>(t), span<double>(table));
    const span<const double> means =
        span<const double>(table).subspan(static_cast<std::size_t>(size.orbits) * degree);
    std::vector<double> once;
    for (const std::int32_t threads : {1, 4, thread_count()}) {
      std::vector<double> s(t.size(), -9.0);
      never_interrupted never;
      orbit_spread(n, d, means, span<double>(s), threads, never);
      if (threads == 1) {
        once = s;
        // Every orbit's mean is taken, and the entry at each sorted tuple
        // holds its own row's.
        for (std::size_t row = 0; row < static_cast<std::size_t>(size.orbits); ++row) {
          std::int64_t offset = 0;
          std::int64_t stride = 1;
          for (std::size_t k = 0; k < degree; ++k, stride *= n)
            offset +=
                (static_cast<std::int64_t>(table[k * static_cast<std::size_t>(size.orbits) + row]) - 1) *
                stride;
          ASSERT_EQ(s[static_cast<std::size_t>(offset)], means[row]) << n << " " << d << " row " << row;
        }
      } else {
        EXPECT_EQ(std::memcmp(s.data(), once.data(), s.size() * sizeof(double)), 0) << threads;
      }
    }
  }
}

TEST(OrbitSpread, DegreeZeroAndInterruption) {
  const std::vector<double> means = {std::numeric_limits<double>::quiet_NaN()};
  std::vector<double> s(1, 0.0);
  never_interrupted never;
  orbit_spread(3, 0, span<const double>(means), span<double>(s), 1, never);
  EXPECT_TRUE(std::isnan(s[0]));
  struct always : interrupt_check {
    bool requested() override { return true; }
  } stop;
  const orbit_size size = orbit_means_size(30, 4);
  std::vector<double> many(static_cast<std::size_t>(size.orbits), 1.0);
  std::vector<double> out(static_cast<std::size_t>(size.entries));
  for (const std::int32_t threads : {1, 4}) {
    EXPECT_THROW(orbit_spread(30, 4, span<const double>(many), span<double>(out), threads, stop),
                 interrupted_error);
  }
}

}  // namespace
}  // namespace hompoly
