// orbitmean(n, d, T): the symmetry flag of a tensor and, for every sorted
// index tuple, the mean of the tensor over the tuple's distinct orderings.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "hompoly/span.hpp"
#include "host.hpp"
#include "orbit_means.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const hompoly::mex::call c{"orbitmean", "[flag, rows] = orbitmean(n, d, T)", nlhs, plhs, nrhs, prhs};
  hompoly::mex::run(c, [&] {
    hompoly::mex::check_arguments(c, 3, 3, 2);
    const std::int32_t n = hompoly::mex::read_int32(c, 0, "n");
    const std::int32_t d = hompoly::mex::read_int32(c, 1, "d");
    const hompoly::mex::element_view t = hompoly::mex::read_elements(c, 2, "T");
    const hompoly::orbit_size size = hompoly::orbit_means_size(n, d);
    if (static_cast<std::uint64_t>(size.entries) > t.size) {
      const std::string needed = size.entries == std::numeric_limits<std::int64_t>::max()
                                     ? std::string("n^d elements, more than 2^63 - 1")
                                     : "at least n^d = " + std::to_string(size.entries) + " elements";
      throw hompoly::error("tensorTooShort",
                           "T must hold " + needed + "; it holds " + std::to_string(t.size));
    }
    const bool with_table = hompoly::mex::wants(c, 1);
    const double rows = static_cast<double>(size.orbits);
    const double columns = static_cast<double>(d) + 1.0;
    // The outputs, the monomial table (a pointer and at most min(n, d) nodes
    // per row) and the per-orbit buffers.
    const double chain_bytes = 8.0 + 32.0 * std::max(1.0, std::min<double>(n, d));
    hompoly::mex::check_memory(8.0 + (with_table ? 8.0 * rows * columns : 0.0),
                               rows * chain_bytes + 20.0 * columns);
    mxArray* flag = hompoly::mex::create_matrix(1, 1);
    mxArray* table =
        with_table ? hompoly::mex::create_matrix(size.orbits, static_cast<std::int64_t>(d) + 1) : nullptr;
    const hompoly::span<double> cells = with_table ? hompoly::mex::doubles(table) : hompoly::span<double>();
    hompoly::mex::visit_elements(
        t, [&](auto values) { hompoly::mex::doubles(flag)[0] = hompoly::orbit_means(n, d, values, cells); });
    hompoly::mex::set_output(c, 0, flag);
    if (with_table) hompoly::mex::set_output(c, 1, table);
  });
}
