// Ranks of arbitrary exponent vectors.  monomial_rank refuses only with
// hompoly errors; for vectors of non-negative exponents the rank lies in
// 1 .. C(n+d-1, d), the next vector in degree-lexicographic order has the
// next rank, the rank table agrees, and for small degrees the enumerator
// and the exponent list hold the vector at that rank.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "fuzz_check.hpp"
#include "hompoly/counting.hpp"
#include "hompoly/enumerate.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/exponent_list.hpp"
#include "hompoly/rank.hpp"

namespace {

using vec = std::vector<std::int32_t>;

std::optional<std::int64_t> rank_of(const vec& e, std::int64_t degree) {
  try {
    return hompoly::monomial_rank(e, degree);
  } catch (const hompoly::error&) {
    return std::nullopt;
  }
}

std::int64_t sum_of(const vec& e) {
  std::int64_t s = 0;
  for (const auto x : e) s += x;
  return s;
}

// The vector after e in degree-lexicographic order, or nothing for the
// last, (0, ..., 0, d): move one unit from the last positive position
// before the end to the position after it, gathering the tail there.
std::optional<vec> successor(vec e) {
  const std::size_t n = e.size();
  if (n < 2) return std::nullopt;
  std::size_t j = n - 1;
  do {
    if (j == 0) return std::nullopt;
    --j;
  } while (e[j] == 0);
  std::int64_t tail = 1;
  for (std::size_t v = j + 1; v < n; ++v) tail += e[v];
  if (tail > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  e[j] -= 1;
  e[j + 1] = static_cast<std::int32_t>(tail);
  for (std::size_t v = j + 2; v < n; ++v) e[v] = 0;
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int mode = in.ConsumeIntegralInRange(0, 3);
  const std::int32_t n = in.ConsumeIntegralInRange<std::int32_t>(0, mode == 0 ? 8 : 64);
  vec e(static_cast<std::size_t>(n));
  for (auto& x : e) {
    switch (mode) {
      case 0:
        x = in.ConsumeIntegralInRange<std::int32_t>(0, 6);
        break;
      case 1:
        x = in.ConsumeIntegralInRange<std::int32_t>(0, 1000);
        break;
      case 2:
        x = in.ConsumeIntegralInRange<std::int32_t>(0, std::numeric_limits<std::int32_t>::max());
        break;
      default:
        x = in.ConsumeIntegral<std::int32_t>();
        break;
    }
  }
  const std::int64_t d = sum_of(e);
  const std::optional<std::int64_t> rank = rank_of(e, d);

  // Another degree (callers pass the sum; within 2^40 of it): a number or
  // a refusal, nothing undefined.
  (void)rank_of(e,
                d + in.ConsumeIntegralInRange<std::int64_t>(-(std::int64_t{1} << 40), std::int64_t{1} << 40));

  bool non_negative = true;
  for (const auto x : e) non_negative = non_negative && x >= 0;
  if (!non_negative || n == 0 || d > std::numeric_limits<std::int32_t>::max()) return 0;
  const auto d32 = static_cast<std::int32_t>(d);

  std::optional<std::int64_t> count;
  try {
    count = hompoly::monomial_count(n, d32);
  } catch (const hompoly::overflow_error&) {
  }
  if (!rank) {
    FUZZ_CHECK(!count);  // only a rank beyond 64 bits is refused
    return 0;
  }
  FUZZ_CHECK(*rank >= 1);
  if (count) FUZZ_CHECK(*rank <= *count);
  if (const auto next = successor(e)) {
    const auto r = rank_of(*next, d);
    FUZZ_CHECK(!r || *r == *rank + 1);
    FUZZ_CHECK(r || *rank == std::numeric_limits<std::int64_t>::max() || !count);
  } else {
    FUZZ_CHECK(count && *rank == *count);
  }
  vec first(e.size(), 0);
  first[0] = d32;
  FUZZ_CHECK(rank_of(first, d) == 1);

  {  // the row ranking, through its tables or past them
    std::int64_t ranked = 0;
    hompoly::monomial_rank_rows<std::int32_t, std::int64_t>(
        e, 1, e.size(), hompoly::span<std::int64_t>(&ranked, 1), hompoly::matrix_order::row_major, 1);
    FUZZ_CHECK(ranked == *rank);
  }
  if (count && *count <= 2000) {
    const auto rows = static_cast<std::size_t>(*count);
    if (d32 <= 4096) {  // the walk holds d indices
      hompoly::monomial_walk walk(n, d32);
      for (std::int64_t r = 1; r < *rank; ++r) FUZZ_CHECK(walk.next() < static_cast<std::size_t>(d32));
      vec dense(e.size(), 0);
      for (const auto v : walk.tuple()) ++dense[static_cast<std::size_t>(v)];
      FUZZ_CHECK(dense == e);
    }
    FUZZ_CHECK(hompoly::exponent_list_size(n, d32).rows == *count);
    std::vector<double> list(rows * e.size());
    hompoly::exponent_list(n, d32, list);
    for (std::size_t j = 0; j < e.size(); ++j) {
      FUZZ_CHECK(list[static_cast<std::size_t>(*rank - 1) + j * rows] == e[j]);
    }
  }
  return 0;
}
