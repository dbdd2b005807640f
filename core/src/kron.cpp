// Kronecker index products, moment blocks and the combined moment of every
// entry of a Kronecker product of degree-1 moment matrices.
#include "hompoly/kron.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "hompoly/checked.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/pairing.hpp"

namespace hompoly {
namespace {

// The side m of a square matrix with `size` = m^2 entries, or -1 when
// `size` is not a perfect square.
std::int64_t side_of(std::int64_t size) {
  if (size < 0) return -1;
  auto m = static_cast<std::int64_t>(std::sqrt(static_cast<double>(size)));
  while (m > 0 && static_cast<int128>(m) * m > size) --m;
  while (static_cast<int128>(m + 1) * (m + 1) <= size) ++m;
  return static_cast<int128>(m) * m == size ? m : -1;
}

struct bounds {
  std::int64_t low = std::numeric_limits<std::int64_t>::max();
  std::int64_t high = std::numeric_limits<std::int64_t>::min();
  void add(std::int64_t v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
};

}  // namespace

std::vector<std::int64_t> kron_indices(span<const std::int64_t> a, std::int64_t size_a,
                                       span<const std::int64_t> b, std::int64_t size_b) {
  const std::int64_t m1 = side_of(size_a);
  const std::int64_t m2 = side_of(size_b);
  if (m1 < 0 || m2 < 0 || (m1 == 0 && !a.empty()) || (m2 == 0 && !b.empty())) {
    throw shape_error("Argument X has to be a square matrix");
  }
  (void)checked_mul(size_a, size_b);
  const std::int64_t count =
      checked_mul(static_cast<std::int64_t>(a.size()), static_cast<std::int64_t>(b.size()));
  if (count == 0 || m1 == 0 || m2 == 0) return {};  // m1 and m2 are 0 only for empty lists
  const std::int64_t m = m1 * m2;                   // fits: m^2 = size_a * size_b does

  // The index of the pair (a, b) is outer(a) + inner(b): with g = a - 1 =
  // r1 + c1 * m1 and l = b - 1 = r2 + c2 * m2 (division truncating toward
  // zero), row r1 * m2 + r2 and column c1 * m2 + c2 of the product give
  // outer = c1 * m2 * m + r1 * m2 and inner = c2 * m + r2 + 1.  Bounding
  // both parts bounds every sum, so the pairs need no checks of their own.
  std::vector<std::int64_t> outer(a.size());
  std::vector<std::int64_t> inner(b.size());
  bounds ob;
  bounds ib;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::int64_t g = checked_add(a[i], -1);
    outer[i] = checked_add(checked_mul(checked_mul(g / m1, m2), m), checked_mul(g % m1, m2));
    ob.add(outer[i]);
  }
  for (std::size_t j = 0; j < b.size(); ++j) {
    const std::int64_t l = checked_add(b[j], -1);
    inner[j] = checked_add(checked_add(checked_mul(l / m2, m), l % m2), 1);
    ib.add(inner[j]);
  }
  (void)checked_add(ob.low, ib.low);
  (void)checked_add(ob.high, ib.high);

