// Sizes and strides of an orbit-mean call, checked before any work.
#include "hompoly/orbits.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "hompoly/checked.hpp"
#include "hompoly/counting.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/portable.hpp"
#include "hompoly/rank.hpp"
#include "hompoly/workers.hpp"

namespace hompoly {

orbit_size orbit_means_size(std::int32_t n, std::int32_t d, std::int32_t threads) {
  check_count_and_degree("orbitmean", n, d);
  orbit_size s;
  s.entries = 1;
  if (n > 1) {
    for (std::int32_t k = 0; k < d; ++k) {
      if (mul_overflows(s.entries, static_cast<std::int64_t>(n), s.entries)) {
        s.entries = std::numeric_limits<std::int64_t>::max();
        return s;  // no tensor holds that many entries; the orbits are not counted
      }
    }
  }
  s.orbits = monomial_count(n, d);  // at most n^d
  if (d >= 2) {
    // One walker for the calling thread and one per further thread: the
    // flag's two batches of offsets and ordering stepper, or the table's
    // three steppers (two groups in turn and a rescan), two buffers of
    // offsets and state per index c, each stepper with its lists,
    // numbers and per-position vectors; each further thread's own memory; and
    // for the table, the state of every orbit, the rank table and the
    // schedule: in waves (orbit_table_in_waves), the list of the
    // C(n + d - 2, d - 1) <= orbits groups, and runs of 40 bytes, for
    // each of the (d - 1)(n - 1) + 1 waves at most 8 per thread and one
    // more, and the rows' at most 4 per thread and one more; else one per
    // thread.
    const double nd = static_cast<double>(n);
    const double dd = static_cast<double>(d);
    const double stepper =
        8.0 * ordering_offsets::pool_entries(nd, dd) + 24.0 * ordering_offsets::numbers(nd, dd) + 72.0 * dd;
    // A group's stepper, over the d - 1 positions after the first, sizes
    // its lists by the stride of its second position, n^2, for n.
    const double group_stepper = 8.0 * ordering_offsets::pool_entries(nd * nd, dd - 1.0) +
                                 24.0 * ordering_offsets::numbers(nd, dd) + 72.0 * dd;
    const double walker =
        std::max(2.0 * 512.0 * 17.0 + stepper, 8192.0 + 2.0 * group_stepper + stepper + 56.0 * nd) +
        4.0 * dd + 1024.0;
    // Below 2^15 entries the calling thread reads alone.
    const bool alone = threads <= 1 || s.entries < (std::int64_t{1} << 15);
    const double workers = alone ? 0.0 : static_cast<double>(threads) - 1.0;
    const double threads_used = workers + 1.0;
    const double orbits = static_cast<double>(s.orbits);
    const double waves = orbit_table_in_waves(n, d, threads) ? (dd - 1.0) * (nd - 1.0) + 1.0 : 0.0;
    const double runs =
        waves > 0.0 ? waves * (8.0 * threads_used + 1.0) + 4.0 * threads_used + 1.0 : threads_used;
    const double schedule = (waves > 0.0 ? 4.0 * (dd - 1.0) * orbits : 0.0) + 40.0 * runs;
    const double extra = extra_thread_bytes(static_cast<std::size_t>(threads_used));
    const double bytes = threads_used * walker + extra + 48.0 * orbits + 8.0 * dd * (nd + 1.0) + schedule;
    // The walk by head tuple instead: per thread a row of accumulators in
    // three parts (at most 16 bytes each), of entries, of marks, orbits and
    // first entries, the rows planned ahead, two cursors, a sum (32 bytes)
    // and a bit for every orbit, and the offsets a listing fetches ahead;
    // shared, each orbit's first entry and count, the heads' first rows,
    // the rows' heights, two rank tables, a stepper to rescan an orbit,
    // and the sums (36 bytes each) the runs keep: a run meets at most a
    // row's orbits for each head tuple it reads, and one more.
    const orbit_stream_split split = orbit_stream_shape(n, d);
    const double row = static_cast<double>(split.row);
    const double heads = static_cast<double>(split.heads);
    // In storage order every head tuple has its row of accumulators, listed
    // once with its orbits and first entries.
    const double blocks = split.in_storage_order ? heads * row : row;
    const double lists = split.in_storage_order ? 12.0 * heads * row + 4.0 * dd : 0.0;
    const double runs_read = static_cast<double>(split.runs);
    const double kept =
        runs_read * std::min(orbits, (std::ceil(heads / std::max(1.0, runs_read)) + 1.0) * row);
    const double stream = threads_used * (16.0 * row + 48.0 * blocks + heads + 16.0 * 4096.0 + 32.0 * orbits +
                                          orbits / 8.0 + 16.0 * dd + 8.0 * nd + 1024.0) +
                          extra + 24.0 * orbits + 8.0 * heads + 4.0 * row + 32.0 * nd * (dd + 1.0) + stepper +
                          36.0 * kept + 48.0 * runs_read + lists;
    const double most = split.tail > 0 ? std::max(bytes, stream) : bytes;
    s.working_bytes =
        most < 9e18 ? static_cast<std::int64_t>(most) : std::numeric_limits<std::int64_t>::max();
  }
  return s;
}

orbit_stream_split orbit_stream_shape(std::int32_t n, std::int32_t d) {
  orbit_stream_split best;
  if (n < 2 || d < 2) return best;
  std::int64_t entries = 1;
  for (std::int32_t k = 0; k < d; ++k) {
    if (mul_overflows(entries, static_cast<std::int64_t>(n), entries)) return best;
  }
  // Below 2^18 entries listing the orbits costs more than the walk saves.
  // Up to 2^16 orbits each worker's sums by orbit (24 bytes each, kept
  // from call to call) stay within 1.5 MB, and the walk takes less than the
  // walk by groups on one thread and on all (C++ harness, 15 threads,
  // alternating: (20, 5), (15, 6), (16, 6), of 42,504, 38,760 and 54,264
  // orbits, 2.5-2.8, 5.3-5.4 and 8.0-8.7 ms against 3.0, 7.3-8.1 and 11.9-
  // 12.0; one thread 9.9-10.9, 21-34 and 28-34 against 12-14, 42-57 and
  // 76-83).
  const std::int64_t orbits = monomial_count(n, d);
  if (entries < (std::int64_t{1} << 18) || orbits > (std::int64_t{1} << 16)) return best;
  // In storage order where every head tuple's row of accumulators fits:
  // the longest such rows of at most 128 entries.  Consecutive rows mostly
  // belong to different head tuples, so each row's accumulators (32 bytes
  // an entry with the first entries) come in from the core's second-level
  // cache; a row of 1024 entries moved 32 KB for 8 KB read, and the rows
  // of all head tuples (up to 1 MB) left that cache too: (2, 24) took 2.3
  // ns an entry on one thread, 0.9 in rows of 128, and a worker's
  // accumulators are made in less time.
  std::int64_t row = 1;
  for (std::int32_t k = 1; k < d; ++k) {
    row *= n;
    if (row > 128) break;
    const std::int64_t heads = monomial_count(n, d - k);  // at most n^(d - k)
    if (row >= 16 && heads * row <= 32768) best = orbit_stream_split{k, row, heads, 0, true};
  }
  if (best.tail > 0) {
    // Runs of 2^17 entries or more, at most 256 of them.
    best.runs = std::max<std::int64_t>(1, std::min({std::int64_t{256}, entries >> 17, entries / best.row}));
    return best;
  }
  // Else by head tuple.  The cost of a split in entries read: each row's
  // stepping counts as 32 entries, each head tuple's listing and folding
  // as 13 a position.
  double least = 0.0;
  row = 1;
  for (std::int32_t k = 1; k < d; ++k) {
    row *= n;
    if (row > 1024) break;
    if (row < 16) continue;
    const std::int64_t heads = monomial_count(n, d - k);
    const double cost = static_cast<double>(entries) * (1.0 + 32.0 / static_cast<double>(row)) +
                        13.0 * static_cast<double>(heads) * static_cast<double>(row);
    if (best.tail == 0 || cost < least) {
      best = orbit_stream_split{k, row, heads, 0, false};
      least = cost;
    }
  }
  // Where the folding costs as much as the reading, the walk orbit group by
  // orbit group does better.
  if (best.tail > 0 &&
      13.0 * static_cast<double>(best.heads) * static_cast<double>(best.row) > static_cast<double>(entries)) {
    return orbit_stream_split{};
  }
  if (best.tail > 0) {
    // Runs of 2^15 entries or more, at most 256 of them.
    best.runs = std::max<std::int64_t>(1, std::min({std::int64_t{256}, entries >> 15, entries / best.row}));
  }
  return best;
}

HOMPOLY_VECTOR_CLONES double count_outside(const double* HOMPOLY_RESTRICT first,
                                           const double* HOMPOLY_RESTRICT x, std::size_t count,
                                           double tolerance) {
  // Eight counts side by side, so that no addition waits on the one before.
  constexpr std::size_t lanes = 8;
  std::array<double, lanes> outside{};
  std::size_t j = 0;
  for (; j + lanes <= count; j += lanes) {
    for (std::size_t k = 0; k < lanes; ++k)
      outside[k] += std::fabs(first[j + k] - x[j + k]) > tolerance ? 1.0 : 0.0;
  }
  for (; j < count; ++j) outside[0] += std::fabs(first[j] - x[j]) > tolerance ? 1.0 : 0.0;
  double total = 0.0;
  for (const double c : outside) total += c;
  return total;
}

HOMPOLY_VECTOR_CLONES bool add_in_parts(const double* HOMPOLY_RESTRICT x,
                                        const double* HOMPOLY_RESTRICT first, double tolerance,
                                        double* HOMPOLY_RESTRICT sum, double* HOMPOLY_RESTRICT error,
                                        double* HOMPOLY_RESTRICT residue, std::size_t count) {
  // Whether any lies outside, kept in a register rather than counted by
  // position in memory: one stream fewer beside the three accumulators.
  std::uint64_t outside = 0;
  for (std::size_t j = 0; j < count; ++j) {
    outside |= static_cast<std::uint64_t>(std::fabs(first[j] - x[j]) > tolerance);
    add_to_parts(x[j], sum[j], error[j], residue[j]);
  }
  return outside != 0;
}

namespace {
// One row's adding, for add_in_parts and the loops below: a function of
// its own, so that the compiler knows the row and its accumulators apart
// without checking.
inline void add_row_in_parts(const double* HOMPOLY_RESTRICT x, double* HOMPOLY_RESTRICT sum,
                             double* HOMPOLY_RESTRICT error, double* HOMPOLY_RESTRICT residue,
                             std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) add_to_parts(x[j], sum[j], error[j], residue[j]);
}

// Adds the row of `count` doubles x, fetching the row at `next` (none when
// null): a row of up to 1 KB whole first, a longer one 512 bytes beside
// each 512 added, as the lines of a row of 8 KB fetched at once outnumber
// the misses a core keeps in flight.
inline void add_row_fetching(const double* x, const double* next, double* sum, double* error, double* residue,
                             std::size_t count) {
  // Asks for the lines of `size` doubles from p, none when p is null.
  auto fetch = [](const double* p, std::size_t size) {
    if (p == nullptr) return;
    const auto* bytes = reinterpret_cast<const char*>(p);
    for (std::size_t b = 0; b < size * sizeof(double); b += 64) prefetch(bytes + b);
  };
  constexpr std::size_t piece = 64;
  if (count <= 2 * piece) {
    fetch(next, count);
    add_row_in_parts(x, sum, error, residue, count);
    return;
  }
  for (std::size_t from = 0; from < count; from += piece) {
    const std::size_t part = std::min(piece, count - from);
    fetch(next == nullptr ? nullptr : next + from, part);
    add_row_in_parts(x + from, sum + from, error + from, residue + from, part);
  }
}

#if defined(__GNUC__)
// Four doubles at any address of a double (the compiler lets them alias).
using four = double __attribute__((vector_size(32), aligned(8)));

// Adds entries j .. j + 4 vectors - 1 of the `rows` rows at x + from[i] to
// the same accumulators, held in registers over the rows, each row fetching
// a line of the row at x + fetch[i] (none where it is no_fetch).  From zero
// accumulators (`fresh`), the first row's sums are its entries and the
// second's errors those of its two-sums, with no error to add them to:
// the same doubles as adding them to zeros, wherever the sum stays finite
// (else only the plain sum counts).
template <std::size_t vectors>
__attribute__((always_inline)) inline void add_block_in_parts(const double* x, std::size_t j,
                                                              std::size_t rows, const std::size_t* from,
                                                              const std::size_t* fetch, bool fresh,
                                                              double* sum, double* error, double* residue) {
  auto* const sums = reinterpret_cast<four*>(sum + j);
  auto* const errors = reinterpret_cast<four*>(error + j);
  auto* const residues = reinterpret_cast<four*>(residue + j);
  // Plain arrays: std::array of the type drops its attributes, with a warning.
  four s[vectors] = {};
  four e[vectors] = {};
  four r[vectors] = {};
  std::size_t i = 0;
  if (fresh) {
    for (; i < std::min<std::size_t>(rows, 2); ++i) {
      if (fetch[i] != no_fetch) prefetch(x + fetch[i] + j);
      const auto* v = reinterpret_cast<const four*>(x + from[i] + j);
      for (std::size_t q = 0; q < vectors; ++q) {
        if (i == 0) {
          s[q] = four{} + v[q];  // a -0 becomes +0, as added to zero
          continue;
        }
        four low;
        two_sum(s[q], v[q], s[q], low);
        e[q] = four{} + low;
      }
    }
  } else {
    for (std::size_t q = 0; q < vectors; ++q) {
      s[q] = sums[q];
      e[q] = errors[q];
      r[q] = residues[q];
    }
  }
  for (; i < rows; ++i) {
    if (fetch[i] != no_fetch) prefetch(x + fetch[i] + j);
    const auto* v = reinterpret_cast<const four*>(x + from[i] + j);
    for (std::size_t q = 0; q < vectors; ++q) add_to_parts(v[q], s[q], e[q], r[q]);
  }
  for (std::size_t q = 0; q < vectors; ++q) {
    sums[q] = s[q];
    errors[q] = e[q];
    residues[q] = r[q];
  }
}
#endif
}  // namespace

