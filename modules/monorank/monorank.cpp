// monorank(alpha): the degree-lexicographic rank of one exponent vector.
#include "host.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const hompoly::mex::call c{"monorank", "r = monorank(alpha)", nlhs, plhs, nrhs, prhs};
  hompoly::mex::run(c, [&] {
    hompoly::mex::check_arguments(c, 1, 1, 1);
    const hompoly::mex::element_view alpha =
        hompoly::mex::read_vector(c, 0, "alpha", "input must be a single monomial exponent vector");
    const std::int64_t rank = hompoly::mex::monomial_rank_from_elements(alpha, "exponents");
    mxArray* out = hompoly::mex::create_matrix(1, 1);
    hompoly::mex::doubles(out)[0] = static_cast<double>(rank);
    hompoly::mex::set_output(c, 0, out);
  });
}