  std::vector<std::int64_t> result(static_cast<std::size_t>(count));
  std::int64_t* out = result.data();
  for (const std::int64_t o : outer) {
    for (const std::int64_t v : inner) *out++ = o + v;
  }
  return result;
}

moment_block::moment_block(std::int32_t n_, std::int32_t d) : n(n_) {
  const pairing_size size = moment_pairing_size(n_, d);
  if (d > std::numeric_limits<std::int32_t>::max() / 2) {
    throw overflow_error("overflow: the degree of the moments exceeds 32 bits");
  }
  two_d = 2 * d;
  entry_count = size.cells;

  // The pairing writes the positions straight into the buckets' storage.
  const auto cells = static_cast<std::size_t>(size.cells);
  const auto moments = static_cast<std::size_t>(size.moments);
  std::vector<std::int64_t> ranks(cells);
  buckets.values.resize(cells);
  weights.resize(moments);
  (void)moment_pairing<std::int64_t>(n_, d, ranks, buckets.values, weights);

  // Group by rank with a stable counting sort, which keeps the pairing's
  // order inside each bucket.  offsets[r + 1] first counts bucket r, then
  // becomes its end.  For d = 1 the pairing already emits the ranks in
  // ascending order, and the sort would not move anything.
  std::vector<std::int64_t>& offsets = buckets.offsets;
  offsets.assign(moments + 2, 0);
  bool ascending = true;
  std::int64_t previous = 0;
  for (const std::int64_t r : ranks) {
    ++offsets[static_cast<std::size_t>(r) + 1];
    ascending = ascending && r >= previous;
    previous = r;
  }
  for (std::size_t r = 1; r < offsets.size(); ++r) offsets[r] += offsets[r - 1];
  if (ascending) return;
  const std::vector<std::int64_t> positions(buckets.values);
  std::vector<std::int64_t> next(offsets.begin(), offsets.end() - 1);
  for (std::size_t e = 0; e < cells; ++e) {
    buckets.values[static_cast<std::size_t>(next[static_cast<std::size_t>(ranks[e])]++)] = positions[e];
  }
}

combined_size combined_moment_size(span<const std::int32_t> counts) {
  if (counts.empty()) throw argument_error("noFactors", "at least one variable count is needed");
  // Every count is checked, in input order, before any product is formed.
  std::vector<pairing_size> factors;
  factors.reserve(counts.size());
  for (const std::int32_t n : counts) factors.push_back(moment_pairing_size(n, 1));

  combined_size s{1, 1, 0.0};
  for (const pairing_size& f : factors) {
    // P <= E, so E overflows first.
    if (mul_overflows(s.entry_count, f.cells, s.entry_count)) {
      throw overflow_error("overflow: the combined moment matrix would have 2^63 entries or more");
    }
    s.moments *= f.moments;
    s.working_bytes += 8.0 * static_cast<double>(f.cells);  // its table
  }
  // The maps of the factors after the first, each a temporary of its own.
  double suffix = static_cast<double>(s.entry_count);
  for (std::size_t i = 0; i + 1 < factors.size(); ++i) {
    suffix /= static_cast<double>(factors[i].cells);
    s.working_bytes += 8.0 * suffix;
  }
  return s;
}

namespace {

// Throws interrupted_error when the caller asks the routine to stop.
void poll(interrupt_check* interrupt) {
  if (interrupt != nullptr && interrupt->requested()) throw interrupted_error();
}

// The moment matrix of the degree-1 basis x_1, ..., x_n holds x_a * x_b at
// (a, b).  With 0-based a <= b, the rank of x_a * x_b among the degree-2
// monomials is 1 + base(a) + (b - a), base(a) = a n - a (a - 1) / 2 the
// number of monomials before x_a^2, so every column is written in order:
// above the diagonal row a holds x_a x_b, from the diagonal down x_b x_a.
// Writes offset + (rank - 1) * scale at position a + b n, for all a, b:
// the content of moment_block(n, 1), keyed by position.
// Polls `interrupt`, when given, at every column.
template <class Index>
void degree1_ranks(std::int64_t n, std::int64_t scale, Index offset, Index* out, interrupt_check* interrupt) {
  for (std::int64_t b = 0; b < n; ++b) {
    poll(interrupt);
    std::int64_t v = b;  // base(0) + b
    for (std::int64_t a = 0; a < b; ++a) {
      *out++ = offset + static_cast<Index>(v * scale);
      v += n - a - 1;  // base(a + 1) + b - (a + 1)
    }
    // v is now base(b), the rank of x_b^2 less one.
    for (std::int64_t a = b; a < n; ++a) *out++ = offset + static_cast<Index>((v + a - b) * scale);
  }
}

// The combined moment map of the factors level .. k-1 of a product whose
// factors all have two variables or more.
template <class Index>
class combiner {
 public:
  combiner(span<const std::int32_t> counts, Index first, interrupt_check* interrupt)
      : counts_(counts), first_(first), interrupt_(interrupt) {
    const std::size_t k = counts.size();
    side_.assign(k + 1, 1);
    std::vector<std::int64_t> stride(k, 1);
    for (std::size_t i = k; i-- > 0;) {
      side_[i] = side_[i + 1] * counts[i];
      if (i + 1 < k) {
        const std::int64_t next = counts[i + 1];
        stride[i] = stride[i + 1] * (next * (next + 1) / 2);
      }
    }
    // Every factor but the last as a table over its n^2 positions of
    // (rank - 1) * stride; the last factor writes the innermost map itself.
    tables_.resize(k - 1);
    for (std::size_t i = 0; i + 1 < k; ++i) {
      tables_[i].resize(static_cast<std::size_t>(counts[i]) * static_cast<std::size_t>(counts[i]));
      degree1_ranks<Index>(counts[i], stride[i], 0, tables_[i].data(), nullptr);
    }
  }

