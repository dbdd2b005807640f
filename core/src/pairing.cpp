// The moment pairing.  The rank of a product needs only the suffix sums of
// its factors (see rank_table), and along one row of the matrix the column
// monomials follow each other in degree-lexicographic order, where each
// step changes the suffix sums at a single place: so each cell costs a few
// additions instead of a rank computed afresh.
#include "hompoly/pairing.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "hompoly/checked.hpp"
#include "hompoly/counting.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/monomials.hpp"
#include "hompoly/rank.hpp"

namespace hompoly {

pairing_size moment_pairing_size(std::int32_t n, std::int32_t d) {
  if (d >= 1 && n < 1) (void)binomial(n + d - 1, d);  // reports the impossible count
  if (n < 1) throw argument_error("badCount", "n must be a positive integer");
  if (d < 0) throw argument_error("badDegree", "d must be a non-negative integer");
  pairing_size s{};
  s.basis = monomial_count(n, d);
  if (s.basis > 46340) {
    throw overflow_error("overflow: the moment matrix would have 2^31 cells or more");
  }
  s.cells = s.basis * s.basis;
  s.moments = binomial64(static_cast<std::int64_t>(n) + 2 * static_cast<std::int64_t>(d) - 1,
                         2 * static_cast<std::int64_t>(d));
  return s;
}

template <class Index>
std::int64_t moment_pairing(std::int32_t n, std::int32_t d, std::span<Index> ranks,
                            std::span<Index> positions, std::span<double> weights) {
  const pairing_size size = moment_pairing_size(n, d);
  const auto big_n = static_cast<std::size_t>(size.basis);
  const auto nv = static_cast<std::size_t>(n);
  if (ranks.size() != static_cast<std::size_t>(size.cells) || positions.size() != ranks.size() ||
      weights.size() != static_cast<std::size_t>(size.moments)) {
    throw argument_error("badSize", "output storage does not match the moment pairing's size");
  }

  // The basis as dense exponent vectors, from the monomial table.
  std::vector<std::int32_t> basis(big_n * nv);
  {
    std::vector<monomial> table(big_n);
    collect_monomials(n, d, table);
    for (std::size_t i = 0; i < big_n; ++i) {
      dense_form(*table[i], std::span(basis).subspan(i * nv, nv));
    }
  }

  const rank_table terms(n, 2 * d);
  std::fill(weights.begin(), weights.end(), 0.0);

  std::vector<std::int32_t> sa(nv + 1);       // suffix sums of the row monomial
  std::vector<std::int64_t> a_tail(nv + 2);   // sum of terms(u, sa[u]) for u >= v
  std::vector<std::int64_t> prefix(nv + 2);   // sum of terms(v, sa[v] + sb[v]) for v < w
  std::vector<std::int32_t> b(nv);            // column monomial
  std::vector<std::int32_t> positive;         // positions v < n - 1 with b[v] > 0, ascending
  positive.reserve(nv);

  std::size_t e = 0;
  for (std::size_t i = 0; i < big_n; ++i) {
    const std::span<const std::int32_t> a(basis.data() + i * nv, nv);
    sa[nv] = 0;
    for (std::size_t v = nv; v-- > 0;) sa[v] = sa[v + 1] + a[v];
    a_tail[nv] = a_tail[nv + 1] = 0;
    for (std::size_t v = nv; v-- > 1;) a_tail[v] = a_tail[v + 1] + terms.term(static_cast<std::int32_t>(v), sa[v]);

    // Column j = i: the square of a.
    prefix[1] = 0;
    for (std::size_t v = 1; v < nv; ++v) {
      prefix[v + 1] = prefix[v] + terms.term(static_cast<std::int32_t>(v), 2 * sa[v]);
    }
    const std::int64_t square = 1 + (nv >= 1 ? prefix[nv] : 0);
    weights[static_cast<std::size_t>(square - 1)] = multinomial(a);
    ranks[e] = static_cast<Index>(square);
    positions[e] = static_cast<Index>(i * big_n + i + 1);
    ++e;

    std::copy(a.begin(), a.end(), b.begin());
    positive.clear();
    for (std::size_t v = 0; v + 1 < nv; ++v) {
      if (b[v] > 0) positive.push_back(static_cast<std::int32_t>(v));
    }
    std::int32_t last = nv >= 1 ? b[nv - 1] : 0;

    // Columns j = i + 1 .. N, each the degree-lexicographic successor of
    // the one before: one unit moves from p, the last positive place
    // before n - 1, to p + 1, which takes over everything behind it.
    for (std::size_t j = i + 1; j < big_n; ++j) {
      const auto p = static_cast<std::size_t>(positive.back());
      if (--b[p] == 0) positive.pop_back();
      const std::int32_t moved_to = last + 1;
      b[p + 1] = moved_to;
      if (p + 1 < nv - 1) {
        positive.push_back(static_cast<std::int32_t>(p + 1));
        b[nv - 1] = 0;
        last = 0;
      } else {
        last = moved_to;
      }
      const std::int64_t at_next =
          prefix[p + 1] + terms.term(static_cast<std::int32_t>(p + 1), sa[p + 1] + moved_to);
      prefix[p + 2] = at_next;
      const auto rank = static_cast<Index>(1 + at_next + a_tail[p + 2]);
      ranks[e] = rank;
      positions[e] = static_cast<Index>(j * big_n + i + 1);
      ranks[e + 1] = rank;
      positions[e + 1] = static_cast<Index>(i * big_n + j + 1);
      e += 2;
    }
  }
  return size.moments;
}

template std::int64_t moment_pairing<double>(std::int32_t, std::int32_t, std::span<double>,
                                             std::span<double>, std::span<double>);
template std::int64_t moment_pairing<std::int32_t>(std::int32_t, std::int32_t, std::span<std::int32_t>,
                                                   std::span<std::int32_t>, std::span<double>);
template std::int64_t moment_pairing<std::int64_t>(std::int32_t, std::int32_t, std::span<std::int64_t>,
                                                   std::span<std::int64_t>, std::span<double>);

}  // namespace hompoly
