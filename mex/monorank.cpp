// The MEX entry of monorank, whose body is monorank.hpp's.
#include "monorank.hpp"

#include "host.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  hompoly::mex::enter<hompoly::face::monorank>(nlhs, plhs, nrhs, prhs);
}
