// The oct-file entry of pairweave, whose body is mex/pairweave.hpp's.
#include "pairweave.hpp"

#include "host.hpp"

HOMPOLY_DEFUN(pairweave)
