// Orbit means of a tensor: for every sorted index tuple, the entries at its
// distinct orderings, tested against the first of them and averaged.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "hompoly/counting.hpp"
#include "hompoly/enumerate.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/interrupt.hpp"
#include "hompoly/memory.hpp"
#include "hompoly/permutations.hpp"
#include "hompoly/portable.hpp"
#include "hompoly/rank.hpp"
#include "hompoly/span.hpp"
#include "hompoly/workers.hpp"

namespace hompoly {

// The sizes of one call: `entries` = n^d, the least number of tensor
// elements it reads from (saturated at 2^63 - 1, which no n^d equals, with
// `orbits` left 0), `orbits` = C(n + d - 1, d), the rows of the table, and
// `working_bytes`, what the walk allocates besides the table when it runs
// on `threads` threads.  count_error "n=<n+d-1> < k=<d>: orbitmean needs
// n >= 1 for d = <d>, got n = <n>" for n < 1 with d >= 1, argument_error badCount for n < 1 with d = 0,
// badDegree for d < 0.
struct orbit_size {
  std::int64_t entries = 0;
  std::int64_t orbits = 0;
  std::int64_t working_bytes = 0;
};
[[nodiscard]] orbit_size orbit_means_size(std::int32_t n, std::int32_t d, std::int32_t threads = 1);

// n^k for k = 0 .. d - 1: the offset of the 0-based index list p in a
// column-major tensor is sum p[k] * strides[k].  n^(d - 1) must fit in 64
// bits (it does when n^d does).
[[nodiscard]] std::vector<std::int64_t> tensor_strides(std::int32_t n, std::int32_t d);

// Whether the table of n, d is read in waves on `threads` threads (see
// orbit_groups): from degree 5, on 3 indices or more (each wave of 2 holds
// one group, read by at most 2 threads).
[[nodiscard]] inline bool orbit_table_in_waves(std::int32_t n, std::int32_t d, std::int32_t threads) {
  return threads > 1 && d >= 5 && n >= 3;
}

// How the walk of few orbits (orbit_stream) splits a tensor of n, d: its
// first `tail` positions, which run fastest, make rows of `row` = n^tail
// consecutive entries; the sorted tuples of the other d - tail positions,
// `heads` of them, each name the orbits of a row's positions; the rows are
// read in `runs` runs, a number fixed by the shape alone.  Where every head
// tuple's row of accumulators fits (at most 2^15 in all) the rows are read
// in storage order, with the longest such rows of 16 to 128 entries; else
// by head tuple, with the tail of least cost, counting each row's stepping
// as 32 entries read and each head tuple's listing and folding as 13 a
// position, among rows of 16 to 1024 entries.  tail = 0 where neither
// suits the shape: fewer than 2^18 entries, more than 2^16 orbits, no such
// row, or head tuples that cost more than the reads.
struct orbit_stream_split {
  std::int32_t tail = 0;
  std::int64_t row = 0;
  std::int64_t heads = 0;
  std::int64_t runs = 0;
  // Whether the rows are read in storage order, each head tuple with a row
  // of accumulators of its own (at most 2^15 in all), else by head tuple.
  bool in_storage_order = false;
};
[[nodiscard]] orbit_stream_split orbit_stream_shape(std::int32_t n, std::int32_t d);

// The default absolute tolerance of the symmetry test.
inline constexpr double orbit_tolerance = 1e-10;

// How a call runs: the absolute tolerance of the symmetry test (finite and
// non-negative, else argument_error badTolerance) and the number of
// threads the walk may use (1: the calling thread only).
struct orbit_options {
  double tolerance = orbit_tolerance;
  std::int32_t threads = 1;
  // Whether a table holds the tuples before the means (false: the means
  // alone, for a caller that lists the tuples itself).
  bool tuples = true;
};

// The symmetry test of an entry against its orbit's first entry: whether
// x lies farther than the tolerance from it, floating-point values as
// doubles, integers by the exact size of their difference (a comparison
// with a NaN never holds).
template <class V>
class orbit_tolerance_test {
 public:
  explicit orbit_tolerance_test(double tolerance)
      : tolerance_(tolerance),
        whole_tolerance_(tolerance >= 0x1p64 ? std::numeric_limits<std::uint64_t>::max()
                                             : static_cast<std::uint64_t>(tolerance)) {}

  [[nodiscard]] bool differs(V first, V x) const {
    if constexpr (std::is_integral_v<V>) {
      using wide = std::conditional_t<std::is_signed_v<V>, std::int64_t, std::uint64_t>;
      const auto a = static_cast<wide>(first);
      const auto b = static_cast<wide>(x);
      const std::uint64_t gap = a < b ? static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a)
                                      : static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b);
      return gap > whole_tolerance_;
    } else {
      return std::fabs(static_cast<double>(first) - static_cast<double>(x)) > tolerance_;
    }
  }

 private:
  double tolerance_;
  std::uint64_t whole_tolerance_;  // floor(tolerance): integers differ by whole units
};

// Sets sum to a + b and low to its exact error (two-sum); sum may be a
// or b.  For doubles, or the compiler's vectors of them lane by lane
// (through references: a vector returned by value changes the ABI of the
// copies compiled without AVX, and the compiler warns).
template <class V>
inline void two_sum(const V& a, const V& b, V& sum, V& low) {
  const V total = a + b;
  const V back = total - a;
  const V error = (a - (total - back)) + (b - back);
  sum = total;
  low = error;
}

// Adds v to an accumulator kept in three parts: the plain sum, the exact
// errors of its additions summed alike (two-sum), and their errors summed
// plainly.  For doubles, or the compiler's vectors of them lane by lane.
template <class V>
inline void add_to_parts(const V& v, V& sum, V& error, V& residue) {
  V e;
  two_sum(sum, v, sum, e);
  V f;
  two_sum(error, e, error, f);
  residue += f;
}

// Adds the sum in three parts (s, e, r) to (sum, error, residue): the
// plain sums two-summed, their error and e added to the error alike, the
// errors of those and r to the residue plainly.  For doubles, or the
// compiler's vectors of them lane by lane.
template <class V>
inline void add_parts_to(const V& s, const V& e, const V& r, V& sum, V& error, V& residue) {
  V low_sum;
  two_sum(sum, s, sum, low_sum);
  const V low = V{} + low_sum;  // added to zero, as a fresh error would take it (a -0 becomes +0)
  for (const V* x : {&low, &e}) {
    V f;
    two_sum(error, *x, error, f);
    residue += f;
  }
  residue += r;
}

// Folds `count` accumulators in three parts (sum, error and residue from
// index 0 on, cleared as they are read) into the sums by orbit `parts`,
// three doubles an orbit (sum, error, residue), accumulator j into orbit
// orbits[j], in order of j, marking each orbit in the bits of `met`.
// Four at a time where their orbits differ.
void fold_in_parts(const std::int32_t* orbits, std::size_t count, double* sum, double* error, double* residue,
                   double* parts, std::uint64_t* met);

// The loops of the walk by head tuple over a row of `count` doubles x:
// how many lie farther than `tolerance` from first[j] (a NaN never does);
// adding x to accumulators in three parts (the plain sum, the exact errors
// of its additions summed alike, and their errors summed plainly),
// answering whether any x[j] lies so far; and the adding alone, once an
// entry has cleared the flag.  Compiled apart, for the widest vectors the
// processor has.
[[nodiscard]] double count_outside(const double* first, const double* x, std::size_t count, double tolerance);
[[nodiscard]] bool add_in_parts(const double* x, const double* first, double tolerance, double* sum,
                                double* error, double* residue, std::size_t count);
void add_in_parts(const double* x, double* sum, double* error, double* residue, std::size_t count);
// The adding alone over `rows` rows of `row` doubles: in storage order,
// the rows one after another from x, row i to the accumulators from at[i]
// on, each fetching the row `ahead` rows after it while it is read, for
// the first `fetched`; by head tuple, the rows at x + from[i] to the same
// accumulators, each fetching the row at x + fetch[i] (none where it is
// no_fetch), the accumulators zero beforehand when `fresh`.
inline constexpr std::size_t no_fetch = ~std::size_t{0};
void add_rows_in_parts(const double* x, std::size_t row, std::size_t rows, const std::size_t* at, double* sum,
                       double* error, double* residue, std::size_t ahead, std::size_t fetched);
void add_rows_in_parts(const double* x, std::size_t row, std::size_t rows, const std::size_t* from,
                       const std::size_t* fetch, bool fresh, double* sum, double* error, double* residue);

// The symmetrised tensor: writes into out (n^d entries, column-major)
// every entry's orbit mean, means[rank] with rank the 0-based rank of the
// entry's sorted index tuple (means: the C(n + d - 1, d) means of an
// orbit_means table, in its order), so that it holds the same doubles.
// For d = 0, out[0] = means[0].  Rows of n entries are shared among up to
// `threads` threads (one below 2^16 entries); the result does not depend
// on their number.  `interrupt` is polled by the calling thread
// (interrupted_error).  n^d must fit in 64 bits.
void orbit_spread(std::int32_t n, std::int32_t d, span<const double> means, span<double> out,
                  std::int32_t threads, interrupt_check& interrupt);

// The bytes orbit_spread allocates besides its output.
[[nodiscard]] double orbit_spread_working_bytes(std::int32_t n, std::int32_t d, std::int32_t threads);

// Throws error tensorTooShort unless a tensor of `elements` elements holds
// the entries.size entries of a call.
void check_tensor_length(const orbit_size& size, std::uint64_t elements);

// Writes into `tuple` (d entries) the sorted 0-based index tuple of the
// monomial of 0-based rank `rank` among the degree-d monomials of n
// variables, rank < C(n + d - 1, d).
void monomial_at_rank(std::int32_t n, std::int64_t rank, span<std::int32_t> tuple);

// The double nearest to magnitude / count (ties to even), count >= 1.
[[nodiscard]] double rounded_quotient(uint128 magnitude, std::int64_t count);

// The orderings of one sorted index tuple in lexicographic order, as
// tensor offsets.  The first positions (the head) are stepped in place with
// next_ordering, their offset kept as a prefix sum updated from the first
// changed position on.  For each head the offsets of the last positions
// (the tail, up to five) run through every ordering of the values the head
// left, and depend only on that sub-multiset: the list of a multiset R at
// positions k.. is, for each distinct value v of R in ascending order, v
// times the stride of k plus the list of R without v at k + 1.  These lists
// are built once per tuple, each from its shorter ones, so most offsets
// cost one addition to the head's prefix.  Sub-multisets are numbered by
// their counts of the tuple's distinct values, in mixed radix.
class ordering_offsets {
 public:
  // The largest number of offsets one head gives (5!).
  static constexpr std::size_t group = 120;

  explicit ordering_offsets(std::vector<std::int64_t> strides)
      : strides_(std::move(strides)),
        degree_(strides_.size()),
        tail_(tail_length(degree_)),
        head_(degree_ - tail_),
        seq_(degree_),
        ranks_(degree_),
        prefix_(head_ + 1),
        head_index_(head_ + 1),
        values_(degree_),
        radix_(degree_),
        counts_(degree_),
        left_(degree_) {
    const double n = degree_ >= 2 ? static_cast<double>(strides_[1]) : 1.0;
    pool_.resize(static_cast<std::size_t>(pool_entries(n, static_cast<double>(degree_))));
  }

  // The most list entries a tuple of degree d over n variables needs: of j
  // values there are at most C(d, j) and C(n + j - 1, j) sub-multisets,
  // each with at most j! orderings.
  [[nodiscard]] static double pool_entries(double n, double d) {
    const std::size_t tail = tail_length(static_cast<std::size_t>(d));
    double entries = 1.0;
    double ways = 1.0;
    double positions = 1.0;
    double multisets = 1.0;
    for (std::size_t j = 1; j <= tail; ++j) {
      const double k = static_cast<double>(j);
      ways *= k;
      positions = positions * (d - k + 1.0) / k;
      multisets = multisets * (n + k - 1.0) / k;
      entries += std::min(positions, multisets) * ways;
    }
    return entries;
  }

