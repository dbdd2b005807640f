// The floor of the MEX face (bench_floor.hpp).
#include "bench_floor.hpp"

#include "host.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  hompoly::mex::enter<hompoly::face::bench_floor>(nlhs, plhs, nrhs, prhs);
}
