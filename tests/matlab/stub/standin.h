/* What the stand-in libmex offers the load test beyond mex.h: a module's
   call with MATLAB's error return, and the exit handlers the modules
   registered, which MATLAB runs before it unloads a module. */
#ifndef HOMPOLY_MATLAB_STUB_STANDIN_H
#define HOMPOLY_MATLAB_STUB_STANDIN_H

#include "mex.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*standin_entry)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
/* Calls entry; 0 when it returned, 1 when it raised an error. */
int standin_call(standin_entry entry, int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
/* The identifier and message of the last error raised. */
const char *standin_error_id(void);
const char *standin_error_text(void);
/* Runs and forgets the handlers registered with mexAtExit; how many. */
int standin_run_exit_handlers(void);
/* Forgets them unrun, as a host that unloads without them; how many. */
int standin_forget_exit_handlers(void);

#ifdef __cplusplus
}
#endif

#endif