  // The most sub-multisets a tuple of degree d over n variables numbers:
  // prod(c + 1) over its counts c, at most (d / r + 1)^r for r = min(n, d)
  // distinct values, and at most 2^d.
  [[nodiscard]] static double numbers(double n, double d) {
    const double r = std::max(1.0, std::min(n, d));
    return std::min(std::pow(2.0, d), std::pow(d / r + 1.0, r));
  }

  // The tail's length: the whole tuple up to degree 4, else all but one
  // position up to five (a tuple's lists then serve several heads).
  static std::size_t tail_length(std::size_t degree) {
    return degree <= 4 ? degree : std::min<std::size_t>(5, degree - 1);
  }

  // Where the caller writes the next non-decreasing tuple of 0-based
  // indices, before restart().
  [[nodiscard]] span<std::int32_t> tuple() { return seq_; }

  // Makes the tuple written into tuple() the current ordering.
  void restart() {
    done_ = degree_ == 0;
    if (done_) return;
    distinct_ = 0;
    std::int64_t radix = 1;
    for (std::size_t k = 0; k < degree_; ++k) {
      if (k == 0 || seq_[k] != seq_[k - 1]) {
        if (k > 0) radix *= counts_[distinct_ - 1] + 1;
        values_[distinct_] = seq_[k];
        radix_[distinct_] = radix;
        counts_[distinct_] = 0;
        ++distinct_;
      }
      ++counts_[distinct_ - 1];
      ranks_[k] = static_cast<std::int32_t>(distinct_ - 1);
    }
    const std::int64_t numbers = radix * (counts_[distinct_ - 1] + 1);
    if (static_cast<std::size_t>(numbers) > slot_stamp_.size()) {
      slot_stamp_.resize(static_cast<std::size_t>(numbers), 0);
      slot_start_.resize(static_cast<std::size_t>(numbers));
      slot_length_.resize(static_cast<std::size_t>(numbers));
    }
    whole_ = numbers - 1;  // the number of the whole tuple: every count at its top
    ++stamp_;
    used_ = 0;
    update_from(0);
  }

  // Whether every ordering of the tuple has been taken.
  [[nodiscard]] bool done() const { return done_; }

  // Writes the offsets of the orderings from the current one on, in order,
  // into `out` (at least `group` entries) and returns how many: as many
  // whole heads as fit.
  std::size_t take(span<std::int64_t> out) {
    std::size_t w = 0;
    while (!done_ && w + group <= out.size()) {
      const std::int64_t number = whole_ - head_index_[head_];
      if (slot_stamp_[static_cast<std::size_t>(number)] != stamp_) {
        for (std::size_t i = 0; i < distinct_; ++i) left_[i] = 0;
        for (std::size_t k = head_; k < degree_; ++k) ++left_[static_cast<std::size_t>(ranks_[k])];
        build(number, tail_);
      }
      const std::int64_t base = prefix_[head_];
      const std::int64_t* list = pool_.data() + slot_start_[static_cast<std::size_t>(number)];
      const std::size_t length = slot_length_[static_cast<std::size_t>(number)];
      std::int64_t* o = out.data() + w;
      for (std::size_t q = 0; q < length; ++q) o[q] = base + list[q];
      w += length;
      if (head_ == 0) {
        done_ = true;
        break;
      }
      // With the tail in its last arrangement (non-increasing) the step
      // changes a head position, and leaves the tail ascending again.
      std::reverse(ranks_.begin() + static_cast<std::ptrdiff_t>(head_), ranks_.end());
      const std::size_t changed = next_ordering(ranks_);
      if (changed == degree_) {
        done_ = true;
      } else {
        update_from(changed);
      }
    }
    return w;
  }

 private:
  // Builds the list of the sub-multiset `number` of `size` values, whose
  // counts left_ holds, and of every shorter one it needs.
  void build(std::int64_t number, std::size_t size) {
    const std::size_t k = degree_ - size;  // its first position
    const auto slot = static_cast<std::size_t>(number);
    if (size <= 3) {  // written out: up to six orderings
      std::array<std::int64_t, 3> v{};
      std::size_t found = 0;
      for (std::size_t i = 0; i < distinct_ && found < size; ++i) {
        for (std::int64_t c = 0; c < left_[i] && found < size; ++c) v[found++] = values_[i];
      }
      slot_start_[slot] = used_;
      std::int64_t* o = pool_.data() + used_;
      if (size == 3) {
        const std::int64_t s0 = strides_[k], s1 = strides_[k + 1], s2 = strides_[k + 2];
        const std::int64_t a = v[0], b = v[1], c = v[2];  // a <= b <= c
        if (a < b && b < c) {
          o[0] = a * s0 + b * s1 + c * s2;
          o[1] = a * s0 + c * s1 + b * s2;
          o[2] = b * s0 + a * s1 + c * s2;
          o[3] = b * s0 + c * s1 + a * s2;
          o[4] = c * s0 + a * s1 + b * s2;
          o[5] = c * s0 + b * s1 + a * s2;
          used_ += 6;
        } else if (a < b) {  // a < b = c
          o[0] = a * s0 + b * (s1 + s2);
          o[1] = b * s0 + a * s1 + b * s2;
          o[2] = b * (s0 + s1) + a * s2;
          used_ += 3;
        } else if (b < c) {  // a = b < c
          o[0] = a * (s0 + s1) + c * s2;
          o[1] = a * s0 + c * s1 + a * s2;
          o[2] = c * s0 + a * (s1 + s2);
          used_ += 3;
        } else {
          o[0] = a * (s0 + s1 + s2);
          used_ += 1;
        }
      } else if (size == 2) {
        o[0] = v[0] * strides_[k] + v[1] * strides_[k + 1];
        if (v[0] < v[1]) o[1] = v[1] * strides_[k] + v[0] * strides_[k + 1];
        used_ += v[0] < v[1] ? 2 : 1;
      } else {
        o[0] = size == 1 ? v[0] * strides_[k] : 0;
        used_ += 1;
      }
      slot_length_[slot] = used_ - slot_start_[slot];
      slot_stamp_[slot] = stamp_;
      return;
    }
    for (std::size_t i = 0; i < distinct_; ++i) {
      const auto child = static_cast<std::size_t>(number - radix_[i]);
      if (left_[i] == 0 || slot_stamp_[child] == stamp_) continue;
      --left_[i];
      build(number - radix_[i], size - 1);
      ++left_[i];
    }
    const std::size_t start = used_;
    for (std::size_t i = 0; i < distinct_; ++i) {
      if (left_[i] == 0) continue;
      const auto child = static_cast<std::size_t>(number - radix_[i]);
      const std::int64_t lead = values_[i] * strides_[k];
      const std::int64_t* from = pool_.data() + slot_start_[child];
      std::int64_t* to = pool_.data() + used_;
      const std::size_t length = slot_length_[child];
      for (std::size_t q = 0; q < length; ++q) to[q] = lead + from[q];
      used_ += length;
    }
    slot_start_[slot] = start;
    slot_length_[slot] = used_ - start;
    slot_stamp_[slot] = stamp_;
  }

  // prefix_[k] is the offset of the first k positions and head_index_[k]
  // the number of their sub-multiset, k <= head_.
  void update_from(std::size_t k) {
    for (; k < head_; ++k) {
      const auto r = static_cast<std::size_t>(ranks_[k]);
      prefix_[k + 1] = prefix_[k] + values_[r] * strides_[k];
      head_index_[k + 1] = head_index_[k] + radix_[r];
    }
  }

  std::vector<std::int64_t> strides_;
  std::size_t degree_;
  std::size_t tail_;                 // the positions listed per sub-multiset
  std::size_t head_;                 // the positions before them
  std::vector<std::int32_t> seq_;    // the sorted tuple, as written
  std::vector<std::int32_t> ranks_;  // the current ordering, as ranks of distinct values
  std::vector<std::int64_t> prefix_;
  std::vector<std::int64_t> head_index_;
  std::vector<std::int64_t> values_;  // the distinct values, ascending
  std::vector<std::int64_t> radix_;   // the weight of each one's count
  std::vector<std::int64_t> counts_;  // how often each occurs
  std::vector<std::int64_t> left_;    // counts of the sub-multiset being built
  std::size_t distinct_ = 0;
  std::int64_t whole_ = 0;
  std::vector<std::int64_t> pool_;  // the lists, one after another
  std::size_t used_ = 0;
  std::vector<std::uint64_t> slot_stamp_;  // which tuple each number's list belongs to
  std::vector<std::size_t> slot_start_;
  std::vector<std::size_t> slot_length_;
  std::uint64_t stamp_ = 0;
  bool done_ = true;
};

// Whether a tensor exposes its storage (a span does; a recording test tensor does not).
template <class T, class = void>
struct has_data : std::false_type {};
template <class T>
struct has_data<T, std::void_t<decltype(std::declval<const T&>().data())>> : std::true_type {};

// The flag-only walk over a range of orbits on one thread, in rank order,
// so that it can stop at the first orbit that clears the flag.  The
// offsets are stepped a batch ahead of the reads, across orbits, and
// prefetched as they are found, so that the reads wait neither on the
// stepping's branches nor on memory one entry at a time.  A batch holds
// runs of orderings (segments), one per orbit or part of an orbit.  Each
// orbit's entries are compared with its first entry: floating-point values
// as doubles, integers by their exact difference.
template <class Tensor>
class orbit_walker {
 public:
  using value_type = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<const Tensor&>()[0])>>;

  orbit_walker(std::int32_t n, std::int32_t d, const Tensor& tensor, double tolerance)
      : n_(n),
        tensor_(tensor),
        test_(tolerance),
        tuple_(static_cast<std::size_t>(d)),
        walk_(tensor_strides(n, d)),
        batches_(2) {}

  // Walks the orbits of ranks first .. first + count - 1, up to the first
  // that clears the flag.  Returns false when stop() (asked every 64
  // batches) answered yes before the end.
  template <class Stop>
  bool walk(std::int64_t first, std::int64_t count, Stop&& stop) {
    monomial_at_rank(n_, first, tuple_);
    next_row_ = static_cast<std::size_t>(first);
    end_row_ = next_row_ + static_cast<std::size_t>(count);
    stepping_ = false;
    fresh_ = true;
    std::size_t current = 0;
    fill(batches_[current]);
    for (std::size_t round = 1; batches_[current].filled > 0; ++round) {
      fill(batches_[1 - current]);
      if (!consume(batches_[current])) return true;
      current = 1 - current;
      if (round % 64 == 0 && stop()) return false;
    }
    return true;
  }

  // Whether an orbit walked so far clears the flag.
  [[nodiscard]] bool cleared() const { return cleared_; }
  // How many tensor entries the walker has read.
  [[nodiscard]] std::int64_t reads() const { return reads_; }

 private:
  static constexpr std::size_t batch_size = 512;

  struct batch {
    std::array<std::int64_t, batch_size> offsets;
    std::array<std::size_t, batch_size> segment_end;
    std::array<bool, batch_size> segment_last;
    std::size_t filled = 0;
    std::size_t segments = 0;
  };

  // Steps the offsets of the next orderings into `b`.
  void fill(batch& b) {
    b.filled = 0;
    b.segments = 0;
    while (b.filled + ordering_offsets::group <= batch_size) {
      if (!stepping_) {
        if (next_row_ == end_row_) break;
        std::copy(tuple_.begin(), tuple_.end(), walk_.tuple().begin());
        walk_.restart();
        stepping_ = true;
        if (++next_row_ < end_row_) (void)next_monomial(tuple_, n_);
      }
      const std::size_t got = walk_.take(span(b.offsets).subspan(b.filled));
      if constexpr (has_data<Tensor>::value) {
        for (std::size_t i = b.filled; i < b.filled + got; ++i) prefetch(tensor_.data() + b.offsets[i]);
      }
      b.filled += got;
      stepping_ = !walk_.done();
      b.segment_end[b.segments] = b.filled;
      b.segment_last[b.segments] = !stepping_;
      ++b.segments;
    }
  }

  // Reads the entries of `b`; false when an orbit cleared the flag.
  bool consume(const batch& b) {
    std::size_t i = 0;
    for (std::size_t s = 0; s < b.segments; ++s) {
      if (fresh_) {
        first_ = at(b.offsets[i]);
        fresh_ = false;
      }
      const std::size_t end = b.segment_end[s];
      reads_ += static_cast<std::int64_t>(end - i);
      bool out = false;
      for (; i < end; ++i) out |= test_.differs(first_, at(b.offsets[i]));
      if (out) {
        cleared_ = true;
        return false;
      }
      if (b.segment_last[s]) fresh_ = true;
    }
    return true;
  }

  [[nodiscard]] value_type at(std::int64_t offset) const {
    return static_cast<value_type>(tensor_[static_cast<std::size_t>(offset)]);
  }

  std::int32_t n_;
  const Tensor& tensor_;
  orbit_tolerance_test<value_type> test_;
  std::vector<std::int32_t> tuple_;  // the next orbit to step
  ordering_offsets walk_;
  std::vector<batch> batches_;
  std::size_t next_row_ = 0;  // the rank of tuple_
  std::size_t end_row_ = 0;
  bool stepping_ = false;  // whether walk_ holds orderings not yet taken
  bool fresh_ = true;      // whether the next entry is its orbit's first
  value_type first_{};
  bool cleared_ = false;
  std::int64_t reads_ = 0;
};

