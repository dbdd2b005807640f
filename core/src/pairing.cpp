// The moment pairing.  The rank of a product needs only the suffix sums of
// its factors (see rank_table), so each cell costs an addition or two
// instead of a rank computed afresh.
#include "hompoly/pairing.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hompoly/checked.hpp"
#include "hompoly/counting.hpp"
#include "hompoly/enumerate.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/rank.hpp"
#include "hompoly/workers.hpp"

namespace hompoly {

namespace {

// The runs of rows that threads share begin at the edges of bands of this
// many rows.
constexpr std::int64_t band_rows = 32;

// Where a row's cells go: the pairing's list of ranks and positions, both
// counted from `first`.  Row i of the moment matrix is listed as (i, i),
// then (i, j), (j, i) for every column j > i.
template <class Index>
class cell_list {
 public:
  cell_list(span<Index> ranks, span<Index> positions, std::int64_t basis, Index first)
      : ranks_(ranks), positions_(positions), basis_(basis), shift_(static_cast<std::int64_t>(first) - 1) {}

  // Rows before row i hold sum over k < i of 2 (N - k) - 1 = 2 N i - i^2 cells.
  void start_row(std::int64_t row) {
    next_ = static_cast<std::size_t>(2 * basis_ * row - row * row);
    row_start_ = next_;
    upper_ = row * basis_ + row + 1 + shift_;
    lower_ = upper_;
  }
  void diagonal(std::int64_t rank) {
    ranks_[next_] = static_cast<Index>(rank + shift_);
    positions_[next_] = static_cast<Index>(upper_);
    ++next_;
    step();
  }
  void pair(std::int64_t rank) {
    const auto value = static_cast<Index>(rank + shift_);
    ranks_[next_] = value;
    positions_[next_] = static_cast<Index>(upper_);
    ranks_[next_ + 1] = value;
    positions_[next_ + 1] = static_cast<Index>(lower_);
    next_ += 2;
    step();
  }
  // Repeats the ranks of the row's columns offset + 1 .. offset + count
  // (offsets from the diagonal), shifted by delta, as the next columns.
  void repeat(std::int64_t offset, std::int64_t count, std::int64_t delta) {
    const auto shift = static_cast<Index>(delta);
    const Index* from = ranks_.data() + row_start_ + 2 * offset + 1;
    Index* ranks = ranks_.data() + next_;
    Index* positions = positions_.data() + next_;
    for (std::int64_t t = 0; t < 2 * count; t += 2) {
      const Index rank = from[t] + shift;
      ranks[t] = rank;
      ranks[t + 1] = rank;
      positions[t] = static_cast<Index>(upper_);
      positions[t + 1] = static_cast<Index>(lower_);
      step();
    }
    next_ += static_cast<std::size_t>(2 * count);
  }

  // Each row lists its cells on and after the diagonal only.
  static constexpr bool full_rows = false;

 private:
  void step() {
    upper_ += basis_;  // (i, j) for the next j
    lower_ += 1;       // (j, i)
  }

  span<Index> ranks_;
  span<Index> positions_;
  std::int64_t basis_;
  std::int64_t shift_;         // first - 1
  std::size_t next_ = 0;       // the next cell of the list
  std::size_t row_start_ = 0;  // the current row's first cell
  std::int64_t upper_ = 0;
  std::int64_t lower_ = 0;
};

// Where a row's cells go: the rank of each position's moment, counted
// from `first`.  The matrix is symmetric, so row i, written whole, is its
// column i: each thread writes whole columns one after another and never
// a cell of another thread's.
template <class Index>
class ranks_by_position {
 public:
  ranks_by_position(span<Index> out, std::int64_t basis, Index first)
      : out_(out.data()), basis_(static_cast<std::size_t>(basis)), first_(first) {}

  void start_row(std::int64_t row) {
    column_ = out_ + static_cast<std::size_t>(row) * basis_;
    next_ = 0;
  }
  void pair(std::int64_t rank) { column_[next_++] = value(rank); }
  void repeat(std::int64_t offset, std::int64_t count, std::int64_t delta) {
    const auto shift = static_cast<Index>(delta);
    const Index* from = column_ + static_cast<std::size_t>(offset);
    Index* to = column_ + next_;
    for (std::size_t t = 0; t < static_cast<std::size_t>(count); ++t) to[t] = from[t] + shift;
    next_ += static_cast<std::size_t>(count);
  }
  static constexpr bool full_rows = true;

 private:
  [[nodiscard]] Index value(std::int64_t rank) const { return first_ + static_cast<Index>(rank - 1); }

  Index* out_;
  std::size_t basis_;
  Index first_;
  Index* column_ = nullptr;  // column i
  std::size_t next_ = 0;     // the next row j of column i
};

// Writes the cells of one row i of the moment matrix into a Sink: for a
// sink of half rows (cell_list) the diagonal (i, i), then for every column
// j > i the pair (i, j), (j, i), the columns in degree-lexicographic order
// from m_i on; for a sink of full rows (Sink::full_rows) every column j of
// the row in order, each by pair().  The columns are generated as a walk
// over their exponents: choosing b_v with the mass r of positions v..
// fixed fixes the suffix sum s_v = r, so every rank term is known on the
// way down.  Recursion passes mass r >= 2 only, which bounds n by a few
// hundred (N^2 < 2^31), so its depth stays small.
//
// The row monomial a has suffix sums d up to its first variable and 0
// after its last, so the row's own tables are kept between the two only
// and the rest comes from prefix sums of the rank terms: setting up a row
// costs O(d), not O(n).
template <class Sink>
class row_writer {
 public:
  row_writer(const rank_table& terms, std::int32_t n, std::int32_t d, Sink& sink)
      : terms_(terms),
        n_(n),
        d_(d),
        sink_(sink),
        memo_stride_(static_cast<std::size_t>(d) + 1),
        memo_(static_cast<std::size_t>(n) * memo_stride_),
        term_prefix_(static_cast<std::size_t>(2 * d + 2) * static_cast<std::size_t>(n), 0),
        row_suffix_(static_cast<std::size_t>(n) + 1),
        row_tail_(static_cast<std::size_t>(n) + 2),
        unit_(static_cast<std::size_t>(n)),
        unit_tail_(static_cast<std::size_t>(n)) {
    support_.reserve(static_cast<std::size_t>(d));
    exponents_.reserve(static_cast<std::size_t>(d));
    square_terms_.reserve(static_cast<std::size_t>(n));
    for (std::int32_t s = 0; s <= 2 * d + 1; ++s) {
      std::int64_t* row = prefix_row(s);
      for (std::int32_t v = 1; v < n; ++v) row[v] = row[v - 1] + term(v, s);
    }
  }