HOMPOLY_VECTOR_CLONES void add_in_parts(const double* x, double* sum, double* error, double* residue,
                                        std::size_t count) {
  add_row_in_parts(x, sum, error, residue, count);
}

HOMPOLY_VECTOR_CLONES void add_rows_in_parts(const double* x, std::size_t row, std::size_t rows,
                                             const std::size_t* at, double* sum, double* error,
                                             double* residue, std::size_t ahead, std::size_t fetched) {
  for (std::size_t i = 0; i < rows; ++i, x += row)
    add_row_fetching(x, i < fetched ? x + ahead * row : nullptr, sum + at[i], error + at[i], residue + at[i],
                     row);
}

HOMPOLY_VECTOR_CLONES void add_rows_in_parts(const double* x, std::size_t row, std::size_t rows,
                                             const std::size_t* from, const std::size_t* fetch, bool fresh,
                                             double* sum, double* error, double* residue) {
  // The rows all go to the same accumulators: eight of them at a time (and
  // four, of a row's last entries) stay in registers while every row adds
  // its entries there in turn, and the rows fetched ahead are fetched a
  // line of each beside them.  Each accumulator takes the rows in the same
  // order as row after row would, with a fraction of the loads and stores.
  // Written with the compiler's vectors of four, as it keeps arrays of
  // accumulators in memory.
  std::size_t j = 0;
#if defined(__GNUC__)
  for (; j + 8 <= row; j += 8) add_block_in_parts<2>(x, j, rows, from, fetch, fresh, sum, error, residue);
  if (j + 4 <= row) {
    add_block_in_parts<1>(x, j, rows, from, fetch, fresh, sum, error, residue);
    j += 4;
  }
#endif
  for (std::size_t i = 0; i < rows; ++i) {
    if (fetch[i] != no_fetch) prefetch(x + fetch[i] + row - 1);
    add_row_in_parts(x + from[i] + j, sum + j, error + j, residue + j, row - j);
  }
}

