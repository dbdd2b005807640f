// The orbit walk on arbitrary small tensors, against a brute force that
// visits every index list: the flag (with the table and without), the
// sorted 1-based tuples and the means, on 1 to 4 threads, for doubles,
// 32-bit integers and logicals, symmetric tensors with or without one
// entry changed and tensors of arbitrary values.  The values are small
// multiples of 1/4, so that every sum is exact and the means of either walk
// (in lexicographic or in storage order) are the same bits.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "fuzz_check.hpp"
#include "hompoly/interrupt.hpp"
#include "hompoly/orbits.hpp"
#include "hompoly/span.hpp"

namespace {

using tuple = std::vector<std::int32_t>;

struct orbit {
  double sum = 0.0;
  std::int64_t count = 0;
  double first = 0.0;
};

// Every index list in storage order (first index fastest), its entry
// added to its sorted tuple's orbit; whether every entry lies within the
// tolerance of its orbit's first entry.
template <class V>
bool brute_force(std::int32_t n, std::int32_t d, hompoly::span<const V> t, double tolerance,
                 std::map<tuple, orbit>& orbits) {
  const auto un = static_cast<std::size_t>(n);
  std::vector<std::size_t> strides(static_cast<std::size_t>(d), 1);
  for (std::size_t k = 1; k < strides.size(); ++k) strides[k] = strides[k - 1] * un;
  tuple idx(static_cast<std::size_t>(d));
  for (std::size_t o = 0; o < t.size(); ++o) {
    for (std::size_t k = 0, rest = o; k < idx.size(); ++k, rest /= un)
      idx[k] = static_cast<std::int32_t>(rest % un);
    tuple sorted = idx;
    std::sort(sorted.begin(), sorted.end());
    orbit& s = orbits[sorted];
    s.sum += static_cast<double>(t[o]);
    ++s.count;
    std::size_t at = 0;
    for (std::size_t k = 0; k < sorted.size(); ++k) at += static_cast<std::size_t>(sorted[k]) * strides[k];
    s.first = static_cast<double>(t[at]);
  }
  bool symmetric = true;
  for (std::size_t o = 0; o < t.size(); ++o) {
    for (std::size_t k = 0, rest = o; k < idx.size(); ++k, rest /= un)
      idx[k] = static_cast<std::int32_t>(rest % un);
    std::sort(idx.begin(), idx.end());
    if (std::fabs(orbits[idx].first - static_cast<double>(t[o])) > tolerance) symmetric = false;
  }
  return symmetric;
}

template <class V>
void check(std::int32_t n, std::int32_t d, hompoly::span<const V> tensor, double tolerance,
           std::int32_t threads) {
  std::map<tuple, orbit> orbits;
  const bool symmetric = brute_force(n, d, tensor, tolerance, orbits);
  const hompoly::orbit_size size = hompoly::orbit_means_size(n, d, threads);
  const auto rows = static_cast<std::size_t>(size.orbits);
  FUZZ_CHECK(rows == orbits.size());
  hompoly::orbit_options options;
  options.tolerance = tolerance;
  options.threads = threads;
  hompoly::never_interrupted never;
  std::vector<double> table(rows * (static_cast<std::size_t>(d) + 1), -1.0);
  const double flag = hompoly::orbit_means(n, d, tensor, hompoly::span<double>(table), options, never);
  FUZZ_CHECK(flag == (symmetric ? 1.0 : 0.0));
  FUZZ_CHECK(hompoly::orbit_means(n, d, tensor, hompoly::span<double>(), options, never) == flag);
  std::size_t m = 0;
  for (const auto& [sorted, s] : orbits) {
    for (std::size_t c = 0; c < sorted.size(); ++c) FUZZ_CHECK(table[m + c * rows] == sorted[c] + 1.0);
    const double mean = table[m + sorted.size() * rows];
    FUZZ_CHECK(d == 0 ? std::isnan(mean) : mean == s.sum / static_cast<double>(s.count));
    ++m;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto n = in.ConsumeIntegralInRange<std::int32_t>(1, 6);
  const auto d = in.ConsumeIntegralInRange<std::int32_t>(0, 19);
  const hompoly::orbit_size s = hompoly::orbit_means_size(n, d);
  if (s.entries > (std::int64_t{1} << 19)) return 0;
  const auto threads = in.ConsumeIntegralInRange<std::int32_t>(1, 4);
  const double tolerances[] = {0.0, 1e-10, 0.5, 3.0};
  const double tolerance = tolerances[in.ConsumeIntegralInRange<std::size_t>(0, 3)];
  const auto kind = in.ConsumeIntegralInRange<int>(0, 2);     // double, int32, logical
  const auto pattern = in.ConsumeIntegralInRange<int>(0, 2);  // symmetric, one entry off, arbitrary
  std::vector<std::int32_t> values(in.ConsumeIntegralInRange<std::size_t>(1, 16));
  for (auto& v : values) v = in.ConsumeIntegralInRange<std::int32_t>(-1000, 1000);

  // A symmetric entry is a function of the index multiset (the sum of a
  // value per index, cycled through `values`); an arbitrary one of the
  // offset.
  const auto entries = static_cast<std::size_t>(s.entries);
  std::vector<std::int32_t> whole(entries);
  for (std::size_t o = 0; o < entries; ++o) {
    std::size_t key = 0;
    for (std::size_t k = 0, rest = o; k < static_cast<std::size_t>(d);
         ++k, rest /= static_cast<std::size_t>(n))
      key += (rest % static_cast<std::size_t>(n)) * 7 + 1;
    whole[o] = values[(pattern == 2 ? o * 2654435761U : key) % values.size()];
  }
  if (pattern == 1) whole[in.ConsumeIntegralInRange<std::size_t>(0, entries - 1)] += 1;
  if (kind == 0) {
    std::vector<double> t(entries);
    for (std::size_t o = 0; o < entries; ++o) t[o] = whole[o] / 4.0;
    check(n, d, hompoly::span<const double>(t.data(), entries), tolerance, threads);
  } else if (kind == 1) {
    check(n, d, hompoly::span<const std::int32_t>(whole.data(), entries), tolerance, threads);
  } else {
    const auto t = std::make_unique<bool[]>(entries);
    for (std::size_t o = 0; o < entries; ++o) t[o] = whole[o] > 0;
    check(n, d, hompoly::span<const bool>(t.get(), entries), tolerance, threads);
  }
  return 0;
}
