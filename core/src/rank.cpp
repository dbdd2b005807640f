// Ranks in degree-lexicographic order, from counts of the vectors before.
#include "hompoly/rank.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "hompoly/checked.hpp"
#include "hompoly/counting.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/workers.hpp"

namespace hompoly {
namespace {

constexpr int128 max_i64 = std::numeric_limits<std::int64_t>::max();

void add_checked(int128& sum, int128 term) {
  sum += term;
  if (sum > max_i64) throw overflow_error("overflow: the rank exceeds 2^63 - 1");
}

}  // namespace

// Walks the positive positions p (1-based).  Before p lie g zero positions;
// the vectors that put some t >= 1 of the remaining degree r there, and the
// rest from p on, number sum_t C(r - t + n - p, r - t) C(t + g - 1, t) =
// C(r + n - p + g, r) - C(r + n - p, r) (Vandermonde).  Those that put more
// than e at p number sum_c C(r - c + n - p - 1, r - c) = C(r - e - 1 + n - p,
// r - e - 1) (hockey stick).  Both are exact for the degree's whole range,
// which the literal sums over t and c are not in reasonable time.
std::int64_t monomial_rank(span<const std::int32_t> exponents, std::int64_t degree,
                           interrupt_check* interrupt) {
  const auto n = static_cast<std::int64_t>(exponents.size());
  // A sum of 32-bit exponents lies within 2^62; beyond that no degree is meant.
  constexpr std::int64_t degree_bound = std::int64_t{1} << 62;
  if (degree > degree_bound || degree < -degree_bound) {
    throw argument_error("badDegree", "the degree must lie within 2^62");
  }
  int128 rank = 1;
  std::int64_t r = degree;
  std::int64_t previous = 0;
  constexpr std::int64_t polled_positions = std::int64_t{1} << 20;
  for (std::int64_t p = 1; p <= n; ++p) {
    if (p % polled_positions == 0 && interrupt != nullptr && interrupt->requested())
      throw interrupted_error();
    const std::int64_t e = exponents[static_cast<std::size_t>(p - 1)];
    if (e <= 0) continue;
    const std::int64_t g = p - previous - 1;
    if (g >= 1 && r >= 1) {
      add_checked(rank, binomial128(r + n - p + g, r) - binomial128(r + n - p, r));
    }
    if (r - e >= 1) {
      if (p < n) {
        add_checked(rank, binomial128(r - e - 1 + n - p, r - e - 1));
      } else if (r - e == 1) {
        add_checked(rank, 1);  // C(-1, 0): the single c = r
      } else {
        (void)binomial64(r - e - 2, r - e - 1);  // C(a, a + 1): reports the impossible count
      }
    }
    r -= e;
    previous = p;
  }
  return static_cast<std::int64_t>(rank);
}

// The vector whose first m exponents are the prefix and whose last holds
// the rest of the degree has no more vectors before it than any vector
// starting with the prefix: each one that beats it within the first m
// positions becomes one that beats the other there, with its last exponent
// placed at position m + 1.
std::int64_t monomial_rank_lower_bound(span<const std::int32_t> prefix, std::int64_t degree) {
  std::int64_t rest = degree;
  for (const std::int32_t e : prefix) rest -= e;
  if (rest > std::numeric_limits<std::int32_t>::max()) return 0;
  std::vector<std::int32_t> exponents(prefix.begin(), prefix.end());
  exponents.push_back(static_cast<std::int32_t>(rest));
  return monomial_rank(exponents, degree);
}

rank_table::rank_table(std::int32_t n, std::int32_t max_degree)
    : stride_(static_cast<std::size_t>(max_degree) + 1), terms_(static_cast<std::size_t>(n) * stride_, 0) {
  (void)monomial_count(n, max_degree);  // every term is at most this count
  for (std::int32_t v = 1; v < n; ++v) {
    for (std::int32_t s = 1; s <= max_degree; ++s) {
      terms_[static_cast<std::size_t>(v) * stride_ + static_cast<std::size_t>(s)] =
          binomial64(static_cast<std::int64_t>(s) - 1 + n - v, n - v);
    }
  }
}

namespace {

// term(v, s) = C(s - 1 + n - v, n - v) for 1 <= v < n and 1 <= s <= the
// degree bound, term(v, 0) = 0, each held as min(term, limit).  The
// terms grow with s and Pascal's rule, term(v, s) = term(v, s - 1) +
// term(v + 1, s) with term(n, s) = 1, builds them with additions only,
// saturating at the limit instead of overflowing.
class saturated_terms {
 public:
  saturated_terms(std::int32_t n, std::int64_t limit) : n_(n), limit_(limit) {}

  // Rebuilds the table for degrees 0 .. max_degree.
  void resize(std::int32_t max_degree) {
    max_degree_ = max_degree;
    stride_ = static_cast<std::size_t>(max_degree) + 1;
    terms_ = std::vector<std::int64_t>();  // the old table is freed before the new one is made
    terms_.resize(static_cast<std::size_t>(n_) * stride_, 0);
    for (std::int32_t v = n_ - 1; v >= 1; --v) {
      std::int64_t* row = terms_.data() + static_cast<std::size_t>(v) * stride_;
      const std::int64_t* below = row + stride_;
      for (std::size_t s = 1; s < stride_; ++s) {
        const std::int64_t next = v == n_ - 1 ? 1 : below[s];
        row[s] = row[s - 1] > limit_ - next ? limit_ : row[s - 1] + next;
      }
    }
  }
  [[nodiscard]] std::int32_t max_degree() const { return max_degree_; }
  [[nodiscard]] std::size_t stride() const { return stride_; }
  [[nodiscard]] const std::int64_t* row(std::int32_t v) const {
    return terms_.data() + static_cast<std::size_t>(v) * stride_;
  }

