// The oct-file entry of monorank, whose body is mex/monorank.hpp's.
#include "monorank.hpp"

#include "host.hpp"

HOMPOLY_DEFUN(monorank)
