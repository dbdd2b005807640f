// The flat monomial enumerator on arbitrary sizes and starting tuples.
// The walk of (n, d) lists every sorted tuple of d indices in 0 .. n - 1
// once, its exponent vectors in strictly decreasing lexicographic order,
// the order of exponent_list and of the ranks; every step reports the
// first position it changed and keeps those before it; from any sorted
// tuple the steps that remain number the count less the tuple's rank.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_check.hpp"
#include "hompoly/counting.hpp"
#include "hompoly/enumerate.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/exponent_list.hpp"
#include "hompoly/rank.hpp"

namespace {

using vec = std::vector<std::int32_t>;
constexpr std::int64_t max_count = 20000;

// The exponent vector of a sorted tuple; checks the tuple's order and range.
vec exponents_checked(hompoly::span<const std::int32_t> tuple, std::int32_t n) {
  vec e(static_cast<std::size_t>(n), 0);
  for (std::size_t k = 0; k < tuple.size(); ++k) {
    FUZZ_CHECK(tuple[k] >= 0 && tuple[k] < n && (k == 0 || tuple[k - 1] <= tuple[k]));
    ++e[static_cast<std::size_t>(tuple[k])];
  }
  return e;
}

// One step of next_monomial from `tuple`: the first changed position is
// reported, the prefix before it kept, the tuple moved forward; at the
// last tuple nothing changes.
std::size_t step_checked(vec& tuple, std::int32_t n) {
  const vec was = tuple;
  const std::size_t changed = hompoly::next_monomial(tuple, n);
  if (changed == tuple.size()) {
    FUZZ_CHECK(tuple == was &&
               std::all_of(was.begin(), was.end(), [&](std::int32_t v) { return v == n - 1; }));
    return changed;
  }
  FUZZ_CHECK(changed < tuple.size() && tuple[changed] != was[changed] && was < tuple);
  for (std::size_t k = 0; k < changed; ++k) FUZZ_CHECK(tuple[k] == was[k]);
  return changed;
}

// The whole walk of (n, d) against the exponent list and the ranks.
void whole_walk(FuzzedDataProvider& in) {
  const auto n = in.ConsumeIntegralInRange<std::int32_t>(1, 12);
  const auto d = in.ConsumeIntegralInRange<std::int32_t>(0, 14);
  const std::int64_t count = hompoly::monomial_count(n, d);
  if (count > max_count) return;
  const auto rows = static_cast<std::size_t>(count);
  std::vector<double> list(rows * static_cast<std::size_t>(n));
  hompoly::exponent_list(n, d, list);
  hompoly::monomial_walk walk(n, d);
  vec tuple(walk.tuple().begin(), walk.tuple().end());
  for (std::size_t i = 0;; ++i) {
    FUZZ_CHECK(i < rows && tuple.size() == static_cast<std::size_t>(d));
    const vec e = exponents_checked(tuple, n);
    FUZZ_CHECK(hompoly::monomial_rank(e, d) == static_cast<std::int64_t>(i) + 1);
    for (std::size_t j = 0; j < e.size(); ++j) FUZZ_CHECK(list[i + j * rows] == e[j]);
    const std::size_t changed = step_checked(tuple, n);
    FUZZ_CHECK(walk.next() == changed && std::equal(tuple.begin(), tuple.end(), walk.tuple().begin()));
    if (changed == tuple.size()) {
      FUZZ_CHECK(i + 1 == rows);
      break;
    }
  }
}

// From an arbitrary sorted tuple of a large n to the end of its walk.
void from_tuple(FuzzedDataProvider& in) {
  const auto n = in.ConsumeIntegralInRange<std::int32_t>(1, 1 << 30);
  vec tuple(in.ConsumeIntegralInRange<std::size_t>(0, 6));
  for (auto& v : tuple) {
    v = in.ConsumeBool() ? n - 1 - in.ConsumeIntegralInRange<std::int32_t>(0, std::min(n - 1, 4))
                         : in.ConsumeIntegralInRange<std::int32_t>(0, n - 1);
  }
  std::sort(tuple.begin(), tuple.end());
  // The tuples after it: those that keep positions before k and put a
  // larger value w at k, the rest sorted from w on, number
  // sum_w C(n - w + r - 1, r) = C(n - 1 - tuple[k] + r, r + 1), r = d - k - 1.
  const auto d = static_cast<std::int64_t>(tuple.size());
  std::int64_t remaining = 0;
  for (std::int64_t k = 0; k < d && remaining <= max_count; ++k) {
    const std::int64_t r = d - k - 1;
    if (tuple[static_cast<std::size_t>(k)] == n - 1) continue;  // no larger value
    try {
      remaining += hompoly::binomial64(n - 1 - tuple[static_cast<std::size_t>(k)] + r, r + 1);
    } catch (const hompoly::overflow_error&) {
      return;
    }
  }
  if (remaining > max_count) return;
  std::int64_t steps = 0;
  while (step_checked(tuple, n) != tuple.size()) {
    ++steps;
    FUZZ_CHECK(steps <= remaining);
  }
  FUZZ_CHECK(steps == remaining);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    whole_walk(in);
  } else {
    from_tuple(in);
  }
  return 0;
}