 private:
  std::int32_t n_;
  std::int64_t limit_;
  std::int32_t max_degree_ = -1;
  std::size_t stride_ = 0;
  std::vector<std::int64_t> terms_;
};

// C(a, k) for 0 <= k <= a, saturated at 2^63 - 1.
std::int64_t saturated_binomial(std::int64_t a, std::int64_t k) {
  return static_cast<std::int64_t>(binomial_up_to(a, k, uint128{std::numeric_limits<std::int64_t>::max()}));
}

// Tables beyond this many terms, or much larger than the data they serve,
// are not built; the rows or ranks they would cover take the general path.
constexpr std::size_t term_budget = std::size_t{1} << 22;
std::size_t table_budget(std::size_t elements) {
  return std::min(term_budget, std::max<std::size_t>(4096, elements));
}

// Tail tables beyond this many entries, or a quarter of the output, cost
// more than their lookups save or leave the cache the lookups need.
constexpr std::size_t tail_budget = std::size_t{1} << 18;

constexpr std::int64_t exact_double_limit = std::int64_t{1} << 53;

// An element as an exponent: whether it is a whole number in 0 .. 2^31 - 1,
// and its value then (0 otherwise).  No conversion leaves its range.
template <class E>
bool to_exponent(E x, std::int32_t& out) {
  constexpr std::int32_t max32 = std::numeric_limits<std::int32_t>::max();
  if constexpr (std::is_same_v<E, bool>) {
    out = x ? 1 : 0;
    return true;
  } else if constexpr (std::is_floating_point_v<E>) {
    // A whole x from 0 to 2^52 is the low bits of x + 2^52, which is exact
    // then and only then (IEEE arithmetic: a build that lets the compiler
    // reassociate, -ffast-math, would fold the test away).  Every test is
    // evaluated, so that a loop of these has no branch.
    const double value = static_cast<double>(x);
    const double shifted = value + 0x1p52;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &shifted, sizeof bits);
    const bool ok = (value >= 0) & (value < 2147483648.0) & (shifted - 0x1p52 == value);
    out = ok ? static_cast<std::int32_t>(bits & 0x7fffffffu) : 0;
    return ok;
  } else if constexpr (std::is_signed_v<E>) {
    const bool ok = x >= 0 && static_cast<std::int64_t>(x) <= max32;
    out = ok ? static_cast<std::int32_t>(x) : 0;
    return ok;
  } else {
    const bool ok = static_cast<std::uint64_t>(x) <= static_cast<std::uint64_t>(max32);
    out = ok ? static_cast<std::int32_t>(x) : 0;
    return ok;
  }
}

// Rows per block of the row ranking: each column's slice is a long run in
// storage order, and the block's sums stay in the nearest caches.
constexpr std::size_t rank_block_rows = 1024;

// Work, in units of about a nanosecond, between two questions a worker
// asks its halt inside a block: the stop is seen within a fraction of a
// millisecond however slow the block's rows are.
constexpr std::size_t halt_quantum = std::size_t{1} << 17;

// What a worker throws once its halt answered yes inside a block; its
// loop over blocks catches it and reports the stop.
struct halted {};

// Asks halt(position) each time about halt_quantum units of work have
// been counted since it last asked; throws halted once it answers yes.
template <class Halt>
class paced_halt {
 public:
  explicit paced_halt(Halt& halt) : halt_(halt) {}
  void operator()(std::size_t units, std::size_t position) {
    done_ += units;
    if (done_ < halt_quantum) return;
    done_ = 0;
    if (halt_(position)) throw halted{};
  }

 private:
  Halt& halt_;
  std::size_t done_ = 0;
};

// Element (i, j) of a rows-by-columns matrix stored in either order.
template <class T>
struct matrix_view {
  T* data;
  std::size_t row_step;
  std::size_t column_step;
  matrix_view(T* values, std::size_t rows, std::size_t columns, matrix_order order)
      : data(values),
        row_step(order == matrix_order::row_major ? columns : 1),
        column_step(order == matrix_order::row_major ? 1 : rows) {}
  T& operator()(std::size_t i, std::size_t j) const { return data[i * row_step + j * column_step]; }
};

// Ranks the rows a block at a time.  The block is read column by column,
// from the last to the second (each column's slice in storage order when A
// is column-major): every row of the block gains that column's exponent in
// its suffix sum and the term at it, and every element is checked as it is
// read.  The rows are then settled in order, so the first row at fault is
// the one reported.  The table covers the degrees seen so far; a block with
// a row beyond it grows it (up to `table_terms` terms) and is ranked again,
// and a row beyond every table, or whose sum reached the limit, takes
// monomial_rank.  T is the output's type: a double holds ranks exactly to
// 2^53, an int64 to 2^63 - 1.
template <class E, class T>
class row_ranker {
 public:
  row_ranker(span<const E> a, std::size_t rows, std::size_t columns, span<T> out, matrix_order order,
             std::int64_t first, std::size_t table_terms, std::int64_t required_degree)
      : a_(a.data(), rows, columns, order),
        required_degree_(required_degree),
        n_(static_cast<std::int32_t>(columns)),
        out_(out),
        first_(first),
        table_limit_(static_cast<std::int32_t>(table_terms / columns) - 1),
        terms_(n_, limit),
        suffix_(std::min(rows, block)),
        rank_(suffix_.size()) {
    if (table_limit_ >= 0) terms_.resize(std::min(table_limit_, 32));
  }

