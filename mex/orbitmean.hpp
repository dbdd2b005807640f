// orbitmean(n, d, T[, tol]): the symmetry flag of a tensor, for every
// sorted index tuple the mean of the tensor over the tuple's distinct
// orderings, and the tensor symmetrised with those means.
#pragma once

#include <cstdint>

#include "face.hpp"
#include "hompoly/orbits.hpp"
#include "hompoly/span.hpp"
#include "hompoly/workers.hpp"

namespace hompoly::face {

struct orbitmean {
  static constexpr const char* name = "orbitmean";
  static constexpr const char* usage = "[flag, means, S] = orbitmean(n, d, T[, tol])";

  // The tolerance input: a real scalar of any numeric class; its value is
  // checked by the core.
  template <class Host>
  static double read_tolerance(const Host& h, int index) {
    double tol = -1.0;
    try {
      const element_view v = h.read_elements(index, "tol");
      if (v.size == 1) visit_elements(v, [&](auto values) { tol = static_cast<double>(values[0]); });
    } catch (const error&) {
    }
    if (!(tol >= 0.0)) throw error("badTolerance", "tol must be a real, finite, non-negative scalar");
    return tol;
  }

  template <class Host>
  static void body(Host& h) {
    check_arguments(h, 3, 4, 3);
    const std::int32_t n = read_int32(h, 0, "n");
    const std::int32_t d = read_int32(h, 1, "d");
    const element_view t = h.read_elements(2, "T");
    orbit_options options;
    if (h.inputs() > 3) options.tolerance = read_tolerance(h, 3);
    const orbit_size size = orbit_means_size(n, d);
    check_tensor_length(size, t.size);
    const bool with_table = wants(h, 1);
    const bool with_spread = wants(h, 2);
    const double columns = static_cast<double>(d) + 1.0;
    options.threads = threads_that_fit<Host>([&](std::int32_t threads) {
      return call_memory{8.0 + (with_table ? 8.0 * static_cast<double>(size.orbits) * columns : 0.0) +
                             (with_spread ? 8.0 * static_cast<double>(size.entries) : 0.0),
                         static_cast<double>(orbit_means_size(n, d, threads).working_bytes) +
                             (with_spread ? orbit_spread_working_bytes(n, d, threads) : 0.0)};
    });
    auto flag = h.create_matrix(1, 1);
    auto table =
        h.create_matrix(with_table ? size.orbits : 0, with_table ? static_cast<std::int64_t>(d) + 1 : 0);
    const span<double> cells = h.doubles(table);
    typename Host::interrupt interrupt;
    visit_elements(
        t, [&](auto values) { h.doubles(flag)[0] = orbit_means(n, d, values, cells, options, interrupt); });
    // T's own shape when it holds exactly the n^d entries, else a column.
    auto spread = h.create_matrix(with_spread ? size.entries : 0, 1);
    if (with_spread) {
      if (t.size == static_cast<std::uint64_t>(size.entries)) h.take_shape(spread, 2);
      const auto rows = static_cast<std::size_t>(size.orbits);
      orbit_spread(n, d, cells.subspan(rows * static_cast<std::size_t>(d), rows), h.doubles(spread),
                   options.threads, interrupt);
    }
    h.set_output(0, flag);
    if (with_table) h.set_output(1, table);
    if (with_spread) h.set_output(2, spread);
  }
};

}  // namespace hompoly::face
