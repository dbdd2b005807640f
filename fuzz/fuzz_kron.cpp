// The combination of degree-1 moment blocks: arbitrary counts are answered
// or refused with hompoly errors only, and the combined moment of every
// entry of kron(M_1, ..., M_k) is the lexicographic number of its factors'
// moments.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "fuzz_check.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/kron.hpp"
#include "oracle.hpp"

namespace {

// Combined moments of a few small factors, against their definition.
void combination(FuzzedDataProvider& in) {
  std::vector<std::int32_t> counts(in.ConsumeIntegralInRange<std::size_t>(0, 5));
  for (auto& n : counts)
    n = in.ConsumeBool() ? in.ConsumeIntegral<std::int32_t>() : in.ConsumeIntegralInRange(-1, 5);
  hompoly::combined_size s;
  try {
    s = hompoly::combined_moment_size(counts);
  } catch (const hompoly::error&) {
    return;
  }
  FUZZ_CHECK(!counts.empty());
  if (s.entry_count > 50000) return;
  const auto first = static_cast<std::int64_t>(in.ConsumeIntegralInRange(0, 1));
  std::vector<std::int64_t> moment_of(static_cast<std::size_t>(s.entry_count), -1);
  const hompoly::combined_size again = hompoly::combine_blocks<std::int64_t>(counts, moment_of, first);
  FUZZ_CHECK(again.moments == s.moments && again.entry_count == s.entry_count);

  FUZZ_CHECK(moment_of == hompoly::testing::combined_moments(counts, first));
  std::vector<std::int64_t> per_moment(static_cast<std::size_t>(s.moments), 0);
  for (const auto number : moment_of) ++per_moment[static_cast<std::size_t>(number - first)];
  for (const auto c : per_moment) FUZZ_CHECK(c >= 1);  // every combined moment occurs
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  combination(in);
  return 0;
}
