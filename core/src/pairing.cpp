// The moment pairing.  The rank of a product needs only the suffix sums of
// its factors (see rank_table), so each cell costs an addition or two
// instead of a rank computed afresh.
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

namespace {

// Writes the cells of one row i of the moment matrix: the diagonal (i, i),
// then for every column j > i the pair (i, j), (j, i).  The columns follow
// in degree-lexicographic order from m_i on, generated as a walk over
// their exponents: choosing b_v with the mass r of positions v.. fixed
// fixes the suffix sum s_v = r, so every rank term is known on the way
// down.  Recursion passes mass r >= 2 only, which bounds n by a few
// hundred (N^2 < 2^31), so its depth stays small.
template <class Index>
class row_writer {
 public:
  row_writer(const rank_table& terms, std::int32_t n, std::int32_t d, std::int64_t big_n,
             std::span<Index> ranks, std::span<Index> positions)
      : terms_(terms), n_(n), big_n_(big_n), ranks_(ranks), positions_(positions),
        memo_stride_(static_cast<std::size_t>(d) + 1),
        memo_(static_cast<std::size_t>(n) * memo_stride_),
        sa_(static_cast<std::size_t>(n) + 1), a_tail_(static_cast<std::size_t>(n) + 2),
        unit_(static_cast<std::size_t>(n)), unit_tail_(static_cast<std::size_t>(n)) {}

  // Writes row i (0-based) of monomial a from cell index e on; returns the
  // rank of a^2.
  std::int64_t write(std::span<const std::int32_t> a, std::int64_t i, std::size_t& e) {
    a_ = a;
    const auto nv = static_cast<std::size_t>(n_);
    sa_[nv] = 0;
    for (std::size_t v = nv; v-- > 0;) sa_[v] = sa_[v + 1] + a[v];
    a_tail_[nv] = a_tail_[nv + 1] = 0;
    for (std::size_t v = nv; v-- > 1;) a_tail_[v] = a_tail_[v + 1] + term(static_cast<std::int32_t>(v), sa_[v]);
    unit_[0] = 0;
    for (std::size_t v = 1; v < nv; ++v) unit_[v] = unit_[v - 1] + term(static_cast<std::int32_t>(v), sa_[v] + 1);
    for (std::size_t v = 0; v < nv; ++v) unit_tail_[v] = unit_[v] + a_tail_[v + 1];
    e_ = e;
    i_ = i;
    upper_ = i * big_n_ + i + 1;  // position of (i, j) for the current j
    lower_ = upper_;              // position of (j, i)
    diagonal_ = true;
    walk_from_a();
    e = e_;
    return square_;
  }

 private:
  [[nodiscard]] std::int64_t term(std::int32_t v, std::int32_t s) const { return terms_.term(v, s); }

  void emit(std::int64_t rank) {
    if (diagonal_) {
      diagonal_ = false;
      square_ = rank;
      ranks_[e_] = static_cast<Index>(rank);
      positions_[e_] = static_cast<Index>(upper_);
      ++e_;
    } else {
      ranks_[e_] = static_cast<Index>(rank);
      positions_[e_] = static_cast<Index>(upper_);
      ranks_[e_ + 1] = static_cast<Index>(rank);
      positions_[e_ + 1] = static_cast<Index>(lower_);
      e_ += 2;
    }
    upper_ += big_n_;
    lower_ += 1;
  }

  // The columns from b = a on.  Along the path of a itself the first child
  // at every level is a's own; its siblings (smaller b_v) follow once that
  // child is done, so they are written on the way back up.
  void walk_from_a() {
    const std::int32_t last = n_ - 1;
    path_.clear();
    std::int64_t acc = 0;
    for (std::int32_t v = 0; v < last; ++v) {
      const std::int32_t r = sa_[static_cast<std::size_t>(v)];
      path_.push_back({v, r, acc});
      const std::int32_t next = sa_[static_cast<std::size_t>(v) + 1];
      acc += term(v + 1, 2 * next);
    }
    emit(1 + acc);  // the diagonal
    for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
      const std::int32_t v = it->v;
      const std::int32_t r = it->r;
      const std::int32_t av = a_[static_cast<std::size_t>(v)];
      const std::int32_t sa_next = sa_[static_cast<std::size_t>(v) + 1];
      for (std::int32_t k = av - 1; k >= 0; --k) {
        subtree(v + 1, r - k, it->acc + term(v + 1, sa_next + r - k));
      }
    }
  }

