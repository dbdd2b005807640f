// Distinct orderings of arbitrary small multisets: stepping with
// next_ordering from the sorted arrangement visits, in strictly increasing
// lexicographic order, sequences that each hold value v exactly counts[v]
// times, as many as the multinomial coefficient, and reports the first
// position that changed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "fuzz_check.hpp"
#include "hompoly/permutations.hpp"
#include "oracle.hpp"

namespace {

using seq = std::vector<std::int32_t>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  seq counts(in.ConsumeIntegralInRange<std::size_t>(0, 7));
  std::int64_t total = 0;
  for (auto& c : counts) {
    c = in.ConsumeIntegralInRange<std::int32_t>(0, 6);
    total += c;
  }
  if (total > 12) return 0;
  const std::uint64_t expected = hompoly::testing::multinomial_of(counts);
  if (expected > 100000) return 0;

  seq step;
  for (std::size_t v = 0; v < counts.size(); ++v)
    step.insert(step.end(), static_cast<std::size_t>(counts[v]), static_cast<std::int32_t>(v));
  std::uint64_t visited = 1;
  while (true) {
    seq held(counts.size(), 0);
    for (const auto v : step) {
      FUZZ_CHECK(v >= 0 && static_cast<std::size_t>(v) < counts.size());
      ++held[static_cast<std::size_t>(v)];
    }
    FUZZ_CHECK(held == counts);
    const seq was = step;
    const std::size_t changed = hompoly::next_ordering(step);
    if (changed == step.size()) {
      FUZZ_CHECK(step == was);
      break;
    }
    FUZZ_CHECK(changed < step.size() && step[changed] != was[changed] && was < step);
    for (std::size_t j = 0; j < changed; ++j) FUZZ_CHECK(step[j] == was[j]);
    ++visited;
    FUZZ_CHECK(visited <= expected);
  }
  FUZZ_CHECK(visited == expected);
  return 0;
}
