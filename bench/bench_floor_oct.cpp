// The floor of the Octave-native face (bench_floor.hpp).
#include "bench_floor.hpp"
#include "host.hpp"

HOMPOLY_DEFUN(bench_floor)