  // Writes row i (0-based), whose monomial is the sorted variable tuple
  // `tuple` of degree d >= 1; returns the rank of its square.
  std::int64_t write(span<const std::int32_t> tuple, std::int64_t i) {
    support_.clear();
    for (const std::int32_t v : tuple) {
      if (support_.empty() || support_.back().variable != v) support_.push_back({v, 0});
      ++support_.back().exponent;
    }
    first_variable_ = support_.front().variable;
    last_variable_ = support_.back().variable;
    // Suffix sums between the first and last variable.
    std::int32_t mass = 0;
    std::size_t next = support_.size();
    for (std::int32_t v = last_variable_; v >= first_variable_; --v) {
      if (next > 0 && support_[next - 1].variable == v) mass += support_[--next].exponent;
      row_suffix_[static_cast<std::size_t>(v)] = mass;
    }
    row_tail_[static_cast<std::size_t>(last_variable_) + 1] = 0;
    for (std::int32_t v = last_variable_; v >= first_variable_; --v) {
      row_tail_[static_cast<std::size_t>(v)] =
          row_tail_[static_cast<std::size_t>(v) + 1] + term(v, suffix(v));
    }
    unit_[static_cast<std::size_t>(first_variable_)] = prefix_row(d_ + 1)[first_variable_];
    for (std::int32_t v = first_variable_ + 1; v <= last_variable_; ++v) {
      unit_[static_cast<std::size_t>(v)] = unit_[static_cast<std::size_t>(v) - 1] + term(v, suffix(v) + 1);
    }
    for (std::int32_t v = first_variable_; v <= last_variable_; ++v) {
      unit_tail_[static_cast<std::size_t>(v)] = unit_[static_cast<std::size_t>(v)] + tail(v + 1);
    }
    row_ = i;
    offset_ = 0;
    sink_.start_row(i);
    if constexpr (Sink::full_rows) {
      square_ = 1 + square_terms();
      subtree(0, d_, 0);
    } else {
      walk_from_row_monomial();
    }
    return square_;
  }

  struct exponent_at {
    std::int32_t variable;
    std::int32_t exponent;
  };
  // A run of columns already written in row `row`: `count` columns from
  // `offset` past the diagonal, with rank terms acc up to their level.
  struct memo_entry {
    std::int64_t row = -1;
    std::int64_t offset = 0;
    std::int64_t count = 0;
    std::int64_t acc = 0;
  };
  static constexpr double memo_bytes = sizeof(memo_entry);
  // The row monomial's exponents, as of the last write, without its zeros.
  [[nodiscard]] span<const std::int32_t> exponents() {
    exponents_.clear();
    for (const auto& [variable, exponent] : support_) exponents_.push_back(exponent);
    return exponents_;
  }

 private:
  [[nodiscard]] std::int64_t term(std::int32_t v, std::int32_t s) const { return terms_.term(v, s); }
  [[nodiscard]] std::int64_t* prefix_row(std::int32_t s) {
    return term_prefix_.data() + static_cast<std::size_t>(s) * static_cast<std::size_t>(n_);
  }
  // The row monomial's suffix sum at v.
  [[nodiscard]] std::int32_t suffix(std::int32_t v) const {
    if (v <= first_variable_) return d_;
    if (v > last_variable_) return 0;
    return row_suffix_[static_cast<std::size_t>(v)];
  }
  // Its rank terms from v on, v >= 1: before its first variable every
  // suffix sum is d.
  [[nodiscard]] std::int64_t tail(std::int32_t v) {
    if (v > last_variable_) return 0;
    const std::int64_t from_first = row_tail_[static_cast<std::size_t>(std::max(v, first_variable_))];
    if (v >= first_variable_) return from_first;
    const std::int64_t* whole = prefix_row(d_);
    return from_first + whole[first_variable_ - 1] - whole[v - 1];
  }
  // The terms of mass one more than the row monomial's suffix sums, at
  // 1 .. v.
  [[nodiscard]] std::int64_t unit(std::int32_t v) {
    if (v <= first_variable_) return prefix_row(d_ + 1)[v];
    return v <= last_variable_ ? unit_[static_cast<std::size_t>(v)] : unit_past(v);
  }

  void emit(std::int64_t rank) {
    sink_.pair(rank);
    ++offset_;
  }

  // The columns from b = a on.  Along the path of a itself the first child
  // at every level is a's own; its siblings (smaller b_v) follow once that
  // child is done, so they are written on the way back up.  Only levels
  // where a is positive have siblings.
  void walk_from_row_monomial() {
    const std::int32_t last = n_ - 1;
    square_ = 1 + square_terms();
    sink_.diagonal(square_);
    for (std::size_t j = support_.size(); j-- > 0;) {
      const std::int32_t v = support_[j].variable;
      if (v == last) continue;  // the last exponent is forced
      const std::int32_t r = suffix(v);
      const std::int32_t suffix_next = suffix(v + 1);
      const std::int64_t at = square_terms_[static_cast<std::size_t>(v - first_variable_)];
      for (std::int32_t k = support_[j].exponent - 1; k >= 0; --k) {
        subtree(v + 1, r - k, at + term(v + 1, suffix_next + r - k));
      }
    }
  }

  // Lists the rank terms of a^2 up to each of a's variables; returns
  // them all.
  std::int64_t square_terms() {
    std::int64_t acc = prefix_row(2 * d_)[first_variable_];
    square_terms_.clear();
    for (std::int32_t v = first_variable_; v <= last_variable_; ++v) {
      if (v > first_variable_) acc += term(v, 2 * suffix(v));
      square_terms_.push_back(acc);
    }
    return acc;
  }

