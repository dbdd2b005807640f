// kronmask(X): the sparse incidence between the combined moments of a
// product of degree-1 bases of X(i) variables (rows) and the entries of the
// Kronecker product of their moment matrices (columns, column-major).
#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "hompoly/checked.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/kron.hpp"
#include "hompoly/span.hpp"
#include "host.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const hompoly::mex::call c{"kronmask", "S = kronmask(X)", nlhs, plhs, nrhs, prhs};
  hompoly::mex::run(c, [&] {
    hompoly::mex::check_arguments(c, 1, 1, 1);
    const hompoly::mex::real_array x(c, 0, "X");
    if (x.values().empty()) throw hompoly::argument_error("badType", "X must not be empty");
    // The counts are the first max(rows, columns) elements, a vector read
    // whatever its orientation.
    const std::size_t len = std::max(x.rows(), x.columns());
    const std::vector<std::int32_t> counts = hompoly::mex::to_int32(x.values().first(len), "X");
    const hompoly::combined_size size = hompoly::combined_moment_size(counts);
    const std::int64_t p = size.moments;
    const std::int64_t e = size.entry_count;
    // The host counts the cells of a sparse matrix in 64 bits.
    if (static_cast<hompoly::int128>(p) * e > std::numeric_limits<std::int64_t>::max()) {
      throw hompoly::error("tooLarge", "the result would have 2^63 cells or more");
    }
    hompoly::mex::check_memory(c, 8.0 * (3.0 * static_cast<double>(e) + 1.0) + size.working_bytes);

    const hompoly::mex::one_per_column s = hompoly::mex::create_one_per_column(p, e);
    // One entry per column, in the row of its combined moment.
    hompoly::combine_blocks<mwIndex>(counts, s.row_of, 0);
    std::fill(s.values.begin(), s.values.end(), 1.0);
    hompoly::mex::set_output(c, 0, s.array);
  });
}
