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
#include <type_traits>
#include <utility>
#include <vector>

#include "hompoly/counting.hpp"
#include "hompoly/enumerate.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/interrupt.hpp"
#include "hompoly/permutations.hpp"
#include "hompoly/portable.hpp"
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

// The default absolute tolerance of the symmetry test.
inline constexpr double orbit_tolerance = 1e-10;

// How a call runs: the absolute tolerance of the symmetry test (finite and
// non-negative, else argument_error badTolerance) and the number of
// threads the walk may use (1: the calling thread only).
struct orbit_options {
  double tolerance = orbit_tolerance;
  std::int32_t threads = 1;
};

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
        tolerance_(tolerance),
        whole_tolerance_(tolerance >= 0x1p64 ? std::numeric_limits<std::uint64_t>::max()
                                             : static_cast<std::uint64_t>(tolerance)),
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
  static constexpr bool is_integer = std::is_integral_v<value_type>;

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
      for (; i < end; ++i) out |= differs(at(b.offsets[i]));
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

  std::int32_t n_;
  const Tensor& tensor_;
  double tolerance_;
  std::uint64_t whole_tolerance_;    // floor(tolerance): integers differ by whole units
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

  // The rank of the sorted tuple r with c added, for every c < n, into
  // ranks (n entries), rising with c; `after` (r.size() + 1 entries) is
  // scratch.  The terms of r's values before c and after it are summed
  // once, so each rank costs a few additions.
  void with_each(span<const std::int32_t> r, span<std::int64_t> ranks, span<std::int64_t> after) const {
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
      const std::size_t from = j > 0 ? previous + 1 : 0;
      const std::size_t to = j < size ? static_cast<std::size_t>(r[j]) + 1 : count;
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

// The walk that fills the table, over a range of orbits on one thread.
// The entries are read in groups: for each sorted tuple R of d - 1 indices
// and each ordering r of R, the entries at (c, r) for the indices c in turn,
// which lie side by side in the tensor; (c, r) belongs to the orbit of R
// plus c.  An orbit t meets its entries with first index v in the group of
// t without one v, in the lexicographic order of r; taking the groups in
// descending order of R (t without a smaller v is the larger tuple) and
// their orderings in lexicographic order therefore adds each orbit's
// entries in the lexicographic order of their index lists, as one orbit at
// a time would, while reading the tensor in runs of n entries.  An orbit's
// first entry, its sorted tuple, is the first ordering of the group of t
// without its smallest index.
template <class Tensor>
class orbit_groups {
 public:
  using value_type = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<const Tensor&>()[0])>>;

  orbit_groups(std::int32_t n, std::int32_t d, const Tensor& tensor, span<double> table, double tolerance,
               const tuple_ranks& ranks)
      : n_(n),
        degree_(static_cast<std::size_t>(d)),
        rows_(table.size() / (degree_ + 1)),
        tensor_(tensor),
        table_(table),
        tolerance_(tolerance),
        whole_tolerance_(tolerance >= 0x1p64 ? std::numeric_limits<std::uint64_t>::max()
                                             : static_cast<std::uint64_t>(tolerance)),
        ranks_(ranks),
        group_(degree_ - 1),
        planned_{planned_group(n, d), planned_group(n, d)},
        rescan_(tensor_strides(n, d)),
        local_first_(static_cast<std::size_t>(n)),
        local_sum_(static_cast<std::size_t>(n)),
        local_wide_(is_wide ? static_cast<std::size_t>(n) : 0),
        after_(degree_) {}

  // Walks the orbits of ranks first .. first + count - 1 and writes their
  // rows.  Returns false when stop() (asked about every 2^15 reads)
  // answered yes before the end.
  template <class Stop>
  bool walk(std::int64_t first, std::int64_t count, Stop&& stop) {
    first_rank_ = first;
    end_rank_ = first + count;
    const auto slots = static_cast<std::size_t>(count);
    first_.assign(slots, first_type{});
    sum_.assign(is_wide ? 0 : slots, 0.0);
    wide_.assign(is_wide ? slots : 0, wide_sum{0});
    count_.assign(slots, 0);
    // The groups that hold an orbit of the range form one interval of
    // ranks among the (d - 1)-tuples: the rank of R plus 0 and that of R
    // plus n - 1 both rise with R's.
    const auto size = group_.size();
    const std::int64_t groups = monomial_count(n_, static_cast<std::int32_t>(size));
    const std::int64_t top =
        first_group_with(groups, [&] { return ranks_.with(group_.data(), size, 0) >= end_rank_; }) - 1;
    const std::int64_t bottom =
        first_group_with(groups, [&] { return ranks_.with(group_.data(), size, n_ - 1) >= first_rank_; });
    monomial_at_rank(n_, top, group_);
    next_group_ = top;
    bottom_ = bottom;
    std::int64_t polled = reads_;
    std::size_t current = 0;
    plan(planned_[current]);
    while (planned_[current].got > 0) {
      // The next group's first orderings are prefetched while this one is read.
      plan(planned_[1 - current]);
      read_group(planned_[current]);
      current = 1 - current;
      if (reads_ - polled >= (std::int64_t{1} << 15)) {
        polled = reads_;
        if (stop()) return false;
      }
    }
    write_rows(first, slots);
    return true;
  }

  // Whether an orbit walked so far clears the flag.
  [[nodiscard]] bool cleared() const { return cleared_; }
  // How many tensor entries the walker has read.
  [[nodiscard]] std::int64_t reads() const { return reads_; }

 private:
  static constexpr std::size_t batch_size = 512;
  // How many runs of a group are prefetched while the group before it is read.
  static constexpr std::size_t prefetched = 16;
  static constexpr bool is_integer = std::is_integral_v<value_type>;
  static constexpr bool is_wide = is_integer && sizeof(value_type) == 8;
  using wide_sum = std::conditional_t<std::is_signed_v<value_type>, int128, uint128>;
  // How first entries are kept (a logical one as a byte, for plain storage).
  using first_type = std::conditional_t<std::is_same_v<value_type, bool>, unsigned char, value_type>;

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

  // n, n^2, .., n^(d - 1): the strides of the positions after the first.
  static std::vector<std::int64_t> group_strides(std::int32_t n, std::int32_t d) {
    std::vector<std::int64_t> strides = tensor_strides(n, d);
    strides.erase(strides.begin());
    return strides;
  }

  // The least rank g < groups of a (d - 1)-tuple for which holds() (asked
  // with the tuple in group_, and false then true as g rises) is true, or
  // groups.
  template <class Holds>
  std::int64_t first_group_with(std::int64_t groups, Holds&& holds) {
    std::int64_t low = 0;
    std::int64_t high = groups;
    while (low < high) {
      const std::int64_t middle = low + (high - low) / 2;
      monomial_at_rank(n_, middle, group_);
      if (holds()) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    return low;
  }

  // Steps group_, not all zeros, to the sorted tuple before it in
  // lexicographic order: the last value above the one before it (above 0
  // at the first position) drops by one and every value after it rises to
  // n - 1.
  void previous_group() {
    std::size_t k = group_.size();
    while (k > 0 && group_[k - 1] == (k > 1 ? group_[k - 2] : 0)) --k;
    --group_[k - 1];
    std::fill(group_.begin() + static_cast<std::ptrdiff_t>(k), group_.end(), n_ - 1);
  }

  // Makes `p` the next group, descending from next_group_ to bottom_,
  // with an orbit of this walker's ranks, steps its first orderings and
  // prefetches the entries they read; p.got = 0 when no group is left.
  void plan(planned_group& p) {
    p.got = 0;
    while (next_group_ >= bottom_) {
      ranks_.with_each(group_, p.rank, after_);
      const std::int64_t* const ranks = p.rank.data();
      const std::int64_t* const last = ranks + p.rank.size();
      const std::int64_t* from = std::lower_bound(ranks, last, first_rank_);
      const std::int64_t* to = std::lower_bound(from, last, end_rank_);
      p.begin = static_cast<std::int32_t>(from - ranks);
      p.end = static_cast<std::int32_t>(to - ranks);
      p.lowest = group_.front();
      if (p.begin < p.end) {
        std::copy(group_.begin(), group_.end(), p.orderings.tuple().begin());
        p.orderings.restart();
        p.got = p.orderings.take(span(p.offsets).first(ordering_offsets::group));
        if constexpr (has_data<Tensor>::value) {
          for (std::size_t i = 0; i < std::min(prefetched, p.got); ++i)
            prefetch_run(p.offsets[i], p.begin, p.end);
        }
      }
      if (--next_group_ >= bottom_) previous_group();
      if (p.got > 0) return;
    }
  }

  // Reads the group `p` for the orbits of this walker's ranks.
  void read_group(planned_group& p) {
    const std::int32_t begin = p.begin;
    const std::int32_t end = p.end;
    const std::int32_t lowest = p.lowest;
    const std::vector<std::int64_t>& ranks = p.rank;
    for (std::int32_t c = begin; c < end; ++c) {
      const auto slot = static_cast<std::size_t>(ranks[static_cast<std::size_t>(c)] - first_rank_);
      const auto u = static_cast<std::size_t>(c);
      if (c > lowest) {
        local_first_[u] = first_[slot];
        if constexpr (is_wide) {
          local_wide_[u] = wide_[slot];
        } else {
          local_sum_[u] = sum_[slot];
        }
      } else {
        if constexpr (is_wide) {
          local_wide_[u] = 0;
        } else {
          local_sum_[u] = 0.0;
        }
      }
    }
    std::int64_t taken = 0;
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
    }
    reads_ += taken * (end - begin);
    for (std::int32_t c = begin; c < end; ++c) {
      const auto slot = static_cast<std::size_t>(ranks[static_cast<std::size_t>(c)] - first_rank_);
      const auto u = static_cast<std::size_t>(c);
      first_[slot] = local_first_[u];
      count_[slot] += taken;
      if constexpr (is_wide) {
        wide_[slot] = local_wide_[u];
      } else {
        sum_[slot] = local_sum_[u];
      }
    }
  }

  void prefetch_run(std::int64_t base, std::int32_t begin, std::int32_t end) const {
    const auto* from = reinterpret_cast<const char*>(tensor_.data() + base + begin);
    const auto* to = reinterpret_cast<const char*>(tensor_.data() + base + end - 1);
    for (; from < to; from += 64) prefetch(from);
    prefetch(to);
  }

  // Adds the entries at base + c, c = begin .. end - 1, to their orbits.
  void add_run(std::int64_t base, std::int32_t begin, std::int32_t end) {
    const first_type* first = local_first_.data();
    bool out = false;
    if constexpr (is_wide) {
      wide_sum* sum = local_wide_.data();
      for (std::int32_t c = begin; c < end; ++c) {
        const value_type x = at(base + c);
        out |= differs(static_cast<value_type>(first[c]), x);
        sum[c] += static_cast<wide_sum>(x);
      }
    } else {
      double* sum = local_sum_.data();
      for (std::int32_t c = begin; c < end; ++c) {
        const value_type x = at(base + c);
        out |= differs(static_cast<value_type>(first[c]), x);
        sum[c] += static_cast<double>(x);
      }
    }
    if (out) cleared_ = true;
  }

  // Writes the rows of the orbits walked: their tuples and means.
  void write_rows(std::int64_t first, std::size_t slots) {
    std::vector<std::int32_t> tuple(degree_);
    monomial_at_rank(n_, first, tuple);
    for (std::size_t s = 0; s < slots; ++s) {
      if (s > 0) (void)next_monomial(tuple, n_);
      const std::size_t row = static_cast<std::size_t>(first) + s;
      for (std::size_t c = 0; c < degree_; ++c) table_[row + c * rows_] = static_cast<double>(tuple[c]) + 1.0;
      table_[row + degree_ * rows_] = mean(s, tuple);
    }
  }

  [[nodiscard]] value_type at(std::int64_t offset) const {
    return static_cast<value_type>(tensor_[static_cast<std::size_t>(offset)]);
  }

  // Whether x lies farther than the tolerance from the orbit's first entry;
  // integers by the exact size of their difference (a comparison with a
  // NaN never holds).
  [[nodiscard]] bool differs(value_type first, value_type x) const {
    if constexpr (is_integer) {
      using wide = std::conditional_t<std::is_signed_v<value_type>, std::int64_t, std::uint64_t>;
      const auto a = static_cast<wide>(first);
      const auto b = static_cast<wide>(x);
      const std::uint64_t gap = a < b ? static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a)
                                      : static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b);
      return gap > whole_tolerance_;
    } else {
      return std::fabs(static_cast<double>(first) - static_cast<double>(x)) > tolerance_;
    }
  }

  // The mean of orbit `s`, whose tuple is `tuple`.
  [[nodiscard]] double mean(std::size_t s, span<const std::int32_t> tuple) {
    if constexpr (is_wide) {
      const bool negative = wide_[s] < 0;
      const uint128 magnitude =
          negative ? uint128{0} - static_cast<uint128>(wide_[s]) : static_cast<uint128>(wide_[s]);
      const double m = rounded_quotient(magnitude, count_[s]);
      return negative ? -m : m;
    } else {
      const double m = sum_[s] / static_cast<double>(count_[s]);
      if constexpr (!is_integer) {
        if (!std::isfinite(sum_[s])) return scaled_orbit_mean(tensor_, tuple, count_[s], rescan_, m);
      }
      return m;
    }
  }

  std::int32_t n_;
  std::size_t degree_;
  std::size_t rows_;
  const Tensor& tensor_;
  span<double> table_;
  double tolerance_;
  std::uint64_t whole_tolerance_;  // floor(tolerance): integers differ by whole units
  const tuple_ranks& ranks_;
  std::vector<std::int32_t> group_;       // R, the next group to plan
  std::array<planned_group, 2> planned_;  // the group being read and the next
  std::int64_t next_group_ = 0;           // the rank of group_, the next to plan
  std::int64_t bottom_ = 0;               // the last group with an orbit of the range
  ordering_offsets rescan_;               // an orbit read again for its scaled sum
  // The state of the group's orbits, by c.
  std::vector<first_type> local_first_;
  std::vector<double> local_sum_;
  std::vector<wide_sum> local_wide_;
  std::vector<std::int64_t> after_;  // scratch of tuple_ranks::with_each
  // The state of every orbit of the range, by rank - first_rank_.
  std::vector<first_type> first_;
  std::vector<double> sum_;
  std::vector<wide_sum> wide_;
  std::vector<std::int64_t> count_;
  std::int64_t first_rank_ = 0;
  std::int64_t end_rank_ = 0;
  bool cleared_ = false;
  std::int64_t reads_ = 0;
};

