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
//
// The row monomial a is read from its chain.  Its suffix sums are d up to
// its first variable q1 and 0 after its last variable qm, so the row's own
// tables are kept on [q1, qm] only and the rest comes from prefix sums of
// the rank terms: setting up a row costs O(qm - q1), not O(n).
template <class Index>
class row_writer {
 public:
  row_writer(const rank_table& terms, std::int32_t n, std::int32_t d, std::int64_t big_n, span<Index> ranks,
             span<Index> positions)
      : terms_(terms),
        n_(n),
        d_(d),
        big_n_(big_n),
        ranks_(ranks),
        positions_(positions),
        memo_stride_(static_cast<std::size_t>(d) + 1),
        memo_(static_cast<std::size_t>(n) * memo_stride_),
        term_prefix_(static_cast<std::size_t>(2 * d + 2) * static_cast<std::size_t>(n), 0),
        sa_(static_cast<std::size_t>(n) + 1),
        a_tail_(static_cast<std::size_t>(n) + 2),
        unit_(static_cast<std::size_t>(n)),
        unit_tail_(static_cast<std::size_t>(n)) {
    for (std::int32_t s = 0; s <= 2 * d + 1; ++s) {
      std::int64_t* row = prefix_row(s);
      for (std::int32_t v = 1; v < n; ++v) row[v] = row[v - 1] + term(v, s);
    }
  }