  // Every column whose exponents before v are fixed and that puts mass r
  // on v..n-1, in order; acc holds the rank terms up to v.  Its ranks are
  // acc plus a sequence that depends on (v, r) alone, so within a row each
  // (v, r) is generated once and later copied with a new offset.
  void subtree(std::int32_t v, std::int32_t r, std::int64_t acc) {
    const std::int32_t last = n_ - 1;
    if (v == last) {
      emit(1 + acc);
      return;
    }
    if (r == 0) {
      emit(1 + acc + a_tail_[static_cast<std::size_t>(v) + 1]);
      return;
    }
    if (r == 1) {  // the unit vectors at u = v .. n - 1
      const std::int64_t base = 1 + acc - unit_[static_cast<std::size_t>(v)];
      for (std::size_t u = static_cast<std::size_t>(v); u <= static_cast<std::size_t>(last); ++u) {
        emit(base + unit_tail_[u]);
      }
      return;
    }
    if (v == last - 1) {
      const std::int32_t base = sa_[static_cast<std::size_t>(last)] + r;
      for (std::int32_t k = r; k >= 0; --k) emit(1 + acc + term(last, base - k));
      return;
    }
    memo_entry& m = memo_[static_cast<std::size_t>(v) * memo_stride_ + static_cast<std::size_t>(r)];
    if (m.row == i_) {
      copy(m.start, m.length, acc - m.acc);
      return;
    }
    const std::size_t start = e_;
    const std::int32_t sa_next = sa_[static_cast<std::size_t>(v) + 1];
    for (std::int32_t k = r; k >= 0; --k) subtree(v + 1, r - k, acc + term(v + 1, sa_next + r - k));
    m = {i_, start, e_ - start, acc};
  }

  // Repeats the ranks written from `start` on, shifted by delta, with the
  // positions of the current columns.
  void copy(std::size_t start, std::size_t length, std::int64_t delta) {
    const auto shift = static_cast<Index>(delta);
    Index* ranks = ranks_.data() + e_;
    Index* positions = positions_.data() + e_;
    const Index* from = ranks_.data() + start;
    for (std::size_t t = 0; t < length; t += 2) {
      const Index rank = from[t] + shift;
      ranks[t] = rank;
      ranks[t + 1] = rank;
      positions[t] = static_cast<Index>(upper_);
      positions[t + 1] = static_cast<Index>(lower_);
      upper_ += big_n_;
      lower_ += 1;
    }
    e_ += length;
  }

  struct path_step {
    std::int32_t v;
    std::int32_t r;
    std::int64_t acc;
  };
  struct memo_entry {
    std::int64_t row = -1;
    std::size_t start = 0;
    std::size_t length = 0;
    std::int64_t acc = 0;
  };

  const rank_table& terms_;
  std::int32_t n_;
  std::int64_t big_n_;
  std::span<Index> ranks_;
  std::span<Index> positions_;
  std::size_t memo_stride_;
  std::vector<memo_entry> memo_;  // by (v, r); valid where row == i_
  std::vector<path_step> path_;
  std::vector<std::int32_t> sa_;      // suffix sums of the row monomial
  std::vector<std::int64_t> a_tail_;  // sum of its rank terms from v on
  // For columns that hold a single unit at u past a fixed prefix: unit_[u]
  // sums the terms of mass one up to u, unit_tail_[u] adds the row's own
  // terms after u.
  std::vector<std::int64_t> unit_;
  std::vector<std::int64_t> unit_tail_;
  std::span<const std::int32_t> a_;
  std::size_t e_ = 0;
  std::int64_t i_ = 0;
  std::int64_t upper_ = 0;
  std::int64_t lower_ = 0;
  std::int64_t square_ = 0;
  bool diagonal_ = true;
};

}  // namespace

template <class Index>
std::int64_t moment_pairing(std::int32_t n, std::int32_t d, std::span<Index> ranks,
                            std::span<Index> positions, std::span<double> weights) {
  const pairing_size size = moment_pairing_size(n, d);
  if (n == 1 || d == 0) {  // one basis monomial: a single cell and weight, with no table sized by n or d
    n = 1;
    d = 0;
  }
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

  const rank_table terms(n, 2 * d + 1);  // unit_ reads one past the degree
  std::fill(weights.begin(), weights.end(), 0.0);
  row_writer<Index> rows(terms, n, d, size.basis, ranks, positions);
  std::size_t e = 0;
  for (std::size_t i = 0; i < big_n; ++i) {
    const std::span<const std::int32_t> a(basis.data() + i * nv, nv);
    const std::int64_t square = rows.write(a, static_cast<std::int64_t>(i), e);
    weights[static_cast<std::size_t>(square - 1)] = multinomial(a);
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