// Ranks of sorted index tuples among the degree-d monomials of n
// variables: a tuple's rank adds, for each position k, the monomials that
// share its first k values and hold a smaller value at k,
// below(rest, t[k]) - below(rest, t[k - 1]) with rest = d - k - 1 positions
// after k, where below(rest, v) counts the tuples of rest values with a
// first value below v (t[-1] = 0).
class tuple_ranks {
 public:
  tuple_ranks(std::int32_t n, std::int32_t d) : columns_(static_cast<std::size_t>(n) + 1) {
    below_.resize(static_cast<std::size_t>(d) * columns_, 0);
    for (std::int32_t rest = 0; rest < d; ++rest) {
      std::int64_t* row = below_.data() + static_cast<std::size_t>(rest) * columns_;
      for (std::int32_t v = 0; v < n; ++v) row[v + 1] = row[v] + monomial_count(n - v, rest);
    }
  }

  // The rank of the sorted tuple `r` (size values) with the value c added.
  [[nodiscard]] std::int64_t with(const std::int32_t* r, std::size_t size, std::int32_t c) const {
    std::int64_t rank = 0;
    std::int32_t previous = 0;
    bool placed = false;
    for (std::size_t k = 0, i = 0; k <= size; ++k) {
      std::int32_t v = 0;
      if (!placed && (i == size || c <= r[i])) {
        v = c;
        placed = true;
      } else {
        v = r[i++];
      }
      const std::int64_t* row = below_.data() + (size - k) * columns_;
      rank += row[v] - row[previous];
      previous = v;
    }
    return rank;
  }

  // The rank of the sorted tuple r with c added into ranks[c] (n entries),
  // for c = begin .. end - 1, rising with c; `after` (r.size() + 1
  // entries) is scratch.  The terms of r's values before c and after it are
  // summed once, so each rank costs a few additions.
  void with_each(span<const std::int32_t> r, std::size_t begin, std::size_t end, span<std::int64_t> ranks,
                 span<std::int64_t> after) const {
    const std::size_t size = r.size();
    // after[i]: the terms of r[i], r[i + 1], .. at positions i + 1, i + 2, ..
    // (each past c), with r[i - 1] before r[i]; for i = 0 the term of r[0]
    // has no value of r before it and is not included.
    after[size] = 0;
    for (std::size_t i = size; i-- > 1;) {
      const std::int64_t* row = below_.data() + (size - i - 1) * columns_;
      after[i] = after[i + 1] + row[r[i]] - row[r[i - 1]];
    }
    // The c with j values of r below them run from r[j - 1] + 1 (0 for
    // j = 0) to r[j] (the last c for j = size); over such a run the rank is
    // a constant plus two table entries of c.
    std::int64_t before = 0;  // the terms of r[0 .. j - 1] at positions 0 .. j - 1
    const std::size_t count = ranks.size();
    for (std::size_t j = 0; j <= size; ++j) {
      const std::size_t previous = j > 0 ? static_cast<std::size_t>(r[j - 1]) : 0;
      const std::size_t from = std::max(begin, j > 0 ? previous + 1 : 0);
      const std::size_t to = std::min(end, j < size ? static_cast<std::size_t>(r[j]) + 1 : count);
      const std::int64_t* at_c = below_.data() + (size - j) * columns_;
      if (j < size) {
        const std::int64_t* next = below_.data() + (size - j - 1) * columns_;
        const std::int64_t base = before - at_c[previous] + next[r[j]] + after[j + 1];
        for (std::size_t c = from; c < to; ++c) ranks[c] = base + at_c[c] - next[c];
        before += at_c[r[j]] - at_c[previous];
      } else {
        const std::int64_t base = before - at_c[previous];
        for (std::size_t c = from; c < to; ++c) ranks[c] = base + at_c[c];
      }
    }
  }

 private:
  std::size_t columns_;
  std::vector<std::int64_t> below_;
};

// The mean of the orbit of the sorted 0-based tuple `sorted` whose sum in
// list order passed the double range (or met an Inf or NaN): when every
// entry is finite the sum is redone in the same order on entries scaled by
// 2^-64, which no sum of at most 2^63 of them can overflow, and the mean
// scaled back (it lies within the entries' range, so the largest double
// bounds it); otherwise `plain` stands.  `walk` steps the orderings.
template <class Tensor>
double scaled_orbit_mean(const Tensor& tensor, span<const std::int32_t> sorted, std::int64_t count,
                         ordering_offsets& walk, double plain) {
  std::copy(sorted.begin(), sorted.end(), walk.tuple().begin());
  walk.restart();
  std::array<std::int64_t, ordering_offsets::group> offsets;
  double sum = 0.0;
  while (!walk.done()) {
    const std::size_t got = walk.take(offsets);
    for (std::size_t i = 0; i < got; ++i) {
      const auto x = static_cast<double>(tensor[static_cast<std::size_t>(offsets[i])]);
      if (!std::isfinite(x)) return plain;
      sum += x * 0x1p-64;
    }
  }
  const double m = sum / static_cast<double>(count) * 0x1p64;
  return std::isinf(m) ? std::copysign(std::numeric_limits<double>::max(), m) : m;
}