  // Every column whose exponents before v are fixed and that puts mass r
  // on v..n-1, in order; acc holds the rank terms up to v.  Its ranks are
  // acc plus a sequence that depends on (v, r) alone, so within a row each
  // (v, r) is generated once and later repeated with a new offset.
  void subtree(std::int32_t v, std::int32_t r, std::int64_t acc) {
    const std::int32_t last = n_ - 1;
    if (v == last) {
      emit(1 + acc);
      return;
    }
    if (r == 0) {
      emit(1 + acc + tail(v + 1));
      return;
    }
    if (r == 1) {  // the unit vectors at u = v .. n - 1
      const std::int64_t base = 1 + acc - unit(v);
      std::int32_t u = v;
      for (; u < first_variable_; ++u) emit(base + unit(u) + tail(u + 1));
      for (; u <= last_variable_; ++u) emit(base + unit_tail_[static_cast<std::size_t>(u)]);
      // Past a's last variable: unit(u) = unit(last variable) + the mass-one terms after it.
      const std::int64_t* ones = prefix_row(1);
      const std::int64_t past = base + unit_[static_cast<std::size_t>(last_variable_)] - ones[last_variable_];
      for (; u <= last; ++u) emit(past + ones[u]);
      return;
    }
    if (v == last - 1) {
      const std::int32_t base = suffix(last) + r;
      for (std::int32_t k = r; k >= 0; --k) emit(1 + acc + term(last, base - k));
      return;
    }
    memo_entry& m = memo_[static_cast<std::size_t>(v) * memo_stride_ + static_cast<std::size_t>(r)];
    if (m.row == row_) {
      sink_.repeat(m.offset, m.count, acc - m.acc);
      offset_ += m.count;
      return;
    }
    const std::int64_t start = offset_;
    const std::int32_t suffix_next = suffix(v + 1);
    for (std::int32_t k = r; k >= 0; --k) subtree(v + 1, r - k, acc + term(v + 1, suffix_next + r - k));
    m = {row_, start, offset_ - start, acc};
  }

  // The mass-one terms up to v, for v past a's last variable.
  [[nodiscard]] std::int64_t unit_past(std::int32_t v) {
    return unit_[static_cast<std::size_t>(last_variable_)] + prefix_row(1)[v] - prefix_row(1)[last_variable_];
  }

  const rank_table& terms_;
  std::int32_t n_;
  std::int32_t d_;
  Sink& sink_;
  std::size_t memo_stride_;
  std::vector<memo_entry> memo_;  // by (v, r); valid where row == row_
  // term_prefix_[s][v]: the rank terms of suffix sum s at 1 .. v, summed.
  std::vector<std::int64_t> term_prefix_;
  std::vector<std::int64_t> square_terms_;  // a^2's rank terms up to each variable from a's first to its last
  std::vector<exponent_at> support_;        // a's variables and exponents
  std::vector<std::int32_t> exponents_;     // a's exponents, for its weight
  // Between a's first and last variable: its suffix sums, and its rank
  // terms from v on (the latter also one past its last variable).
  std::vector<std::int32_t> row_suffix_;
  std::vector<std::int64_t> row_tail_;
  // For columns that hold a single unit at u past a fixed prefix: unit_[u]
  // sums the terms of mass one up to u, unit_tail_[u] adds a's own terms
  // after u; both between a's first and last variable.
  std::vector<std::int64_t> unit_;
  std::vector<std::int64_t> unit_tail_;
  std::int32_t first_variable_ = 0;  // a's first and last variable
  std::int32_t last_variable_ = 0;
  std::int64_t row_ = 0;     // i
  std::int64_t offset_ = 0;  // columns of the row written past the diagonal
  std::int64_t square_ = 0;  // the rank of a^2
};

// The degree-1 moment matrix holds x_a * x_b at (a, b).  With 0-based
// a <= b, the rank of x_a * x_b among the degree-2 monomials is
// 1 + base(a) + (b - a), base(a) = a n - a (a - 1) / 2 the number of
// monomials before x_a^2, so every column is written in order: above the
// diagonal row a holds x_a x_b, from the diagonal down x_b x_a.
// Polls `interrupt` once a block of about a millisecond's entries is
// written.
template <class Index>
void degree1_block(std::int64_t n, Index first, Index* out, interrupt_check* interrupt) {
  constexpr std::int64_t poll_block = std::int64_t{1} << 20;
  std::int64_t unpolled = 0;
  for (std::int64_t b = 0; b < n; ++b) {
    unpolled += n;
    if (unpolled >= poll_block) {
      unpolled = 0;
      if (interrupt != nullptr && interrupt->requested()) throw interrupted_error();
    }
    std::int64_t v = b;  // base(0) + b
    for (std::int64_t a = 0; a < b; ++a) {
      *out++ = first + static_cast<Index>(v);
      v += n - a - 1;  // base(a + 1) + b - (a + 1)
    }
    // v is now base(b), the rank of x_b^2 less one.
    for (std::int64_t a = b; a < n; ++a) *out++ = first + static_cast<Index>(v + a - b);
  }
}

// One thread's rows: its sink, its row writer and a walk over the row
// monomials, which only moves forward, as the runs a thread takes do.
template <class Sink>
class run_writer {
 public:
  template <class... Args>
  run_writer(const rank_table& terms, std::int32_t n, std::int32_t d, Args&&... sink_args)
      : sink_(std::forward<Args>(sink_args)...), rows_(terms, n, d, sink_), walk_(n, d) {}
  run_writer(const run_writer&) = delete;
  run_writer& operator=(const run_writer&) = delete;