  // Writes row i (0-based) of the monomial `chain` (degree d >= 1) from
  // cell index e on; returns the rank of its square.
  std::int64_t write(const power_node& chain, std::int64_t i, std::size_t& e) {
    support_.clear();
    for (const power_node* p = &chain; p != nullptr; p = p->next.get()) {
      support_.push_back({p->variable, p->exponent});
    }
    q1_ = support_.front().variable;
    qm_ = support_.back().variable;
    // Suffix sums on [q1, qm].
    std::int32_t mass = 0;
    std::size_t next = support_.size();
    for (std::int32_t v = qm_; v >= q1_; --v) {
      if (next > 0 && support_[next - 1].variable == v) mass += support_[--next].exponent;
      sa_[static_cast<std::size_t>(v)] = mass;
    }
    a_tail_[static_cast<std::size_t>(qm_) + 1] = 0;
    for (std::int32_t v = qm_; v >= q1_; --v) {
      a_tail_[static_cast<std::size_t>(v)] = a_tail_[static_cast<std::size_t>(v) + 1] + term(v, sa(v));
    }
    unit_[static_cast<std::size_t>(q1_)] = prefix_row(d_ + 1)[q1_];
    for (std::int32_t v = q1_ + 1; v <= qm_; ++v) {
      unit_[static_cast<std::size_t>(v)] = unit_[static_cast<std::size_t>(v) - 1] + term(v, sa(v) + 1);
    }
    for (std::int32_t v = q1_; v <= qm_; ++v) {
      unit_tail_[static_cast<std::size_t>(v)] = unit_[static_cast<std::size_t>(v)] + a_tail(v + 1);
    }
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
  struct exponent_at {
    std::int32_t variable;
    std::int32_t exponent;
  };

  [[nodiscard]] std::int64_t term(std::int32_t v, std::int32_t s) const { return terms_.term(v, s); }
  [[nodiscard]] std::int64_t* prefix_row(std::int32_t s) {
    return term_prefix_.data() + static_cast<std::size_t>(s) * static_cast<std::size_t>(n_);
  }
  // The row monomial's suffix sum at v.
  [[nodiscard]] std::int32_t sa(std::int32_t v) const {
    if (v <= q1_) return d_;
    if (v > qm_) return 0;
    return sa_[static_cast<std::size_t>(v)];
  }
  // Its rank terms from v on; v > q1.
  [[nodiscard]] std::int64_t a_tail(std::int32_t v) const {
    return v > qm_ ? 0 : a_tail_[static_cast<std::size_t>(v)];
  }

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
  // child is done, so they are written on the way back up.  Only levels
  // where a is positive have siblings.
  void walk_from_a() {
    const std::int32_t last = n_ - 1;
    // The rank terms of a^2 up to each of a's variables.
    std::int64_t acc = prefix_row(2 * d_)[q1_];
    path_.clear();
    for (std::int32_t v = q1_; v <= qm_; ++v) {
      if (v > q1_) acc += term(v, 2 * sa(v));
      path_.push_back(acc);
    }
    emit(1 + acc);  // the diagonal
    for (std::size_t j = support_.size(); j-- > 0;) {
      const std::int32_t v = support_[j].variable;
      if (v == last) continue;  // the last exponent is forced
      const std::int32_t r = sa(v);
      const std::int32_t sa_next = sa(v + 1);
      const std::int64_t at = path_[static_cast<std::size_t>(v - q1_)];
      for (std::int32_t k = support_[j].exponent - 1; k >= 0; --k) {
        subtree(v + 1, r - k, at + term(v + 1, sa_next + r - k));
      }
    }
  }

  // Every column whose exponents before v are fixed and that puts mass r
  // on v..n-1, in order; acc holds the rank terms up to v; v > q1.  Its
  // ranks are acc plus a sequence that depends on (v, r) alone, so within
  // a row each (v, r) is generated once and later copied with a new offset.
  void subtree(std::int32_t v, std::int32_t r, std::int64_t acc) {
    const std::int32_t last = n_ - 1;
    if (v == last) {
      emit(1 + acc);
      return;
    }
    if (r == 0) {
      emit(1 + acc + a_tail(v + 1));
      return;
    }
    if (r == 1) {  // the unit vectors at u = v .. n - 1
      const std::int64_t base = 1 + acc - (v <= qm_ ? unit_[static_cast<std::size_t>(v)] : unit_past(v));
      std::int32_t u = v;
      for (; u <= qm_; ++u) emit(base + unit_tail_[static_cast<std::size_t>(u)]);
      // Past a's last variable: unit(u) = unit(qm) + the mass-one terms after qm.
      const std::int64_t past = base + unit_[static_cast<std::size_t>(qm_)] - prefix_row(1)[qm_];
      const std::int64_t* ones = prefix_row(1);
      for (; u <= last; ++u) emit(past + ones[u]);
      return;
    }
    if (v == last - 1) {
      const std::int32_t base = sa(last) + r;
      for (std::int32_t k = r; k >= 0; --k) emit(1 + acc + term(last, base - k));
      return;
    }
    memo_entry& m = memo_[static_cast<std::size_t>(v) * memo_stride_ + static_cast<std::size_t>(r)];
    if (m.row == i_) {
      copy(m.start, m.length, acc - m.acc);
      return;
    }
    const std::size_t start = e_;
    const std::int32_t sa_next = sa(v + 1);
    for (std::int32_t k = r; k >= 0; --k) subtree(v + 1, r - k, acc + term(v + 1, sa_next + r - k));
    m = {i_, start, e_ - start, acc};
  }

  // The mass-one terms up to v, for v past a's last variable.
  [[nodiscard]] std::int64_t unit_past(std::int32_t v) {
    return unit_[static_cast<std::size_t>(qm_)] + prefix_row(1)[v] - prefix_row(1)[qm_];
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

  struct memo_entry {
    std::int64_t row = -1;
    std::size_t start = 0;
    std::size_t length = 0;
    std::int64_t acc = 0;
  };

  const rank_table& terms_;
  std::int32_t n_;
  std::int32_t d_;
  std::int64_t big_n_;
  span<Index> ranks_;
  span<Index> positions_;
  std::size_t memo_stride_;
  std::vector<memo_entry> memo_;  // by (v, r); valid where row == i_
  // term_prefix_[s][v]: the rank terms of suffix sum s at 1 .. v, summed.
  std::vector<std::int64_t> term_prefix_;
  std::vector<std::int64_t> path_;    // a^2's rank terms up to q1 .. qm
  std::vector<exponent_at> support_;  // a's variables and exponents
  std::vector<std::int32_t> sa_;      // a's suffix sums, on [q1, qm]
  std::vector<std::int64_t> a_tail_;  // a's rank terms from v on, on [q1, qm + 1]
  // For columns that hold a single unit at u past a fixed prefix: unit_[u]
  // sums the terms of mass one up to u, unit_tail_[u] adds a's own terms
  // after u; both on [q1, qm].
  std::vector<std::int64_t> unit_;
  std::vector<std::int64_t> unit_tail_;
  std::int32_t q1_ = 0;
  std::int32_t qm_ = 0;
  std::size_t e_ = 0;
  std::int64_t i_ = 0;
  std::int64_t upper_ = 0;
  std::int64_t lower_ = 0;
  std::int64_t square_ = 0;
  bool diagonal_ = true;
};

}  // namespace

template <class Index>
std::int64_t moment_pairing(std::int32_t n, std::int32_t d, span<Index> ranks, span<Index> positions,
                            span<double> weights, interrupt_check* interrupt) {
  const pairing_size size = moment_pairing_size(n, d);
  if (ranks.size() != static_cast<std::size_t>(size.cells) || positions.size() != ranks.size() ||
      weights.size() != static_cast<std::size_t>(size.moments)) {
    throw argument_error("badSize", "output storage does not match the moment pairing's size");
  }
  if (n == 1 || d == 0) {  // one basis monomial: a single cell and weight, nothing sized by n or d
    ranks[0] = 1;
    positions[0] = 1;
    weights[0] = 1.0;
    return size.moments;
  }

  const auto big_n = static_cast<std::size_t>(size.basis);
  std::vector<monomial> table(big_n);
  collect_monomials(n, d, table);

  const rank_table terms(n, 2 * d + 1);  // unit runs read one past the degree
  std::fill(weights.begin(), weights.end(), 0.0);
  row_writer<Index> rows(terms, n, d, size.basis, ranks, positions);
  std::vector<std::int32_t> exponents;
  std::size_t e = 0;
  for (std::size_t i = 0; i < big_n; ++i) {
    if (interrupt != nullptr && interrupt->requested()) throw interrupted_error();
    const std::int64_t square = rows.write(*table[i], static_cast<std::int64_t>(i), e);
    exponents.clear();
    for (const power_node* p = table[i].get(); p != nullptr; p = p->next.get())
      exponents.push_back(p->exponent);
    weights[static_cast<std::size_t>(square - 1)] = multinomial(exponents);
    table[i].reset();
  }
  return size.moments;
}

template std::int64_t moment_pairing<double>(std::int32_t, std::int32_t, span<double>, span<double>,
                                             span<double>, interrupt_check*);
template std::int64_t moment_pairing<std::int32_t>(std::int32_t, std::int32_t, span<std::int32_t>,
                                                   span<std::int32_t>, span<double>, interrupt_check*);
template std::int64_t moment_pairing<std::int64_t>(std::int32_t, std::int32_t, span<std::int64_t>,
                                                   span<std::int64_t>, span<double>, interrupt_check*);

}  // namespace hompoly