// The walk that fills the table.  The entries are read in groups: for each
// sorted tuple R of d - 1 indices and each ordering r of R, the entries at
// (c, r) for the indices c in turn, which lie side by side in the tensor;
// (c, r) belongs to the orbit of R plus c.  An orbit t meets its entries
// with first index v in the group of t without one v, in the lexicographic
// order of r; reading its groups in ascending order of v therefore adds
// the orbit's entries in the lexicographic order of their index lists, as
// one orbit at a time would, while reading the tensor in runs of n entries.
// Two orders of the groups keep that, and each orbit adds its entries in
// the same order whatever the thread count:
// - Ranges of orbits (`ranks` runs): a thread takes a range of consecutive
//   ranks and reads, in descending order, every group with an orbit in it,
//   for those orbits only (t without a smaller v is the larger tuple).
//   Each orbit's state stays with one thread, but a group is stepped by
//   every thread with one of its orbits, and read in parts.
// - Waves (`wave` runs): the group of t without v has the index sum of t
//   less v, so ascending v is descending index sum, and two groups of equal
//   sum share no orbit.  The groups are read in waves of equal index sum,
//   from the largest down, a wave's groups (or parts of one group, by ranges
//   of c) side by side on the threads once every group of the waves before
//   it is read.  Each group is stepped once and read whole, but an orbit's
//   state moves between threads from wave to wave.
// Waves win where a group has many orderings to read for each orbit's
// state, ranges where it has few (below degree 5), on 2 indices and on one
// thread.  An orbit's first entry, its sorted tuple, is the first ordering
// of the group of t without its smallest index.
template <class Tensor>
class orbit_groups {
 public:
  using value_type = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<const Tensor&>()[0])>>;

  // Cuts the work into runs for `threads` threads: waves where
  // orbit_table_in_waves, else one range of ranks per thread.
  // `means` receives the orbits' means.
  orbit_groups(std::int32_t n, std::int32_t d, const Tensor& tensor, span<double> means, double tolerance,
               std::int32_t threads)
      : n_(n),
        degree_(static_cast<std::size_t>(d)),
        rows_(means.size()),
        tensor_(tensor),
        means_(means),
        test_(tolerance),
        ranks_(n, d),
        threads_(threads),
        state_(new orbit_state[rows_]) {
    if (orbit_table_in_waves(n, d, threads_)) {
      list_waves();
      cut_rows();
    } else {
      const auto threads = static_cast<std::size_t>(threads_);
      const std::size_t per_run = (rows_ + threads - 1) / threads;
      for (std::size_t first = 0; first < rows_; first += per_run)
        runs_.push_back(run{first, std::min(rows_, first + per_run), 0, n_, 0, run::ranks});
    }
  }

  // Reads every group and writes the table on up to the threads the runs
  // were cut for (share_runs), the calling thread polling `interrupt`;
  // whether an orbit clears the flag.
  bool walk(interrupt_check& interrupt) {
    share_runs(
        runs_.size(), threads_, &interrupt, 1,
        [&] {
          return [worker = std::make_unique<reader>(*this)](std::size_t r, auto&& halt, std::size_t& at) {
            at = r;
            return (*worker)(r, halt);
          };
        },
        [&](std::size_t r) { return runs_[r].after; });
    return cleared_.load();
  }

 private:
  // How many orderings' offsets a group steps at a time.
  static constexpr std::size_t batch_size = 512;
  // How many runs of a group are prefetched while the group before it is read.
  static constexpr std::size_t prefetched = 16;
  // The least number of entries a run of a wave reads, where the wave has them.
  static constexpr double least_run = 2048.0;
  static constexpr bool is_integer = std::is_integral_v<value_type>;
  static constexpr bool is_wide = is_integer && sizeof(value_type) == 8;
  // Sums are exact for 64-bit integers, else doubles.
  using sum_type =
      std::conditional_t<is_wide, std::conditional_t<std::is_signed_v<value_type>, int128, uint128>, double>;
  // How first entries are kept (a logical one as a byte, for plain storage).
  using first_type = std::conditional_t<std::is_same_v<value_type, bool>, unsigned char, value_type>;

  // What an orbit has gathered so far, side by side, so that each orbit
  // of a group costs one cache line.  Its first group sets it, so it is
  // left unset until then: the thread that reads the orbit first is the
  // first to touch its memory.
  struct orbit_state {
    first_type first;
    sum_type sum;
    std::int64_t count;
  };

  // The runs are taken in order, and one starts once `after` runs are
  // done: for a wave, those of the waves before it; for the table's rows
  // after waves, all waves.  It covers `begin` .. end - 1: the orbits of
  // those ranks (and their rows), the groups of the list (at the indices
  // c = c_begin .. c_end - 1) or the rows of the table.
  struct run {
    enum kind_type : unsigned char { ranks, wave, rows };
    std::size_t begin = 0;
    std::size_t end = 0;
    std::int32_t c_begin = 0;
    std::int32_t c_end = 0;
    std::size_t after = 0;
    kind_type kind = ranks;
  };
  static_assert(sizeof(run) <= 40, "orbit_means_size counts 40 bytes a run");

  // Lists the (d - 1)-tuples wave by wave, the largest index sum first
  // and by descending rank within a wave, and cuts each wave into runs of
  // about a quarter of a thread's share of its entries: whole groups where
  // they fit, ranges of c where a group alone holds more.  A wave's tuples
  // are found directly, each index chosen from the largest that leaves
  // the rest of the sum reachable down (one pass, no sort: listing every
  // tuple in rank order and sorting them by wave took (20, 5) 0.3 ms).
  void list_waves() {
    const std::size_t size = degree_ - 1;
    const std::int32_t top = n_ - 1;
    const std::size_t waves = size * static_cast<std::size_t>(top) + 1;
    groups_.reserve(static_cast<std::size_t>(monomial_count(n_, static_cast<std::int32_t>(size))) * size);
    std::vector<std::int32_t> g(size);
    // orderings[k]: (k + 1)! / prod(m!) over the multiplicities m of
    // g[0 .. k]; same[k]: how many of them equal g[k].
    std::vector<double> orderings(size);
    std::vector<std::size_t> same(size);
    std::vector<double> cells;  // of each group of the wave
    // Lists the tuples that continue g[0 .. k - 1] with indices summing to
    // `rest`, in descending order.
    auto list = [&](auto&& self, std::size_t k, std::int32_t rest) -> void {
      const auto left = static_cast<std::int32_t>(size - k);
      const std::int32_t low = std::max(k > 0 ? g[k - 1] : 0, rest - (left - 1) * top);
      for (std::int32_t v = std::min(top, rest / left); v >= low; --v) {
        g[k] = v;
        same[k] = k > 0 && v == g[k - 1] ? same[k - 1] + 1 : 1;
        orderings[k] =
            k > 0 ? orderings[k - 1] * static_cast<double>(k + 1) / static_cast<double>(same[k]) : 1.0;
        if (left > 1) {
          self(self, k + 1, rest - v);
        } else {
          groups_.insert(groups_.end(), g.begin(), g.end());
          cells.push_back(orderings[k] * static_cast<double>(n_));
        }
      }
    };
    for (std::size_t w = 0; w < waves; ++w) {
      const std::size_t first = groups_.size() / size;
      cells.clear();
      list(list, 0, static_cast<std::int32_t>(waves - 1 - w));
      cut_wave(first, cells);
    }
  }

  // Cuts the wave of the groups from `first` on, of `cells` entries each,
  // into runs.
  void cut_wave(std::size_t first, const std::vector<double>& cells) {
    const std::size_t after = runs_.size();
    const std::size_t end = first + cells.size();
    double entries = 0.0;
    for (const double here : cells) entries += here;
    const double target = std::max(least_run, entries / (4.0 * static_cast<double>(threads_)));
    const auto n = static_cast<double>(n_);
    double taken = 0.0;
    for (std::size_t g = first; g < end; ++g) {
      const double here = cells[g - first];
      if (here > 2.0 * target) {
        if (first < g) runs_.push_back(run{first, g, 0, n_, after, run::wave});
        const auto pieces = static_cast<std::int32_t>(std::min(n, std::ceil(here / target)));
        for (std::int32_t p = 0; p < pieces; ++p) {
          runs_.push_back(run{g, g + 1, static_cast<std::int32_t>(std::int64_t{n_} * p / pieces),
                              static_cast<std::int32_t>(std::int64_t{n_} * (p + 1) / pieces), after,
                              run::wave});
        }
        first = g + 1;
        taken = 0.0;
        continue;
      }
      taken += here;
      if (taken >= target) {
        runs_.push_back(run{first, g + 1, 0, n_, after, run::wave});
        first = g + 1;
        taken = 0.0;
      }
    }
    if (first < end) runs_.push_back(run{first, end, 0, n_, after, run::wave});
  }

  // The table's rows, in runs of about a quarter of a thread's share,
  // once every group is read.
  void cut_rows() {
    const std::size_t after = runs_.size();
    const std::size_t rows_per_run =
        std::max<std::size_t>(std::size_t{1} << 14, (rows_ + 4 * static_cast<std::size_t>(threads_) - 1) /
                                                        (4 * static_cast<std::size_t>(threads_)));
    for (std::size_t row = 0; row < rows_; row += rows_per_run) {
      runs_.push_back(run{row, std::min(rows_, row + rows_per_run), 0, 0, after, run::rows});
    }
  }

  // A group stepped ahead of its reads: the ranks of its orbits, by c, the
  // indices c it reads, from `begin` to `end`, and its first `got`
  // orderings (0: no group left).
  struct planned_group {
    planned_group(std::int32_t n, std::int32_t d)
        : rank(static_cast<std::size_t>(n)), orderings(group_strides(n, d)), offsets(batch_size) {}
    std::vector<std::int64_t> rank;
    ordering_offsets orderings;  // the orderings of R at the positions after the first
    std::vector<std::int64_t> offsets;
    std::size_t got = 0;
    std::int32_t begin = 0;
    std::int32_t end = 0;
    std::int32_t lowest = 0;  // c up to it starts its orbit in this group
  };

  // Steps g, sorted and not all zeros, to the sorted tuple before it in
  // lexicographic order: the last value above the one before it (above 0
  // at the first position) drops by one and every value after it rises to
  // n - 1.
  static void previous_tuple(span<std::int32_t> g, std::int32_t n) {
    std::size_t k = g.size();
    while (k > 0 && g[k - 1] == (k > 1 ? g[k - 2] : 0)) --k;
    --g[k - 1];
    std::fill(g.begin() + static_cast<std::ptrdiff_t>(k), g.end(), n - 1);
  }

  // n, n^2, .., n^(d - 1): the strides of the positions after the first.
  static std::vector<std::int64_t> group_strides(std::int32_t n, std::int32_t d) {
    std::vector<std::int64_t> strides = tensor_strides(n, d);
    strides.erase(strides.begin());
    return strides;
  }

  // One thread's reader of runs: two groups stepped in turn, one read while
  // the next one's first entries are fetched; the state of the group's
  // orbits by c; and a stepper to read an orbit again.
  class reader {
   public:
    explicit reader(orbit_groups& walk)
        : w_(walk),
          planned_{planned_group(walk.n_, static_cast<std::int32_t>(walk.degree_)),
                   planned_group(walk.n_, static_cast<std::int32_t>(walk.degree_))},
          rescan_(tensor_strides(walk.n_, static_cast<std::int32_t>(walk.degree_))),
          local_first_(static_cast<std::size_t>(walk.n_)),
          local_sum_(static_cast<std::size_t>(walk.n_)),
          after_(walk.degree_) {}

    // Handles run r; false when halt(r) (asked about every 2^15 reads)
    // answered yes.
    template <class Halt>
    bool operator()(std::size_t r, Halt&& halt) {
      const run& job = w_.runs_[r];
      if (job.kind == run::rows) {
        write_rows(job.begin, job.end);
      } else {
        job_ = &job;
        if (job.kind == run::ranks) {
          find_groups(job.begin, job.end);
        } else {
          next_ = job.begin;
        }
        std::int64_t polled = reads_;
        std::size_t current = 0;
        plan(planned_[current]);
        while (planned_[current].got > 0) {
          plan(planned_[1 - current]);
          if (!read_group(planned_[current], halt, r)) return false;
          current = 1 - current;
          if (reads_ - polled >= (std::int64_t{1} << 15)) {
            polled = reads_;
            if (halt(r)) return false;
          }
        }
        if (cleared_) w_.cleared_.store(true, std::memory_order_relaxed);
        if (job.kind == run::ranks) write_rows(job.begin, job.end);
      }
      return true;
    }

   private:
    // The groups with an orbit of ranks first .. end - 1 form one interval
    // of ranks among the (d - 1)-tuples, as the rank of R plus 0 and that
    // of R plus n - 1 both rise with R's: makes group_ its top one, to be
    // stepped down to bottom_.
    void find_groups(std::size_t first, std::size_t end) {
      group_.resize(w_.degree_ - 1);
      const auto size = group_.size();
      const std::int64_t groups = monomial_count(w_.n_, static_cast<std::int32_t>(size));
      const auto low = static_cast<std::int64_t>(first);
      const auto high = static_cast<std::int64_t>(end);
      const std::int64_t top =
          first_group_with(groups, [&] { return w_.ranks_.with(group_.data(), size, 0) >= high; }) - 1;
      bottom_ =
          first_group_with(groups, [&] { return w_.ranks_.with(group_.data(), size, w_.n_ - 1) >= low; });
      monomial_at_rank(w_.n_, top, group_);
      next_group_ = top;
    }

    // The least rank g < groups of a (d - 1)-tuple for which holds() (asked
    // with the tuple in group_, and false then true as g rises) is true,
    // or groups.
    template <class Holds>
    std::int64_t first_group_with(std::int64_t groups, Holds&& holds) {
      std::int64_t low = 0;
      std::int64_t high = groups;
      while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        monomial_at_rank(w_.n_, middle, group_);
        if (holds()) {
          high = middle;
        } else {
          low = middle + 1;
        }
      }
      return low;
    }

    // Makes `p` the run's next group, steps its first orderings and
    // prefetches the entries they read and its orbits' state; p.got = 0
    // when the run has no group left.  A range of ranks steps group_ down
    // through the groups, each read at the c of its orbits in the range; a
    // wave takes its groups from the list.
    void plan(planned_group& p) {
      p.got = 0;
      const std::size_t size = w_.degree_ - 1;
      if (job_->kind == run::wave) {
        if (next_ == job_->end) return;
        const std::int32_t* group = w_.groups_.data() + next_++ * size;
        w_.ranks_.with_each(span<const std::int32_t>(group, size), static_cast<std::size_t>(job_->c_begin),
                            static_cast<std::size_t>(job_->c_end), p.rank, after_);
        start_group(p, group, job_->c_begin, job_->c_end);
        return;
      }
      while (next_group_ >= bottom_) {
        w_.ranks_.with_each(group_, 0, p.rank.size(), p.rank, after_);
        const std::int64_t* const ranks = p.rank.data();
        const std::int64_t* const last = ranks + p.rank.size();
        const std::int64_t* from = std::lower_bound(ranks, last, static_cast<std::int64_t>(job_->begin));
        const std::int64_t* to = std::lower_bound(from, last, static_cast<std::int64_t>(job_->end));
        if (from < to) {
          start_group(p, group_.data(), static_cast<std::int32_t>(from - ranks),
                      static_cast<std::int32_t>(to - ranks));
        }
        if (--next_group_ >= bottom_) previous_tuple(group_, w_.n_);
        if (p.got > 0) return;
      }
    }

    // Makes `p` the group `group`, read at c = begin .. end - 1 (p.rank
    // holds their orbits' ranks).
    void start_group(planned_group& p, const std::int32_t* group, std::int32_t begin, std::int32_t end) {
      p.begin = begin;
      p.end = end;
      p.lowest = group[0];
      std::copy(group, group + w_.degree_ - 1, p.orderings.tuple().begin());
      p.orderings.restart();
      p.got = p.orderings.take(span(p.offsets).first(ordering_offsets::group));
      for (std::int32_t c = begin; c < end; ++c)
        prefetch(w_.state_.get() + p.rank[static_cast<std::size_t>(c)]);
      if constexpr (has_data<Tensor>::value) {
        for (std::size_t i = 0; i < std::min(prefetched, p.got); ++i) prefetch_run(p.offsets[i], begin, end);
      }
    }

    // Reads the group `p` for its orbits R + c, c = p.begin .. p.end - 1;
    // false when halt(r), asked about every 2^15 reads of a large group,
    // answered yes.
    template <class Halt>
    bool read_group(planned_group& p, Halt&& halt, std::size_t r) {
      const std::int32_t begin = p.begin;
      const std::int32_t end = p.end;
      const std::int32_t lowest = p.lowest;
      const std::int64_t* const rank = p.rank.data();
      orbit_state* const state = w_.state_.get();
      for (std::int32_t c = begin; c < end; ++c) {
        const auto u = static_cast<std::size_t>(c);
        if (c > lowest) {
          local_first_[u] = state[rank[c]].first;
          local_sum_[u] = state[rank[c]].sum;
        } else {
          local_sum_[u] = sum_type{0};
        }
      }
      std::int64_t taken = 0;
      std::size_t batches = 0;
      bool opening = true;
      while (true) {
        const std::size_t got = opening ? p.got : p.orderings.take(p.offsets);
        const std::int64_t* offsets = p.offsets.data();
        if (opening) {  // the group's first ordering is the sorted tuple of its new orbits
          for (std::int32_t c = begin; c < end && c <= lowest; ++c)
            local_first_[static_cast<std::size_t>(c)] = static_cast<first_type>(at(offsets[0] + c));
        }
        if constexpr (has_data<Tensor>::value) {
          constexpr std::size_t ahead = 8;
          for (std::size_t i = opening ? prefetched : 0; i < std::min(ahead, got); ++i)
            prefetch_run(offsets[i], begin, end);
          for (std::size_t i = 0; i < got; ++i) {
            if (i + ahead < got) prefetch_run(offsets[i + ahead], begin, end);
            add_run(offsets[i], begin, end);
          }
        } else {
          for (std::size_t i = 0; i < got; ++i) add_run(offsets[i], begin, end);
        }
        taken += static_cast<std::int64_t>(got);
        opening = false;
        if (p.orderings.done()) break;
        if (++batches % 64 == 0 && halt(r)) return false;
      }
      reads_ += taken * (end - begin);
      for (std::int32_t c = begin; c < end; ++c) {
        orbit_state& s = state[rank[c]];
        const auto u = static_cast<std::size_t>(c);
        s.first = local_first_[u];
        s.sum = local_sum_[u];
        s.count = c > lowest ? s.count + taken : taken;
      }
      return true;
    }

    void prefetch_run(std::int64_t base, std::int32_t begin, std::int32_t end) const {
      const auto* from = reinterpret_cast<const char*>(w_.tensor_.data() + base + begin);
      const auto* to = reinterpret_cast<const char*>(w_.tensor_.data() + base + end - 1);
      for (; from < to; from += 64) prefetch(from);
      prefetch(to);
    }

    // Adds the entries at base + c, c = begin .. end - 1, to their orbits.
    void add_run(std::int64_t base, std::int32_t begin, std::int32_t end) {
      const first_type* first = local_first_.data();
      sum_type* sum = local_sum_.data();
      bool out = false;
      for (std::int32_t c = begin; c < end; ++c) {
        const value_type x = at(base + c);
        out |= w_.test_.differs(static_cast<value_type>(first[c]), x);
        sum[c] += static_cast<sum_type>(x);
      }
      if (out) cleared_ = true;
    }

    // Writes the means of rows begin .. end - 1.
    void write_rows(std::size_t begin, std::size_t end) {
      for (std::size_t row = begin; row < end; ++row) w_.means_[row] = mean(w_.state_[row], row);
    }

    // The mean of the orbit of rank `row` with state `s`.
    [[nodiscard]] double mean(const orbit_state& s, std::size_t row) {
      if constexpr (is_wide) {
        const bool negative = s.sum < 0;
        const uint128 magnitude =
            negative ? uint128{0} - static_cast<uint128>(s.sum) : static_cast<uint128>(s.sum);
        const double m = rounded_quotient(magnitude, s.count);
        return negative ? -m : m;
      } else {
        const double m = s.sum / static_cast<double>(s.count);
        if constexpr (!is_integer) {
          if (!std::isfinite(s.sum)) {
            std::vector<std::int32_t> tuple(w_.degree_);
            monomial_at_rank(w_.n_, static_cast<std::int64_t>(row), tuple);
            return scaled_orbit_mean(w_.tensor_, span<const std::int32_t>(tuple), s.count, rescan_, m);
          }
        }
        return m;
      }
    }

    [[nodiscard]] value_type at(std::int64_t offset) const {
      return static_cast<value_type>(w_.tensor_[static_cast<std::size_t>(offset)]);
    }

    orbit_groups& w_;
    std::array<planned_group, 2> planned_;  // the group being read and the next
    ordering_offsets rescan_;               // an orbit read again for its scaled sum
    std::vector<first_type> local_first_;   // the state of the group's orbits, by c
    std::vector<sum_type> local_sum_;
    std::vector<std::int64_t> after_;  // scratch of tuple_ranks::with_each
    const run* job_ = nullptr;         // the run being read
    std::size_t next_ = 0;             // a wave's next group in the list
    std::vector<std::int32_t> group_;  // a range's next group, of rank next_group_,
    std::int64_t next_group_ = 0;      // down to the rank bottom_
    std::int64_t bottom_ = 0;
    bool cleared_ = false;
    std::int64_t reads_ = 0;
  };

  std::int32_t n_;
  std::size_t degree_;
  std::size_t rows_;
  const Tensor& tensor_;
  span<double> means_;
  orbit_tolerance_test<value_type> test_;
  tuple_ranks ranks_;
  std::int32_t threads_;
  std::vector<std::int32_t> groups_;  // d - 1 indices each, wave after wave
  std::vector<run> runs_;
  std::unique_ptr<orbit_state[]> state_;  // by rank
  std::atomic<bool> cleared_{false};
};

