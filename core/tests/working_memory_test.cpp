// The working memory a size reports bounds what its call allocates: every
// allocation of this test program is counted, and the peak of the live
// bytes during a call is compared with the call's working_bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <vector>

#include "hompoly/counting.hpp"
#include "hompoly/exponent_list.hpp"
#include "hompoly/interrupt.hpp"
#include "hompoly/kron.hpp"
#include "hompoly/orbits.hpp"
#include "hompoly/pairing.hpp"
#include "hompoly/rank.hpp"

namespace {

// Atomic, as threaded calls allocate from several threads.
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

// Each block carries its size in a header of max_align_t's size.
constexpr std::size_t header = alignof(std::max_align_t);

}  // namespace

void* operator new(std::size_t size) {
  void* block = std::malloc(size + header);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const std::size_t live = live_bytes += size;
  std::size_t peak = peak_bytes.load();
  while (live > peak && !peak_bytes.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(block) + header;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  // Through an integer, as the compiler cannot know that every block it
  // frees came from the operator new above and warns of a read before it.
  void* block = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) - header);
  live_bytes -= *static_cast<std::size_t*>(block);
  std::free(block);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace hompoly {
namespace {

// The peak of the bytes `call` allocates beyond what is live before it.
template <class Call>
double peak_of(Call&& call) {
  const std::size_t before = live_bytes;
  peak_bytes = before;
  call();
  return static_cast<double>(peak_bytes - before);
}

TEST(WorkingBytes, BoundWhatTheCallsAllocate) {
  for (const std::int32_t n : {1, 2, 3, 7, 30, 200}) {
    for (const std::int32_t d : {0, 1, 2, 3, 5}) {
      if (monomial_count(n, d) > 2000) continue;
      const list_size l = exponent_list_size(n, d);
      std::vector<double> list(static_cast<std::size_t>(l.rows * n));
      EXPECT_LE(peak_of([&] { exponent_list(n, d, list); }), l.working_bytes) << n << " " << d;

      const pairing_size s = moment_pairing_size(n, d);
      std::vector<double> ranks(static_cast<std::size_t>(s.cells)), positions(ranks.size()),
          weights(static_cast<std::size_t>(s.moments));
      EXPECT_LE(peak_of([&] { moment_pairing<double>(n, d, ranks, positions, weights); }), s.working_bytes)
          << n << " " << d;
      EXPECT_LE(peak_of([&] { moment_block<double>(n, d, ranks, 1.0); }), s.working_bytes) << n << " " << d;
    }
  }
  for (const std::vector<std::int32_t>& counts :
       {std::vector<std::int32_t>{5}, {3, 4}, {2, 1, 3, 2}, {6, 6, 6}, {1, 1}}) {
    const combined_size s = combined_moment_size(counts);
    std::vector<std::int64_t> out(static_cast<std::size_t>(s.entry_count));
    EXPECT_LE(peak_of([&] { combine_blocks<std::int64_t>(counts, out, 1); }), s.working_bytes);
  }
  // Row ranks on one thread and several, small and large, with degrees
  // that grow the tables to their limits and beyond.
  for (const std::size_t rows : {std::size_t{3}, std::size_t{5000}, std::size_t{300000}}) {
    for (const std::size_t columns : {std::size_t{1}, std::size_t{4}, std::size_t{40}}) {
      std::vector<double> a(rows * columns, 0.0);
      for (std::size_t i = 0; i < rows; ++i) a[i] = static_cast<double>(i % 3000);
      std::vector<double> out(rows);
      for (const std::int32_t threads : {1, 4}) {
        EXPECT_LE(peak_of([&] {
                    monomial_rank_rows<double, double>(a, rows, columns, out, matrix_order::column_major, 1,
                                                       nullptr, threads);
                  }),
                  rank_rows_working_bytes(rows, columns, threads))
            << rows << " " << columns << " " << threads;
      }
    }
  }
  // Unranking, with and without the tables, on one thread and several.
  for (const auto& [n, d] : {std::pair{3, 3}, {10, 10}, {4, 3000}}) {
    for (const std::size_t count : {std::size_t{5}, std::size_t{200000}}) {
      const std::vector<double> ranks(count, 2.0);
      std::vector<double> out(count * static_cast<std::size_t>(n));
      for (const std::int32_t threads : {1, 4}) {
        EXPECT_LE(peak_of([&] {
                    monomial_unrank_rows<double, double>(n, d, ranks, out, matrix_order::column_major, 1,
                                                         nullptr, threads);
                  }),
                  unrank_rows_working_bytes(n, d, count, threads))
            << n << " " << d << " " << count << " " << threads;
      }
    }
  }
}

// The orbit walk, flag only and with the table, on one thread and four:
// tables read in ranges of ranks (2 indices, or degree below 5) and in
// waves, each from 2^16 entries, where the walk takes other threads.
TEST(WorkingBytes, BoundTheOrbitWalk) {
  struct Case {
    std::int32_t n;
    std::int32_t d;
  };
  for (const Case c : {Case{3, 3}, Case{2, 17}, Case{16, 4}, Case{4, 8}, Case{5, 7}}) {
    const orbit_size size = orbit_means_size(c.n, c.d);
    // A symmetric tensor, so that the flag-only walk reads every orbit:
    // entry p is the sum of the squares of its indices.
    std::vector<double> t(static_cast<std::size_t>(size.entries));
    for (std::size_t p = 0; p < t.size(); ++p) {
      double sum = 0;
      for (std::size_t rest = p, k = 0; k < static_cast<std::size_t>(c.d); ++k, rest /= c.n) {
        const double index = static_cast<double>(rest % static_cast<std::size_t>(c.n));
        sum += index * index;
      }
      t[p] = sum;
    }
    std::vector<double> table(static_cast<std::size_t>(size.orbits) * static_cast<std::size_t>(c.d + 1));
    for (const std::int32_t threads : {1, 4}) {
      orbit_options options;
      options.threads = threads;
      never_interrupted never;
      const double bound = static_cast<double>(orbit_means_size(c.n, c.d, threads).working_bytes);
      for (const bool with_table : {false, true}) {
        const span<double> cells = with_table ? span<double>(table) : span<double>();
        double flag = 0;
        EXPECT_LE(
            peak_of([&] { flag = orbit_means(c.n, c.d, span<const double>(t), cells, options, never); }),
            bound)
            << c.n << " " << c.d << " " << threads << (with_table ? " table" : " flag");
        EXPECT_EQ(flag, 1.0);
      }
    }
  }
}

}  // namespace
}  // namespace hompoly
