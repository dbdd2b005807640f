// The oct-file entry of orbitmean, whose body is mex/orbitmean.hpp's.
#include "orbitmean.hpp"

#include "host.hpp"

HOMPOLY_DEFUN(orbitmean)
