// What every fuzz target shares: a failed invariant aborts with the
// condition and where it was checked, so libFuzzer records the input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#define FUZZ_CHECK(condition)                                                                  \
  do {                                                                                         \
    if (!(condition)) {                                                                        \
      std::fprintf(stderr, "invariant failed at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                            \
    }                                                                                          \
  } while (false)

// (sum of parts)! / prod(part!) for sums up to 20, from factorials in 64
// bits: the oracle for counts of orderings and multinomial weights.
inline std::uint64_t multinomial_of(const std::vector<std::int32_t>& parts) {
  auto fact = [](std::int64_t k) {
    std::uint64_t f = 1;
    for (std::int64_t i = 2; i <= k; ++i) f *= static_cast<std::uint64_t>(i);
    return f;
  };
  std::int64_t s = 0;
  std::uint64_t denominator = 1;
  for (const auto c : parts) {
    s += c;
    denominator *= fact(c);
  }
  return fact(s) / denominator;
}
