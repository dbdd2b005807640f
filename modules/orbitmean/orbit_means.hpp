// Orbit means of a tensor: for every sorted index tuple, the entries at its
// distinct orderings, tested against the first of them and averaged.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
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

#include "hompoly/enumerate.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/interrupt.hpp"
#include "hompoly/permutations.hpp"
#include "hompoly/portable.hpp"
#include "hompoly/span.hpp"

namespace hompoly {

// The sizes of one call: `entries` = n^d, the least number of tensor
// elements it reads from (saturated at 2^63 - 1, which no n^d equals, with
// `orbits` left 0), `orbits` = C(n + d - 1, d), the rows of the table, and
// `working_bytes`, what the walk allocates besides the table when it runs
// on `threads` threads.  count_error "n=<n+d-1> < k=<d>" for n < 1 with
// d >= 1, argument_error badCount for n < 1 with d = 0, badDegree for d < 0.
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

// The default absolute tolerance of the symmetry test.
inline constexpr double orbit_tolerance = 1e-10;

// How a call runs: the absolute tolerance of the symmetry test (finite and
// non-negative, else argument_error badTolerance) and the number of
// threads the walk may use (1: the calling thread only).
struct orbit_options {
  double tolerance = orbit_tolerance;
  std::int32_t threads = 1;
};

// The thread count of a call: HOMPOLY_NUM_THREADS when it holds a positive
// integer, else the hardware's (at least 1).
[[nodiscard]] std::int32_t orbit_thread_count();

// Writes into `tuple` (d entries) the sorted 0-based index tuple of the
// monomial of 0-based rank `rank` among the degree-d monomials of n
// variables, rank < C(n + d - 1, d).
void monomial_at_rank(std::int32_t n, std::int64_t rank, span<std::int32_t> tuple);

// The double nearest to magnitude / count (ties to even), count >= 1.
[[nodiscard]] double rounded_quotient(uint128 magnitude, std::int64_t count);

// The process's worker threads for orbit walks, started as a call first
// needs them and parked between calls (starting a thread costs tens of
// microseconds, as much as a small walk); joined when the program or the
// module unloads.  One call uses them at a time.
class walk_threads {
 public:
  walk_threads() = default;
  walk_threads(const walk_threads&) = delete;
  walk_threads& operator=(const walk_threads&) = delete;
  ~walk_threads();

  // The threads of this process.
  static walk_threads& shared();

  // Starts task(k) for k = 0 .. count - 1, each on a thread of its own, and
  // returns how many it started: 0 while another call holds the threads,
  // fewer than count when no more threads can be had.  finish() must
  // follow a non-zero start.
  std::size_t start(std::size_t count, std::function<void(std::size_t)> task);
  // Waits up to `wait` for the started tasks; whether they have all ended.
  bool wait_for(std::chrono::milliseconds wait);
  // Waits for the started tasks to end and frees the threads for the next call.
  void finish();

 private:
  void serve(std::size_t k);

  std::mutex mutex_;
  std::condition_variable work_;  // a new task or the end
  std::condition_variable done_;  // a task has ended
  std::vector<std::thread> threads_;
  std::function<void(std::size_t)> task_;
  std::size_t tasks_ = 0;    // how many threads take the current task
  std::size_t running_ = 0;  // how many of them have not ended it
  std::uint64_t round_ = 0;  // which task the threads last took
  bool busy_ = false;
  bool ending_ = false;
};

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

// The walk over a range of orbits on one thread.  The offsets are stepped a
// batch ahead of the reads, across orbits, and prefetched as they are found,
// so that the reads wait neither on the stepping's branches nor on memory
// one entry at a time.  A batch holds runs of orderings (segments), one per
// orbit or part of an orbit.  Each orbit's entries are compared with its
// first entry and added in lexicographic order of their index lists:
// floating-point values as doubles, integers exactly (64-bit classes in
// 128 bits, rounded once at the end).
template <class Tensor>
class orbit_walker {
 public:
  using value_type = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<const Tensor&>()[0])>>;

