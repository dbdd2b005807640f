// Kronecker index products and the combination of degree-1 moment blocks.
// Arbitrary sizes and indices are answered or refused with hompoly errors
// only.  For lists of valid indices every result names, by the definition
// of the Kronecker product, the entry that pairs its two indices, so full
// lists give every position of the product exactly once; and the combined
// moment of every entry of kron(M_1, ..., M_k) is the lexicographic number
// of its factors' moments.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "fuzz_check.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/kron.hpp"
#include "hompoly/rank.hpp"

namespace {

using list = std::vector<std::int64_t>;

// Arbitrary sizes and indices: a result or a hompoly error.
void arbitrary(FuzzedDataProvider& in) {
  auto size = [&] {
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        return in.ConsumeIntegral<std::int64_t>();
      case 1:
        return static_cast<std::int64_t>(in.ConsumeIntegralInRange<std::int64_t>(-3, 3037000499));
      default: {
        const auto m = in.ConsumeIntegralInRange<std::int64_t>(0, 3037000499);
        return m * m;
      }
    }
  };
  auto indices = [&] {
    list v(in.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (auto& x : v)
      x = in.ConsumeBool() ? in.ConsumeIntegral<std::int64_t>()
                           : in.ConsumeIntegralInRange<std::int64_t>(-2, 50);
    return v;
  };
  const std::int64_t size_a = size();
  const list a = indices();
  const std::int64_t size_b = size();
  const list b = indices();
  try {
    const list r = hompoly::kron_indices(a, size_a, b, size_b);
    FUZZ_CHECK(r.size() == a.size() * b.size());
  } catch (const hompoly::error&) {
  }
}

// A random arrangement of `count` of the indices 1 .. m^2, with repeats
// when `repeats`.
list some_indices(FuzzedDataProvider& in, std::int64_t m, std::size_t count, bool repeats) {
  list all(static_cast<std::size_t>(m * m));
  std::iota(all.begin(), all.end(), 1);
  list v;
  for (std::size_t i = 0; i < count && !all.empty(); ++i) {
    const auto k = in.ConsumeIntegralInRange<std::size_t>(0, all.size() - 1);
    v.push_back(all[k]);
    if (!repeats) {
      all[k] = all.back();
      all.pop_back();
    }
  }
  return v;
}

// Valid indices of an m1 x m1 and an m2 x m2 matrix.
void valid_pairs(FuzzedDataProvider& in) {
  const auto m1 = in.ConsumeIntegralInRange<std::int64_t>(0, 12);
  const auto m2 = in.ConsumeIntegralInRange<std::int64_t>(0, 12);
  const bool full = in.ConsumeBool();
  const bool repeats = !full && in.ConsumeBool();
  const list a = some_indices(
      in, m1, full ? static_cast<std::size_t>(m1 * m1) : in.ConsumeIntegralInRange<std::size_t>(0, 20),
      repeats);
  const list b = some_indices(
      in, m2, full ? static_cast<std::size_t>(m2 * m2) : in.ConsumeIntegralInRange<std::size_t>(0, 20),
      repeats);
  const list r = hompoly::kron_indices(a, m1 * m1, b, m2 * m2);
  FUZZ_CHECK(r.size() == a.size() * b.size());
  // The product by its definition: entry (r1 * m2 + r2, c1 * m2 + c2)
  // pairs entry (r1, c1) of the first with entry (r2, c2) of the second.
  const std::int64_t m = m1 * m2;
  std::vector<std::int64_t> first_of(static_cast<std::size_t>(m * m)),
      second_of(static_cast<std::size_t>(m * m));
  for (std::int64_t c1 = 0; c1 < m1; ++c1) {
    for (std::int64_t r1 = 0; r1 < m1; ++r1) {
      for (std::int64_t c2 = 0; c2 < m2; ++c2) {
        for (std::int64_t r2 = 0; r2 < m2; ++r2) {
          const auto p = static_cast<std::size_t>((r1 * m2 + r2) + (c1 * m2 + c2) * m);
          first_of[p] = r1 + c1 * m1 + 1;
          second_of[p] = r2 + c2 * m2 + 1;
        }
      }
    }
  }
  std::vector<int> hits(static_cast<std::size_t>(m * m), 0);
  std::size_t k = 0;
  for (const auto x : a) {
    for (const auto y : b) {
      const std::int64_t p = r[k++];
      FUZZ_CHECK(p >= 1 && p <= m * m);
      FUZZ_CHECK(first_of[static_cast<std::size_t>(p - 1)] == x &&
                 second_of[static_cast<std::size_t>(p - 1)] == y);
      ++hits[static_cast<std::size_t>(p - 1)];
    }
  }
  if (full) {
    for (const int h : hits) FUZZ_CHECK(h == 1);
  }
}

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
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      arbitrary(in);
      break;
    case 1:
      valid_pairs(in);
      break;
    default:
      combination(in);
      break;
  }
  return 0;
}
