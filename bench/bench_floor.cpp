// Bench-only module: the least any module can cost on this host.  It
// creates outputs of the given shapes through the same host layer as the
// modules and fills every element, optionally after reading an input once.
//
//   [A, B, ...] = bench_floor(shapes)          shapes: k-by-2 [rows cols]
//   [A, B, ...] = bench_floor(shapes, T)       reads every element of T first
//   [A, B, ...] = bench_floor(shapes, T, k)    the read split over k threads
//                                              (k = 0: HOMPOLY_NUM_THREADS)
//   s = bench_floor('serial', T)               T's sum by one plain loop
//   S = bench_floor('sparse', P, E)            P-by-E, one 1.0 per column
//   S = bench_floor('constant', P, E)          the same, all in row 1
//   S = bench_floor('sparse', P, E, K)         P-by-E, K entries per column,
//                                              filled on every core
//
// T is read in place in its own class.  The floor's read keeps eight
// independent sums, so it runs at memory speed rather than at one
// floating-point addition per element; 'serial' is the plain loop it is
// checked against; likewise 'constant' for the sparse fill.  The dense
// fill is std::fill itself.  Split over threads, the read is the floor of a
// call that reads its input on as many threads: the same pass, in as many
// parts as the core's pool gives (share_runs).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hompoly/errors.hpp"
#include "hompoly/workers.hpp"
#include "host.hpp"