  // Writes the map of factors level .. k-1 to out (its entry count).
  void fill(std::size_t level, span<Index> out) const {
    if (level + 1 == counts_.size()) {
      degree1_ranks<Index>(counts_[level], 1, first_, out.data(), interrupt_);
      return;
    }
    // Row (a, a') and column (b, b') of this level's matrix, with (a, b)
    // the entry of this factor and (a', b') that of the later ones, hold
    // table[a + b n] + inner[a' + b' side]: the later factors' map, shifted.
    const auto n = static_cast<std::size_t>(counts_[level]);
    const auto side = static_cast<std::size_t>(side_[level + 1]);
    // Left uninitialised: fill writes every element.
    const std::unique_ptr<Index[]> inner(new Index[side * side]);
    fill(level + 1, span<Index>(inner.get(), side * side));
    const Index* table = tables_[level].data();
    Index* q = out.data();
    for (std::size_t b = 0; b < n; ++b) {
      const Index* table_column = table + b * n;
      for (std::size_t b_inner = 0; b_inner < side; ++b_inner) {
        poll(interrupt_);
        const Index* inner_column = inner.get() + b_inner * side;
        for (std::size_t a = 0; a < n; ++a) {
          const Index shift = table_column[a];
          for (std::size_t t = 0; t < side; ++t) q[t] = shift + inner_column[t];
          q += side;
        }
      }
    }
  }

 private:
  span<const std::int32_t> counts_;
  Index first_;
  interrupt_check* interrupt_;
  std::vector<std::int64_t> side_;  // side_[i]: n_i * ... * n_{k-1}
  std::vector<std::vector<Index>> tables_;
};

}  // namespace

template <class Index>
combined_size combine_blocks(span<const std::int32_t> counts, span<Index> moment_of, Index first,
                             interrupt_check* interrupt) {
  const combined_size size = combined_moment_size(counts);
  if (moment_of.size() != static_cast<std::size_t>(size.entry_count)) {
    throw argument_error("badSize", "output storage does not match the combined entry count");
  }
  // A factor of one variable has one moment and one entry: it changes
  // neither the numbers nor the positions.
  std::vector<std::int32_t> factors;
  std::copy_if(counts.begin(), counts.end(), std::back_inserter(factors),
               [](std::int32_t n) { return n > 1; });
  if (factors.empty()) {
    moment_of[0] = first;
    return size;
  }
  const combiner<Index> c(factors, first, interrupt);
  c.fill(0, moment_of);
  return size;
}

template combined_size combine_blocks<std::int64_t>(span<const std::int32_t>, span<std::int64_t>,
                                                    std::int64_t, interrupt_check*);
template combined_size combine_blocks<std::size_t>(span<const std::int32_t>, span<std::size_t>, std::size_t,
                                                   interrupt_check*);

}  // namespace hompoly
