// orbitmean(n, d, T[, tol]): the symmetry flag of a tensor, for every
// sorted index tuple the mean of the tensor over the tuple's distinct
// orderings, and the tensor symmetrised with those means.
#include <cstdint>

#include "hompoly/orbits.hpp"
#include "hompoly/span.hpp"
#include "hompoly/workers.hpp"
#include "host.hpp"

namespace {

// The tolerance input: a real scalar of any numeric class; its value is
// checked by the core.
double read_tolerance(const hompoly::mex::call& c, int index) {
  double tol = -1.0;
  try {
    const hompoly::mex::element_view v = hompoly::mex::read_elements(c, index, "tol");
    if (v.size == 1)
      hompoly::mex::visit_elements(v, [&](auto values) { tol = static_cast<double>(values[0]); });
  } catch (const hompoly::error&) {
  }
  if (!(tol >= 0.0)) throw hompoly::error("badTolerance", "tol must be a real, finite, non-negative scalar");
  return tol;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const hompoly::mex::call c{"orbitmean", "[flag, means, S] = orbitmean(n, d, T[, tol])", nlhs, plhs, nrhs,
                             prhs};
  hompoly::mex::run(c, [&] {
    hompoly::mex::check_arguments(c, 3, 4, 3);
    const std::int32_t n = hompoly::mex::read_int32(c, 0, "n");
    const std::int32_t d = hompoly::mex::read_int32(c, 1, "d");
    const hompoly::mex::element_view t = hompoly::mex::read_elements(c, 2, "T");
    hompoly::orbit_options options;
    if (nrhs > 3) options.tolerance = read_tolerance(c, 3);
    const hompoly::orbit_size size = hompoly::orbit_means_size(n, d);
    hompoly::check_tensor_length(size, t.size);
    const bool with_table = hompoly::mex::wants(c, 1);
    const bool with_spread = hompoly::mex::wants(c, 2);
    const double columns = static_cast<double>(d) + 1.0;
    options.threads = hompoly::mex::threads_that_fit([&](std::int32_t threads) {
      return hompoly::call_memory{
          8.0 + (with_table ? 8.0 * static_cast<double>(size.orbits) * columns : 0.0) +
              (with_spread ? 8.0 * static_cast<double>(size.entries) : 0.0),
          static_cast<double>(hompoly::orbit_means_size(n, d, threads).working_bytes) +
              (with_spread ? hompoly::orbit_spread_working_bytes(n, d, threads) : 0.0)};
    });
    mxArray* flag = hompoly::mex::create_matrix(1, 1);
    mxArray* table =
        with_table ? hompoly::mex::create_matrix(size.orbits, static_cast<std::int64_t>(d) + 1) : nullptr;
    const hompoly::span<double> cells = with_table ? hompoly::mex::doubles(table) : hompoly::span<double>();
    hompoly::mex::host_interrupt interrupt;
    hompoly::mex::visit_elements(t, [&](auto values) {
      hompoly::mex::doubles(flag)[0] = hompoly::orbit_means(n, d, values, cells, options, interrupt);
    });
    mxArray* spread = nullptr;
    if (with_spread) {
      // T's own shape when it holds exactly the n^d entries, else a column.
      spread = hompoly::mex::create_matrix(size.entries, 1);
      if (t.size == static_cast<std::uint64_t>(size.entries))
        mxSetDimensions(spread, mxGetDimensions(c.prhs[2]), mxGetNumberOfDimensions(c.prhs[2]));
      const auto rows = static_cast<std::size_t>(size.orbits);
      hompoly::orbit_spread(n, d, cells.subspan(rows * static_cast<std::size_t>(d), rows),
                            hompoly::mex::doubles(spread), options.threads, interrupt);
    }
    hompoly::mex::set_output(c, 0, flag);
    if (with_table) hompoly::mex::set_output(c, 1, table);
    if (with_spread) hompoly::mex::set_output(c, 2, spread);
  });
}