// Ranks of sorted tuples of d indices below n by their heights: the rank
// is the sum over v = 1 .. n - 1 of C(t_v + n - v - 1, n - v), t_v the
// number of indices >= v (the monomials before the tuple that agree with
// it on the indices below v and hold more of index v - 1).  Adding index i
// raises t_v by one for v = 1 .. i, each raising the rank by
// C(t_v + n - v - 1, n - v - 1).
class height_ranks {
 public:
  height_ranks(std::int32_t n, std::int32_t d)
      : degree_(static_cast<std::size_t>(d)),
        whole_(static_cast<std::size_t>(n) * (degree_ + 1), 0),
        step_(static_cast<std::size_t>(n) * (degree_ + 1), 0) {
    for (std::int32_t v = 1; v < n; ++v) {
      for (std::int32_t t = 0; t <= d; ++t) {
        const std::int64_t top = static_cast<std::int64_t>(t) + n - v - 1;
        const std::size_t at = static_cast<std::size_t>(v) * (degree_ + 1) + static_cast<std::size_t>(t);
        whole_[at] = top < n - v ? 0 : binomial64(top, n - v);
        if (t < d) step_[at] = binomial64(top, n - v - 1);
      }
    }
  }

  // C(t + n - v - 1, n - v): the term of index v at height t.
  [[nodiscard]] std::int64_t whole(std::size_t v, std::size_t t) const {
    return whole_[v * (degree_ + 1) + t];
  }
  // What adding an index >= v at height t adds to that term.
  [[nodiscard]] std::int64_t step(std::size_t v, std::size_t t) const { return step_[v * (degree_ + 1) + t]; }

 private:
  std::size_t degree_;
  std::vector<std::int64_t> whole_;
  std::vector<std::int64_t> step_;
};

