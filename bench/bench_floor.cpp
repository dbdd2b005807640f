// Bench-only module: the least any module can cost on this host.  It
// creates outputs of the given shapes through the same host layer as the
// modules and fills every element, optionally after reading an input once.
//
//   [A, B, ...] = bench_floor(shapes)          shapes: k-by-2 [rows cols]
//   [A, B, ...] = bench_floor(shapes, T)       reads every element of T first
//   S = bench_floor('sparse', P, E)            P-by-E, one 1.0 per column
#include <algorithm>
#include <cstdint>
#include <vector>

#include "host.hpp"

namespace {

void dense(const hompoly::mex::call& c) {
  const hompoly::mex::element_view shapes = hompoly::mex::read_elements(c, 0, "shapes");
  std::vector<std::int64_t> sizes;
  hompoly::mex::for_each_int32(shapes, "shapes", [&](std::int32_t v) { sizes.push_back(v); });
  const std::size_t k = sizes.size() / 2;
  double sink = 0.0;
  if (c.nrhs > 1) {
    hompoly::mex::visit_elements(hompoly::mex::read_elements(c, 1, "T"), [&](auto v) {
      for (const auto x : v) sink += static_cast<double>(x);
    });
  }
  for (std::size_t i = 0; i < k; ++i) {
    mxArray* out = hompoly::mex::create_matrix(sizes[i], sizes[i + k]);
    const auto data = hompoly::mex::doubles(out);
    std::fill(data.begin(), data.end(), 1.0 + sink * 0.0);
    hompoly::mex::set_output(c, static_cast<int>(i), out);
  }
}

void sparse(const hompoly::mex::call& c) {
  const std::int32_t p = hompoly::mex::read_int32(c, 1, "P");
  const std::int32_t e = hompoly::mex::read_int32(c, 2, "E");
  mxArray* s = mxCreateSparse(static_cast<mwSize>(p), static_cast<mwSize>(e), static_cast<mwSize>(e), mxREAL);
  mwIndex* ir = mxGetIr(s);
  mwIndex* jc = mxGetJc(s);
  auto* values = static_cast<double*>(mxGetData(s));
  jc[0] = 0;
  for (std::int32_t col = 0; col < e; ++col) {
    ir[col] = static_cast<mwIndex>(col % p);
    values[col] = 1.0;
    jc[col + 1] = static_cast<mwIndex>(col + 1);
  }
  hompoly::mex::set_output(c, 0, s);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const hompoly::mex::call c{
      "bench_floor", "bench_floor(shapes[, T]) or bench_floor('sparse', P, E)", nlhs, plhs, nrhs, prhs};
  hompoly::mex::run(c, [&] {
    if (nrhs >= 1 && mxIsChar(prhs[0])) {
      sparse(c);
    } else {
      dense(c);
    }
  });
}