// Walks the orbits 0 .. orbits - 1 in runs of `run` consecutive ranks that
// threads take in turn, with walkers made by make_walker(), and returns
// whether an orbit cleared the flag.  The calling thread reads `alone`
// entries by itself first (a small call wakes no other thread), then walks
// beside up to threads - 1 threads of worker_threads, polling `interrupt`
// between its runs' polls and every 2 ms once it has none left; once it
// answers yes every thread stops and interrupted_error is thrown after all
// have ended.  No other thread calls `interrupt`.  Unless `whole`, the
// first walker that sees the flag cleared stops every thread.
template <class MakeWalker>
bool walk_runs(std::int64_t orbits, std::int64_t run, std::int64_t threads, std::int64_t alone,
               interrupt_check& interrupt, MakeWalker&& make_walker, bool whole) {
  const std::int64_t runs = (orbits + run - 1) / run;
  std::atomic<std::int64_t> next_run{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> cleared{false};

  // Walks runs until none is left, `budget` entries are read or stop_now()
  // answers yes; false in that last case.
  auto work = [&](auto& walker, std::int64_t budget, auto&& stop_now) {
    while (walker.reads() < budget && !stop.load(std::memory_order_relaxed)) {
      const std::int64_t r = next_run.fetch_add(1, std::memory_order_relaxed);
      if (r >= runs) break;
      const std::int64_t first = r * run;
      if (!walker.walk(first, std::min(run, orbits - first), stop_now)) return false;
      if (walker.cleared()) {
        cleared.store(true, std::memory_order_relaxed);
        if (!whole) stop.store(true, std::memory_order_relaxed);
      }
      if (stop_now()) return false;
    }
    return true;
  };
  auto ask_caller = [&] { return interrupt.requested(); };

  auto own = make_walker();
  if (!work(*own, threads == 1 ? std::numeric_limits<std::int64_t>::max() : alone, ask_caller)) {
    throw interrupted_error();
  }
  const std::int64_t left = runs - std::min(runs, next_run.load());
  if (left > 0 && !stop.load()) {
    const auto workers = static_cast<std::size_t>(std::min(threads - 1, left));
    std::vector<decltype(make_walker())> walkers;
    for (std::size_t k = 0; k < workers; ++k) walkers.push_back(make_walker());
    std::mutex mutex;
    std::exception_ptr failure;
    worker_threads& pool = worker_threads::shared();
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
    bool interrupted = !work(*own, std::numeric_limits<std::int64_t>::max(), ask_caller);
    if (interrupted) stop.store(true);
    if (started > 0 && pool.finish(interrupted ? nullptr : &interrupt, stop)) interrupted = true;
    if (failure) std::rethrow_exception(failure);
    if (interrupted) throw interrupted_error();
  }
  return cleared.load();
}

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
// The orbits are cut into runs of consecutive ranks that up to
// options.threads threads take in turn (walk_runs); each orbit is read whole
// by one thread, in the same order, so the results do not depend on the
// thread count.  The table is filled by orbit_groups, the flag alone by
// orbit_walker.  `interrupt` is polled by the calling thread only; once it
// answers yes every thread stops and interrupted_error is thrown after all
// have ended.  Tensor: span of a numeric type, or anything with
// operator[](std::size_t) that converts to double.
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

  const auto threads = static_cast<std::int64_t>(std::max<std::int32_t>(1, options.threads));
  const auto orbits = static_cast<std::int64_t>(rows);
  if (!with_table) {
    // Runs of about 1/32 of a thread's share of the entries, and of at
    // least 2^12 entries, so that the threads finish close together; the
    // calling thread reads 2^15 entries alone first, as an asymmetric
    // tensor is mostly told by its first orbits.
    const double per_orbit = static_cast<double>(size.entries) / static_cast<double>(size.orbits);
    const double run_entries =
        std::max(4096.0, static_cast<double>(size.entries) / static_cast<double>(32 * threads));
    const std::int64_t run = std::max<std::int64_t>(1, static_cast<std::int64_t>(run_entries / per_orbit));
    const bool cleared = walk_runs(
        orbits, run, threads, std::int64_t{1} << 15, interrupt,
        [&] { return std::make_unique<orbit_walker<Tensor>>(n, d, tensor, options.tolerance); }, false);
    return cleared ? 0.0 : 1.0;
  }
  // Each run steps the orderings of every group that holds one of its
  // orbits, so the runs are few: one below 2^16 entries, else one per
  // thread.
  const tuple_ranks ranks(n, d);
  const std::int64_t runs = threads == 1 || size.entries < (std::int64_t{1} << 16) ? 1 : threads;
  const std::int64_t run = std::max<std::int64_t>(1, (orbits + runs - 1) / runs);
  const bool cleared = walk_runs(
      orbits, run, threads, runs == 1 ? std::numeric_limits<std::int64_t>::max() : 0, interrupt,
      [&] { return std::make_unique<orbit_groups<Tensor>>(n, d, tensor, table, options.tolerance, ranks); },
      true);
  return cleared ? 0.0 : 1.0;
}

// The same on the calling thread alone, with the default tolerance and no
// interruption.
template <class Tensor>
double orbit_means(std::int32_t n, std::int32_t d, const Tensor& tensor, span<double> table) {
  never_interrupted never;
  return orbit_means(n, d, tensor, table, orbit_options{}, never);
}

}  // namespace hompoly
