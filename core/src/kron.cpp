// The combined moment of every entry of a Kronecker product of degree-1
// moment matrices, from the factors' moment blocks.
#include "hompoly/kron.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "hompoly/checked.hpp"
#include "hompoly/counting.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/pairing.hpp"

namespace hompoly {

combined_size combined_moment_size(span<const std::int32_t> counts) {
  if (counts.empty()) throw argument_error("noFactors", "at least one variable count is needed");
  // Every count is checked, in input order, before any product is formed.
  std::vector<pairing_size> factors;
  factors.reserve(counts.size());
  for (const std::int32_t n : counts) {
    check_count_and_degree(nullptr, n, 1);
    factors.push_back(moment_pairing_size(n, 1));
  }

  // Per factor: its sizes, its count, its side and stride, its table's record.
  constexpr double per_factor = sizeof(pairing_size) + sizeof(std::int32_t) + 2 * sizeof(std::int64_t) +
                                sizeof(std::vector<std::int64_t>);
  combined_size s{1, 1, per_factor * static_cast<double>(counts.size()) + sizeof(std::int64_t)};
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

// Entries written between two polls of the caller's interrupt check:
// about a millisecond's work.
constexpr std::size_t poll_block = std::size_t{1} << 20;

// Throws interrupted_error when the caller asks the routine to stop.
void poll(interrupt_check* interrupt) {
  if (interrupt != nullptr && interrupt->requested()) throw interrupted_error();
}

// Writes kron(table, inner) with + in place of *: the n x n matrix
// `table` and the side x side matrix `inner`, both column-major, give
// entry table[a + b n] + inner[a' + b' side] at row a side + a', column
// b side + b' of `out`.  Polls `interrupt` once a block of entries is
// written; a poll after every column would cost a third of the time for
// small factors.
template <class Index>
void kron_sum(const Index* table, std::size_t n, const Index* inner, std::size_t side, Index* out,
              interrupt_check* interrupt) {
  std::size_t unpolled = 0;
  for (std::size_t b = 0; b < n; ++b) {
    const Index* table_column = table + b * n;
    for (std::size_t b_inner = 0; b_inner < side; ++b_inner) {
      unpolled += n * side;  // this column's entries
      if (unpolled >= poll_block) {
        unpolled = 0;
        poll(interrupt);
      }
      const Index* inner_column = inner + b_inner * side;
      for (std::size_t a = 0; a < n; ++a) {
        const Index shift = table_column[a];
        for (std::size_t t = 0; t < side; ++t) out[t] = shift + inner_column[t];
        out += side;
      }
    }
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
    // Every factor but the last as its moment block scaled to
    // (rank - 1) * stride; the last factor's block is the innermost map.
    tables_.resize(k - 1);
    for (std::size_t i = 0; i + 1 < k; ++i) {
      tables_[i].resize(static_cast<std::size_t>(counts[i]) * static_cast<std::size_t>(counts[i]));
      moment_block<Index>(counts[i], 1, tables_[i], 0);
      const auto scale = static_cast<Index>(stride[i]);
      for (Index& t : tables_[i]) t *= scale;
    }
  }

  // The Kronecker index product: writes the map of factors level .. k-1
  // to out (its entry count).
  void kron_indices(std::size_t level, span<Index> out) const {
    if (level + 1 == counts_.size()) {
      moment_block<Index>(counts_[level], 1, out, first_, interrupt_);
      return;
    }
    // Row (a, a') and column (b, b') of this level's matrix, with (a, b)
    // the entry of this factor and (a', b') that of the later ones, hold
    // table[a + b n] + inner[a' + b' side]: the later factors' map, shifted.
    const auto n = static_cast<std::size_t>(counts_[level]);
    const auto side = static_cast<std::size_t>(side_[level + 1]);
    // Left uninitialised: kron_indices writes every element.
    const std::unique_ptr<Index[]> inner(new Index[side * side]);
    kron_indices(level + 1, span<Index>(inner.get(), side * side));
    kron_sum(tables_[level].data(), n, inner.get(), side, out.data(), interrupt_);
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
  c.kron_indices(0, moment_of);
  return size;
}

template combined_size combine_blocks<std::int32_t>(span<const std::int32_t>, span<std::int32_t>,
                                                    std::int32_t, interrupt_check*);
template combined_size combine_blocks<std::int64_t>(span<const std::int32_t>, span<std::int64_t>,
                                                    std::int64_t, interrupt_check*);
template combined_size combine_blocks<std::size_t>(span<const std::int32_t>, span<std::size_t>, std::size_t,
                                                   interrupt_check*);

}  // namespace hompoly
