// pairweave(n, d): product ranks, cell positions and weights of the moment
// matrix of the degree-d monomial basis in n variables;
// pairweave(n, d, 'sparse'): the same pairing as a sparse incidence matrix.
#include "hompoly/pairing.hpp"
#include "hompoly/workers.hpp"
#include "host.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const hompoly::mex::call c{
      "pairweave", "[ranks, positions, weights] = pairweave(n, d) or S = pairweave(n, d, 'sparse')",
      nlhs,        plhs,
      nrhs,        prhs};
  hompoly::mex::run(c, [&] {
    hompoly::mex::check_arguments(c, 2, 3, 3);
    if (c.nrhs == 3) {
      (void)hompoly::mex::read_option(c, 2, {"sparse"});
      hompoly::mex::check_arguments(c, 3, 3, 1);
    }
    const std::int32_t n = hompoly::mex::read_int32(c, 0, "n");
    const std::int32_t d = hompoly::mex::read_int32(c, 1, "d");
    const bool sparse = c.nrhs == 3;
    const std::int32_t threads = hompoly::mex::threads_that_fit([&](std::int32_t t) {
      const hompoly::pairing_size s = hompoly::moment_pairing_size(n, d, t);
      const double outputs =
          sparse ? hompoly::mex::one_per_column_bytes(s.moments, s.cells)
                 : 8.0 * (2.0 * static_cast<double>(s.cells) + static_cast<double>(s.moments));
      return hompoly::call_memory{outputs, s.working_bytes};
    });
    const hompoly::pairing_size size = hompoly::moment_pairing_size(n, d, threads);
    if (sparse) {
      // Column k holds one 1, in the 0-based row of the moment of cell k.
      const hompoly::mex::one_per_column s = hompoly::mex::create_one_per_column(size.moments, size.cells);
      hompoly::mex::host_interrupt interrupt;
      hompoly::moment_block<mwIndex>(n, d, s.row_of, 0, &interrupt, threads);
      hompoly::mex::fill_polled(s.values, [](std::size_t) { return 1.0; });
      hompoly::mex::set_output(c, 0, s.array);
      return;
    }
    mxArray* ranks = hompoly::mex::create_matrix(size.cells, 1);
    mxArray* positions = hompoly::mex::create_matrix(size.cells, 1);
    mxArray* weights = hompoly::mex::create_matrix(size.moments, 1);
    hompoly::mex::host_interrupt interrupt;
    hompoly::moment_pairing<double>(n, d, hompoly::mex::doubles(ranks), hompoly::mex::doubles(positions),
                                    hompoly::mex::doubles(weights), 1.0, &interrupt, threads);
    hompoly::mex::set_output(c, 0, ranks);
    hompoly::mex::set_output(c, 1, positions);
    hompoly::mex::set_output(c, 2, weights);
  });
}