  // Ranks the blocks that start at first, first + block, ... below `end`,
  // asking halt(start) before each and, within a block, after every
  // fraction of a millisecond's work; false when it answered yes.
  template <class Halt>
  bool rank(std::size_t first, std::size_t end, Halt&& halt) {
    paced_halt<std::remove_reference_t<Halt>> pace(halt);
    try {
      for (std::size_t start = first; start < end; start += block) {
        if (halt(start)) return false;
        const std::size_t size = std::min(block, end - start);
        if (a_.row_step != 1) {
          while (!rank_block<true>(start, size, pace)) {
          }
        } else {
          while (!rank_block<false>(start, size, pace)) {
          }
        }
      }
    } catch (const halted&) {
      return false;
    }
    return true;
  }

  // The row of the last failure: the row at fault, or the first row of the
  // block when the failure names none.
  [[nodiscard]] std::size_t fault_row() const { return fault_row_; }

 private:
  static constexpr bool exact_in_double = std::is_floating_point_v<T>;
  static constexpr std::int64_t max_rank =
      exact_in_double ? exact_double_limit : std::numeric_limits<std::int64_t>::max();
  // Terms and sums saturate at the limit, which as a rank is either out of
  // range or is counted again exactly.  Below 2^53 + 1, a row's sum of up
  // to `unbounded_columns` terms stays below 2^63 without a bound at each
  // step.
  static constexpr std::int64_t limit = exact_in_double ? max_rank + 1 : max_rank;
  static constexpr std::int32_t unbounded_columns = exact_in_double ? 1000 : 0;
  static constexpr std::size_t block = rank_block_rows;

  // Element j of row i.
  [[nodiscard]] E at(std::size_t i, std::int32_t j) const { return a_(i, static_cast<std::size_t>(j)); }

  // Adds column v of the block's rows to their suffix sums and, when
  // `tabled`, their terms to their ranks.  Returns whether every element
  // of the slice is an exponent.  The reading pass has no branch and no
  // lookup, so it runs several elements at a time.
  template <bool row_major, bool bounded, bool tabled>
  bool add_column(std::size_t first, std::size_t size, std::int32_t v) {
    const std::size_t step = row_major ? static_cast<std::size_t>(n_) : 1;
    const E* column = &a_(first, static_cast<std::size_t>(v));
    std::int64_t* suffix = suffix_.data();
    unsigned valid = 1;  // as a bool it would keep the loop from running in vectors
    for (std::size_t i = 0; i < size; ++i) {
      std::int32_t e = 0;
      valid &= to_exponent(column[i * step], e) ? 1u : 0u;
      suffix[i] += e;
    }
    if constexpr (tabled) {
      const std::int64_t table_degree = terms_.max_degree();
      const std::int64_t* term = terms_.row(v);
      std::int64_t* rank = rank_.data();
      // The lookups leave the memory idle: meanwhile the slice of the next
      // column is fetched, a cache line every few rows (rows stored whole
      // were fetched by the first column's pass).
      const E* next = column - a_.column_step;
      constexpr std::size_t line = 64 / sizeof(E) > 0 ? 64 / sizeof(E) : 1;
      for (std::size_t start = 0; start < size; start += line) {
        if constexpr (!row_major) prefetch(next + start);
        const std::size_t end = std::min(size, start + line);
        for (std::size_t i = start; i < end; ++i) {
          const std::int64_t t = term[std::min(suffix[i], table_degree)];
          rank[i] = bounded && t > limit - rank[i] ? limit : rank[i] + t;
        }
      }
    }
    return valid != 0;
  }

  template <bool row_major, class Pace>
  bool rank_block(std::size_t first, std::size_t size, Pace& pace) {
    if (n_ <= unbounded_columns) return rank_block<row_major, false>(first, size, pace);
    return rank_block<row_major, true>(first, size, pace);
  }

