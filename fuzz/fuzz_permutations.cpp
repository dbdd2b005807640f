// Distinct orderings of arbitrary small multisets.  distinct_permutations
// appends behind what the list held, in strictly increasing lexicographic
// order, sequences that each hold value v exactly counts[v] times, as many
// as the multinomial coefficient, and refuses a negative count; stepping
// with next_ordering from the sorted arrangement visits the same sequences
// and reports the first position that changed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/permutations.hpp"

namespace {

using seq = std::vector<std::int32_t>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  seq counts(in.ConsumeIntegralInRange<std::size_t>(0, 7));
  std::int64_t total = 0;
  bool negative = false;
  for (auto& c : counts) {
    c = in.ConsumeIntegralInRange<std::int32_t>(in.ConsumeIntegralInRange(0, 15) == 0 ? -3 : 0, 6);
    negative = negative || c < 0;
    total += c < 0 ? 0 : c;
  }
  if (total > 12) return 0;
  const std::uint64_t expected = negative ? 0 : multinomial_of(counts);
  if (expected > 100000) return 0;

  std::vector<seq> out(in.ConsumeIntegralInRange<std::size_t>(0, 2), seq{7, -1});
  const std::size_t before = out.size();
  const seq copy = counts;
  try {
    hompoly::distinct_permutations(counts, out);
  } catch (const hompoly::argument_error& e) {
    FUZZ_CHECK(negative && std::strcmp(e.mnemonic(), "badCount") == 0);
    return 0;
  }
  FUZZ_CHECK(!negative && counts == copy);
  for (std::size_t i = 0; i < before; ++i) FUZZ_CHECK((out[i] == seq{7, -1}));
  const std::size_t appended = out.size() - before;
  FUZZ_CHECK(appended == (total == 0 ? 0 : expected));
  for (std::size_t i = before; i < out.size(); ++i) {
    const seq& s = out[i];
    FUZZ_CHECK(static_cast<std::int64_t>(s.size()) == total);
    seq held(counts.size(), 0);
    for (const auto v : s) {
      FUZZ_CHECK(v >= 0 && static_cast<std::size_t>(v) < counts.size());
      ++held[static_cast<std::size_t>(v)];
    }
    FUZZ_CHECK(held == counts);
    FUZZ_CHECK(i == before || out[i - 1] < s);
  }
  if (appended == 0) return 0;

  // Stepping in place from the sorted arrangement.
  seq step = out[before];
  for (std::size_t i = before + 1; i <= out.size(); ++i) {
    const seq was = step;
    const std::size_t changed = hompoly::next_ordering(step);
    if (i == out.size()) {
      FUZZ_CHECK(changed == step.size() && step == was);
      break;
    }
    FUZZ_CHECK(step == out[i] && changed < step.size() && step[changed] != was[changed]);
    for (std::size_t j = 0; j < changed; ++j) FUZZ_CHECK(step[j] == was[j]);
  }
  return 0;
}
