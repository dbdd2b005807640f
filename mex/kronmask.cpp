// kronmask(X): the sparse incidence between the combined moments of a
// product of degree-1 bases of X(i) variables (rows) and the entries of the
// Kronecker product of their moment matrices (columns, column-major).
#include <cstdint>
#include <vector>

#include "hompoly/kron.hpp"
#include "hompoly/span.hpp"
#include "host.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const hompoly::mex::call c{"kronmask", "S = kronmask(X)", nlhs, plhs, nrhs, prhs};
  hompoly::mex::run(c, [&] {
    hompoly::mex::check_arguments(c, 1, 1, 1);
    // Each count is refused, and each product is sized, as it is read.
    const std::vector<std::int32_t> counts = hompoly::mex::read_factor_counts(
        c, 0, "X",
        [](hompoly::span<const std::int32_t> so_far) { (void)hompoly::combined_moment_size(so_far); });
    const hompoly::combined_size size = hompoly::combined_moment_size(counts);
    hompoly::mex::check_memory(hompoly::mex::one_per_column_bytes(size.moments, size.entry_count),
                               size.working_bytes);
    const hompoly::mex::one_per_column s =
        hompoly::mex::create_one_per_column(size.moments, size.entry_count);
    // One entry per column, in the row of its combined moment.
    hompoly::mex::host_interrupt interrupt;
    hompoly::combine_blocks<mwIndex>(counts, s.row_of, 0, &interrupt);
    hompoly::mex::fill_polled(s.values, [](std::size_t) { return 1.0; });
    hompoly::mex::set_output(c, 0, s.array);
  });
}
