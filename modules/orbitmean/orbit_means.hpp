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

// The orderings of one sorted index tuple in lexicographic order, as
// tensor offsets.  The tuple is stepped in place with next_ordering; the
// offset of its first positions (all but the last three) is kept as a
// prefix sum, updated from the first changed position on, and the orderings
// of the last three positions, which a step never reaches, are written out
// in closed form from it (six, three or one of them, as the three values
// differ), so that most steps are a few additions.
class ordering_offsets {
 public:
  // The largest number of offsets one group of last positions gives.
  static constexpr std::size_t group = 6;

  explicit ordering_offsets(std::vector<std::int64_t> strides)
      : strides_(std::move(strides)),
        seq_(strides_.size()),
        head_(seq_.size() - std::min<std::size_t>(seq_.size(), 3)),
        prefix_(head_ + 1) {}

  // Where the caller writes the next non-decreasing tuple of 0-based
  // indices, before restart().
  [[nodiscard]] span<std::int32_t> tuple() { return seq_; }

  // Makes the tuple written into tuple() the current ordering.
  void restart() {
    done_ = seq_.empty();
    update_from(0);
  }

  // Whether every ordering of the tuple has been taken.
  [[nodiscard]] bool done() const { return done_; }

  // Writes the offsets of the orderings from the current one on, in order,
  // into `out` (at least `group` entries) and returns how many: as many
  // whole groups as fit.
  std::size_t take(span<std::int64_t> out) {
    const std::size_t h = head_;
    const std::size_t tail = seq_.size() - h;
    std::size_t w = 0;
    while (!done_ && w + group <= out.size()) {
      const std::int64_t base = prefix_[h];
      std::int64_t* o = out.data() + w;
      if (tail == 3) {
        const std::int64_t s0 = strides_[h], s1 = strides_[h + 1], s2 = strides_[h + 2];
        const std::int64_t a = seq_[h], b = seq_[h + 1], c = seq_[h + 2];  // a <= b <= c
        if (a < b && b < c) {
          o[0] = base + a * s0 + b * s1 + c * s2;
          o[1] = base + a * s0 + c * s1 + b * s2;
          o[2] = base + b * s0 + a * s1 + c * s2;
          o[3] = base + b * s0 + c * s1 + a * s2;
          o[4] = base + c * s0 + a * s1 + b * s2;
          o[5] = base + c * s0 + b * s1 + a * s2;
          w += 6;
        } else if (a < b) {  // a < b = c
          o[0] = base + a * s0 + b * (s1 + s2);
          o[1] = base + b * s0 + a * s1 + b * s2;
          o[2] = base + b * (s0 + s1) + a * s2;
          w += 3;
        } else if (b < c) {  // a = b < c
          o[0] = base + a * (s0 + s1) + c * s2;
          o[1] = base + a * s0 + c * s1 + a * s2;
          o[2] = base + c * s0 + a * (s1 + s2);
          w += 3;
        } else {
          o[0] = base + a * (s0 + s1 + s2);
          w += 1;
        }
        std::swap(seq_[h], seq_[h + 2]);  // the last arrangement of the group
      } else if (tail == 2) {
        const std::int64_t s0 = strides_[h], s1 = strides_[h + 1];
        const std::int64_t a = seq_[h], b = seq_[h + 1];
        o[0] = base + a * s0 + b * s1;
        if (a < b) o[1] = base + b * s0 + a * s1;
        w += a < b ? 2 : 1;
        std::swap(seq_[h], seq_[h + 1]);
      } else {
        o[0] = base + seq_[h] * strides_[h];
        w += 1;
      }
      // With the last positions in their last arrangement the step changes
      // a position before them, and leaves them non-decreasing again.
      const std::size_t changed = next_ordering(seq_);
      if (changed == seq_.size()) {
        done_ = true;
      } else {
        update_from(changed);
      }
    }
    return w;
  }

 private:
  // prefix_[k] is the offset of the first k positions, k <= head_.
  void update_from(std::size_t k) {
    for (; k < head_; ++k) prefix_[k + 1] = prefix_[k] + seq_[k] * strides_[k];
  }

  std::vector<std::int64_t> strides_;
  std::vector<std::int32_t> seq_;
  std::size_t head_;  // positions before the last three
  std::vector<std::int64_t> prefix_;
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
  static constexpr std::size_t batch_size = 256;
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
// alone (a small call never starts a thread), then waits for the workers,
// polling `interrupt` every 2 ms; once it answers yes every thread stops
// and interrupted_error is thrown.  Tensor: span of a numeric type, or
// anything with operator[](std::size_t) that converts to double.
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

  // Runs of about 2^16 entries, and at least eight per thread.
  const auto threads = static_cast<std::int64_t>(std::max<std::int32_t>(1, options.threads));
  const double per_orbit = static_cast<double>(size.entries) / static_cast<double>(size.orbits);
  const auto orbits = static_cast<std::int64_t>(rows);
  std::int64_t run = std::max<std::int64_t>(1, static_cast<std::int64_t>(65536.0 / per_orbit));
  run = std::min(run, std::max<std::int64_t>(1, orbits / (8 * threads)));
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
    std::vector<std::unique_ptr<orbit_walker<Tensor>>> walkers;
    const std::int64_t workers = std::min(threads, left);
    for (std::int64_t k = 0; k < workers; ++k)
      walkers.push_back(std::make_unique<orbit_walker<Tensor>>(n, d, tensor, table, options.tolerance));
    std::mutex mutex;
    std::condition_variable finished;
    std::int64_t running = 0;
    std::vector<std::thread> pool;
    pool.reserve(walkers.size());
    auto worker = [&](orbit_walker<Tensor>* walker) {
      (void)work(*walker, std::numeric_limits<std::int64_t>::max(),
                 [&] { return stop.load(std::memory_order_relaxed); });
      const std::lock_guard<std::mutex> lock(mutex);
      --running;
      finished.notify_one();
    };
    for (auto& walker : walkers) {
      try {
        {
          const std::lock_guard<std::mutex> lock(mutex);
          ++running;
        }
        pool.emplace_back(worker, walker.get());
      } catch (...) {  // no more threads to be had: those started do the work
        const std::lock_guard<std::mutex> lock(mutex);
        --running;
        break;
      }
    }
    bool interrupted = false;
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (running > 0) {
        if (finished.wait_for(lock, std::chrono::milliseconds(2), [&] { return running == 0; })) break;
        lock.unlock();
        if (!interrupted && interrupt.requested()) {
          interrupted = true;
          stop.store(true);
        }
        lock.lock();
      }
    }
    for (auto& t : pool) t.join();
    if (interrupted) throw interrupted_error();
    // Runs no worker could take (none started) are walked here.
    if (pool.empty() && !work(own, std::numeric_limits<std::int64_t>::max(), ask_caller)) {
      throw interrupted_error();
    }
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