// The walk by sorted tail, for shapes of few orbits (orbit_stream_shape):
// the tensor is read in rows of its first `tail` positions, each row a
// block of consecutive entries.  The indices of a row's other positions
// (its head) are one ordering of a sorted tuple, and every ordering of the
// same tuple maps position j of its row to the same orbit, the tuple's
// indices with j's.  So the rows are read by head tuple, in rank order, and
// for each tuple its orderings in lexicographic order: one row of
// accumulators, which stays in the core's nearest cache, takes them
// element by element; when the tuple is done the row is folded into sums
// by orbit, which the tuple's orbits and their first entries, listed when
// it starts, name.  The rows, in that order, are cut into runs by the
// shape alone; each run keeps its own sums by orbit, and the runs' sums
// are added in run order, so the means do not depend on the thread count.
// Floating-point sums are kept in three parts: the plain sum, the exact
// errors of its additions summed beside it in the same way, and the
// errors of those added plainly; each mean then lies within one unit in
// the last place of the exact mean plus (count 2^-53)^3 times the mean
// magnitude of the orbit's entries, which is a few units unless the
// entries cancel to below 2^-60 or so of their size.  Integers are summed
// exactly and their means rounded once.  Without means the walk stops at
// the first row it finds with an entry outside the tolerance.  Where every
// head tuple's row of accumulators fits in a core's cache
// (orbit_stream_split::in_storage_order) the rows are read in storage
// order instead, each added to its head tuple's row and all folded at the
// run's end: the memory is read front to back.
template <class Tensor>
class orbit_stream {
 public:
  using value_type = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<const Tensor&>()[0])>>;

  // `tuples`, when not empty, receives the orbits' sorted 1-based index
  // tuples as the columns of an orbits x d matrix.
  orbit_stream(std::int32_t n, std::int32_t d, const Tensor& tensor, const orbit_stream_split& split,
               double tolerance, span<double> means, span<double> tuples, std::int32_t threads)
      : n_(n),
        degree_(static_cast<std::size_t>(d)),
        split_(split),
        row_(static_cast<std::size_t>(split.row)),
        heads_(static_cast<std::size_t>(split.heads)),
        rows_(static_cast<std::size_t>(orbit_means_size(n, d).entries) / row_),
        orbits_(static_cast<std::size_t>(monomial_count(n, d))),
        rows_per_run_((rows_ + static_cast<std::size_t>(split.runs) - 1) /
                      static_cast<std::size_t>(split.runs)),
        runs_((rows_ + rows_per_run_ - 1) / rows_per_run_),
        ahead_rows_(std::max<std::size_t>(1, 65536 / (row_ * sizeof(value_type)))),
        tensor_(tensor),
        means_(means),
        tuples_(tuples),
        tolerance_(tolerance),
        test_(tolerance),
        heights_(n, d),
        head_heights_(n, d - split.tail),
        strides_(tensor_strides(n, d)),
        threads_(threads),
        tail_(static_cast<std::size_t>(split.tail)),
        tail_heights_(row_, 0),
        blocks_(split.in_storage_order ? heads_ : 1),
        ring_(ring_size(ahead_rows_)),
        head_start_(heads_ + 1, 0),
        first_of_(orbits_, first_type{}),
        count_(orbits_, 0) {
    list_rows();
    if (split.in_storage_order) {
      table_orbit_.resize(heads_ * row_);
      table_first_.resize(heads_ * row_);
    }
    if (!means_.empty()) {
      if (threads_ > 1) {
        run_sums_.resize(runs_);
      } else {
        totals_.assign(orbits_, part{total_sum{}, 0.0, 0.0});
      }
    }
  }

  // On up to the threads given (share_runs), in waves: lists each orbit's
  // count and first entry (and its tuple, when asked for) by ranges of
  // orbits (and in storage order then each head's row of orbits and first
  // entries, by ranges of heads), so that the threads wake while the
  // calling thread starts the lists;
  // reads the tensor, the calling thread polling `interrupt`; then writes
  // the means, when asked for, by ranges of orbits.  Returns whether an
  // entry clears the flag.
  bool walk(interrupt_check& interrupt) {
    const bool with_means = !means_.empty();
    const std::size_t lists = (orbits_ + orbits_per_range - 1) / orbits_per_range;
    const std::size_t head_lists =
        split_.in_storage_order ? (heads_ + heads_per_range - 1) / heads_per_range : 0;
    const std::size_t reads = lists + head_lists;  // the first read run
    const std::size_t ranges = with_means ? lists : 0;
    share_runs(
        reads + runs_ + ranges, threads_, &interrupt, 8,
        [&] {
          return [walk = this, w = std::make_unique<worker>(*this), lists, reads](std::size_t r, auto&& halt,
                                                                                  std::size_t& at) {
            at = r;
            if (r < lists) {
              walk->list_orbits(r * orbits_per_range, std::min(walk->orbits_, (r + 1) * orbits_per_range));
              return true;
            }
            if (r < reads) {
              const std::size_t q = r - lists;
              walk->list_heads(*w, q * heads_per_range, std::min(walk->heads_, (q + 1) * heads_per_range));
              return true;
            }
            if (r >= reads + walk->runs_) {
              walk->write_means(r - reads - walk->runs_);
              return true;
            }
            return walk->read_run(*w, r - reads, halt);
          };
        },
        [&](std::size_t r) {
          if (r < lists) return std::size_t{0};
          if (r < reads) return lists;
          return r < reads + runs_ ? reads : reads + runs_;
        });
    return cleared_.load();
  }

 private:
  static constexpr bool is_integer = std::is_integral_v<value_type>;
  static constexpr bool is_wide = is_integer && sizeof(value_type) == 8;
  static constexpr bool is_unsigned_wide = is_wide && !std::is_signed_v<value_type>;
  // A row's accumulators: the plain sum of doubles (with its error beside
  // it), or an exact integer sum; a row is folded at least every 2^31 rows,
  // so no more than that many entries of a 32-bit integer reach one.
  using row_sum = std::conditional_t<
      !is_integer, double,
      std::conditional_t<is_wide, std::conditional_t<is_unsigned_wide, uint128, int128>, std::int64_t>>;
  using total_sum =
      std::conditional_t<!is_integer, double, std::conditional_t<is_unsigned_wide, uint128, int128>>;
  using first_type = std::conditional_t<std::is_same_v<value_type, bool>, unsigned char, value_type>;
  static constexpr std::size_t most_rows_unfolded = std::size_t{1} << 31;
  // How many orbits one run of the listing or of the writing of the means
  // takes, and how many heads one run of the listing in storage order.
  // With 1024 the 5005 orbits of (10, 6) made waves of 5 runs of 40 to 75
  // microseconds each, while the other threads waited.
  static constexpr std::size_t orbits_per_range = 256;
  static constexpr std::size_t heads_per_range = 64;
  // Once a run only adds, the rows of a stored tensor of doubles are handed
  // to the vector loop up to this many at a time: rows of 25 to 100
  // entries cost about as much to step one by one as to add.
  static constexpr bool adds_in_batches = std::is_same_v<value_type, double> && has_data<Tensor>::value;
  static constexpr std::size_t rows_a_batch = 32;

  // An orbit's sum over one run or more: the plain sum, and for doubles the
  // errors of its additions.
  struct part {
    total_sum sum;
    double error;
    double residue;

    part() {}  // NOLINT: unset on purpose
    part(total_sum s, double e, double r) : sum(s), error(e), residue(r) {}

    // Adds a sum of the same kind.
    void add(const part& p) {
      if constexpr (is_integer) {
        sum += p.sum;
      } else {
        add_parts_to(p.sum, p.error, p.residue, sum, error, residue);
      }
    }
  };

  // Steps the rows of a run in order: the head's ordering being read,
  // from its last position back, so that the nearest positions change
  // most often and rows read one after another lie close together; its
  // offset, and the offsets of its last k positions (prefix[k]).
  struct cursor {
    std::size_t head = 0;
    std::size_t row = 0;
    std::vector<std::int32_t> sorted;  // the head tuple
    std::vector<std::int32_t> ordering;
    std::vector<std::int64_t> prefix;
  };

  // The sums by orbit of the orbits a run met, by ascending orbit.
  struct run_sums {
    std::vector<std::int32_t> orbits;
    std::vector<part> sums;
  };

  // A row ahead of its read: its offset and whether it starts a head tuple.
  struct planned_row {
    std::int64_t offset = 0;
    bool fresh = false;
  };

  struct worker {
    explicit worker(const orbit_stream& walk)
        : sum(walk.blocks_ * walk.row_, row_sum{}),
          error(is_integer ? 0 : walk.blocks_ * walk.row_, 0.0),
          residue(is_integer ? 0 : walk.blocks_ * walk.row_, 0.0),
          entries(has_data<Tensor>::value ? 0 : walk.row_),
          orbit(walk.row_),
          first(walk.row_),
          planned(walk.ring_),
          counts(static_cast<std::size_t>(walk.n_)),
          both(static_cast<std::size_t>(walk.n_)),
          parts(walk.means_.empty() ? 0 : walk.orbits_, part{total_sum{}, 0.0, 0.0}),
          met(walk.means_.empty() ? 0 : (walk.orbits_ + 63) / 64, 0),
          touched(walk.split_.in_storage_order ? walk.heads_ : 0, 0),
          digits(walk.degree_ - walk.tail_) {}
    worker(const worker&) = delete;
    worker& operator=(const worker&) = delete;
    ~worker() {
      each_met([](std::size_t) {});
    }

    // Calls keep(orbit) for each orbit the run met, ascending, and clears
    // its sum and the marks.
    template <class Keep>
    void each_met(Keep&& keep) {
      for (std::size_t k = 0; k < met.size(); ++k) {
        for (std::uint64_t word = met[k]; word != 0; word &= word - 1) {
          const std::size_t orbit = k * 64 + static_cast<std::size_t>(trailing_zeros(word));
          keep(orbit);
          parts[orbit] = part{total_sum{}, 0.0, 0.0};
        }
        met[k] = 0;
      }
    }

    std::vector<row_sum> sum;  // by position in the row
    std::vector<double> error;
    std::vector<double> residue;
    std::vector<value_type> entries;   // a row of a tensor that is not stored
    std::vector<std::int32_t> orbit;   // the head's orbit at each position
    std::vector<first_type> first;     // and that orbit's first entry
    std::vector<planned_row> planned;  // the rows ahead, in a ring
    std::vector<std::int32_t> sorted;  // the head tuple being read
    std::vector<std::int32_t> counts;  // the heights of the head's indices
    std::vector<std::int32_t> both;    // and of those with a row's positions after the first
    cursor ahead;
    // The run's sums by orbit, zero but for those the run met: the fold adds
    // to them without asking which (a branch the processor guessed wrong
    // for most orbits of a run), and keep_sums clears them, as does the
    // worker's end those of a run cut short, so that the next call finds
    // its block zero (zeroing 1 MB a worker took a ninth of (20, 5)).
    kept_vector<part, true> parts;
    std::vector<std::uint64_t> met;      // which orbits the run met, a bit each
    std::vector<unsigned char> touched;  // in storage order: which heads the run met
    std::vector<std::int32_t> digits;    // and the head's indices
  };

  // The ring's size for `ahead` rows planned ahead: the least power of 2
  // above, so that a row's place costs a mask, not a division.
  static std::size_t ring_size(std::size_t ahead) {
    std::size_t size = 1;
    while (size <= ahead) size *= 2;
    return size;
  }

  // The orderings of a sorted tuple: d! / prod(c!) over its counts c.
  // Each step's product stays below n^d (k + 1), k < 63.
  static std::int64_t multinomial(span<const std::int32_t> sorted) {
    std::uint64_t count = 1;
    for (std::size_t k = 0, same = 0; k < sorted.size(); ++k) {
      same = k > 0 && sorted[k] == sorted[k - 1] ? same + 1 : 1;
      count *= k + 1;
      if (same > 1) count /= same;  // a division costs tens of cycles, a third of listing (10, 6)
    }
    return static_cast<std::int64_t>(count);
  }

  // Lists the heights of the indices of a row's positions after the first
  // (height_ranks), by those indices, and the first row of each head tuple:
  // the tuple's orderings follow one another.
  void list_rows() {
    const auto n = static_cast<std::size_t>(n_);
    for (std::size_t g = 0; g < row_ / n; ++g) {
      for (std::size_t k = 1, rest = g; k < tail_; ++k, rest /= n) {
        for (std::size_t v = 1; v <= rest % n; ++v) ++tail_heights_[g * n + v];
      }
    }
    monomial_walk heads(n_, static_cast<std::int32_t>(degree_ - tail_));
    for (std::size_t h = 0; h < heads_; ++h, (void)heads.next())
      head_start_[h + 1] = head_start_[h] + static_cast<std::size_t>(multinomial(heads.tuple()));
  }

  // Lists the number of entries and the first entry (that of its sorted
  // tuple) of orbits begin .. end - 1.  The first entries lie far apart:
  // their offsets are found and fetched some orbits ahead of their reads.
  void list_orbits(std::size_t begin, std::size_t end) {
    constexpr std::size_t ahead = 32;
    std::array<std::int64_t, ahead> offsets{};
    std::vector<std::int32_t> tuple(degree_);
    monomial_at_rank(n_, static_cast<std::int64_t>(begin), tuple);
    // Lists orbit m, the one after the last listed (or `begin`).
    auto list = [&](std::size_t m) {
      if (m > begin) (void)next_monomial(tuple, n_);
      std::int64_t offset = 0;
      for (std::size_t k = 0; k < degree_; ++k) offset += tuple[k] * strides_[k];
      offsets[m % ahead] = offset;
      count_[m] = multinomial(tuple);
      if (!tuples_.empty()) {
        for (std::size_t k = 0; k < degree_; ++k) tuples_[m + k * orbits_] = tuple[k] + 1.0;
      }
      if constexpr (has_data<Tensor>::value) prefetch(tensor_.data() + offset);
    };
    for (std::size_t m = begin; m < std::min(end, begin + ahead); ++m) list(m);
    for (std::size_t m = begin; m < end; ++m) {
      const std::int64_t offset = offsets[m % ahead];
      if (m + ahead < end) list(m + ahead);
      first_of_[m] = static_cast<first_type>(at(offset));
    }
  }

  // Lists, in storage order, the orbit and first entry of every position
  // of heads begin .. end - 1.
  void list_heads(worker& w, std::size_t begin, std::size_t end) {
    w.sorted.resize(degree_ - tail_);
    monomial_at_rank(n_, static_cast<std::int64_t>(begin), w.sorted);
    for (std::size_t h = begin; h < end; ++h) {
      if (h > begin) (void)next_monomial(w.sorted, n_);
      list_head(w.sorted, w.counts, w.both, table_orbit_.data() + h * row_, table_first_.data() + h * row_);
    }
  }

  // Places c at row `row`: its head tuple found among the heads' first
  // rows, and its ordering stepped from the sorted one.
  void place(cursor& c, std::size_t row) const {
    c.head = static_cast<std::size_t>(std::upper_bound(head_start_.begin(), head_start_.end(), row) -
                                      head_start_.begin()) -
             1;
    c.sorted.resize(degree_ - tail_);
    monomial_at_rank(n_, static_cast<std::int64_t>(c.head), c.sorted);
    c.ordering = c.sorted;
    for (std::size_t q = head_start_[c.head]; q < row; ++q) (void)next_ordering(c.ordering);
    c.row = row;
    c.prefix.resize(c.ordering.size() + 1);
    locate(c, 0);
  }

  // Steps c to the next row; whether it starts a new head tuple.
  bool step(cursor& c) const {
    ++c.row;
    if (c.row == head_start_[c.head + 1]) {
      ++c.head;
      if (c.head < heads_) {
        (void)next_monomial(c.sorted, n_);
        c.ordering = c.sorted;
        locate(c, 0);
      }
      return true;
    }
    locate(c, next_ordering(c.ordering));
    return false;
  }

  // The offsets of c's positions from k on.
  void locate(cursor& c, std::size_t k) const {
    for (; k < c.ordering.size(); ++k)
      c.prefix[k + 1] = c.prefix[k] + c.ordering[k] * strides_[degree_ - 1 - k];
  }

  // Lists the orbit and first entry of each position of the row for the
  // head tuple w.sorted: for each choice of the row's positions after the
  // first, the rank of those indices with the head's, then each first
  // index's steps from it (height_ranks).
  void start_head(worker& w) const { list_head(w.sorted, w.counts, w.both, w.orbit.data(), w.first.data()); }

  // The same for the head tuple `sorted` into orbit and first (a row
  // each); counts and heights (n each) are scratch.
  void list_head(span<const std::int32_t> sorted, span<std::int32_t> counts, span<std::int32_t> heights,
                 std::int32_t* orbits, first_type* firsts) const {
    const auto n = static_cast<std::size_t>(n_);
    std::fill(counts.begin(), counts.end(), 0);
    for (const std::int32_t v : sorted) {
      for (std::int32_t u = 1; u <= v; ++u) ++counts[static_cast<std::size_t>(u)];
    }
    for (std::size_t g = 0; g < row_ / n; ++g) {
      const std::int32_t* tail = tail_heights_.data() + g * n;
      std::int64_t rank = 0;
      for (std::size_t v = 1; v < n; ++v) {
        heights[v] = counts[v] + tail[v];
        rank += heights_.whole(v, static_cast<std::size_t>(heights[v]));
      }
      std::int32_t* orbit = orbits + g * n;
      first_type* first = firsts + g * n;
      for (std::size_t c = 0; c < n; ++c) {
        if (c > 0) rank += heights_.step(c, static_cast<std::size_t>(heights[c]));
        orbit[c] = static_cast<std::int32_t>(rank);
        first[c] = first_of_[static_cast<std::size_t>(rank)];
      }
    }
  }

  // Reads the rows of run r; false when halt(r), asked every 2^14 entries
  // or so, answered yes.
  template <class Halt>
  bool read_run(worker& w, std::size_t r, Halt&& halt) {
    if (split_.in_storage_order) return read_in_order(w, r, halt);
    const std::size_t begin = r * rows_per_run_;
    const std::size_t end = std::min(rows_, begin + rows_per_run_);
    const bool with_means = !means_.empty();
    place(w.ahead, begin);
    w.sorted = w.ahead.sorted;
    start_head(w);
    // The ring holds the offsets of the rows from `row` to ahead.row - 1.
    // Those planned before the first read are fetched at once; each later
    // one while the row planned before it is read (read_row).
    auto plan = [&] {
      planned_row& p = w.planned[w.ahead.row & (ring_ - 1)];
      p.offset = w.ahead.prefix.back();
      p.fresh = step(w.ahead);
      return p.offset;
    };
    while (w.ahead.row < end && w.ahead.row < begin + ahead_rows_) {
      const std::int64_t offset = plan();
      if constexpr (has_data<Tensor>::value) fetch(offset, 0, row_);
    }
    const std::size_t polled_rows = std::max<std::size_t>(1, (std::size_t{1} << 14) / row_);
    bool out = false;
    bool test = true;  // whether the flag may still hold: once cleared, the rows are only added
    std::size_t unfolded = 0;
    std::array<std::size_t, rows_a_batch> from{};
    std::array<std::size_t, rows_a_batch> fetched{};
    for (std::size_t row = begin, poll = 0; row < end;) {
      if (poll == 0) {
        poll = polled_rows;
        if (halt(r)) return false;
        test = !out && !cleared_.load(std::memory_order_relaxed);
        if (!with_means && !test) return true;
      }
      // The rows up to the end of the head tuple (or a poll, or the fold
      // every most_rows_unfolded rows), read as one batch once only added;
      // else one.
      const bool whole_batch = adds_in_batches && with_means && !test;
      planned_row last;
      std::size_t count = 0;
      do {
        const std::int64_t next = w.ahead.row < end ? plan() : -1;
        last = w.planned[(row + count) & (ring_ - 1)];
        from[count] = static_cast<std::size_t>(last.offset);
        fetched[count] = next >= 0 ? static_cast<std::size_t>(next) : no_fetch;
        ++count;
      } while (whole_batch && count < std::min(rows_a_batch, poll) && row + count < end && !last.fresh &&
               unfolded + count < most_rows_unfolded);
      if (whole_batch) {
        if constexpr (adds_in_batches) {
          add_rows_in_parts(tensor_.data(), row_, count, from.data(), fetched.data(), unfolded == 0,
                            w.sum.data(), w.error.data(), w.residue.data());
        }
      } else {
        const value_type* x = row_entries(w, from[0]);
        const std::int64_t next = fetched[0] == no_fetch ? -1 : static_cast<std::int64_t>(fetched[0]);
        if (read_row(w, x, w.first.data(), 0, next, test)) {
          out = true;
          test = false;
          if (!with_means) break;
        }
      }
      row += count;
      poll -= count;
      if (with_means) unfolded += count;
      if (with_means && (last.fresh || row == end || unfolded == most_rows_unfolded)) {
        fold(w, 0, w.orbit.data());
        unfolded = 0;
      }
      if (last.fresh && row < end) {
        (void)next_monomial(w.sorted, n_);
        start_head(w);
      }
    }
    if (out) cleared_.store(true, std::memory_order_relaxed);
    if (with_means) keep_sums(w, r);
    return true;
  }

  // The same in storage order: the head of each row ranked by its heights
  // (height_ranks), which the step from row to row changes by one index.
  template <class Halt>
  bool read_in_order(worker& w, std::size_t r, Halt&& halt) {
    const std::size_t begin = r * rows_per_run_;
    const std::size_t end = std::min(rows_, begin + rows_per_run_);
    const auto n = static_cast<std::size_t>(n_);
    // w.counts[v]: how many of the head's indices are v or more.
    std::fill(w.counts.begin(), w.counts.end(), 0);
    for (std::size_t k = 0, rest = begin; k < w.digits.size(); ++k, rest /= n) {
      w.digits[k] = static_cast<std::int32_t>(rest % n);
      for (std::size_t v = 1; v <= rest % n; ++v) ++w.counts[v];
    }
    std::size_t head = 0;
    for (std::size_t v = 1; v < n; ++v)
      head += static_cast<std::size_t>(head_heights_.whole(v, static_cast<std::size_t>(w.counts[v])));
    const std::size_t polled_rows = std::max<std::size_t>(1, (std::size_t{1} << 14) / row_);
    const std::size_t ahead = std::max<std::size_t>(1, 16384 / (row_ * sizeof(value_type)));
    const bool with_means = !means_.empty();
    // Steps `head` to the next row's: the first index below n - 1 rises,
    // those before it return to 0 (each lowering every height).
    auto step_head = [&] {
      std::size_t k = 0;
      for (; k < w.digits.size() && w.digits[k] == n_ - 1; ++k) {
        w.digits[k] = 0;
        for (std::size_t v = 1; v < n; ++v)
          head -= static_cast<std::size_t>(head_heights_.step(v, static_cast<std::size_t>(--w.counts[v])));
      }
      if (k < w.digits.size()) {
        const auto v = static_cast<std::size_t>(++w.digits[k]);
        head += static_cast<std::size_t>(head_heights_.step(v, static_cast<std::size_t>(w.counts[v]++)));
      }
    };
    std::array<std::size_t, rows_a_batch> at{};
    bool out = false;
    bool test = true;
    for (std::size_t row = begin, poll = 0; row < end;) {
      if (poll == 0) {
        poll = polled_rows;
        if (halt(r)) return false;
        test = !out && !cleared_.load(std::memory_order_relaxed);
        if (!with_means && !test) return true;
      }
      if constexpr (adds_in_batches) {
        if (with_means && !test) {
          const std::size_t count = std::min({rows_a_batch, poll, end - row});
          for (std::size_t i = 0; i < count; ++i) {
            at[i] = head * row_;
            w.touched[head] = 1;
            step_head();
          }
          const std::size_t fetched = row + ahead < end ? std::min(count, end - ahead - row) : 0;
          add_rows_in_parts(tensor_.data() + row * row_, row_, count, at.data(), w.sum.data(), w.error.data(),
                            w.residue.data(), ahead, fetched);
          row += count;
          poll -= count;
          continue;
        }
      }
      const value_type* x = row_entries(w, row * row_);
      // The entries about 16 KB ahead, fetched while this row is read: the
      // processor's own fetching falls behind beside the accumulators.
      const std::int64_t next = row + ahead < end ? static_cast<std::int64_t>((row + ahead) * row_) : -1;
      if (with_means) w.touched[head] = 1;
      if (read_row(w, x, table_first_.data() + head * row_, head * row_, next, test)) {
        out = true;
        test = false;
        if (!with_means) break;
      }
      step_head();
      ++row;
      --poll;
    }
    if (out) cleared_.store(true, std::memory_order_relaxed);
    if (with_means) {
      for (std::size_t head = 0; head < heads_; ++head) {
        if (w.touched[head] == 0) continue;
        w.touched[head] = 0;
        fold(w, head * row_, table_orbit_.data() + head * row_);
      }
      keep_sums(w, r);
    }
    return true;
  }

  // Fetches entries from .. to - 1 of the row at `offset` into the cache.
  void fetch(std::int64_t offset, std::size_t from, std::size_t to) const {
    const auto* row = reinterpret_cast<const char*>(tensor_.data() + offset);
    for (std::size_t b = from * sizeof(value_type); b < to * sizeof(value_type); b += 64) prefetch(row + b);
  }

  // Tests the row x against the first entries `first` (with means, only
  // when `test`: the flag may still hold) and, with means, adds it to the
  // worker's accumulators from `at` on; whether an entry tested lies
  // outside the tolerance.  The row at offset `next` (none when
  // negative) is fetched a piece at a time beside the reads: fetched
  // whole, the lines of a row of 8 KB outnumber the misses a core keeps
  // in flight, and one thread read (10, 8) at three quarters of the speed.
  bool read_row(worker& w, const value_type* x, const first_type* first, std::size_t at, std::int64_t next,
                bool test) {
    constexpr std::size_t piece = std::max<std::size_t>(1, 512 / sizeof(value_type));
    bool out = false;
    for (std::size_t from = 0; from < row_; from += piece) {
      const std::size_t count = std::min(piece, row_ - from);
      if constexpr (has_data<Tensor>::value) {
        if (next >= 0) fetch(next, from, from + count);
      }
      const value_type* xs = x + from;
      const first_type* firsts = first + from;
      const std::size_t j = at + from;
      if (means_.empty()) {
        if (compare_row(xs, firsts, count)) return true;
      } else if constexpr (std::is_same_v<value_type, double>) {
        if (test) {
          out |= add_in_parts(xs, firsts, tolerance_, w.sum.data() + j, w.error.data() + j,
                              w.residue.data() + j, count);
        } else {
          add_in_parts(xs, w.sum.data() + j, w.error.data() + j, w.residue.data() + j, count);
        }
      } else {
        if (test) out |= compare_row(xs, firsts, count);
        if constexpr (is_integer) {
          add_row(xs, w.sum.data() + j, count);
        } else {
          add_row(xs, w.sum.data() + j, w.error.data() + j, w.residue.data() + j, count);
        }
      }
    }
    return out;
  }

  // The row of entries from `base` on: in place when the tensor is stored,
  // else copied into the worker.
  const value_type* row_entries(worker& w, std::size_t base) const {
    if constexpr (has_data<Tensor>::value) {
      return tensor_.data() + base;
    } else {
      for (std::size_t j = 0; j < row_; ++j) w.entries[j] = at(base + j);
      return w.entries.data();
    }
  }

  // Whether one of `count` entries x lies outside the tolerance of its
  // orbit's first entry.  Written with plain arrays and the entries outside
  // counted in a double, a form the compiler runs a few entries per
  // instruction.
  bool compare_row(const value_type* x, const first_type* first, std::size_t count) const {
    if constexpr (std::is_same_v<value_type, double>) {
      return count_outside(first, x, count, tolerance_) != 0.0;
    } else {
      double outside = 0.0;
      for (std::size_t j = 0; j < count; ++j)
        outside += test_.differs(static_cast<value_type>(first[j]), x[j]) ? 1.0 : 0.0;
      return outside != 0.0;
    }
  }

  // Adds `count` entries x to integer accumulators.
  static void add_row(const value_type* x, row_sum* sum, std::size_t count) {
    for (std::size_t j = 0; j < count; ++j) sum[j] += static_cast<row_sum>(x[j]);
  }

  // Adds `count` entries x (of floats) to floating-point accumulators in
  // three parts, as add_in_parts does for doubles.
  static void add_row(const value_type* x, double* sum, double* error, double* residue, std::size_t count) {
    for (std::size_t j = 0; j < count; ++j)
      add_to_parts(static_cast<double>(x[j]), sum[j], error[j], residue[j]);
  }

  // Adds the row of accumulators from `at` on, of the orbits `orbits`,
  // into the run's sums by orbit and clears it.
  void fold(worker& w, std::size_t at, const std::int32_t* orbits) {
    if constexpr (!is_integer) {
      static_assert(std::is_standard_layout_v<part> && sizeof(part) == 3 * sizeof(double) &&
                    offsetof(part, error) == sizeof(double) && offsetof(part, residue) == 2 * sizeof(double));
      fold_in_parts(orbits, row_, w.sum.data() + at, w.error.data() + at, w.residue.data() + at,
                    reinterpret_cast<double*>(w.parts.data()), w.met.data());
    } else {
      for (std::size_t j = at; j < at + row_; ++j) {
        const auto orbit = static_cast<std::size_t>(orbits[j - at]);
        w.met[orbit / 64] |= std::uint64_t{1} << (orbit % 64);
        w.parts[orbit].sum += static_cast<total_sum>(w.sum[j]);
        w.sum[j] = row_sum{};
      }
    }
  }

  // Keeps the sums of the orbits run r met, by ascending orbit.  On one
  // thread the runs end in order, and each is added to the totals as it
  // ends, in the order write_means would add it: no copies, whose fresh
  // pages each call cost (10, 6) a sixth of its time.
  void keep_sums(worker& w, std::size_t r) {
    if (!totals_.empty()) {
      w.each_met([&](std::size_t orbit) { totals_[orbit].add(w.parts[orbit]); });
      return;
    }
    run_sums& kept = run_sums_[r];
    std::size_t met = 0;
    for (const std::uint64_t word : w.met) met += static_cast<std::size_t>(bit_count(word));
    kept.orbits.resize(met);
    kept.sums.resize(met);
    std::size_t q = 0;
    w.each_met([&](std::size_t orbit) {
      kept.orbits[q] = static_cast<std::int32_t>(orbit);
      kept.sums[q++] = w.parts[orbit];
    });
  }

  // Adds the sums of the orbits of range q in run order and writes their
  // means.
  void write_means(std::size_t q) {
    const std::size_t begin = q * orbits_per_range;
    const std::size_t end = std::min(orbits_, begin + orbits_per_range);
    std::vector<part> totals(totals_.empty() ? end - begin : 0, part{total_sum{}, 0.0, 0.0});
    const part* sums = totals_.empty() ? totals.data() : totals_.data() + begin;
    for (const run_sums& kept : run_sums_) {
      std::size_t q = static_cast<std::size_t>(
          std::lower_bound(kept.orbits.begin(), kept.orbits.end(), static_cast<std::int32_t>(begin)) -
          kept.orbits.begin());
      for (; q < kept.orbits.size() && static_cast<std::size_t>(kept.orbits[q]) < end; ++q)
        totals[static_cast<std::size_t>(kept.orbits[q]) - begin].add(kept.sums[q]);
    }
    std::unique_ptr<ordering_offsets> rescan;  // made for the first orbit that needs it
    for (std::size_t orbit = begin; orbit < end; ++orbit) {
      const part& total = sums[orbit - begin];
      const std::int64_t count = count_[orbit];
      if constexpr (is_integer) {
        const bool negative = total.sum < 0;
        const uint128 magnitude =
            negative ? uint128{0} - static_cast<uint128>(total.sum) : static_cast<uint128>(total.sum);
        const double m = rounded_quotient(magnitude, count);
        means_[orbit] = negative ? -m : m;
      } else if (std::isfinite(total.sum)) {
        // The plain sum and its error may cancel: their sum is taken exactly.
        double high = 0.0;
        double low = 0.0;
        two_sum(total.sum, total.error, high, low);
        means_[orbit] = (high + (total.residue + low)) / static_cast<double>(count);
      } else {
        std::vector<std::int32_t> tuple(degree_);
        monomial_at_rank(n_, static_cast<std::int64_t>(orbit), tuple);
        if (!rescan)
          rescan = std::make_unique<ordering_offsets>(tensor_strides(n_, static_cast<std::int32_t>(degree_)));
        const double mean = scaled_orbit_mean(tensor_, span<const std::int32_t>(tuple), count, *rescan,
                                              total.sum / static_cast<double>(count));
        // Where two NaNs meet, an addition keeps one of them, and the
        // compiler may put either operand first: the sign of a NaN sum
        // (one from the tensor or one that Inf - Inf made) differed between
        // the one-thread merge and the threaded one in a build at -O1.
        // Cleared, it does not; a NaN's payload stays.
        means_[orbit] = std::isnan(mean) ? std::fabs(mean) : mean;
      }
    }
  }

  [[nodiscard]] value_type at(std::size_t offset) const { return static_cast<value_type>(tensor_[offset]); }
  [[nodiscard]] value_type at(std::int64_t offset) const { return at(static_cast<std::size_t>(offset)); }

  std::int32_t n_;
  std::size_t degree_;
  orbit_stream_split split_;
  std::size_t row_;    // entries a row
  std::size_t heads_;  // sorted head tuples
  std::size_t rows_;   // rows of the tensor
  std::size_t orbits_;
  std::size_t rows_per_run_;
  std::size_t runs_;
  std::size_t ahead_rows_;  // how far ahead the rows are fetched
  const Tensor& tensor_;
  span<double> means_;
  span<double> tuples_;
  double tolerance_;
  orbit_tolerance_test<value_type> test_;
  height_ranks heights_;
  height_ranks head_heights_;  // of the head tuples
  std::vector<std::int64_t> strides_;
  std::int32_t threads_;
  std::size_t tail_;                        // positions a row
  std::vector<std::int32_t> tail_heights_;  // by the positions after the first and index
  std::size_t blocks_;                      // rows of accumulators a worker keeps
  std::vector<std::int32_t> table_orbit_;   // in storage order: by head and position, the orbit
  std::vector<first_type> table_first_;     // and its first entry
  std::size_t ring_;                        // room for the rows planned ahead and one, a power of 2
  std::vector<std::size_t> head_start_;     // each head tuple's first row, and the rows' number
  kept_vector<first_type> first_of_;        // by orbit: its first entry
  kept_vector<std::int64_t> count_;         // and its number of entries
  std::vector<run_sums> run_sums_;          // by run, on more threads than one
  kept_vector<part> totals_;                // on one thread: by orbit, the runs' sums so far
  std::atomic<bool> cleared_{false};
};

