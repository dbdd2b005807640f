// The oct-file entry of exporows, whose body is mex/exporows.hpp's.
#include "exporows.hpp"

#include "host.hpp"

HOMPOLY_DEFUN(exporows)