HOMPOLY_VECTOR_CLONES void fold_in_parts(const std::int32_t* orbits, std::size_t count, double* sum,
                                         double* error, double* residue, double* parts, std::uint64_t* met) {
  auto fold_one = [&](std::size_t j) {
    const auto orbit = static_cast<std::size_t>(orbits[j]);
    double* p = parts + 3 * orbit;
    add_parts_to(sum[j], error[j], residue[j], p[0], p[1], p[2]);
    sum[j] = 0.0;
    error[j] = 0.0;
    residue[j] = 0.0;
    met[orbit / 64] |= std::uint64_t{1} << (orbit % 64);
  };
  std::size_t j = 0;
#if defined(__GNUC__)
  // Four accumulators of four different orbits at once: each orbit still
  // takes its accumulators in order of j.
  for (; j + 4 <= count; j += 4) {
    const std::int32_t* o = orbits + j;
    if (o[0] == o[1] || o[0] == o[2] || o[0] == o[3] || o[1] == o[2] || o[1] == o[3] || o[2] == o[3]) {
      for (std::size_t k = j; k < j + 4; ++k) fold_one(k);
      continue;
    }
    double* p[4];
    for (std::size_t k = 0; k < 4; ++k) p[k] = parts + 3 * static_cast<std::size_t>(o[k]);
    four total_sum = {p[0][0], p[1][0], p[2][0], p[3][0]};
    four total_error = {p[0][1], p[1][1], p[2][1], p[3][1]};
    four total_residue = {p[0][2], p[1][2], p[2][2], p[3][2]};
    auto* s = reinterpret_cast<four*>(sum + j);
    auto* e = reinterpret_cast<four*>(error + j);
    auto* r = reinterpret_cast<four*>(residue + j);
    add_parts_to(*s, *e, *r, total_sum, total_error, total_residue);
    *s = four{};
    *e = four{};
    *r = four{};
    for (std::size_t k = 0; k < 4; ++k) {
      p[k][0] = total_sum[k];
      p[k][1] = total_error[k];
      p[k][2] = total_residue[k];
      const auto orbit = static_cast<std::size_t>(o[k]);
      met[orbit / 64] |= std::uint64_t{1} << (orbit % 64);
    }
  }
#endif
  for (; j < count; ++j) fold_one(j);
}

