// Orbit means of a tensor: for every sorted index tuple, the entries at its
// distinct orderings, tested against the first of them and averaged.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "hompoly/errors.hpp"
#include "hompoly/monomials.hpp"
#include "hompoly/permutations.hpp"
#include "hompoly/portable.hpp"
#include "hompoly/span.hpp"

namespace hompoly {

// The sizes of one call: `entries` = n^d, the least number of tensor
// elements it reads from (saturated at 2^63 - 1, which no n^d equals, with
// `orbits` left 0), and `orbits` = C(n + d - 1, d), the rows of the table.
// count_error "n=<n+d-1> < k=<d>" for n < 1 with d >= 1, argument_error
// badCount for n < 1 with d = 0, badDegree for d < 0.
struct orbit_size {
  std::int64_t entries = 0;
  std::int64_t orbits = 0;
};
[[nodiscard]] orbit_size orbit_means_size(std::int32_t n, std::int32_t d);

// n^k for k = 0 .. d - 1: the offset of the 0-based index list p in a
// column-major tensor is sum p[k] * strides[k].  n^(d - 1) must fit in 64
// bits (it does when n^d does).
[[nodiscard]] std::vector<std::int64_t> tensor_strides(std::int32_t n, std::int32_t d);

// Absolute tolerance of the symmetry test.
inline constexpr double orbit_tolerance = 1e-10;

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

// The symmetry flag (1.0 when every entry lies within the tolerance of the
// first entry of its orbit, else 0.0; a comparison with a NaN never fails)
// of the tensor whose first n^d elements `tensor` holds, column-major.
// When `table` is not empty it receives the orbits x (d + 1) table,
// column-major: row m holds the sorted 1-based index tuple of monomial m
// (degree-lexicographic order) and the mean of its orbit, its entries
// added in lexicographic order of their index lists (NaN for d = 0, whose
// one orbit is empty).  Without a table the walk stops at the first orbit
// that clears the flag.  n^d must fit in 64 bits.  Tensor: span of a numeric type, or anything
// with operator[](std::size_t) that converts to double.
// Whether a tensor exposes its storage (a span does; a recording test tensor does not).
template <class T, class = void>
struct has_data : std::false_type {};
template <class T>
struct has_data<T, std::void_t<decltype(std::declval<const T&>().data())>> : std::true_type {};

template <class Tensor>
double orbit_means(std::int32_t n, std::int32_t d, const Tensor& tensor, span<double> table) {
  const orbit_size size = orbit_means_size(n, d);
  const auto rows = static_cast<std::size_t>(size.orbits);
  const auto degree = static_cast<std::size_t>(d);
  const bool with_table = !table.empty();
  if (with_table && table.size() != rows * (degree + 1)) {
    throw argument_error("badTable", "the orbit table has the wrong size");
  }
  if (d == 0) {
    if (with_table) table[0] = std::numeric_limits<double>::quiet_NaN();
    return 1.0;
  }
  std::vector<monomial> chains(rows);
  collect_monomials(n, d, chains);
  ordering_offsets walk(tensor_strides(n, d));
  auto at = [&](std::int64_t offset) {
    return static_cast<double>(tensor[static_cast<std::size_t>(offset)]);
  };

  // The offsets are stepped a batch ahead of the reads, across orbits, and
  // prefetched as they are found: the reads then neither wait on the
  // stepping's branches nor on memory one at a time.  A batch holds runs of
  // orderings (segments), one per orbit or part of an orbit.
  constexpr std::size_t batch = 256;
  std::array<std::int64_t, batch> offsets;
  std::array<std::size_t, batch> segment_end;
  std::array<bool, batch> segment_last;
  std::size_t next_row = 0;  // the next orbit to step
  bool stepping = false;     // whether `walk` holds orderings not yet taken
  std::size_t row = 0;       // the orbit being read
  bool fresh = true;         // whether its first entry is still to come
  double first = 0.0;
  double sum = 0.0;
  bool out = false;
  std::int64_t count = 0;
  double flag = 1.0;
  while (true) {
    std::size_t filled = 0;
    std::size_t segments = 0;
    while (filled + ordering_offsets::group <= batch) {
      if (!stepping) {
        if (next_row == rows) break;
        // The sorted tuple of the monomial; its chain is not needed again.
        const span<std::int32_t> seq = walk.tuple();
        std::size_t k = 0;
        for (const power_node* p = chains[next_row].get(); p != nullptr; p = p->next.get()) {
          for (std::int32_t e = 0; e < p->exponent; ++e) seq[k++] = p->variable;
        }
        chains[next_row].reset();
        if (with_table) {
          for (std::size_t c = 0; c < degree; ++c)
            table[next_row + c * rows] = static_cast<double>(seq[c]) + 1.0;
        }
        walk.restart();
        stepping = true;
        ++next_row;
      }
      const std::size_t got = walk.take(span(offsets).subspan(filled));
      if constexpr (has_data<Tensor>::value) {
        for (std::size_t i = filled; i < filled + got; ++i) prefetch(tensor.data() + offsets[i]);
      }
      filled += got;
      stepping = !walk.done();
      segment_end[segments] = filled;
      segment_last[segments] = !stepping;
      ++segments;
    }
    if (filled == 0) break;
    std::size_t i = 0;
    for (std::size_t s = 0; s < segments; ++s) {
      if (fresh) {
        first = at(offsets[i]);
        sum = 0.0;
        out = false;
        count = 0;
        fresh = false;
      }
      const std::size_t end = segment_end[s];
      count += static_cast<std::int64_t>(end - i);
      for (; i < end; ++i) {
        const double x = at(offsets[i]);
        out |= std::fabs(first - x) > orbit_tolerance;
        if (with_table) sum += x;
      }
      if (out) {
        if (!with_table) return 0.0;
        flag = 0.0;
      }
      if (segment_last[s]) {
        if (with_table) table[row + degree * rows] = sum / static_cast<double>(count);
        ++row;
        fresh = true;
      }
    }
  }
  return flag;
}

}  // namespace hompoly