  // Ranks rows first .. first + size - 1 through the table; false when the
  // table had to grow first (the block is then ranked again).  A block
  // holding an element that is no exponent has each row read once more,
  // checked and ranked from that one reading (exact_rank), so that what
  // is reported is what was read, should another thread change A meanwhile.
  template <bool row_major, bool bounded, class Pace>
  bool rank_block(std::size_t first, std::size_t size, Pace& pace) {
    fault_row_ = first;
    const std::int32_t table_degree = terms_.max_degree();
    std::fill_n(suffix_.begin(), size, 0);
    std::fill_n(rank_.begin(), size, 1);
    bool valid = true;
    for (std::int32_t v = n_ - 1; v >= 1; --v) {
      if (table_degree >= 0) {
        valid &= add_column<row_major, bounded, true>(first, size, v);
      } else {
        valid &= add_column<row_major, bounded, false>(first, size, v);
      }
      pace(size, first);
    }
    valid &= add_column<row_major, bounded, false>(first, size, 0);  // the degree
    if (!valid) {
      for (std::size_t i = first; i < first + size; ++i) store(i, exact_rank(i, pace));
      return true;
    }
    for (std::size_t k = 0; k < size; ++k) {
      const std::size_t i = first + k;
      const std::int64_t degree = suffix_[k];
      if (required_degree_ >= 0 && degree != required_degree_) {
        fault_row_ = i;
        throw argument_error("badDegree", "row " + std::to_string(i + first_) + " has degree " +
                                              std::to_string(degree) + ", not " +
                                              std::to_string(required_degree_));
      }
      std::optional<std::int64_t> rank = rank_[k];
      if (degree > table_degree) {
        if (table_degree < table_limit_) {
          const std::int64_t top =
              *std::max_element(suffix_.begin(), suffix_.begin() + static_cast<std::ptrdiff_t>(size));
          const std::int64_t grown = std::max<std::int64_t>(top, 2 * std::int64_t{table_degree});
          terms_.resize(static_cast<std::int32_t>(std::min<std::int64_t>(grown, table_limit_)));
          return false;
        }
        rank = exact_rank(i, pace);
      } else if (*rank >= limit) {
        rank = exact_rank(i, pace);
      }
      store(i, rank);
    }
    return true;
  }

  // Writes the rank of row i, or reports that it has no exact T.
  void store(std::size_t i, const std::optional<std::int64_t>& rank) {
    if (!rank || *rank > max_rank) throw_overflow(i);
    out_[i] = static_cast<T>(*rank - 1 + first_);
  }

  [[noreturn]] void throw_overflow(std::size_t i) {
    fault_row_ = i;
    throw overflow_error("overflow: the rank of row " + std::to_string(i + first_) +
                         (exact_in_double ? std::string(" exceeds 2^53 and has no exact double")
                                          : " exceeds 2^63 - " + std::to_string(2 - first_)));
  }

  // Row i ranked on its own from one reading of it, each element checked
  // as it is read (badExponent naming the first that is no exponent) and
  // the degree the sum of what was read; none when the rank exceeds 2^63
  // - 1.  Its work is counted to `pace` as it goes: a row may be long.
  template <class Pace>
  std::optional<std::int64_t> exact_rank(std::size_t i, Pace& pace) {
    // The ranking's polls, every 2^20 positions, count as their positions'
    // work: up to two binomials of 128 bits each.
    class paced_check final : public interrupt_check {
     public:
      paced_check(Pace& p, std::size_t row) : pace_(p), row_(row) {}
      bool requested() override {
        pace_(std::size_t{256} << 20, row_);
        return false;
      }

     private:
      Pace& pace_;
      std::size_t row_;
    };
    constexpr std::int32_t paced_columns = 1 << 16;
    row_.resize(static_cast<std::size_t>(n_));
    std::int64_t degree = 0;
    for (std::int32_t j = 0; j < n_; ++j) {
      if (j % paced_columns == paced_columns - 1) pace(paced_columns, i);
      std::int32_t& e = row_[static_cast<std::size_t>(j)];
      if (!to_exponent(at(i, j), e)) throw_bad(i, j);
      degree += e;
    }
    pace(256 * std::min<std::size_t>(static_cast<std::size_t>(n_), 1 << 20), i);
    paced_check check(pace, i);
    try {
      return monomial_rank(row_, degree, &check);
    } catch (const overflow_error&) {
      return std::nullopt;
    }
  }

  [[noreturn]] void throw_bad(std::size_t i, std::int32_t column) {
    fault_row_ = i;
    throw argument_error("badExponent", "the exponent in row " + std::to_string(i + first_) + ", column " +
                                            std::to_string(column + first_) +
                                            " is not a whole number from 0 to 2^31 - 1");
  }