void check_tensor_length(const orbit_size& size, std::uint64_t elements) {
  if (static_cast<std::uint64_t>(size.entries) <= elements) return;
  const std::string needed = size.entries == std::numeric_limits<std::int64_t>::max()
                                 ? std::string("n^d elements, more than 2^63 - 1")
                                 : "at least n^d = " + std::to_string(size.entries) + " elements";
  throw error("tensorTooShort", "T must hold " + needed + "; it holds " + std::to_string(elements));
}

void monomial_at_rank(std::int32_t n, std::int64_t rank, span<std::int32_t> tuple) {
  // The exponent vector of the rank, from the one unranking, read as the
  // sorted tuple of its variables.
  std::vector<std::int64_t> exponents(static_cast<std::size_t>(n));
  monomial_unrank_rows(n, static_cast<std::int32_t>(tuple.size()), span<const std::int64_t>(&rank, 1),
                       span<std::int64_t>(exponents), matrix_order::row_major, 0);
  std::size_t k = 0;
  for (std::int32_t v = 0; v < n; ++v) {
    for (std::int64_t c = 0; c < exponents[static_cast<std::size_t>(v)]; ++c) tuple[k++] = v;
  }
}

namespace {
int bit_length(uint128 v) {
  int bits = 0;
  for (; v != 0; v >>= 1) ++bits;
  return bits;
}
}  // namespace