  // Writes rows begin .. end - 1, asking halt(row) before each and
  // calling wrote(rows, square) after it; false once halt answered yes.
  template <class Wrote, class Halt>
  bool write(std::int64_t begin, std::int64_t end, Wrote&& wrote, Halt&& halt) {
    // A late run's first rows are walked to, which costs about as much
    // as writing them: halt is asked on the way too.
    for (; row_ < begin; ++row_) {
      if (row_ % 64 == 0 && halt(static_cast<std::size_t>(row_))) return false;
      (void)walk_.next();
    }
    for (; row_ < end; ++row_, (void)walk_.next()) {
      if (halt(static_cast<std::size_t>(row_))) return false;
      wrote(rows_, rows_.write(walk_.tuple(), row_));
    }
    return true;
  }

 private:
  Sink sink_;
  row_writer<Sink> rows_;
  monomial_walk walk_;
  std::int64_t row_ = 0;  // the walk's row
};

// How many threads write the rows of a matrix of N = basis rows whose
// cells each write `per_cell` entries: at most `threads`, none beyond one
// per band, and the calling thread alone below 2^16 entries, where waking
// others costs as much as the work.
std::int64_t pairing_threads(std::int64_t basis, std::int32_t threads, std::int64_t per_cell = 1) {
  if (threads <= 1 || basis * basis * per_cell < (std::int64_t{1} << 16)) return 1;
  return std::min<std::int64_t>(threads, (basis + band_rows - 1) / band_rows);
}

// The first rows of the runs that `threads` threads take in turn, then N:
// about eight runs per thread, each beginning at a band edge, of about
// equal cells (row i holds N - i of them on and below the diagonal, or N
// when rows are written whole).
std::vector<std::int64_t> run_starts(std::int64_t basis, std::int64_t threads, bool full_rows) {
  const double b = static_cast<double>(basis) + 0.5;
  const double total = static_cast<double>(basis) * (static_cast<double>(basis) + 1.0) / 2.0;
  const std::int64_t runs = 8 * threads;
  std::vector<std::int64_t> starts{0};
  for (std::int64_t k = 1; k < runs; ++k) {
    const double share = static_cast<double>(k) / static_cast<double>(runs);
    // The rows r before the k-th share hold r N - r (r - 1) / 2 cells.
    const double r = full_rows ? share * static_cast<double>(basis)
                               : b - std::sqrt(std::max(0.0, b * b - 2.0 * total * share));
    const std::int64_t row = std::llround(r / band_rows) * band_rows;
    if (row > starts.back() && row < basis) starts.push_back(row);
  }
  starts.push_back(basis);
  return starts;
}

// Writes the N rows of the matrix on up to `threads` threads in runs of
// rows (run_starts) that they take in turn (share_runs); make() gives each
// thread the run_writer of a Sink, and wrote(rows, square) follows each
// row.  Only the calling thread polls `interrupt`, before each of its
// rows.  Each cell writes `per_cell` entries.
template <class Sink, class Make, class Wrote>
void share_matrix_rows(std::int64_t basis, std::int32_t threads, interrupt_check* interrupt, Make&& make,
                       Wrote&& wrote, std::int64_t per_cell = 1) {
  const std::int64_t t = pairing_threads(basis, threads, per_cell);
  const std::vector<std::int64_t> starts = run_starts(basis, t, Sink::full_rows);
  share_runs(starts.size() - 1, static_cast<std::int32_t>(t), interrupt, 1, [&] {
    return [&, writer = make()](std::size_t r, auto&& halt, std::size_t& at) {
      at = static_cast<std::size_t>(starts[r]);
      return writer->write(starts[r], starts[r + 1], wrote, halt);
    };
  });
}

// A bound on what a row writer and its rank table allocate for (n, d):
// the table and its prefix sums, n * (2d + 2) each, the memo, and the
// per-variable rows of the row monomial, per degree its support, its
// exponents and the walk's index, and the writer itself, on the heap.
double working_bytes(std::int32_t n, std::int32_t d) {
  const double vars = n;
  const double terms = vars * (2.0 * d + 2.0);
  const double memo = vars * (d + 1.0);
  constexpr double per_variable = sizeof(std::int32_t) + 4 * sizeof(std::int64_t);
  constexpr double per_degree = sizeof(row_writer<cell_list<double>>::exponent_at) + 2 * sizeof(std::int32_t);
  constexpr double writer = std::max(sizeof(run_writer<cell_list<std::int64_t>>),
                                     sizeof(run_writer<ranks_by_position<std::int64_t>>));
  return 2.0 * sizeof(std::int64_t) * terms + row_writer<cell_list<double>>::memo_bytes * memo +
         per_variable * (vars + 2.0) + per_degree * d + writer;
}

// The localizing incidence's rows: table[r K + k] is the 0-based rank,
// among the monomials of degree 2d + e, of m_r x^alpha_k for the degree-2d
// monomial m_r of 0-based rank r and the form's term k.  With s_v the
// suffix sums, rank(x) - 1 is the sum over v >= 1 of term(v, s_v(x)), and
// s_v(m_r x^alpha_k) = s_v(m_r) + s_v(alpha_k).  Up to the first variable
// of m_r or of alpha_k both sums are whole, so those terms come from one
// prefix sum.  Between consecutive variables of alpha_k, and before its
// first, s_v(alpha_k) is a constant `shift`; so with the prefix sums over v
// of term(v, s_v(m_r) + shift), kept for every shift the form has, a term
// costs one difference per variable of alpha_k, and a monomial m_r the
// variables times the shifts.
template <class Index>
class shifted_ranks {
 public:
  shifted_ranks(std::int32_t n, std::int32_t d, const localizing_form& form)
      : n_(n),
        product_degree_(2 * d),
        terms_(form.terms()),
        table_(n, 2 * d + form.degree),
        prefix_(static_cast<std::size_t>(n), 0),
        term_start_{0} {
    const std::int32_t full = 2 * d + form.degree;
    for (std::int32_t v = 1; v < n; ++v) {
      prefix_[static_cast<std::size_t>(v)] = prefix_[static_cast<std::size_t>(v) - 1] + table_.term(v, full);
    }
    auto slot = [&](std::int32_t shift) {
      const auto at = std::find(shifts_.begin(), shifts_.end(), shift);
      if (at != shifts_.end()) return static_cast<std::int32_t>(at - shifts_.begin());
      shifts_.push_back(shift);
      return static_cast<std::int32_t>(shifts_.size()) - 1;
    };
    (void)slot(0);  // past a term's last variable
    for (std::size_t k = 0; k < terms_; ++k) {
      const std::int64_t* alpha = form.exponents.data() + k * static_cast<std::size_t>(n);
      std::int32_t first = -1;
      std::int32_t previous = -1;
      std::int32_t mass = form.degree;  // s_v(alpha) for v past `previous`
      for (std::int32_t v = 0; v < n; ++v) {
        if (alpha[v] == 0) continue;
        if (first < 0) {
          first = v;
        } else {
          segments_.push_back({slot(mass), previous, v});
        }
        previous = v;
        mass -= static_cast<std::int32_t>(alpha[v]);
      }
      term_first_.push_back(std::max(first, 0));
      term_last_.push_back(std::max(previous, 0));
      term_start_.push_back(segments_.size());
    }
    whole_slot_ = slot(form.degree);
  }

