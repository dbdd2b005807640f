// The MEX entry of exporows, whose body is exporows.hpp's.
#include "exporows.hpp"

#include "host.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  hompoly::mex::enter<hompoly::face::exporows>(nlhs, plhs, nrhs, prhs);
}
