// The MEX entry of orbitmean, whose body is orbitmean.hpp's.
#include "orbitmean.hpp"

#include "host.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  hompoly::mex::enter<hompoly::face::orbitmean>(nlhs, plhs, nrhs, prhs);
}
