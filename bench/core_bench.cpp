// Google Benchmark cases for the core routines, outside any host.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hompoly/counting.hpp"
#include "hompoly/exponent_list.hpp"
#include "hompoly/rank.hpp"

namespace {

void binomial64_middle(benchmark::State& state) {
  const auto n = static_cast<std::int64_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(hompoly::binomial64(n, n / 2));
}
BENCHMARK(binomial64_middle)->Arg(20)->Arg(60);

void rank_of_vector(benchmark::State& state) {
  std::vector<std::int32_t> e(static_cast<std::size_t>(state.range(0)), 1);
  const auto degree = static_cast<std::int64_t>(e.size());
  for (auto _ : state) benchmark::DoNotOptimize(hompoly::monomial_rank(e, degree));
}
BENCHMARK(rank_of_vector)->Arg(4)->Arg(20);

void exponent_list_fill(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const auto d = static_cast<std::int32_t>(state.range(1));
  std::vector<double> out(static_cast<std::size_t>(hompoly::exponent_list_size(n, d).rows * n));
  for (auto _ : state) {
    hompoly::exponent_list(n, d, out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size() * sizeof(double)));
}
BENCHMARK(exponent_list_fill)->Args({10, 6})->Args({20, 4})->Args({3, 1000});

}  // namespace

#include "hompoly/pairing.hpp"

namespace {

void moment_pairing_fill(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const auto d = static_cast<std::int32_t>(state.range(1));
  const auto s = hompoly::moment_pairing_size(n, d);
  std::vector<double> ranks(static_cast<std::size_t>(s.cells)), positions(ranks.size());
  std::vector<double> weights(static_cast<std::size_t>(s.moments));
  for (auto _ : state) {
    hompoly::moment_pairing<double>(n, d, ranks, positions, weights);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * ranks.size() * sizeof(double)));
}
BENCHMARK(moment_pairing_fill)
    ->Args({20, 3})
    ->Args({10, 5})
    ->Args({3, 40})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond);

// The moment block as the sparse pairing's row indices (0-based).
void moment_block_fill(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const auto d = static_cast<std::int32_t>(state.range(1));
  const auto s = hompoly::moment_pairing_size(n, d);
  std::vector<std::size_t> out(static_cast<std::size_t>(s.cells));
  for (auto _ : state) {
    hompoly::moment_block<std::size_t>(n, d, out, 0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size() * sizeof(std::size_t)));
}
BENCHMARK(moment_block_fill)
    ->Args({20, 3})
    ->Args({10, 5})
    ->Args({3, 40})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond);

void plain_fill(benchmark::State& state) {
  std::vector<double> out(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 1.0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size() * sizeof(double)));
}
BENCHMARK(plain_fill)->Arg(2 * 1540 * 1540)->Unit(benchmark::kMillisecond);

}  // namespace

#include "hompoly/kron.hpp"

namespace {

void combine_blocks_fill(benchmark::State& state) {
  std::vector<std::int32_t> counts;
  counts.assign(static_cast<std::size_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  const auto size = hompoly::combined_moment_size(counts);
  std::vector<std::int64_t> out(static_cast<std::size_t>(size.entry_count));
  for (auto _ : state) {
    hompoly::combine_blocks<std::int64_t>(counts, out, 0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size() * sizeof(std::int64_t)));
}
BENCHMARK(combine_blocks_fill)->Args({1, 1000})->Args({2, 30})->Args({4, 6})->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// 10^6 random rows of the degree-10 vectors in 10 variables, column-major
// as a host hands them over, made once.
const std::vector<double>& random_rows() {
  static const std::vector<double> a = [] {
    const std::int32_t n = 10;
    const std::int32_t d = 10;
    const std::size_t m = 1000000;
    const auto count = static_cast<std::size_t>(hompoly::binomial64(n + d - 1, d));
    std::vector<double> ranks(m);
    std::uint64_t state = 1;
    for (auto& r : ranks) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      r = static_cast<double>((state >> 33) % count + 1);
    }
    std::vector<double> rows(m * static_cast<std::size_t>(n));
    hompoly::monomial_unrank_rows<double, double>(n, d, ranks, rows);
    return rows;
  }();
  return a;
}

void rank_rows_fill(benchmark::State& state) {
  const auto& a = random_rows();
  const std::size_t m = a.size() / 10;
  std::vector<double> out(m);
  for (auto _ : state) {
    hompoly::monomial_rank_rows<double, double>(a, m, 10, out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.size() * sizeof(double)));
}
BENCHMARK(rank_rows_fill)->Unit(benchmark::kMillisecond);

// The same bytes read once, in storage order, in eight independent sums
// (at memory speed, not at one addition's latency per element), and a
// column of the rows written: what rank_rows_fill cannot beat.
void rank_rows_floor(benchmark::State& state) {
  const auto& a = random_rows();
  const std::size_t m = a.size() / 10;
  std::vector<double> out(m);
  for (auto _ : state) {
    double lanes[8] = {};
    for (std::size_t i = 0; i < a.size(); i += 8) {
      for (std::size_t k = 0; k < 8; ++k) lanes[k] += a[i + k];
    }
    double sum = 0.0;
    for (const double lane : lanes) sum += lane;
    std::fill(out.begin(), out.end(), sum);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.size() * sizeof(double)));
}
BENCHMARK(rank_rows_floor)->Unit(benchmark::kMillisecond);

}  // namespace