namespace {

// The sum of every element, in eight independent lanes.
template <class E>
double read_all(hompoly::span<const E> v) {
  std::array<double, 8> lanes{};
  const std::size_t whole = v.size() - v.size() % lanes.size();
  for (std::size_t i = 0; i < whole; i += lanes.size()) {
    for (std::size_t k = 0; k < lanes.size(); ++k) lanes[k] += static_cast<double>(v[i + k]);
  }
  double sum = 0.0;
  for (std::size_t i = whole; i < v.size(); ++i) sum += static_cast<double>(v[i]);
  for (const double lane : lanes) sum += lane;
  return sum;
}

// The same on `threads` threads, in parts of at least 2^16 elements taken
// in turn, the calling thread among them.
template <class E>
double read_all(hompoly::span<const E> v, std::int32_t threads) {
  constexpr std::size_t least = std::size_t{1} << 16;
  const std::size_t parts = std::max<std::size_t>(
      1, std::min<std::size_t>(4 * static_cast<std::size_t>(threads), v.size() / least));
  std::vector<double> sums(parts, 0.0);
  const auto bounds = [&](std::size_t k) { return v.size() / parts * k + std::min(k, v.size() % parts); };
  hompoly::share_runs(parts, threads, nullptr, 1, [&] {
    return [&](std::size_t r, auto&&, std::size_t&) {
      sums[r] = read_all(v.subspan(bounds(r), bounds(r + 1) - bounds(r)));
      return true;
    };
  });
  double sum = 0.0;
  for (const double s : sums) sum += s;
  return sum;
}

double read_input(const hompoly::mex::call& c, int index, std::int32_t threads) {
  double sum = 0.0;
  hompoly::mex::visit_elements(hompoly::mex::read_elements(c, index, "T"), [&](auto values) {
    sum = threads > 1 ? read_all(values, threads) : read_all(values);
  });
  return sum;
}

void serial(const hompoly::mex::call& c) {
  double sum = 0.0;
  hompoly::mex::visit_elements(hompoly::mex::read_elements(c, 1, "T"), [&](auto values) {
    for (const auto x : values) sum += static_cast<double>(x);
  });
  mxArray* out = hompoly::mex::create_matrix(1, 1);
  hompoly::mex::doubles(out)[0] = sum;
  hompoly::mex::set_output(c, 0, out);
}

void dense(const hompoly::mex::call& c) {
  const hompoly::mex::element_view shapes = hompoly::mex::read_elements(c, 0, "shapes");
  std::vector<std::int64_t> sizes;
  hompoly::mex::for_each_int32(shapes, "shapes", [&](std::int32_t v) { sizes.push_back(v); });
  const std::size_t k = sizes.size() / 2;
  double sink = 0.0;
  std::int32_t threads = 1;
  if (c.nrhs > 2) {
    threads = hompoly::mex::read_int32(c, 2, "k");
    if (threads == 0) threads = hompoly::thread_count();
    if (threads < 1) throw hompoly::argument_error("badCount", "k must be non-negative");
  }
  if (c.nrhs > 1) sink = read_input(c, 1, threads);
  for (std::size_t i = 0; i < k; ++i) {
    mxArray* out = hompoly::mex::create_matrix(sizes[i], sizes[i + k]);
    const auto data = hompoly::mex::doubles(out);
    std::fill(data.begin(), data.end(), 1.0 + sink * 0.0);
    hompoly::mex::set_output(c, static_cast<int>(i), out);
  }
}

// The sparse matrix a module returns, made by the same host helper: row
// k mod P in column k (counted up, no division), every value 1.0.  With
// `constant`, row 1 in every column: two plain fills of the same bytes,
// the writes the floor is checked against.
void sparse(const hompoly::mex::call& c, bool constant) {
  const std::int32_t p = hompoly::mex::read_int32(c, 1, "P");
  const std::int32_t e = hompoly::mex::read_int32(c, 2, "E");
  if (p < 1) throw hompoly::argument_error("badCount", "P must be positive");
  const hompoly::mex::one_per_column s = hompoly::mex::create_one_per_column(p, e);
  if (constant) {
    std::fill(s.row_of.begin(), s.row_of.end(), mwIndex{0});
  } else {
    const auto rows = static_cast<mwIndex>(p);
    mwIndex row = 0;
    for (mwIndex& r : s.row_of) {
      r = row;
      row = row + 1 == rows ? 0 : row + 1;
    }
  }
  std::fill(s.values.begin(), s.values.end(), 1.0);
  hompoly::mex::set_output(c, 0, s.array);
}

// K entries in each of E columns, rows 0 .. K - 1, values 1.0, column
// starts 0, K, 2K, ...: each thread fills its share of the columns, as a
// call that fills its output on every core does.
void sparse_columns(const hompoly::mex::call& c) {
  const std::int32_t p = hompoly::mex::read_int32(c, 1, "P");
  const std::int32_t e = hompoly::mex::read_int32(c, 2, "E");
  const std::int32_t k = hompoly::mex::read_int32(c, 3, "K");
  if (p < k || k < 1) throw hompoly::argument_error("badCount", "need 1 <= K <= P");
  const auto terms = static_cast<std::size_t>(k);
  const hompoly::mex::compressed_columns s =
      hompoly::mex::create_compressed_columns(p, e, static_cast<std::int64_t>(e) * k);
  s.starts[static_cast<std::size_t>(e)] = static_cast<mwIndex>(static_cast<std::size_t>(e) * terms);
  hompoly::share_range(static_cast<std::size_t>(e), hompoly::thread_count(),
                       [&](std::size_t begin, std::size_t end) {
                         for (std::size_t j = begin; j < end; ++j) {
                           s.starts[j] = static_cast<mwIndex>(j * terms);
                           for (std::size_t t = 0; t < terms; ++t) {
                             s.row_of[j * terms + t] = static_cast<mwIndex>(t);
                             s.values[j * terms + t] = 1.0;
                           }
                         }
                       });
  hompoly::mex::set_output(c, 0, s.array);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const hompoly::mex::call c{
      "bench_floor",
      "bench_floor(shapes[, T[, k]]), bench_floor('serial', T) or bench_floor('sparse' or 'constant', P, E)",
      nlhs,
      plhs,
      nrhs,
      prhs};
  hompoly::mex::run(c, [&] {
    if (nrhs >= 1 && mxIsChar(prhs[0])) {
      const std::size_t mode = hompoly::mex::read_option(c, 0, {"sparse", "constant", "serial"});
      if (mode == 2) {
        serial(c);
      } else if (mode == 0 && nrhs == 4) {
        sparse_columns(c);
      } else {
        sparse(c, mode == 1);
      }
    } else {
      dense(c);
    }
  });
}