  orbit_walker(std::int32_t n, std::int32_t d, const Tensor& tensor, span<double> table, double tolerance)
      : n_(n),
        degree_(static_cast<std::size_t>(d)),
        rows_(table.size() / (degree_ + 1)),
        tensor_(tensor),
        table_(table),
        tolerance_(tolerance),
        whole_tolerance_(tolerance >= 0x1p64 ? std::numeric_limits<std::uint64_t>::max()
                                             : static_cast<std::uint64_t>(tolerance)),
        tuple_(degree_),
        walk_(tensor_strides(n, d)),
        rescan_(tensor_strides(n, d)),
        batches_(2) {}

  // Walks the orbits of ranks first .. first + count - 1.  Returns false
  // when stop() (asked every 64 batches) answered yes before the end.
  // Without a table the walk ends at the first orbit that clears the flag.
  template <class Stop>
  bool walk(std::int64_t first, std::int64_t count, Stop&& stop) {
    monomial_at_rank(n_, first, tuple_);
    next_row_ = static_cast<std::size_t>(first);
    end_row_ = next_row_ + static_cast<std::size_t>(count);
    row_ = next_row_;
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
  static constexpr bool is_integer = std::is_integral_v<value_type>;
  static constexpr bool is_wide = is_integer && sizeof(value_type) == 8;
  using wide_sum = std::conditional_t<std::is_signed_v<value_type>, int128, uint128>;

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
        if (!table_.empty()) {
          for (std::size_t c = 0; c < degree_; ++c)
            table_[next_row_ + c * rows_] = static_cast<double>(tuple_[c]) + 1.0;
        }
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

  // Reads the entries of `b`; false when the walk ends here (an orbit
  // cleared the flag and there is no table).
  bool consume(const batch& b) {
    std::size_t i = 0;
    for (std::size_t s = 0; s < b.segments; ++s) {
      if (fresh_) {
        first_ = at(b.offsets[i]);
        sum_ = 0.0;
        wide_ = 0;
        out_ = false;
        count_ = 0;
        fresh_ = false;
      }
      const std::size_t end = b.segment_end[s];
      count_ += static_cast<std::int64_t>(end - i);
      reads_ += static_cast<std::int64_t>(end - i);
      for (; i < end; ++i) {
        const value_type x = at(b.offsets[i]);
        out_ |= differs(x);
        if constexpr (is_wide) {
          wide_ += static_cast<wide_sum>(x);
        } else {
          sum_ += static_cast<double>(x);
        }
      }
      if (out_) {
        cleared_ = true;
        if (table_.empty()) return false;
      }
      if (b.segment_last[s]) {
        if (!table_.empty()) table_[row_ + degree_ * rows_] = mean();
        ++row_;
        fresh_ = true;
      }
    }
    return true;
  }

  [[nodiscard]] value_type at(std::int64_t offset) const {
    return static_cast<value_type>(tensor_[static_cast<std::size_t>(offset)]);
  }

  // Whether x lies farther than the tolerance from the orbit's first entry;
  // integers by the exact size of their difference (a comparison with a
  // NaN never holds).
  [[nodiscard]] bool differs(value_type x) const {
    if constexpr (is_integer) {
      using wide = std::conditional_t<std::is_signed_v<value_type>, std::int64_t, std::uint64_t>;
      const auto a = static_cast<wide>(first_);
      const auto b = static_cast<wide>(x);
      const std::uint64_t gap = a < b ? static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a)
                                      : static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b);
      return gap > whole_tolerance_;
    } else {
      return std::fabs(static_cast<double>(first_) - static_cast<double>(x)) > tolerance_;
    }
  }

  // The mean of the orbit just read.
  [[nodiscard]] double mean() {
    if constexpr (is_wide) {
      const bool negative = wide_ < 0;
      const uint128 magnitude =
          negative ? uint128{0} - static_cast<uint128>(wide_) : static_cast<uint128>(wide_);
      const double m = rounded_quotient(magnitude, count_);
      return negative ? -m : m;
    } else {
      const double m = sum_ / static_cast<double>(count_);
      if constexpr (!is_integer) {
        if (!std::isfinite(sum_)) return scaled_mean(m);
      }
      return m;
    }
  }

  // The orbit's list-order sum passed the double range (or met an Inf or
  // NaN): when every entry is finite the sum is redone in the same order
  // on entries scaled by 2^-64, which no sum of at most 2^63 of them can
  // overflow, and the mean scaled back (it lies within the entries' range,
  // so the largest double bounds it); otherwise `plain` stands.
  [[nodiscard]] double scaled_mean(double plain) {
    for (std::size_t c = 0; c < degree_; ++c)
      rescan_.tuple()[c] = static_cast<std::int32_t>(table_[row_ + c * rows_]) - 1;
    rescan_.restart();
    std::array<std::int64_t, ordering_offsets::group> offsets;
    double sum = 0.0;
    while (!rescan_.done()) {
      const std::size_t got = rescan_.take(offsets);
      for (std::size_t i = 0; i < got; ++i) {
        const double x = static_cast<double>(at(offsets[i]));
        if (!std::isfinite(x)) return plain;
        sum += x * 0x1p-64;
      }
    }
    const double m = sum / static_cast<double>(count_) * 0x1p64;
    return std::isinf(m) ? std::copysign(std::numeric_limits<double>::max(), m) : m;
  }

  std::int32_t n_;
  std::size_t degree_;
  std::size_t rows_;
  const Tensor& tensor_;
  span<double> table_;
  double tolerance_;
  std::uint64_t whole_tolerance_;    // floor(tolerance): integers differ by whole units
  std::vector<std::int32_t> tuple_;  // the next orbit to step
  ordering_offsets walk_;
  ordering_offsets rescan_;  // an orbit read again for its scaled sum
  std::vector<batch> batches_;
  std::size_t next_row_ = 0;  // the rank of tuple_
  std::size_t end_row_ = 0;
  bool stepping_ = false;  // whether walk_ holds orderings not yet taken
  std::size_t row_ = 0;    // the orbit being read
  bool fresh_ = true;      // whether its first entry is still to come
  value_type first_{};
  double sum_ = 0.0;
  wide_sum wide_ = 0;
  bool out_ = false;
  std::int64_t count_ = 0;
  bool cleared_ = false;
  std::int64_t reads_ = 0;
};

