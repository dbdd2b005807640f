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
#include "hompoly/rank.hpp"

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

  // Position p (0-based) of kron(M_1, ..., M_k), side m = prod n_i: row
  // and column in mixed radix (n_1 most significant) give each factor's
  // row and column; factor i's moment is the rank of x_a x_b among its
  // degree-2 monomials.
  const std::size_t k = counts.size();
  std::int64_t m = 1;
  std::vector<std::int64_t> moments_after(k + 1, 1);
  for (std::size_t i = k; i-- > 0;) {
    m *= counts[i];
    moments_after[i] = moments_after[i + 1] * (static_cast<std::int64_t>(counts[i]) * (counts[i] + 1) / 2);
  }
  FUZZ_CHECK(m * m == s.entry_count && moments_after[0] == s.moments);
  std::vector<std::int64_t> per_moment(static_cast<std::size_t>(s.moments), 0);
  for (std::int64_t p = 0; p < s.entry_count; ++p) {
    std::int64_t row = p % m;
    std::int64_t column = p / m;
    std::int64_t number = first;
    for (std::size_t i = k; i-- > 0;) {
      const std::int32_t n = counts[i];
      std::vector<std::int32_t> e(static_cast<std::size_t>(n), 0);
      ++e[static_cast<std::size_t>(row % n)];
      ++e[static_cast<std::size_t>(column % n)];
      row /= n;
      column /= n;
      number += (hompoly::monomial_rank(e, 2) - 1) * moments_after[i + 1];
    }
    FUZZ_CHECK(moment_of[static_cast<std::size_t>(p)] == number);
    ++per_moment[static_cast<std::size_t>(number - first)];
  }
  for (const auto c : per_moment) FUZZ_CHECK(c >= 1);  // every combined moment occurs
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  combination(in);
  return 0;
}
