// The oct-file entry of kronmask, whose body is mex/kronmask.hpp's.
#include "kronmask.hpp"

#include "host.hpp"

HOMPOLY_DEFUN(kronmask)
