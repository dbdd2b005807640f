// The MEX entry of pairweave, whose body is pairweave.hpp's.
#include "pairweave.hpp"

#include "host.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  hompoly::mex::enter<hompoly::face::pairweave>(nlhs, plhs, nrhs, prhs);
}