  // A bound on the bytes one thread allocates to fill rows of the table,
  // and on those shared.
  [[nodiscard]] static double thread_bytes(std::int32_t n, std::int32_t degree) {
    return sizeof(std::int32_t) * (n + 1.0) + sizeof(std::int64_t) * (n + 1.0) * (degree + 2.0);
  }
  [[nodiscard]] static double shared_bytes(std::int32_t n, std::int32_t degree, std::size_t terms) {
    return 8.0 * n * (degree + 2.0) +
           4.0 * sizeof(std::int32_t) * static_cast<double>(terms) * (std::min<double>(degree, n) + 2.0);
  }

  // Fills rows begin .. end - 1 of `out` (the M x K table), asking
  // halt(row) every 256 rows; false once it answered yes.
  template <class Halt>
  bool fill(std::int64_t begin, std::int64_t end, Index* out, Halt&& halt) const {
    const auto n = static_cast<std::size_t>(n_);
    std::vector<std::int32_t> suffix(n + 1, 0);
    // sums[slot * n + v]: the terms at 1 .. v of m_r's suffix sums plus shifts_[slot].
    std::vector<std::int64_t> sums(shifts_.size() * n, 0);
    std::vector<std::int32_t> tuple(static_cast<std::size_t>(product_degree_));
    {  // the tuple of rank `begin`
      std::vector<std::int64_t> exponents(n);
      const std::int64_t rank = begin;
      monomial_unrank_rows<std::int64_t, std::int64_t>(
          n_, product_degree_, span<const std::int64_t>(&rank, 1), exponents, matrix_order::row_major, 0);
      std::size_t at = 0;
      for (std::size_t v = 0; v < n; ++v) {
        for (std::int64_t t = 0; t < exponents[v]; ++t) tuple[at++] = static_cast<std::int32_t>(v);
      }
    }
    const std::int64_t* whole = sums.data() + static_cast<std::size_t>(whole_slot_) * n;
    const std::int64_t* unshifted = sums.data();
    // A step of the walk changes the tuple from some position p on, and so
    // only the suffix sums past the variable that position held: the sums
    // are brought up to date from there, which on average is near the end.
    std::size_t changed = 0;  // the first tuple position that changed
    for (std::int64_t r = begin; r < end; ++r, changed = next_monomial(tuple, n_)) {
      if ((r - begin) % 256 == 0 && halt(static_cast<std::size_t>(r))) return false;
      const std::size_t from = r == begin || tuple.empty()
                                   ? 1
                                   : std::max<std::size_t>(1, static_cast<std::size_t>(tuple[changed]));
      std::fill(suffix.begin() + static_cast<std::ptrdiff_t>(from), suffix.end(), 0);
      if (r == begin) {
        for (const std::int32_t v : tuple) ++suffix[static_cast<std::size_t>(v)];
      } else if (!tuple.empty()) {  // the step set every position from `changed` on to `from`
        suffix[from] += static_cast<std::int32_t>(tuple.size() - changed);
      }
      for (std::size_t v = n - 1; v-- > from;) suffix[v] += suffix[v + 1];
      for (std::size_t slot = 0; slot < shifts_.size(); ++slot) {
        std::int64_t* row = sums.data() + slot * n;
        const std::int32_t shift = shifts_[slot];
        for (std::size_t v = from; v < n; ++v) {
          row[v] = row[v - 1] + table_.term(static_cast<std::int32_t>(v), suffix[v] + shift);
        }
      }
      // Up to its first variable m_r's suffix sums are whole (all of them
      // for the monomial 1).
      const std::int32_t first = tuple.empty() ? n_ - 1 : tuple.front();
      const std::int64_t past = unshifted[n - 1];
      Index* row = out + static_cast<std::size_t>(r) * terms_;
      for (std::size_t k = 0; k < terms_; ++k) {
        const auto low = static_cast<std::size_t>(std::min(first, term_first_[k]));
        const auto term_first = static_cast<std::size_t>(term_first_[k]);
        const auto last = static_cast<std::size_t>(term_last_[k]);
        std::int64_t rank = prefix_[low] + whole[term_first] - whole[low] + past - unshifted[last];
        for (std::size_t at = term_start_[k]; at < term_start_[k + 1]; ++at) {
          const segment& g = segments_[at];
          const std::int64_t* shifted = sums.data() + static_cast<std::size_t>(g.slot) * n;
          rank += shifted[static_cast<std::size_t>(g.to)] - shifted[static_cast<std::size_t>(g.from)];
        }
        row[k] = static_cast<Index>(rank);
      }
    }
    return true;
  }

 private:
  // The variables from + 1 .. to of a term, where its suffix sums are shifts_[slot].
  struct segment {
    std::int32_t slot;
    std::int32_t from;
    std::int32_t to;
  };

