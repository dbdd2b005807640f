// leak_canary(): a test-only module that leaks one block on purpose, so that
// the valgrind test proves its filter attributes a module's leak to it.
#include <cstddef>

#include "host.hpp"

namespace {

// Allocates a block and drops the only pointer to it; the volatile store
// keeps the compiler from removing the allocation.
void leak_block(std::size_t count) {
  int* volatile block = new int[count];
  block[0] = 1;
}

// The module's one call, through the MEX host as every module's.
struct leak_canary {
  static constexpr const char* name = "leak_canary";
  static constexpr const char* usage = "leak_canary()";

  template <class Host>
  static void body(Host& h) {
    hompoly::face::check_arguments(h, 0, 0, 0);
    leak_block(1000);
  }
};

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  hompoly::mex::enter<leak_canary>(nlhs, plhs, nrhs, prhs);
}