// The sorted index tuples of every orbit of n, d (the
// degree-d monomials of n variables in degree-lexicographic order), counted
// from `first` (0 or 1), as the rows of the orbits x d matrix `out` in
// `order`; the rows are shared among up to `threads` threads.  T is double
// or std::int64_t.  argument_error badTable when out has the wrong size.
template <class T>
void orbit_tuples(std::int32_t n, std::int32_t d, span<T> out, matrix_order order, std::int64_t first,
                  std::int32_t threads) {
  const auto rows = static_cast<std::size_t>(orbit_means_size(n, d).orbits);
  const auto degree = static_cast<std::size_t>(d);
  if (out.size() != rows * degree) throw argument_error("badTable", "the tuple matrix has the wrong size");
  if (degree == 0) return;
  const bool by_rows = order == matrix_order::row_major;
  // Parts of at least 2^15 elements, about 40 microseconds of listing on
  // one thread: listed on the calling thread alone, the tuples of (30, 4)
  // took a sixth of the call on 15 threads.
  share_range(
      rows, threads,
      [&](std::size_t begin, std::size_t end) {
        std::vector<std::int32_t> tuple(degree);
        monomial_at_rank(n, static_cast<std::int64_t>(begin), tuple);
        for (std::size_t r = begin; r < end; ++r) {
          if (r > begin) (void)next_monomial(tuple, n);
          for (std::size_t c = 0; c < degree; ++c)
            out[by_rows ? r * degree + c : r + c * rows] = static_cast<T>(tuple[c] + first);
        }
      },
      std::max<std::size_t>(1, (std::size_t{1} << 15) / degree));
}

