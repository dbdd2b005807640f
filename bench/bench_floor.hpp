// Bench-only module: the least any module can cost on a host.  It creates
// outputs of the given shapes through the same host as the modules and
// fills every element, optionally after reading an input once; built as a
// MEX file and as an oct-file, the floor of each face.
//
//   [A, B, ...] = bench_floor(shapes)          shapes: k-by-2 [rows cols]
//   [A, B, ...] = bench_floor(shapes, T)       reads every element of T first
//   [A, B, ...] = bench_floor(shapes, T, k)    the read and the fills split over
//                                              k threads (k = 0: every thread
//                                              a call takes; T = [] reads nothing)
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
// fill is std::fill itself.  Split over threads, the read and the fills are
// the floor of a call that reads its input and writes its outputs on as
// many threads: the same passes, in as many parts as the core's pool gives
// (share_runs, share_range).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "face.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/workers.hpp"

namespace hompoly::face {

struct bench_floor {
  static constexpr const char* name = "bench_floor";
  static constexpr const char* usage =
      "bench_floor(shapes[, T[, k]]), bench_floor('serial', T) or bench_floor('sparse' or 'constant', P, E)";

  // The sum of every element, in eight independent lanes.
  template <class E>
  static double read_all(span<const E> v) {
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
  static double read_all(span<const E> v, std::int32_t threads) {
    constexpr std::size_t least = std::size_t{1} << 16;
    const std::size_t parts = std::max<std::size_t>(
        1, std::min<std::size_t>(4 * static_cast<std::size_t>(threads), v.size() / least));
    std::vector<double> sums(parts, 0.0);
    const auto bounds = [&](std::size_t k) { return v.size() / parts * k + std::min(k, v.size() % parts); };
    share_runs(parts, threads, nullptr, 1, [&] {
      return [&](std::size_t r, auto&&, std::size_t&) {
        sums[r] = read_all(v.subspan(bounds(r), bounds(r + 1) - bounds(r)));
        return true;
      };
    });
    double sum = 0.0;
    for (const double s : sums) sum += s;
    return sum;
  }

  template <class Host>
  static void serial(Host& h) {
    double sum = 0.0;
    visit_elements(h.read_elements(1, "T"), [&](auto values) {
      for (const auto x : values) sum += static_cast<double>(x);
    });
    auto out = h.create_matrix(1, 1);
    h.doubles(out)[0] = sum;
    h.set_output(0, out);
  }

  template <class Host>
  static void dense(Host& h) {
    std::vector<std::int64_t> sizes;
    for_each_int32(h.read_elements(0, "shapes"), "shapes", [&](std::int32_t v) { sizes.push_back(v); });
    const std::size_t k = sizes.size() / 2;
    double sink = 0.0;
    std::int32_t threads = 1;
    if (h.inputs() > 2) {
      threads = read_int32(h, 2, "k");
      if (threads == 0) threads = thread_count();
      if (threads < 1) throw argument_error("badCount", "k must be non-negative");
    }
    if (h.inputs() > 1) {
      visit_elements(h.read_elements(1, "T"),
                     [&](auto values) { sink = threads > 1 ? read_all(values, threads) : read_all(values); });
    }
    const double value = 1.0 + sink * 0.0;
    for (std::size_t i = 0; i < k; ++i) {
      auto out = h.create_matrix(sizes[i], sizes[i + k]);
      const auto data = h.doubles(out);
      if (threads > 1) {
        share_range(data.size(), threads, [&](std::size_t begin, std::size_t end) {
          std::fill(data.begin() + static_cast<std::ptrdiff_t>(begin),
                    data.begin() + static_cast<std::ptrdiff_t>(end), value);
        });
      } else {
        std::fill(data.begin(), data.end(), value);
      }
      h.set_output(static_cast<int>(i), out);
    }
  }

  // The sparse matrix a module returns, made by the same host helper: row
  // k mod P in column k (counted up, no division), every value 1.0.  With
  // `constant`, row 1 in every column: two plain fills of the same bytes,
  // the writes the floor is checked against.
  template <class Host>
  static void sparse(Host& h, bool constant) {
    using index = typename Host::index;
    const std::int32_t p = read_int32(h, 1, "P");
    const std::int32_t e = read_int32(h, 2, "E");
    if (p < 1) throw argument_error("badCount", "P must be positive");
    auto s = create_one_per_column(h, p, e);
    if (constant) {
      std::fill(s.row_of.begin(), s.row_of.end(), index{0});
    } else {
      const auto rows = static_cast<index>(p);
      index row = 0;
      for (index& r : s.row_of) {
        r = row;
        row = row + 1 == rows ? 0 : row + 1;
      }
    }
    std::fill(s.values.begin(), s.values.end(), 1.0);
    h.set_output(0, s.array);
  }

  // K entries in each of E columns, rows 0 .. K - 1, values 1.0, column
  // starts 0, K, 2K, ...: each thread fills its share of the columns, as a
  // call that fills its output on every core does.
  template <class Host>
  static void sparse_columns(Host& h) {
    using index = typename Host::index;
    const std::int32_t p = read_int32(h, 1, "P");
    const std::int32_t e = read_int32(h, 2, "E");
    const std::int32_t k = read_int32(h, 3, "K");
    if (p < k || k < 1) throw argument_error("badCount", "need 1 <= K <= P");
    const auto terms = static_cast<std::size_t>(k);
    auto s = h.create_compressed_columns(p, e, static_cast<std::int64_t>(e) * k);
    s.starts[static_cast<std::size_t>(e)] = static_cast<index>(static_cast<std::size_t>(e) * terms);
    // Shared by entries, each column going with its first entry.
    share_range(static_cast<std::size_t>(e) * terms, thread_count(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t j = (begin + terms - 1) / terms; j < (end + terms - 1) / terms; ++j) {
        s.starts[j] = static_cast<index>(j * terms);
        for (std::size_t t = 0; t < terms; ++t) {
          s.row_of[j * terms + t] = static_cast<index>(t);
          s.values[j * terms + t] = 1.0;
        }
      }
    });
    h.set_output(0, s.array);
  }

  template <class Host>
  static void body(Host& h) {
    if (h.inputs() >= 1 && h.is_text(0)) {
      const std::size_t mode = h.read_option(0, {"sparse", "constant", "serial"});
      if (mode == 2) {
        serial(h);
      } else if (mode == 0 && h.inputs() == 4) {
        sparse_columns(h);
      } else {
        sparse(h, mode == 1);
      }
    } else {
      dense(h);
    }
  }
};

}  // namespace hompoly::face
