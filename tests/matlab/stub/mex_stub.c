/* Definitions of the stand-in mex.h, so that a module compiled against it
   links into a shared object that needs nothing else; nothing calls them
   (compiled without warnings about their unused parameters). */
#include <stdlib.h>

#include "mex.h"

/* MATLAB's interrupt query, which mex.h does not declare. */
bool utIsInterruptPending(void);
bool utIsInterruptPending(void) { return false; }

mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity ComplexFlag) { abort(); }
mxArray *mxCreateDoubleScalar(double value) { abort(); }
mxArray *mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classid, mxComplexity ComplexFlag) { abort(); }
mxArray *mxCreateNumericArray(mwSize ndim, const mwSize *dims, mxClassID classid, mxComplexity ComplexFlag) {
  abort();
}
mxArray *mxCreateUninitNumericMatrix(size_t m, size_t n, mxClassID classid, mxComplexity ComplexFlag) {
  abort();
}
mxArray *mxCreateUninitNumericArray(size_t ndim, size_t *dims, mxClassID classid, mxComplexity ComplexFlag) {
  abort();
}
mxArray *mxCreateLogicalMatrix(mwSize m, mwSize n) { abort(); }
mxArray *mxCreateLogicalScalar(mxLogical value) { abort(); }
mxArray *mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity ComplexFlag) { abort(); }
mxArray *mxCreateString(const char *str) { abort(); }
mxArray *mxDuplicateArray(const mxArray *in) { abort(); }
void mxDestroyArray(mxArray *pm) { abort(); }
mxClassID mxGetClassID(const mxArray *pm) { abort(); }
const char *mxGetClassName(const mxArray *pm) { abort(); }
size_t mxGetM(const mxArray *pm) { abort(); }
size_t mxGetN(const mxArray *pm) { abort(); }
size_t mxGetNumberOfElements(const mxArray *pm) { abort(); }
mwSize mxGetNumberOfDimensions(const mxArray *pm) { abort(); }
const mwSize *mxGetDimensions(const mxArray *pm) { abort(); }
size_t mxGetElementSize(const mxArray *pm) { abort(); }
void *mxGetData(const mxArray *pm) { abort(); }
mxDouble *mxGetDoubles(const mxArray *pa) { abort(); }
double *mxGetPr(const mxArray *pm) { abort(); }
mxLogical *mxGetLogicals(const mxArray *array_ptr) {
  (void)array_ptr;
  abort();
}
mxChar *mxGetChars(const mxArray *array_ptr) {
  (void)array_ptr;
  abort();
}
double mxGetScalar(const mxArray *pm) { abort(); }
mwIndex *mxGetIr(const mxArray *pm) { abort(); }
mwIndex *mxGetJc(const mxArray *pm) { abort(); }
mwSize mxGetNzmax(const mxArray *pm) { abort(); }
int mxGetString(const mxArray *pm, char *str, mwSize strlen) { abort(); }
char *mxArrayToString(const mxArray *array_ptr) {
  (void)array_ptr;
  abort();
}
bool mxIsNumeric(const mxArray *pm) { abort(); }
bool mxIsLogical(const mxArray *pm) { abort(); }
bool mxIsChar(const mxArray *pm) { abort(); }
bool mxIsDouble(const mxArray *pm) { abort(); }
bool mxIsSingle(const mxArray *pm) { abort(); }
bool mxIsComplex(const mxArray *pm) { abort(); }
bool mxIsSparse(const mxArray *pm) { abort(); }
bool mxIsEmpty(const mxArray *pm) { abort(); }
bool mxIsCell(const mxArray *pm) { abort(); }
bool mxIsStruct(const mxArray *pm) { abort(); }
bool mxIsClass(const mxArray *pm, const char *classname) { abort(); }
bool mxIsScalar(const mxArray *array_ptr) {
  (void)array_ptr;
  abort();
}
void mxSetM(mxArray *pm, mwSize m) { abort(); }
void mxSetN(mxArray *pm, mwSize n) { abort(); }
int mxSetDimensions(mxArray *pm, const mwSize *dims, mwSize ndim) { abort(); }
void mxSetData(mxArray *pm, void *pa) { abort(); }
void mxSetIr(mxArray *pm, mwIndex *ir) { abort(); }
void mxSetJc(mxArray *pm, mwIndex *jc) { abort(); }
void mxSetNzmax(mxArray *pm, mwSize nzmax) { abort(); }
void *mxMalloc(mwSize n) { abort(); }
void *mxCalloc(mwSize n, mwSize size) { abort(); }
void *mxRealloc(void *ptr, mwSize size) { abort(); }
void mxFree(void *ptr) { abort(); }
double mxGetEps(void) { abort(); }
double mxGetInf(void) { abort(); }
double mxGetNaN(void) { abort(); }
bool mxIsNaN(double value) { abort(); }
bool mxIsInf(double value) { abort(); }
bool mxIsFinite(double value) { abort(); }
void mexErrMsgIdAndTxt(const char *errorid, const char *errormsg, ...) { abort(); }
void mexErrMsgTxt(const char *errormsg) { abort(); }
void mexWarnMsgIdAndTxt(const char *warningid, const char *warningmsg, ...) { abort(); }
void mexWarnMsgTxt(const char *warningmsg) { abort(); }
int mexPrintf(const char *message, ...) { abort(); }
int mexCallMATLAB(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[], const char *functionName) { abort(); }
int mexEvalString(const char *command) { abort(); }
void mexLock(void) { abort(); }
void mexUnlock(void) { abort(); }
bool mexIsLocked(void) { abort(); }
int mexAtExit(void (*ExitFcn)(void)) { abort(); }
void mexMakeArrayPersistent(mxArray *pm) { abort(); }
void mexMakeMemoryPersistent(void *ptr) { abort(); }
