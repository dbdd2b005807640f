// exporows(n, d): the exponent vectors of degree d in n variables as rows.
#include "exponent_list.hpp"
#include "host.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const hompoly::mex::call c{"exporows", "E = exporows(n, d)", nlhs, plhs, nrhs, prhs};
  hompoly::mex::run(c, [&] {
    hompoly::mex::check_arguments(c, 2, 2, 1);
    const std::int32_t n = hompoly::mex::read_int32(c, 0, "n");
    const std::int32_t d = hompoly::mex::read_int32(c, 1, "d");
    const std::int64_t rows = hompoly::exponent_list_rows(n, d);
    hompoly::mex::check_memory(8.0 * static_cast<double>(rows) * n, 0.0);
    mxArray* out = hompoly::mex::create_matrix(rows, n);
    hompoly::mex::host_interrupt interrupt;
    hompoly::exponent_list(n, d, hompoly::mex::doubles(out), &interrupt);
    hompoly::mex::set_output(c, 0, out);
  });
}