double rounded_quotient(uint128 magnitude, std::int64_t count) {
  if (magnitude == 0) return 0.0;
  // A quotient of 56 or 57 bits, its last bit set when the division left a
  // remainder: converting it rounds as the exact quotient would round.
  const int shift = 56 + bit_length(static_cast<uint128>(count)) - bit_length(magnitude);
  const auto divisor = static_cast<uint128>(count);
  uint128 quotient = 0;
  bool inexact = false;
  if (shift >= 0) {
    const uint128 scaled = magnitude << shift;
    quotient = scaled / divisor;
    inexact = scaled % divisor != 0;
  } else {
    const uint128 scaled = magnitude >> -shift;
    quotient = scaled / divisor;
    inexact = (scaled << -shift) != magnitude || scaled % divisor != 0;
  }
  const std::uint64_t bits = static_cast<std::uint64_t>(quotient) | (inexact ? 1U : 0U);
  return std::ldexp(static_cast<double>(bits), -shift);
}

namespace {
// Rows of about 2^16 entries per run: enough work to hide the scheduling,
// small enough for Ctrl-C and an even share.
std::int64_t spread_rows_per_run(std::int32_t n) { return std::max<std::int64_t>(1, 65536 / n); }
}  // namespace

double orbit_spread_working_bytes(std::int32_t n, std::int32_t d, std::int32_t threads) {
  // The two tables of n (d + 1) ranks, and per thread its index list and
  // counts.
  const double nd = static_cast<double>(n);
  const double dd = static_cast<double>(d);
  return 16.0 * nd * (dd + 1.0) + static_cast<double>(std::max(1, threads)) * (4.0 * dd + 8.0 * nd + 256.0) +
         extra_thread_bytes(static_cast<std::size_t>(std::max(1, threads)));
}