  matrix_view<const E> a_;
  std::int64_t required_degree_;  // every row's, or -1 for any
  std::int32_t n_;
  span<T> out_;
  std::int64_t first_;
  std::int32_t table_limit_;
  saturated_terms terms_;
  std::vector<std::int64_t> suffix_;
  std::vector<std::int64_t> rank_;
  std::vector<std::int32_t> row_;
  std::size_t fault_row_ = 0;
};

// Below this many elements the rows are handled on the calling thread
// alone: waking other threads would cost about as much as the whole call.
constexpr std::size_t threaded_elements = std::size_t{1} << 16;

// How many threads handle the rows of a rows-by-columns matrix: at most
// `threads`, one per block, and the calling thread alone for a small one.
std::size_t row_threads(std::size_t rows, std::size_t columns, std::int32_t threads) {
  if (threads <= 1 || rows * columns < threaded_elements) return 1;
  return std::min(static_cast<std::size_t>(threads), (rows + rank_block_rows - 1) / rank_block_rows);
}

// The terms each thread's table may hold: the threads together hold no
// more than one thread would.
std::size_t thread_table_terms(std::size_t rows, std::size_t columns, std::size_t threads) {
  return table_budget(rows * columns) / threads;
}

// Handles rows 0 .. rows - 1 on `threads` threads in runs of consecutive
// blocks (share_runs, positions being rows).  make() gives each thread its
// worker: worker(first, end, halt, at) handles the blocks from `first` on
// below `end`, asking halt(start) before each, and returns false once it
// answered yes; when it throws, it has set `at` to the row at fault (or to
// its block's first row).  The calling thread polls `interrupt` every few
// blocks.
template <class Make>
void share_rows(std::size_t rows, std::size_t threads, interrupt_check* interrupt, Make&& make) {
  constexpr std::size_t polled_blocks = 4;
  // About eight runs per thread, so that the threads finish close together.
  const std::size_t blocks = (rows + rank_block_rows - 1) / rank_block_rows;
  const std::size_t run_rows = std::max<std::size_t>(1, blocks / (8 * threads)) * rank_block_rows;
  const std::size_t runs = (rows + run_rows - 1) / run_rows;
  // The runs are dealt across `threads` equal parts of the rows, the q-th
  // dealt being run i * per + j with (j, i) the q-th cell of the parts'
  // grid column by column, so that the runs the threads hold at one time
  // lie far apart and each faults in pages of its own.  Dealt in storage
  // order, the first runs of 15 threads shared the first few 2 MB pages of
  // a NumPy output, and all but one thread of each waited while it was
  // cleared.
  const std::size_t per = std::max<std::size_t>(1, (runs + threads - 1) / threads);
  const std::size_t full = runs / per;    // parts of `per` runs
  const std::size_t longer = runs % per;  // columns with a run in part `full` too
  auto dealt = [=](std::size_t q) {
    const std::size_t in_longer = longer * (full + 1);  // the cells of the longer columns
    const std::size_t j = q < in_longer ? q / (full + 1) : longer + (q - in_longer) / full;
    const std::size_t i = q < in_longer ? q % (full + 1) : (q - in_longer) % full;
    return i * per + j;
  };
  share_runs(runs, static_cast<std::int32_t>(threads), interrupt, polled_blocks, [&] {
    return [&, worker = make()](std::size_t q, auto&& halt, std::size_t& at) mutable {
      const std::size_t first = dealt(q) * run_rows;
      at = first;
      return worker(first, std::min(rows, first + run_rows), halt, at);
    };
  });
}

// A rank counted from `first` (0 or 1) as a 0-based offset below `count`:
// whether it is a whole number from first to first + count - 1, and the
// offset then.
template <class R>
bool to_offset(R x, std::int64_t count, std::int64_t first, std::int64_t& out) {
  if constexpr (std::is_same_v<R, bool>) {
    out = static_cast<std::int64_t>(x) - first;
    return out >= 0 && out < count;
  } else if constexpr (std::is_floating_point_v<R>) {
    // 2^63 as a double: every whole number below it converts exactly.
    const bool in_range = x >= static_cast<R>(first) && x < static_cast<R>(9.223372036854775808e18);
    const std::int64_t q = in_range ? static_cast<std::int64_t>(x) : first;
    out = q - first;
    return in_range && static_cast<R>(q) == x && out < count;
  } else if constexpr (std::is_signed_v<R>) {
    out = static_cast<std::int64_t>(x) - first;
    return static_cast<std::int64_t>(x) >= first && out < count;
  } else {
    out = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(first));
    return static_cast<std::uint64_t>(x) >= static_cast<std::uint64_t>(first) &&
           static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(first) <
               static_cast<std::uint64_t>(count);
  }
}

// The vectors of the last k variables, k >= 2, for every degree 0 .. d:
// those of degree s in degree-lexicographic order from row start[s] on.
// Within tail_budget the degree is below 2^9 (C(d + 2, 2) rows for k = 2),
// so 16-bit exponents hold every entry and halve what the lookups touch.
// The suffix searches stop at variable n - k, whose suffix sum s and
// remaining offset q pick the rest of the vector as row start[s] + q.
class tail_table {
 public:
  tail_table(std::int32_t k, std::int32_t d)
      : k_(static_cast<std::size_t>(k)), start_(static_cast<std::size_t>(d) + 1) {
    std::size_t rows = 0;
    for (std::int32_t s = 0; s <= d; ++s) {
      start_[static_cast<std::size_t>(s)] = rows;
      rows += static_cast<std::size_t>(binomial64(std::int64_t{s} + k - 1, k - 1));
    }
    entries_.resize(rows * k_);
    std::uint16_t* row = entries_.data();
    for (std::int32_t s = 0; s <= d; ++s) {
      // From (s, 0, ..., 0), each row stepped from the one before: the last
      // non-zero exponent before the last gives one unit to the exponent
      // after it, which also takes the last one's units.
      std::fill(row, row + k_, std::uint16_t{0});
      row[0] = static_cast<std::uint16_t>(s);
      const std::size_t end = s == d ? rows : start_[static_cast<std::size_t>(s) + 1];
      for (std::size_t r = start_[static_cast<std::size_t>(s)] + 1; r < end; ++r) {
        std::uint16_t* next = row + k_;
        std::copy(row, row + k_, next);
        std::size_t j = k_ - 2;
        while (next[j] == 0) --j;
        const std::uint16_t last = next[k_ - 1];
        next[k_ - 1] = 0;
        next[j] = static_cast<std::uint16_t>(next[j] - 1);
        next[j + 1] = static_cast<std::uint16_t>(last + 1);
        row = next;
      }
      row += k_;
    }
  }