// The symmetry flag (1.0 when every entry lies within the tolerance of the
// first entry of its orbit, else 0.0; a comparison with a NaN never fails)
// of the tensor whose first n^d elements `tensor` holds, column-major.
// When `table` is not empty it receives the orbits x (d + 1) table,
// column-major: row m holds the sorted 1-based index tuple of monomial m
// (degree-lexicographic order) and the mean of its orbit (NaN for d = 0,
// whose one orbit is empty); without options.tuples, the last column
// alone.  Without a table the walk stops at the first orbit (or, by head
// tuple, the first row) that clears the flag.  For d <= 1 every
// orbit has one entry, so the flag is 1 without reading the tensor.  n^d
// must fit in 64 bits.
//
// Shapes of few orbits (orbit_stream_shape) are read by head tuple by
// orbit_stream, with the table or, for a stored tensor, without; their
// means lie within the bound orbit_stream states of the exact mean.
// Other shapes add each orbit's entries in the lexicographic order of
// their index lists: the table filled by orbit_groups, the flag alone
// found by orbit_walker over runs of consecutive ranks.  Either way the
// results do not depend on the thread count (options.threads; a call
// below 2^16 entries runs on the calling thread alone).  `interrupt` is
// polled by the calling thread only; once it answers yes every thread
// stops and interrupted_error is thrown after all have ended.  Tensor:
// span of a numeric type, or anything with operator[](std::size_t) that
// converts to double.
template <class Tensor>
double orbit_means(std::int32_t n, std::int32_t d, const Tensor& tensor, span<double> table,
                   const orbit_options& options, interrupt_check& interrupt) {
  const orbit_size size = orbit_means_size(n, d);
  const auto rows = static_cast<std::size_t>(size.orbits);
  const auto degree = static_cast<std::size_t>(d);
  const bool with_table = !table.empty();
  if (!(options.tolerance >= 0.0) || std::isinf(options.tolerance)) {
    throw argument_error("badTolerance", "tol must be a real, finite, non-negative scalar");
  }
  if (with_table && table.size() != rows * (options.tuples ? degree + 1 : 1)) {
    throw argument_error("badTable", "the orbit table has the wrong size");
  }
  if (d == 0) {
    if (with_table) table[0] = std::numeric_limits<double>::quiet_NaN();
    return 1.0;
  }
  const std::int32_t threads =
      size.entries < (std::int64_t{1} << 16) ? 1 : std::max<std::int32_t>(1, options.threads);
  const span<double> means = with_table ? table.subspan(options.tuples ? rows * degree : 0, rows) : table;
  const span<double> tuples = with_table && options.tuples ? table.first(rows * degree) : span<double>();
  const orbit_stream_split split = d >= 2 ? orbit_stream_shape(n, d) : orbit_stream_split{};
  const bool streamed = split.tail > 0 && (with_table || has_data<Tensor>::value);
  // The walk by head tuple lists the tuples with its orbits, on its threads.
  if (!tuples.empty() && !streamed) orbit_tuples(n, d, tuples, matrix_order::column_major, 1, threads);
  if (d == 1) {
    for (std::size_t i = 0; with_table && i < rows; ++i) {
      means[i] = static_cast<double>(tensor[i]);
      if (i % (std::size_t{1} << 20) == 0 && interrupt.requested()) throw interrupted_error();
    }
    return 1.0;
  }

  if (streamed) {
    return orbit_stream<Tensor>(n, d, tensor, split, options.tolerance, means, tuples, threads)
                   .walk(interrupt)
               ? 0.0
               : 1.0;
  }
  if (with_table)
    return orbit_groups<Tensor>(n, d, tensor, means, options.tolerance, threads).walk(interrupt) ? 0.0 : 1.0;

  // The flag alone, orbit by orbit: runs of about 1/32 of a thread's share
  // of the entries, and of at least 2^12 entries, so that the threads
  // finish close together; the calling thread reads 2^15 entries alone
  // first, as an asymmetric tensor is mostly told by its first orbits.
  const auto orbits = static_cast<std::int64_t>(rows);
  const double per_orbit = static_cast<double>(size.entries) / static_cast<double>(size.orbits);
  const double run_entries = std::max(4096.0, static_cast<double>(size.entries) / (32.0 * threads));
  const std::int64_t run = std::max<std::int64_t>(1, static_cast<std::int64_t>(run_entries / per_orbit));
  const std::int64_t runs = (orbits + run - 1) / run;
  const std::int64_t alone =
      std::min(runs, static_cast<std::int64_t>(std::ceil(32768.0 / (per_orbit * static_cast<double>(run)))));
  std::atomic<bool> cleared{false};
  auto walk_runs = [&](std::int64_t first_run, std::int64_t count, std::int32_t walkers) {
    share_runs(static_cast<std::size_t>(count), walkers, &interrupt, 1, [&] {
      return [&, walker = std::make_unique<orbit_walker<Tensor>>(n, d, tensor, options.tolerance)](
                 std::size_t r, auto&& halt, std::size_t& at) {
        at = r;
        if (cleared.load(std::memory_order_relaxed)) return true;
        const std::int64_t first = (first_run + static_cast<std::int64_t>(r)) * run;
        const bool whole = walker->walk(first, std::min(run, orbits - first),
                                        [&] { return halt(r) || cleared.load(std::memory_order_relaxed); });
        if (walker->cleared()) cleared.store(true, std::memory_order_relaxed);
        return whole || cleared.load(std::memory_order_relaxed);
      };
    });
  };
  walk_runs(0, alone, 1);
  if (!cleared.load() && alone < runs) walk_runs(alone, runs - alone, threads);
  return cleared.load() ? 0.0 : 1.0;
}

// The same on the calling thread alone, with the default tolerance and no
// interruption.
template <class Tensor>
double orbit_means(std::int32_t n, std::int32_t d, const Tensor& tensor, span<double> table) {
  never_interrupted never;
  return orbit_means(n, d, tensor, table, orbit_options{}, never);
}

}  // namespace hompoly
