// pairweave(n, d): product ranks, cell positions and weights of the moment
// matrix of the degree-d monomial basis in n variables.
#include "hompoly/pairing.hpp"
#include "host.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const hompoly::mex::call c{"pairweave", "[ranks, positions, weights] = pairweave(n, d)", nlhs, plhs, nrhs,
                             prhs};
  hompoly::mex::run(c, [&] {
    hompoly::mex::check_arguments(c, 2, 2, 3);
    const std::int32_t n = hompoly::mex::read_int32(c, 0, "n");
    const std::int32_t d = hompoly::mex::read_int32(c, 1, "d");
    const hompoly::pairing_size size = hompoly::moment_pairing_size(n, d);
    hompoly::mex::check_memory(
        8.0 * (2.0 * static_cast<double>(size.cells) + static_cast<double>(size.moments)), 0.0);
    mxArray* ranks = hompoly::mex::create_matrix(size.cells, 1);
    mxArray* positions = hompoly::mex::create_matrix(size.cells, 1);
    mxArray* weights = hompoly::mex::create_matrix(size.moments, 1);
    hompoly::mex::host_interrupt interrupt;
    hompoly::moment_pairing<double>(n, d, hompoly::mex::doubles(ranks), hompoly::mex::doubles(positions),
                                    hompoly::mex::doubles(weights), &interrupt);
    hompoly::mex::set_output(c, 0, ranks);
    hompoly::mex::set_output(c, 1, positions);
    hompoly::mex::set_output(c, 2, weights);
  });
}
