// The moment pairing of the degree-d monomial basis m_1, ..., m_N of n
// variables: for every cell (a, b) of the N x N moment matrix, the rank of
// m_a * m_b among the M monomials of degree 2d and the cell's 1-based
// column-major position, and the multinomial weight of every m_k at the
// rank of m_k^2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hompoly/interrupt.hpp"
#include "hompoly/rank.hpp"
#include "hompoly/span.hpp"

namespace hompoly {

struct pairing_size {
  std::int64_t basis;    // N = C(n + d - 1, d)
  std::int64_t cells;    // N^2, below 2^31
  std::int64_t moments;  // M = C(n + 2d - 1, 2d)
  double working_bytes;  // a bound on what moment_pairing or moment_block allocates for itself on the threads
                         // given
};

// The sizes for (n, d), checked by check_count_and_degree("pairweave", n,
// d): count_error "pairweave needs n >= 1 for d = <d>, got n = <n>" for
// n < 1 with d >= 1, argument_error for n < 1 with d = 0
// (badCount) and for d < 0 (badDegree); overflow_error when N^2 reaches
// 2^31 (positions are 32-bit).  The working bytes are those of a call on
// up to `threads` threads.
[[nodiscard]] pairing_size moment_pairing_size(std::int32_t n, std::int32_t d, std::int32_t threads = 1);

// Writes the N^2 ranks and positions, cell by cell in the order (1,1),
// (1,2), (2,1), (1,3), (3,1), ..., (1,N), (N,1), (2,2), (2,3), (3,2), ...,
// (N,N), both counted from `first` (first + rank - 1 and first + p - 1
// for the column-major position p: 1 for 1-based, 0 for 0-based), and the
// M weights: d! / prod(alpha_v!) at the rank r of the square of each basis
// monomial alpha (weights[r - 1], exact, rounded to double), 0 elsewhere.
// The spans must have the sizes moment_pairing_size gives.  Returns M.
// Index is double, std::int32_t or std::int64_t.  Polls `interrupt`, when
// given, after every row of the matrix the calling thread writes
// (interrupted_error).  Up to `threads` threads share the rows of a matrix
// of 2^16 cells or more; only the calling thread polls `interrupt`, and
// the output does not depend on the thread count.
template <class Index>
std::int64_t moment_pairing(std::int32_t n, std::int32_t d, span<Index> ranks, span<Index> positions,
                            span<double> weights, Index first = 1, interrupt_check* interrupt = nullptr,
                            std::int32_t threads = 1);

// The moment block: writes to out[p - 1], for every 1-based column-major
// position p = 1 .. N^2 of the moment matrix, the rank of the moment it
// holds counted from `first` (first + rank - 1: 1 for the ranks, 0 for
// 0-based row indices).  out must have the N^2 entries that
// moment_pairing_size gives; errors as moment_pairing_size.  Index is
// double, std::int32_t, std::int64_t or std::size_t.  Polls `interrupt`,
// when given, after every 2^20 entries (d = 1) or every row it writes
// (interrupted_error).  Threads share the rows for d >= 2 as in
// moment_pairing.
template <class Index>
void moment_block(std::int32_t n, std::int32_t d, span<Index> out, Index first,
                  interrupt_check* interrupt = nullptr, std::int32_t threads = 1);

// A form g(x) = sum over k of c_k x^alpha_k whose exponent rows alpha_k
// all have one degree, its like terms merged: the distinct rows in
// ascending rank, each with its summed coefficient, none of them zero.
struct localizing_form {
  std::int32_t variables = 0;
  std::int32_t degree = 0;
  std::vector<std::int64_t> exponents;  // terms x variables, row-major
  std::vector<double> coefficients;     // one per term
  [[nodiscard]] std::size_t terms() const { return coefficients.size(); }
};

// The form of the `rows` exponent rows of the rows-by-columns matrix
// `exponents`, stored in `order`, and their coefficients.  argument_error
// badSize unless there is at least one row, one coefficient per row and
// columns == n; badExponent (naming the row and column) for an element
// that is not a whole number from 0 to 2^31 - 1, badDegree naming the
// first row whose degree differs from the first row's, badValue for a
// coefficient that is not finite; rows and columns counted from `first`.
// E is double, float, bool or an 8- to 64-bit integer.
template <class E>
[[nodiscard]] localizing_form make_localizing_form(std::int32_t n, span<const E> exponents, std::size_t rows,
                                                   std::size_t columns, matrix_order order,
                                                   span<const double> coefficients, std::int64_t first = 1);

struct localizing_size {
  std::int64_t basis;    // N = C(n + d - 1, d)
  std::int64_t cells;    // N^2, below 2^31
  std::int64_t moments;  // M' = C(n + 2d + e - 1, 2d + e)
  std::int64_t terms;    // K, the form's terms
  std::int64_t entries;  // N^2 K
  double working_bytes;  // a bound on what localizing_incidence allocates, on up to `threads` threads
};

// The sizes of the localizing incidence of `form` (of degree e) for the
// degree-d basis of n variables: errors as moment_pairing_size, and
// overflow_error when M' or N^2 K exceed 2^63 - 1.  index_bytes is the
// size of the caller's Index.
[[nodiscard]] localizing_size localizing_pairing_size(std::int32_t n, std::int32_t d,
                                                      const localizing_form& form, std::int32_t threads = 1,
                                                      std::size_t index_bytes = sizeof(std::int64_t));

// The M' x N^2 localizing incidence of g = form in compressed-column
// form: column p (0-based column-major position of cell (a, b) of the
// moment matrix) holds c_k in the row of the rank of m_a m_b x^alpha_k
// among the M' monomials of degree 2d + e, for every term k.  Writes the
// 0-based rows to row_of and the coefficients to values, K entries per
// column in ascending row (the terms' order, which multiplying by m_a m_b
// keeps), and the column starts 0, K, 2K, ..., N^2 K to starts.  The spans
// must have the sizes localizing_pairing_size gives (N^2 + 1 starts);
// Index must hold M' and N^2 K (overflow_error otherwise).  Index is
// std::int32_t, std::int64_t or std::size_t.  The K rows of every
// degree-2d moment are tabled first (M x K Index entries, threads sharing
// the moments); then up to `threads` threads share the rows of the moment
// matrix, from 2^16 entries on.  Only the calling thread polls
// `interrupt`, when given, every 256 moments it tables and after every
// row it writes (interrupted_error).
template <class Index>
void localizing_incidence(std::int32_t n, std::int32_t d, const localizing_form& form, span<Index> row_of,
                          span<Index> starts, span<double> values, interrupt_check* interrupt = nullptr,
                          std::int32_t threads = 1);

}  // namespace hompoly