// The symmetry flag (1.0 when every entry lies within the tolerance of the
// first entry of its orbit, else 0.0; a comparison with a NaN never fails)
// of the tensor whose first n^d elements `tensor` holds, column-major.
// When `table` is not empty it receives the orbits x (d + 1) table,
// column-major: row m holds the sorted 1-based index tuple of monomial m
// (degree-lexicographic order) and the mean of its orbit, its entries
// added in lexicographic order of their index lists (NaN for d = 0, whose
// one orbit is empty).  Without a table the walk stops at the first orbit
// that clears the flag.  For d <= 1 every orbit has one entry, so the flag
// is 1 without reading the tensor.  n^d must fit in 64 bits.
//
// The orbits are cut into runs of consecutive ranks that threads take in
// turn; each orbit is read whole by one thread, so the results do not
// depend on the thread count.  The calling thread walks the first runs
// alone (a small call wakes no other thread), then walks beside up to
// options.threads - 1 threads of walk_threads, polling `interrupt` between
// its batches and every 2 ms once it has none left; once it answers yes
// every thread stops and interrupted_error is thrown after all have
// ended.  No other thread calls `interrupt`.  Tensor: span of a numeric
// type, or anything with operator[](std::size_t) that converts to double.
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
  if (with_table && table.size() != rows * (degree + 1)) {
    throw argument_error("badTable", "the orbit table has the wrong size");
  }
  if (d == 0) {
    if (with_table) table[0] = std::numeric_limits<double>::quiet_NaN();
    return 1.0;
  }
  if (d == 1) {
    for (std::size_t i = 0; with_table && i < rows; ++i) {
      table[i] = static_cast<double>(i) + 1.0;
      table[rows + i] = static_cast<double>(tensor[i]);
      if (i % (std::size_t{1} << 20) == 0 && interrupt.requested()) throw interrupted_error();
    }
    return 1.0;
  }

  // Runs of about 1/32 of a thread's share of the entries, and of at least
  // 2^12 entries, so that the threads finish close together.
  const auto threads = static_cast<std::int64_t>(std::max<std::int32_t>(1, options.threads));
  const double per_orbit = static_cast<double>(size.entries) / static_cast<double>(size.orbits);
  const auto orbits = static_cast<std::int64_t>(rows);
  const double run_entries =
      std::max(4096.0, static_cast<double>(size.entries) / static_cast<double>(32 * threads));
  const std::int64_t run = std::max<std::int64_t>(1, static_cast<std::int64_t>(run_entries / per_orbit));
  const std::int64_t runs = (orbits + run - 1) / run;
  std::atomic<std::int64_t> next_run{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> cleared{false};

  // Walks runs until none is left, `budget` entries are read or stop_now()
  // answers yes; false in that last case.
  auto work = [&](orbit_walker<Tensor>& walker, std::int64_t budget, auto&& stop_now) {
    while (walker.reads() < budget && !stop.load(std::memory_order_relaxed)) {
      const std::int64_t r = next_run.fetch_add(1, std::memory_order_relaxed);
      if (r >= runs) break;
      const std::int64_t first = r * run;
      if (!walker.walk(first, std::min(run, orbits - first), stop_now)) return false;
      if (walker.cleared()) {
        cleared.store(true, std::memory_order_relaxed);
        if (!with_table) stop.store(true, std::memory_order_relaxed);
      }
      if (stop_now()) return false;
    }
    return true;
  };
  auto ask_caller = [&] { return interrupt.requested(); };

  orbit_walker<Tensor> own(n, d, tensor, table, options.tolerance);
  constexpr std::int64_t alone = std::int64_t{1}
                                 << 15;  // what the calling thread reads before any worker starts
  if (!work(own, threads == 1 ? std::numeric_limits<std::int64_t>::max() : alone, ask_caller)) {
    throw interrupted_error();
  }
  const std::int64_t left = runs - std::min(runs, next_run.load());
  if (left > 0 && !stop.load()) {
    // The parked threads walk runs beside the calling thread, which polls
    // the interrupt between its own batches and then every 2 ms.
    const auto workers = static_cast<std::size_t>(std::min(threads - 1, left));
    std::vector<std::unique_ptr<orbit_walker<Tensor>>> walkers;
    for (std::size_t k = 0; k < workers; ++k)
      walkers.push_back(std::make_unique<orbit_walker<Tensor>>(n, d, tensor, table, options.tolerance));
    std::mutex mutex;
    std::exception_ptr failure;
    walk_threads& pool = walk_threads::shared();
    const std::size_t started = workers == 0 ? 0 : pool.start(workers, [&](std::size_t k) {
      try {
        (void)work(*walkers[k], std::numeric_limits<std::int64_t>::max(),
                   [&] { return stop.load(std::memory_order_relaxed); });
      } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
        stop.store(true);
      }
    });
    bool interrupted = !work(own, std::numeric_limits<std::int64_t>::max(), ask_caller);
    if (interrupted) stop.store(true);
    if (started > 0) {
      while (!pool.wait_for(std::chrono::milliseconds(2))) {
        if (!interrupted && interrupt.requested()) {
          interrupted = true;
          stop.store(true);
        }
      }
      pool.finish();
    }
    if (failure) std::rethrow_exception(failure);
    if (interrupted) throw interrupted_error();
  }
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
