// The MEX entry of kronmask, whose body is kronmask.hpp's.
#include "kronmask.hpp"

#include "host.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  hompoly::mex::enter<hompoly::face::kronmask>(nlhs, plhs, nrhs, prhs);
}