  std::int32_t n_;
  std::int32_t product_degree_;  // 2d
  std::size_t terms_;
  rank_table table_;                  // of degree 2d + e
  std::vector<std::int64_t> prefix_;  // prefix_[v]: the terms at 1 .. v of a whole suffix
  std::vector<std::int32_t> shifts_;  // the suffix sums the terms take between their variables
  std::vector<segment> segments_;
  std::vector<std::size_t> term_start_;   // term k's segments: term_start_[k] .. term_start_[k + 1] - 1
  std::vector<std::int32_t> term_first_;  // each term's first and last variable (0 for the monomial 1)
  std::vector<std::int32_t> term_last_;
  std::int32_t whole_slot_ = 0;
};

// The M x K table of shifted_ranks, filled on up to `threads` threads.
template <class Index>
std::vector<Index> shifted_rank_table(std::int32_t n, std::int32_t d, const localizing_form& form,
                                      std::int64_t moments, interrupt_check* interrupt,
                                      std::int32_t threads) {
  const shifted_ranks<Index> ranks(n, d, form);
  std::vector<Index> table(static_cast<std::size_t>(moments) * form.terms());
  const std::int64_t work = moments * static_cast<std::int64_t>(form.terms()) * n;
  const std::int64_t t = threads <= 1 || work < (std::int64_t{1} << 16) ? 1 : threads;
  const std::int64_t runs = std::min<std::int64_t>(moments, 4 * t);
  share_runs(static_cast<std::size_t>(runs), static_cast<std::size_t>(t), interrupt, 1, [&] {
    return [&](std::size_t r, auto&& halt, std::size_t& at) {
      const std::int64_t begin = moments * static_cast<std::int64_t>(r) / runs;
      at = static_cast<std::size_t>(begin);
      return ranks.fill(begin, moments * static_cast<std::int64_t>(r + 1) / runs, table.data(), halt);
    };
  });
  return table;
}

// Where a row's cells go in the localizing incidence: cell (j, i) of row i
// of the moment matrix is column i N + j, whose K rows are those of the
// table at the cell's degree-2d rank; so row i, written whole, fills
// columns i N .. i N + N - 1 in order, with their values and starts, and a
// thread writes only the columns of its own rows.
template <class Index>
struct localizing_target {
  Index* row_of;
  Index* starts;
  double* values;
  const Index* table;
  const double* coefficients;
  std::size_t terms;
  std::size_t basis;
};

template <class Index>
class localizing_columns {
 public:
  explicit localizing_columns(const localizing_target<Index>& target) : t_(target), ranks_(target.basis) {}

  void start_row(std::int64_t row) {
    row_ = static_cast<std::size_t>(row);
    next_ = 0;
    const std::size_t k = t_.terms;
    const std::size_t column = row_ * t_.basis;
    double* values = t_.values + column * k;
    if (k == 1) {
      std::fill_n(values, t_.basis, t_.coefficients[0]);
    } else {  // the coefficients once, then the copies doubled
      const std::size_t total = k * t_.basis;
      std::copy_n(t_.coefficients, k, values);
      for (std::size_t done = k; done < total; done *= 2)
        std::copy_n(values, std::min(done, total - done), values + done);
    }
    Index* starts = t_.starts + column;
    const auto first = static_cast<Index>(column * k);
    const auto step = static_cast<Index>(k);
    const std::size_t cells = t_.basis;
    for (std::size_t j = 0; j < cells; ++j) starts[j] = first + static_cast<Index>(j) * step;
  }
  void pair(std::int64_t rank) { put(rank - 1); }
  void repeat(std::int64_t offset, std::int64_t count, std::int64_t delta) {
    const std::int64_t* from = ranks_.data() + offset;
    for (std::int64_t t = 0; t < count; ++t) put(from[t] + delta);
  }
  static constexpr bool full_rows = true;

 private:
  // The next column j = next_ of the row, of 0-based degree-2d rank r.
  void put(std::int64_t r) {
    ranks_[next_] = r;
    copy_rows(r, t_.row_of + (row_ * t_.basis + next_) * t_.terms);
    ++next_;
  }

  // The K rows of a cell of degree-2d rank r.
  void copy_rows(std::int64_t r, Index* to) const {
    const std::size_t k = t_.terms;
    if (k == 1) {
      *to = t_.table[r];
    } else {
      std::copy_n(t_.table + static_cast<std::size_t>(r) * k, k, to);
    }
  }