void orbit_spread(std::int32_t n, std::int32_t d, span<const double> means, span<double> out,
                  std::int32_t threads, interrupt_check& interrupt) {
  if (d == 0) {
    out[0] = means[0];
    return;
  }
  // A row of n entries, the first index running, steps its rank from the
  // rank of the rest with index 0 (height_ranks).
  const auto un = static_cast<std::size_t>(n);
  const auto ud = static_cast<std::size_t>(d);
  const height_ranks heights(n, d);
  std::int64_t rows = 1;
  for (std::int32_t k = 1; k < d; ++k) rows *= n;
  const std::int64_t per_run = spread_rows_per_run(n);
  const std::int64_t runs = (rows + per_run - 1) / per_run;
  const std::int32_t used = rows * n < (std::int64_t{1} << 16) ? 1 : std::max<std::int32_t>(1, threads);
  share_runs(static_cast<std::size_t>(runs), used, &interrupt, 4, [&] {
    // The rest of each row (its indices after the first), and for it t_v,
    // the rank of the rest with index 0 and the steps; from row to row one
    // index of the rest rises, which raises one t_v, or wraps to 0, which
    // lowers t_v for v = 1 .. n - 1 (once every n rows or less often).
    return [&, rest = std::vector<std::int32_t>(ud - 1), at_least = std::vector<std::int32_t>(un),
            steps = std::vector<std::int64_t>(un)](std::size_t r, auto&& halt, std::size_t& at) mutable {
      at = r;
      if (halt(r)) return false;
      const std::int64_t first = static_cast<std::int64_t>(r) * per_run;
      const std::int64_t last = std::min(rows, first + per_run);
      std::fill(at_least.begin(), at_least.end(), 0);
      std::int64_t digits = first;
      for (auto& i : rest) {
        i = static_cast<std::int32_t>(digits % n);
        digits /= n;
        for (std::int32_t v = 1; v <= i; ++v) ++at_least[static_cast<std::size_t>(v)];
      }
      std::int64_t base = 0;
      for (std::size_t v = 1; v < un; ++v) {
        base += heights.whole(v, static_cast<std::size_t>(at_least[v]));
        steps[v] = heights.step(v, static_cast<std::size_t>(at_least[v]));
      }
      const auto move = [&](std::size_t v, std::int32_t by) {
        base -= heights.whole(v, static_cast<std::size_t>(at_least[v]));
        at_least[v] += by;
        base += heights.whole(v, static_cast<std::size_t>(at_least[v]));
        steps[v] = heights.step(v, static_cast<std::size_t>(at_least[v]));
      };
      const double* from = means.data();
      const std::int64_t* by = steps.data();
      for (std::int64_t row = first; row < last; ++row) {
        double* o = out.data() + static_cast<std::size_t>(row) * un;
        std::int64_t rank = base;
        o[0] = from[rank];
        for (std::size_t i = 1; i < un; ++i) {
          rank += by[i];
          o[i] = from[rank];
        }
        // The next rest in storage order, its first index fastest.
        for (auto& i : rest) {
          if (i + 1 < n) {
            ++i;
            move(static_cast<std::size_t>(i), 1);
            break;
          }
          for (std::size_t v = 1; v < un; ++v) move(v, -1);
          i = 0;
        }
      }
      return true;
    };
  });
}

std::vector<std::int64_t> tensor_strides(std::int32_t n, std::int32_t d) {
  std::vector<std::int64_t> strides(static_cast<std::size_t>(d > 0 ? d : 0));
  std::int64_t stride = 1;
  for (auto& s : strides) {
    s = stride;
    if (&s != &strides.back()) stride = checked_mul(stride, n);
  }
  return strides;
}

}  // namespace hompoly