  // The largest k >= 2 below n whose table holds at most `budget` entries, or 1.
  static std::int32_t width_for(std::int32_t n, std::int32_t d, std::size_t budget) {
    std::int32_t k = 1;
    for (std::int32_t next = 2; next < n; ++next) {
      // C(next + d, d) vectors of degree <= d
      const std::int64_t rows = saturated_binomial(std::int64_t{next} + d, next);
      if (static_cast<double>(rows) * next > static_cast<double>(budget)) break;
      k = next;
    }
    return k;
  }

  [[nodiscard]] const std::uint16_t* row(std::int32_t s, std::int64_t offset) const {
    return entries_.data() + (start_[static_cast<std::size_t>(s)] + static_cast<std::size_t>(offset)) * k_;
  }

 private:
  std::size_t k_;
  std::vector<std::size_t> start_;
  std::vector<std::uint16_t> entries_;
};

// For each of `size` remainders q[i], how many of term[1] .. term[d] are
// at most q[i], into t[i]: the counted search of a whole block, each term
// against every remainder in turn, which runs several remainders an
// instruction (one at a time, the count was a chain of scalar compares).
// Compiled apart, for the widest vectors the processor has.
HOMPOLY_VECTOR_CLONES void count_terms_at_most(const std::int64_t* HOMPOLY_RESTRICT term, std::int32_t d,
                                               const std::int64_t* HOMPOLY_RESTRICT q,
                                               std::int64_t* HOMPOLY_RESTRICT t, std::size_t size) {
  std::fill(t, t + size, std::int64_t{0});
  for (std::int32_t u = 1; u <= d; ++u) {
    const std::int64_t bound = term[u];
    for (std::size_t i = 0; i < size; ++i) t[i] += bound <= q[i] ? 1 : 0;
  }
}

// Writes the vectors of the ranks of block `first` .. first + size - 1,
// variable by variable so that the searches of different ranks overlap:
// the suffix searches of variables 1 .. n - k, then the last k exponents
// from `tail` (k >= 2) or, for k = 1, the last suffix sum.  search(v, q, s)
// is the largest t <= s with term(v, t) <= q, term(v, t) its term, and
// cost(v, s) its work in halt_quantum's units, counted to pace(units,
// row) after each column, or every 64 searches when `each_search` (the
// searches that compute their terms, which may take microseconds each).
// With `whole_block`, search(v, rest) answers for the whole block at once,
// a pointer to its answers by rank.  Where `staged` is not empty (a
// row-major output) the first n - k exponents are held there, variable by
// variable, and the rows written whole once the searches are done: written
// a column at a time, each store of a block of 1024 rows of 12 exponents
// went to a line of its own, 96 KB of them, out of the nearest cache by
// the next column.
template <bool each_search, bool whole_block = false, class T, class Search, class Term, class Cost,
          class Pace>
void unrank_block(std::int32_t n, std::int32_t k, const tail_table* tail, std::size_t first,
                  span<std::int64_t> rest, span<std::int32_t> suffix, span<std::int32_t> staged,
                  const matrix_view<T>& out, Search&& search, Term&& term, Cost&& cost, Pace& pace) {
  const std::size_t size = rest.size();
  // The output's steps and the terms' lambda held in locals: a store to an
  // int64 output may alias any 64-bit integer in memory, which the loops
  // would otherwise load again after each element.
  const std::size_t row_step = out.row_step;
  const std::size_t column_step = out.column_step;
  const auto term_of = term;
  const bool by_rows = !staged.empty();
  for (std::int32_t v = 1; v <= n - k; ++v) {
    T* const column = &out(first, static_cast<std::size_t>(v - 1));
    std::int32_t* const stage = by_rows ? staged.data() + static_cast<std::size_t>(v - 1) * size : nullptr;
    [[maybe_unused]] const std::int64_t* found = nullptr;
    if constexpr (whole_block) found = search(v, rest);
    for (std::size_t i = 0; i < size; ++i) {
      if constexpr (each_search) {
        if (i % 64 == 0) pace(64 * cost(v, suffix[i]), first + i);
      }
      std::int32_t t = 0;
      if constexpr (whole_block) {
        t = static_cast<std::int32_t>(found[i]);
      } else {
        t = search(v, rest[i], suffix[i]);
      }
      const std::int32_t s = suffix[i];
      rest[i] -= term_of(v, t);
      suffix[i] = t;
      if (by_rows) {
        stage[i] = s - t;
      } else {
        column[i * row_step] = static_cast<T>(s - t);
      }
    }
    if constexpr (!each_search) pace(size * cost(v, 0), first);
  }
  const auto head = static_cast<std::size_t>(n - k);
  const auto width = static_cast<std::size_t>(k);
  // Writes row i's last k exponents from `to` on, `step` apart.
  auto write_tail = [&](std::size_t i, T* to, std::size_t step) {
    if (k == 1) {
      to[0] = static_cast<T>(suffix[i]);
      return;
    }
    const std::uint16_t* row = tail->row(suffix[i], rest[i]);
    for (std::size_t j = 0; j < width; ++j) to[j * step] = static_cast<T>(row[j]);
  };
  if (by_rows) {
    for (std::size_t i = 0; i < size; ++i) {
      T* const to = &out(first + i, 0);
      for (std::size_t j = 0; j < head; ++j) to[j] = static_cast<T>(staged[j * size + i]);
      write_tail(i, to + head, 1);
    }
    return;
  }
  T* const last = &out(first, head);
  for (std::size_t i = 0; i < size; ++i) write_tail(i, last + i * row_step, column_step);
}

}  // namespace

