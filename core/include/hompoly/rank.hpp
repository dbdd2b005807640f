// The 1-based rank of an exponent vector in degree-lexicographic order:
// among vectors of the same length and degree, the one with the larger
// exponent at the first differing position comes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hompoly/interrupt.hpp"
#include "hompoly/span.hpp"

namespace hompoly {

// Rank of `exponents` among the vectors of its length and of total degree
// `degree`, which callers pass as the sum of the exponents.  Positions
// whose exponent is not positive count as zeros.  Exact in 64 bits;
// overflow_error when the rank exceeds 2^63 - 1.  A degree above the sum
// yields a number that is no rank, or a count_error where the counting
// would need C(a, b) with a < b.  Polls `interrupt`, when given, every
// 2^20 positions (interrupted_error).
[[nodiscard]] std::int64_t monomial_rank(span<const std::int32_t> exponents, std::int64_t degree,
                                         interrupt_check* interrupt = nullptr);

// A lower bound on the rank of every vector of non-negative exponents and
// total degree `degree` whose first exponents are `prefix`, at the cost of
// a copy of the prefix: the rank of the prefix followed by the rest of the
// degree (0 when that rest exceeds 2^31 - 1).  Errors as monomial_rank.
[[nodiscard]] std::int64_t monomial_rank_lower_bound(span<const std::int32_t> prefix, std::int64_t degree);

// How a routine lays out a matrix it reads or writes.
enum class matrix_order { column_major, row_major };

// The rank of every row of the rows-by-columns matrix `a`, stored in
// `order`, each among the vectors of its own degree (the sum of the row),
// counted from `first` (1, or 0 for 0-based ranks) and written to out[0 ..
// rows - 1]; a matrix of no columns has the first rank in every row.  Every
// element must be a whole number in 0 .. 2^31 - 1: argument_error
// (badExponent) naming the first offending row and, in it, the first
// offending column, both counted from `first` too.  overflow_error naming
// the row when a rank has no exact T: beyond 2^53 for a double, beyond
// 2^63 - 1 (counted from 1) for std::int64_t.  When several rows are at
// fault the first of them is reported.  E is double, float, bool or an 8-
// to 64-bit integer.  Polls `interrupt`, when given, every 4096 rows of the
// calling thread and, within its rows, after every fraction of a
// millisecond's work (interrupted_error).  Up to `threads` threads share
// the rows of a matrix of 2^16 elements or more (smaller ones are ranked on
// the calling thread alone); the results and the failure reported are the
// same for every thread count, and only the calling thread polls
// `interrupt`; the others see its stop as often.  Each element is read
// once to be checked and used, or, in a block holding a fault, once more
// to be checked and used together, so that another thread changing `a`
// meanwhile can make the result or the failure either reading's, never a
// read outside `a`.
// With `degree` >= 0 every row must have that degree: argument_error
// (badDegree) naming the first row of another, counted from `first`.
template <class E, class T>
void monomial_rank_rows(span<const E> a, std::size_t rows, std::size_t columns, span<T> out,
                        matrix_order order = matrix_order::column_major, std::int64_t first = 1,
                        interrupt_check* interrupt = nullptr, std::int32_t threads = 1,
                        std::int64_t degree = -1);

// The vectors of n variables and degree d at the ranks `ranks`, counted
// from `first` (1, or 0 for 0-based ranks), written as the rows of the
// ranks.size()-by-n matrix `out` in `order` (the rows of exponent_list(n,
// d) at those ranks), for every d up to 2^31 - 1.  Every rank must be a whole number from first to
// first + C(n + d - 1, d) - 1 (to first + 2^63 - 2 when the count is
// larger): argument_error (badRank) naming the first bad index, counted
// from `first` as well.  argument_error for n < 1 (badCount) and d < 0
// (badDegree).  R is double, float, bool or an 8- to 64-bit integer; T is
// double or std::int64_t.  Polls `interrupt`, when given, every 4096 rows
// of the calling thread and within them as monomial_rank_rows does
// (interrupted_error).  Up to `threads` threads share
// the rows of an output of 2^16 elements or more, as in
// monomial_rank_rows: the same results and the same failure for every
// thread count.
template <class R, class T>
void monomial_unrank_rows(std::int32_t n, std::int32_t d, span<const R> ranks, span<T> out,
                          matrix_order order = matrix_order::column_major, std::int64_t first = 1,
                          interrupt_check* interrupt = nullptr, std::int32_t threads = 1);

// Bounds on the bytes monomial_rank_rows and monomial_unrank_rows allocate
// for themselves on up to `threads` threads.
[[nodiscard]] double rank_rows_working_bytes(std::size_t rows, std::size_t columns, std::int32_t threads = 1);
[[nodiscard]] double unrank_rows_working_bytes(std::int32_t n, std::int32_t d, std::size_t count,
                                               std::int32_t threads = 1);

// Rank table for many vectors of n variables and degrees up to max_degree:
// rank(e) = 1 + sum over v = 1 .. n-1 of term(v, s_v), where s_v is the sum
// of e[v..n-1].  The terms depend only on suffix sums, so the rank of a sum
// of two vectors follows from their suffix sums without listing anything.
class rank_table {
 public:
  // overflow_error when C(n + max_degree - 1, max_degree) exceeds 2^63 - 1.
  rank_table(std::int32_t n, std::int32_t max_degree);
  // C(s - 1 + n - v, n - v) for s >= 1, 0 for s = 0.
  [[nodiscard]] std::int64_t term(std::int32_t v, std::int32_t s) const {
    return terms_[static_cast<std::size_t>(v) * stride_ + static_cast<std::size_t>(s)];
  }

 private:
  std::size_t stride_;
  std::vector<std::int64_t> terms_;
};

}  // namespace hompoly