  localizing_target<Index> t_;
  std::vector<std::int64_t> ranks_;  // the degree-2d ranks of the row's columns
  std::size_t row_ = 0;
  std::size_t next_ = 0;  // the next column
};

}  // namespace

pairing_size moment_pairing_size(std::int32_t n, std::int32_t d, std::int32_t threads) {
  check_count_and_degree("pairweave", n, d);
  pairing_size s{};
  s.basis = monomial_count(n, d);
  if (s.basis > 46340) {
    throw overflow_error("overflow: the moment matrix would have 2^31 cells or more");
  }
  s.cells = s.basis * s.basis;
  s.moments = binomial64(static_cast<std::int64_t>(n) + 2 * static_cast<std::int64_t>(d) - 1,
                         2 * static_cast<std::int64_t>(d));
  if (n > 1 && d > 0) {
    // The table is shared; each thread keeps its writer and, beyond the
    // calling one, its stack; the runs are listed once.
    const std::int64_t t = pairing_threads(s.basis, threads);
    const double tables = 2.0 * sizeof(std::int64_t) * n * (2.0 * d + 2.0);
    s.working_bytes = tables + static_cast<double>(t) * working_bytes(n, d) +
                      extra_thread_bytes(static_cast<std::size_t>(t)) +
                      sizeof(std::int64_t) * (8.0 * static_cast<double>(t) + 1.0);
  }
  return s;
}

template <class Index>
std::int64_t moment_pairing(std::int32_t n, std::int32_t d, span<Index> ranks, span<Index> positions,
                            span<double> weights, Index first, interrupt_check* interrupt,
                            std::int32_t threads) {
  const pairing_size size = moment_pairing_size(n, d);
  if (ranks.size() != static_cast<std::size_t>(size.cells) || positions.size() != ranks.size() ||
      weights.size() != static_cast<std::size_t>(size.moments)) {
    throw argument_error("badSize", "output storage does not match the moment pairing's size");
  }
  if (n == 1 || d == 0) {  // one basis monomial: a single cell and weight, nothing sized by n or d
    ranks[0] = first;
    positions[0] = first;
    weights[0] = 1.0;
    return size.moments;
  }

  const rank_table terms(n, 2 * d + 1);  // unit runs read one past the degree
  std::fill(weights.begin(), weights.end(), 0.0);
  using writer = run_writer<cell_list<Index>>;
  // Each row writes the weight at its own square, which no other row shares.
  share_matrix_rows<cell_list<Index>>(
      size.basis, threads, interrupt,
      [&] { return std::make_unique<writer>(terms, n, d, ranks, positions, size.basis, first); },
      [&](row_writer<cell_list<Index>>& rows, std::int64_t square) {
        weights[static_cast<std::size_t>(square - 1)] = multinomial(rows.exponents());
      });
  return size.moments;
}

template <class Index>
void moment_block(std::int32_t n, std::int32_t d, span<Index> out, Index first, interrupt_check* interrupt,
                  std::int32_t threads) {
  const pairing_size size = moment_pairing_size(n, d);
  if (out.size() != static_cast<std::size_t>(size.cells)) {
    throw argument_error("badSize", "output storage does not match the moment matrix's size");
  }
  if (n == 1 || d == 0) {
    out[0] = first;
    return;
  }
  if (d == 1) {  // ranks in closed form, column by column
    degree1_block<Index>(n, first, out.data(), interrupt);
    return;
  }
  const rank_table terms(n, 2 * d + 1);
  using writer = run_writer<ranks_by_position<Index>>;
  share_matrix_rows<ranks_by_position<Index>>(
      size.basis, threads, interrupt,
      [&] { return std::make_unique<writer>(terms, n, d, out, size.basis, first); },
      [](row_writer<ranks_by_position<Index>>&, std::int64_t) {});
}

template <class E>
localizing_form make_localizing_form(std::int32_t n, span<const E> exponents, std::size_t rows,
                                     std::size_t columns, matrix_order order, span<const double> coefficients,
                                     std::int64_t first) {
  if (rows == 0) throw argument_error("badSize", "the localizing form needs at least one term");
  if (coefficients.size() != rows) {
    throw argument_error("badSize", "the form has " + std::to_string(rows) + " exponent rows but " +
                                        std::to_string(coefficients.size()) + " coefficients");
  }
  if (n < 0 || columns != static_cast<std::size_t>(n)) {
    throw argument_error("badSize", "the exponent rows of the form have " + std::to_string(columns) +
                                        " columns, not n = " + std::to_string(n));
  }
  for (std::size_t k = 0; k < rows; ++k) {
    if (!std::isfinite(coefficients[k])) {
      throw argument_error("badValue", "coefficient " + std::to_string(k + static_cast<std::size_t>(first)) +
                                           " of the form is not finite");
    }
  }
  // The first row fixes the degree once its exponents are known to be sound.
  std::int64_t unused = 0;
  const matrix_order one_row = matrix_order::row_major;
  const auto head = std::make_unique<E[]>(columns);  // not std::vector, which packs bool
  const std::size_t column_step = order == matrix_order::row_major ? 1 : rows;
  for (std::size_t j = 0; j < columns; ++j) head[j] = exponents[j * column_step];
  monomial_rank_rows<E, std::int64_t>(span<const E>(head.get(), columns), 1, columns,
                                      span<std::int64_t>(&unused, 1), one_row, first);
  std::int64_t degree = 0;
  for (std::size_t j = 0; j < columns; ++j) degree += static_cast<std::int64_t>(head[j]);
  if (degree > std::numeric_limits<std::int32_t>::max()) {
    throw overflow_error("overflow: the form's degree exceeds 2^31 - 1");
  }
  std::vector<std::int64_t> ranks(rows);
  monomial_rank_rows<E, std::int64_t>(exponents, rows, columns, span<std::int64_t>(ranks), order, first,
                                      nullptr, 1, degree);
  // Like terms merged in ascending rank; those that cancel dropped.
  std::vector<std::size_t> by_rank(rows);
  for (std::size_t k = 0; k < rows; ++k) by_rank[k] = k;
  // Equal ranks in row order, so that like terms add up as given (a
  // stable sort would need a buffer from the nothrow operator new).
  std::sort(by_rank.begin(), by_rank.end(), [&](std::size_t a, std::size_t b) {
    return ranks[a] < ranks[b] || (ranks[a] == ranks[b] && a < b);
  });
  localizing_form form;
  form.variables = n;
  form.degree = static_cast<std::int32_t>(degree);
  std::vector<std::int64_t> distinct;
  for (std::size_t at = 0; at < rows;) {
    const std::int64_t rank = ranks[by_rank[at]];
    double sum = 0.0;
    for (; at < rows && ranks[by_rank[at]] == rank; ++at) sum += coefficients[by_rank[at]];
    if (sum != 0.0) {
      distinct.push_back(rank);
      form.coefficients.push_back(sum);
    }
  }
  form.exponents.resize(distinct.size() * columns);
  if (!distinct.empty() && n > 0) {
    monomial_unrank_rows<std::int64_t, std::int64_t>(n, form.degree, span<const std::int64_t>(distinct),
                                                     span<std::int64_t>(form.exponents),
                                                     matrix_order::row_major, first);
  }
  return form;
}

localizing_size localizing_pairing_size(std::int32_t n, std::int32_t d, const localizing_form& form,
                                        std::int32_t threads, std::size_t index_bytes) {
  const pairing_size plain = moment_pairing_size(n, d, threads);
  if (form.variables != n) {
    throw argument_error("badSize", "the form has " + std::to_string(form.variables) +
                                        " variables, not n = " + std::to_string(n));
  }
  localizing_size s{};
  s.basis = plain.basis;
  s.cells = plain.cells;
  const std::int64_t degree = 2 * static_cast<std::int64_t>(d) + form.degree;
  if (degree > std::numeric_limits<std::int32_t>::max()) {
    throw overflow_error("overflow: the degree 2d + e exceeds 2^31 - 1");
  }
  s.moments = binomial64(static_cast<std::int64_t>(n) + degree - 1, degree);
  s.terms = static_cast<std::int64_t>(form.terms());
  s.entries = checked_mul(s.cells, s.terms);
  if (s.terms == 0 || s.basis == 1) return s;
  const std::int64_t plain_moments =
      binomial64(static_cast<std::int64_t>(n) + 2 * std::int64_t{d} - 1, 2 * std::int64_t{d});
  const double t = std::max<std::int32_t>(threads, 1);
  s.working_bytes =
      static_cast<double>(index_bytes) * static_cast<double>(plain_moments) * static_cast<double>(s.terms) +
      shifted_ranks<std::int64_t>::shared_bytes(n, static_cast<std::int32_t>(degree), form.terms()) +
      t * shifted_ranks<std::int64_t>::thread_bytes(n, form.degree) +
      t * (sizeof(std::int64_t) * static_cast<double>(s.basis) + sizeof(localizing_columns<std::int64_t>)) +
      plain.working_bytes;
  return s;
}

template <class Index>
void localizing_incidence(std::int32_t n, std::int32_t d, const localizing_form& form, span<Index> row_of,
                          span<Index> starts, span<double> values, interrupt_check* interrupt,
                          std::int32_t threads) {
  const localizing_size size = localizing_pairing_size(n, d, form, threads, sizeof(Index));
  if (row_of.size() != static_cast<std::size_t>(size.entries) || values.size() != row_of.size() ||
      starts.size() != static_cast<std::size_t>(size.cells) + 1) {
    throw argument_error("badSize", "output storage does not match the localizing incidence's size");
  }
  constexpr auto index_max = static_cast<std::uint64_t>(std::numeric_limits<Index>::max());
  if (static_cast<std::uint64_t>(size.entries) > index_max ||
      static_cast<std::uint64_t>(size.moments) > index_max) {
    throw overflow_error("overflow: the localizing incidence's indices exceed its index type");
  }
  starts[static_cast<std::size_t>(size.cells)] = static_cast<Index>(size.entries);
  if (size.terms == 0) {
    std::fill(starts.begin(), starts.end(), Index{0});
    return;
  }
  const std::int64_t moments =
      binomial64(static_cast<std::int64_t>(n) + 2 * std::int64_t{d} - 1, 2 * std::int64_t{d});
  const std::vector<Index> table = shifted_rank_table<Index>(n, d, form, moments, interrupt, threads);
  if (size.basis == 1) {  // one cell: the form's own terms
    std::copy(table.begin(), table.end(), row_of.begin());
    std::copy(form.coefficients.begin(), form.coefficients.end(), values.begin());
    starts[0] = 0;
    return;
  }
  const localizing_target<Index> target{row_of.data(),
                                        starts.data(),
                                        values.data(),
                                        table.data(),
                                        form.coefficients.data(),
                                        form.terms(),
                                        static_cast<std::size_t>(size.basis)};
  const rank_table terms(n, 2 * d + 1);
  using writer = run_writer<localizing_columns<Index>>;
  share_matrix_rows<localizing_columns<Index>>(
      size.basis, threads, interrupt, [&] { return std::make_unique<writer>(terms, n, d, target); },
      [](row_writer<localizing_columns<Index>>&, std::int64_t) {}, size.terms);
}

#define HOMPOLY_FORM(E)                                                                                   \
  template localizing_form make_localizing_form<E>(std::int32_t, span<const E>, std::size_t, std::size_t, \
                                                   matrix_order, span<const double>, std::int64_t);
HOMPOLY_FORM(double)
HOMPOLY_FORM(float)
HOMPOLY_FORM(bool)
HOMPOLY_FORM(std::int8_t)
HOMPOLY_FORM(std::uint8_t)
HOMPOLY_FORM(std::int16_t)
HOMPOLY_FORM(std::uint16_t)
HOMPOLY_FORM(std::int32_t)
HOMPOLY_FORM(std::uint32_t)
HOMPOLY_FORM(std::int64_t)
HOMPOLY_FORM(std::uint64_t)
#undef HOMPOLY_FORM

template void localizing_incidence<std::int32_t>(std::int32_t, std::int32_t, const localizing_form&,
                                                 span<std::int32_t>, span<std::int32_t>, span<double>,
                                                 interrupt_check*, std::int32_t);
template void localizing_incidence<std::int64_t>(std::int32_t, std::int32_t, const localizing_form&,
                                                 span<std::int64_t>, span<std::int64_t>, span<double>,
                                                 interrupt_check*, std::int32_t);
template void localizing_incidence<std::size_t>(std::int32_t, std::int32_t, const localizing_form&,
                                                span<std::size_t>, span<std::size_t>, span<double>,
                                                interrupt_check*, std::int32_t);

template std::int64_t moment_pairing<double>(std::int32_t, std::int32_t, span<double>, span<double>,
                                             span<double>, double, interrupt_check*, std::int32_t);
template std::int64_t moment_pairing<std::int32_t>(std::int32_t, std::int32_t, span<std::int32_t>,
                                                   span<std::int32_t>, span<double>, std::int32_t,
                                                   interrupt_check*, std::int32_t);
template std::int64_t moment_pairing<std::int64_t>(std::int32_t, std::int32_t, span<std::int64_t>,
                                                   span<std::int64_t>, span<double>, std::int64_t,
                                                   interrupt_check*, std::int32_t);

template void moment_block<double>(std::int32_t, std::int32_t, span<double>, double, interrupt_check*,
                                   std::int32_t);
template void moment_block<std::int32_t>(std::int32_t, std::int32_t, span<std::int32_t>, std::int32_t,
                                         interrupt_check*, std::int32_t);
template void moment_block<std::int64_t>(std::int32_t, std::int32_t, span<std::int64_t>, std::int64_t,
                                         interrupt_check*, std::int32_t);
template void moment_block<std::size_t>(std::int32_t, std::int32_t, span<std::size_t>, std::size_t,
                                        interrupt_check*, std::int32_t);

}  // namespace hompoly