// For each thread the term table, the sums of one block and one row for
// the exact path; for each further thread its stack and the record of a
// failure.
double rank_rows_working_bytes(std::size_t rows, std::size_t columns, std::int32_t threads) {
  const std::size_t t = row_threads(rows, columns, threads);
  const double ranker = 8.0 * static_cast<double>(thread_table_terms(rows, columns, t)) +
                        16.0 * static_cast<double>(rank_block_rows) + 4.0 * static_cast<double>(columns);
  return static_cast<double>(t) * ranker + extra_thread_bytes(t);
}

// The term table when there is one and the tail table when there is one
// (its 16-bit entries and its starts, one per degree, at most half as
// many), shared by the threads; for each thread the state of one block
// (with the exponents of a row-major one);
// for each further thread its stack and the record of a failure.
double unrank_rows_working_bytes(std::int32_t n, std::int32_t d, std::size_t count, std::int32_t threads) {
  const auto width = static_cast<std::size_t>(std::max(n, 0));
  const double table = (static_cast<double>(d) + 1) * static_cast<double>(width);
  const std::size_t elements = count * width;
  const std::size_t t = row_threads(count, width, threads);
  return 8.0 * std::min(table, static_cast<double>(table_budget(elements))) +
         8.0 * static_cast<double>(std::min(tail_budget, elements / 4)) +
         static_cast<double>(t) * (20.0 + 4.0 * static_cast<double>(width)) *
             static_cast<double>(std::min(rank_block_rows, count)) +
         extra_thread_bytes(t);
}

template <class E, class T>
void monomial_rank_rows(span<const E> a, std::size_t rows, std::size_t columns, span<T> out,
                        matrix_order order, std::int64_t first, interrupt_check* interrupt,
                        std::int32_t threads, std::int64_t degree) {
  if (rows == 0) return;
  if (columns == 0 && degree > 0) {
    throw argument_error("badDegree",
                         "row " + std::to_string(first) + " has degree 0, not " + std::to_string(degree));
  }
  if (columns == 0) {
    std::fill_n(out.begin(), rows, static_cast<T>(first));
    return;
  }
  if (columns > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw argument_error("badExponent", "a vector of 2^31 or more exponents has no rank here");
  }
  const std::size_t t = row_threads(rows, columns, threads);
  const std::size_t terms = thread_table_terms(rows, columns, t);
  share_rows(rows, t, interrupt, [&] {
    return [ranker = row_ranker<E, T>(a, rows, columns, out, order, first, terms, degree)](
               std::size_t begin, std::size_t end, auto&& halt, std::size_t& at) mutable {
      try {
        return ranker.rank(begin, end, halt);
      } catch (...) {
        at = ranker.fault_row();
        throw;
      }
    };
  });
}

