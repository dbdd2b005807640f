// The moment pairing of the degree-d monomial basis m_1, ..., m_N of n
// variables: for every cell (a, b) of the N x N moment matrix, the rank of
// m_a * m_b among the M monomials of degree 2d and the cell's 1-based
// column-major position, and the multinomial weight of every m_k at the
// rank of m_k^2.
#pragma once

#include <cstdint>

#include "hompoly/interrupt.hpp"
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

}  // namespace hompoly
