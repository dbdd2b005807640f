// The moment pairing on arbitrary (n, d).  Sizes are computed or refused
// with hompoly errors only; for pairings small enough to check, the cells
// come in the order (1,1), (1,2), (2,1), ..., (N,N), the positions form a
// permutation of 1 .. N^2, every rank is that of the summed exponents of
// the cell's row and column monomials, and the weights are the multinomial
// coefficients at the ranks of the squares, summing to n^d; the moment
// block holds each cell's rank at its position.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.hpp"
#include "hompoly/counting.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/exponent_list.hpp"
#include "hompoly/pairing.hpp"
#include "hompoly/rank.hpp"
#include "oracle.hpp"

namespace {

using vec = std::vector<std::int32_t>;

// The moment block holds every cell's rank at its position, counted from
// `first`.
template <class Index>
void check_block(std::int32_t n, std::int32_t d, const std::vector<Index>& ranks,
                 const std::vector<Index>& positions, FuzzedDataProvider& in) {
  const auto first = static_cast<Index>(in.ConsumeIntegralInRange(0, 1));
  std::vector<Index> block(ranks.size() + (in.ConsumeIntegralInRange(0, 7) == 0 ? 1 : 0));
  try {
    hompoly::moment_block<Index>(n, d, block, first);
  } catch (const hompoly::argument_error& e) {
    FUZZ_CHECK(block.size() != ranks.size() && std::strcmp(e.mnemonic(), "badSize") == 0);
    return;
  }
  FUZZ_CHECK(block.size() == ranks.size());
  for (std::size_t k = 0; k < ranks.size(); ++k) {
    FUZZ_CHECK(block[static_cast<std::size_t>(positions[k]) - 1] == first + ranks[k] - 1);
  }
}

template <class Index>
void check_pairing(std::int32_t n, std::int32_t d, const hompoly::pairing_size& s, FuzzedDataProvider& in) {
  const auto cells = static_cast<std::size_t>(s.cells);
  const auto moments = static_cast<std::size_t>(s.moments);
  // Now and then storage of the wrong size, which must be refused.
  const int wrong = in.ConsumeIntegralInRange(0, 7);
  std::vector<Index> ranks(cells + (wrong == 1 ? 1 : 0)),
      positions(cells - (wrong == 2 && cells > 0 ? 1 : 0));
  std::vector<double> weights(moments + (wrong == 3 ? 1 : 0));
  try {
    FUZZ_CHECK(hompoly::moment_pairing<Index>(n, d, ranks, positions, weights) == s.moments);
  } catch (const hompoly::argument_error& e) {
    FUZZ_CHECK(wrong >= 1 && wrong <= 3 && std::strcmp(e.mnemonic(), "badSize") == 0);
    return;
  }
  FUZZ_CHECK(wrong < 1 || wrong > 3);

  if (n == 1 || d == 0) {
    FUZZ_CHECK(ranks[0] == 1 && positions[0] == 1 && weights[0] == 1.0);
    check_block<Index>(n, d, ranks, positions, in);
    return;
  }
  const auto big_n = static_cast<std::size_t>(s.basis);
  const auto nv = static_cast<std::size_t>(n);
  std::vector<double> basis(big_n * nv);
  hompoly::exponent_list(n, d, basis);
  auto monomial = [&](std::size_t i) {
    vec a(nv);
    for (std::size_t v = 0; v < nv; ++v) a[v] = static_cast<std::int32_t>(basis[i + v * big_n]);
    return a;
  };

  std::vector<bool> seen(cells + 1, false);
  std::size_t e = 0;
  for (std::size_t i = 0; i < big_n; ++i) {
    const vec a = monomial(i);
    for (std::size_t j = i; j < big_n; ++j) {
      const vec b = monomial(j);
      vec sum(nv);
      for (std::size_t v = 0; v < nv; ++v) sum[v] = a[v] + b[v];
      const auto rank = static_cast<Index>(hompoly::monomial_rank(sum, 2 * static_cast<std::int64_t>(d)));
      const auto upper = static_cast<Index>(i + j * big_n + 1);
      const auto lower = static_cast<Index>(j + i * big_n + 1);
      FUZZ_CHECK(e < cells && ranks[e] == rank && positions[e] == upper);
      ++e;
      if (j != i) {
        FUZZ_CHECK(e < cells && ranks[e] == rank && positions[e] == lower);
        ++e;
      }
    }
  }
  FUZZ_CHECK(e == cells);
  for (std::size_t k = 0; k < cells; ++k) {
    const auto p = static_cast<std::int64_t>(positions[k]);
    FUZZ_CHECK(p >= 1 && p <= s.cells && !seen[static_cast<std::size_t>(p)]);
    seen[static_cast<std::size_t>(p)] = true;
    FUZZ_CHECK(ranks[k] >= 1 && static_cast<std::int64_t>(ranks[k]) <= s.moments);
  }

  std::vector<double> expected(moments, 0.0);
  for (std::size_t i = 0; i < big_n; ++i) {
    vec square = monomial(i);
    const auto w = static_cast<double>(hompoly::testing::multinomial_of(square));
    for (auto& x : square) x *= 2;
    expected[static_cast<std::size_t>(hompoly::monomial_rank(square, 2 * static_cast<std::int64_t>(d)) - 1)] =
        w;
  }
  FUZZ_CHECK(weights == expected);
  double total = 0.0;
  for (const double w : weights) total += w;
  FUZZ_CHECK(total == std::pow(static_cast<double>(n), d));
  check_block<Index>(n, d, ranks, positions, in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::int32_t n = 0;
  std::int32_t d = 0;
  if (in.ConsumeIntegralInRange(0, 3) == 0) {
    n = in.ConsumeIntegral<std::int32_t>();
    d = in.ConsumeIntegral<std::int32_t>();
  } else {
    n = in.ConsumeIntegralInRange<std::int32_t>(-2, 12);
    d = in.ConsumeIntegralInRange<std::int32_t>(-2, 8);
  }
  hompoly::pairing_size s{};
  try {
    s = hompoly::moment_pairing_size(n, d);
  } catch (const hompoly::error&) {
    if (n >= 1 && d >= 0) {  // refused only for a basis of more than 46340 monomials
      try {
        FUZZ_CHECK(hompoly::monomial_count(n, d) > 46340);
      } catch (const hompoly::overflow_error&) {
      }
    }
    return 0;
  }
  FUZZ_CHECK(n >= 1 && d >= 0 && s.basis >= 1 && s.cells == s.basis * s.basis &&
             s.cells < (std::int64_t{1} << 31));
  if (n == 1 || d == 0) {  // one monomial, x1^d or 1, whatever n or d
    FUZZ_CHECK(s.basis == 1 && s.moments == 1);
  } else if (s.cells > 20000 || d > 20) {
    return 0;
  }
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      check_pairing<double>(n, d, s, in);
      break;
    case 1:
      check_pairing<std::int32_t>(n, d, s, in);
      break;
    default:
      check_pairing<std::int64_t>(n, d, s, in);
      break;
  }
  return 0;
}