// The vector of rank q + 1 fixes its suffix sums one by one: s_v is the
// largest s with term(v, s) <= q (the vectors with a smaller suffix at v
// come first and number term(v, s)), and q loses that term.  After the
// first v, q < term(v, s_(v-1) + 1), so s_v <= s_(v-1) needs no check.
// For small degrees the search is a count of the terms <= q, for a whole
// block of ranks at once, which has no branch to mispredict.  With many
// ranks, a table of the vectors of the last k variables replaces their
// k - 1 searches by one lookup.
template <class R, class T>
void monomial_unrank_rows(std::int32_t n, std::int32_t d, span<const R> ranks, span<T> out,
                          matrix_order order, std::int64_t first, interrupt_check* interrupt,
                          std::int32_t threads) {
  if (n < 1) throw argument_error("badCount", "n must be a positive integer");
  if (d < 0) throw argument_error("badDegree", "d must be a non-negative integer");
  constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
  constexpr std::int32_t counted_degree = 16;
  const std::int64_t count = saturated_binomial(static_cast<std::int64_t>(n) + d - 1, d);
  const std::size_t m = ranks.size();
  const auto width = static_cast<std::size_t>(n);
  saturated_terms terms(n, max64);
  const bool tabled = (static_cast<std::size_t>(d) + 1) * width <= table_budget(m * width);
  if (tabled) terms.resize(d);
  const std::int32_t k = tabled ? tail_table::width_for(n, d, std::min(tail_budget, m * width / 4)) : 1;
  const std::optional<tail_table> tail =
      k > 1 ? std::optional<tail_table>(std::in_place, k, d) : std::nullopt;
  const tail_table* tail_rows = tail ? &*tail : nullptr;
  const matrix_view<T> view(out.data(), m, width, order);
  const bool by_rows = order == matrix_order::row_major && width > 1;
  const std::int64_t* table = terms.row(0);
  const std::size_t stride = terms.stride();
  auto tabled_term = [table, stride](std::int32_t v, std::int32_t t) {
    return table[static_cast<std::size_t>(v) * stride + static_cast<std::size_t>(t)];
  };
  auto halved = [&](std::int32_t v, std::int64_t q, std::int32_t s) {
    const std::int64_t* term = table + static_cast<std::size_t>(v) * stride;
    return static_cast<std::int32_t>(std::upper_bound(term, term + s + 1, q) - term) - 1;
  };
  auto computed_term = [&](std::int32_t v, std::int32_t t) -> std::int64_t {
    return t == 0 ? 0 : saturated_binomial(std::int64_t{t} - 1 + n - v, n - v);
  };
  // The midpoint rounded up, lo + ceil((hi - lo) / 2), is formed without
  // hi - lo + 1, which reaches 2^31 for d = 2^31 - 1.
  auto computed = [&](std::int32_t v, std::int64_t q, std::int32_t s) {
    std::int32_t lo = 0;
    std::int32_t hi = s;
    while (lo < hi) {
      const std::int32_t gap = hi - lo;
      const std::int32_t mid = lo + gap / 2 + (gap & 1);
      if (computed_term(v, mid) <= q) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    return lo;
  };
  // A bisection: up to 32 steps, each a binomial that stops within 64
  // factors once past 2^63.
  auto computed_cost = [](std::int32_t, std::int32_t) { return std::size_t{1024}; };
  auto counted_cost = [d](std::int32_t, std::int32_t) { return static_cast<std::size_t>(d) + 1; };
  auto halved_cost = [](std::int32_t, std::int32_t) { return std::size_t{16}; };
  constexpr std::size_t block = rank_block_rows;
  const std::size_t t = row_threads(m, width, threads);
  // Each thread unranks its blocks through its own sums and suffixes; the
  // tables are shared.
  share_rows(m, t, interrupt, [&] {
    return [&, rest = std::vector<std::int64_t>(std::min(block, m)),
            suffix = std::vector<std::int32_t>(std::min(block, m)),
            found = std::vector<std::int64_t>(d <= counted_degree ? std::min(block, m) : 0),
            staged = std::vector<std::int32_t>(by_rows ? std::min(block, m) * width : 0)](
               std::size_t begin, std::size_t end, auto&& halt, std::size_t& at) mutable {
      paced_halt<std::remove_reference_t<decltype(halt)>> pace(halt);
      auto counted = [&](std::int32_t v, span<const std::int64_t> q) {
        count_terms_at_most(table + static_cast<std::size_t>(v) * stride, d, q.data(), found.data(),
                            q.size());
        return static_cast<const std::int64_t*>(found.data());
      };
      for (std::size_t start = begin; start < end; start += block) {
        if (halt(start)) return false;
        const std::size_t size = std::min(block, end - start);
        for (std::size_t i = 0; i < size; ++i) {
          if (!to_offset(ranks[start + i], count, first, rest[i])) {
            at = start + i;
            const std::int64_t top = count - 1 + first;  // count <= 2^63 - 1, first 0 or 1
            throw argument_error("badRank",
                                 "the rank at index " +
                                     std::to_string(static_cast<std::int64_t>(start + i) + first) +
                                     " is not a whole number from " + std::to_string(first) + " to " +
                                     (top == max64 ? std::string("2^63 - 1") : std::to_string(top)));
          }
          suffix[i] = d;
        }
        const span<std::int64_t> r(rest.data(), size);
        const span<std::int32_t> s(suffix.data(), size);
        const span<std::int32_t> g(staged.data(), by_rows ? size * width : 0);
        try {
          if (!tabled) {
            unrank_block<true>(n, 1, nullptr, start, r, s, g, view, computed, computed_term, computed_cost,
                               pace);
          } else if (d <= counted_degree) {
            unrank_block<false, true>(n, k, tail_rows, start, r, s, g, view, counted, tabled_term,
                                      counted_cost, pace);
          } else {
            unrank_block<false>(n, k, tail_rows, start, r, s, g, view, halved, tabled_term, halved_cost,
                                pace);
          }
        } catch (const halted&) {
          return false;
        }
      }
      return true;
    };
  });
}

#define HOMPOLY_ROWS(E, T)                                                                                   \
  template void monomial_rank_rows<E, T>(span<const E>, std::size_t, std::size_t, span<T>, matrix_order,     \
                                         std::int64_t, interrupt_check*, std::int32_t, std::int64_t);        \
  template void monomial_unrank_rows<E, T>(std::int32_t, std::int32_t, span<const E>, span<T>, matrix_order, \
                                           std::int64_t, interrupt_check*, std::int32_t);
#define HOMPOLY_RANK_ROWS(E) \
  HOMPOLY_ROWS(E, double)    \
  HOMPOLY_ROWS(E, std::int64_t)
HOMPOLY_RANK_ROWS(double)
HOMPOLY_RANK_ROWS(float)
HOMPOLY_RANK_ROWS(bool)
HOMPOLY_RANK_ROWS(std::int8_t)
HOMPOLY_RANK_ROWS(std::uint8_t)
HOMPOLY_RANK_ROWS(std::int16_t)
HOMPOLY_RANK_ROWS(std::uint16_t)
HOMPOLY_RANK_ROWS(std::int32_t)
HOMPOLY_RANK_ROWS(std::uint32_t)
HOMPOLY_RANK_ROWS(std::int64_t)
HOMPOLY_RANK_ROWS(std::uint64_t)
#undef HOMPOLY_RANK_ROWS
#undef HOMPOLY_ROWS

}  // namespace hompoly
