/* A stand-in for MATLAB's libmex: errors return to the caller of
   standin_call, as MATLAB's return to its prompt, and the exit handlers
   wait until the host unloads the module (standin_run_exit_handlers). */
#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "mex.h"
#include "standin.h"

static jmp_buf *raised;
static char error_id[128];
static char error_text[1024];
static void (*exit_handlers[16])(void);
static int exit_count;

int standin_call(standin_entry entry, int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  jmp_buf here;
  jmp_buf *outer = raised;
  error_id[0] = error_text[0] = '\0';
  raised = &here;
  if (setjmp(here) != 0) {
    raised = outer;
    return 1;
  }
  entry(nlhs, plhs, nrhs, prhs);
  raised = outer;
  return 0;
}
const char *standin_error_id(void) { return error_id; }
const char *standin_error_text(void) { return error_text; }
int standin_run_exit_handlers(void) {
  const int count = exit_count;
  while (exit_count > 0) exit_handlers[--exit_count]();
  return count;
}

int standin_forget_exit_handlers(void) {
  const int count = exit_count;
  exit_count = 0;
  return count;
}

void mexErrMsgIdAndTxt(const char *id, const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  snprintf(error_id, sizeof error_id, "%s", id);
  vsnprintf(error_text, sizeof error_text, format, arguments);
  va_end(arguments);
  if (raised == NULL) abort();
  longjmp(*raised, 1);
}
void mexErrMsgTxt(const char *text) { mexErrMsgIdAndTxt("", "%s", text); }
/* One handler a module, as MATLAB keeps one a MEX file: registering it
   again replaces it. */
int mexAtExit(void (*handler)(void)) {
  for (int k = 0; k < exit_count; ++k) {
    if (exit_handlers[k] == handler) return 0;
  }
  if (exit_count == (int)(sizeof exit_handlers / sizeof exit_handlers[0])) abort();
  exit_handlers[exit_count++] = handler;
  return 0;
}
int mexPrintf(const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = vprintf(format, arguments);
  va_end(arguments);
  return written;
}
