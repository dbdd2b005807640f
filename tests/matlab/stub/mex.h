/* A stand-in for MATLAB's mex.h (with matrix.h), for compiling the modules
   as MATLAB would without MATLAB: the documented C Matrix API and MEX API
   with the types of a build with mex -R2018a (64-bit mwSize and mwIndex,
   mxLogical as bool, interleaved complex data).  Only declarations; the
   stand-in libraries beside it (libmx.c, libmex.c, libut.c, libmat.c)
   define what the modules use, so that a module links and runs. */
#ifndef HOMPOLY_MATLAB_STUB_MEX_H
#define HOMPOLY_MATLAB_STUB_MEX_H

#include <stddef.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(MATLAB_DEFAULT_RELEASE)
#define MX_HAS_INTERLEAVED_COMPLEX 1
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef size_t mwSize;
typedef size_t mwIndex;
typedef ptrdiff_t mwSignedIndex;
typedef bool mxLogical;
typedef unsigned short mxChar;
typedef double mxDouble;
typedef float mxSingle;
typedef signed char mxInt8;
typedef unsigned char mxUint8;
typedef short mxInt16;
typedef unsigned short mxUint16;
typedef int mxInt32;
typedef unsigned int mxUint32;
typedef long long mxInt64;
typedef unsigned long long mxUint64;

typedef struct mxArray_tag mxArray;

typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS,
  mxSTRUCT_CLASS,
  mxLOGICAL_CLASS,
  mxCHAR_CLASS,
  mxVOID_CLASS,
  mxDOUBLE_CLASS,
  mxSINGLE_CLASS,
  mxINT8_CLASS,
  mxUINT8_CLASS,
  mxINT16_CLASS,
  mxUINT16_CLASS,
  mxINT32_CLASS,
  mxUINT32_CLASS,
  mxINT64_CLASS,
  mxUINT64_CLASS,
  mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL, mxCOMPLEX } mxComplexity;

/* The entry every MEX file exports. */
void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

/* Creating and destroying arrays. */
mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity ComplexFlag);
mxArray *mxCreateDoubleScalar(double value);
mxArray *mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classid, mxComplexity ComplexFlag);
mxArray *mxCreateNumericArray(mwSize ndim, const mwSize *dims, mxClassID classid, mxComplexity ComplexFlag);
mxArray *mxCreateUninitNumericMatrix(size_t m, size_t n, mxClassID classid, mxComplexity ComplexFlag);
mxArray *mxCreateUninitNumericArray(size_t ndim, size_t *dims, mxClassID classid, mxComplexity ComplexFlag);
mxArray *mxCreateLogicalMatrix(mwSize m, mwSize n);
mxArray *mxCreateLogicalScalar(mxLogical value);
mxArray *mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity ComplexFlag);
mxArray *mxCreateString(const char *str);
mxArray *mxDuplicateArray(const mxArray *in);
void mxDestroyArray(mxArray *pm);

/* Reading arrays. */
mxClassID mxGetClassID(const mxArray *pm);
const char *mxGetClassName(const mxArray *pm);
size_t mxGetM(const mxArray *pm);
size_t mxGetN(const mxArray *pm);
size_t mxGetNumberOfElements(const mxArray *pm);
mwSize mxGetNumberOfDimensions(const mxArray *pm);
const mwSize *mxGetDimensions(const mxArray *pm);
size_t mxGetElementSize(const mxArray *pm);
void *mxGetData(const mxArray *pm);
mxDouble *mxGetDoubles(const mxArray *pa);
double *mxGetPr(const mxArray *pm);
mxLogical *mxGetLogicals(const mxArray *array_ptr);
mxChar *mxGetChars(const mxArray *array_ptr);
double mxGetScalar(const mxArray *pm);
mwIndex *mxGetIr(const mxArray *pm);
mwIndex *mxGetJc(const mxArray *pm);
mwSize mxGetNzmax(const mxArray *pm);
char *mxArrayToString(const mxArray *array_ptr);

bool mxIsNumeric(const mxArray *pm);
bool mxIsLogical(const mxArray *pm);
bool mxIsChar(const mxArray *pm);
bool mxIsDouble(const mxArray *pm);
bool mxIsSingle(const mxArray *pm);
bool mxIsComplex(const mxArray *pm);
bool mxIsSparse(const mxArray *pm);
bool mxIsEmpty(const mxArray *pm);
bool mxIsCell(const mxArray *pm);
bool mxIsStruct(const mxArray *pm);
bool mxIsClass(const mxArray *pm, const char *classname);
bool mxIsScalar(const mxArray *array_ptr);

/* Writing arrays. */
void mxSetM(mxArray *pm, mwSize m);
void mxSetN(mxArray *pm, mwSize n);
int mxSetDimensions(mxArray *pm, const mwSize *dims, mwSize ndim);
void mxSetData(mxArray *pm, void *pa);
void mxSetIr(mxArray *pm, mwIndex *ir);
void mxSetJc(mxArray *pm, mwIndex *jc);
void mxSetNzmax(mxArray *pm, mwSize nzmax);

/* Memory the host owns. */
void *mxMalloc(mwSize n);
void *mxCalloc(mwSize n, mwSize size);
void *mxRealloc(void *ptr, mwSize size);
void mxFree(void *ptr);

/* Values. */
double mxGetEps(void);
double mxGetInf(void);
double mxGetNaN(void);
bool mxIsNaN(double value);
bool mxIsInf(double value);
bool mxIsFinite(double value);

/* The MEX API. */
void mexErrMsgIdAndTxt(const char *errorid, const char *errormsg, ...);
void mexErrMsgTxt(const char *errormsg);
void mexWarnMsgIdAndTxt(const char *warningid, const char *warningmsg, ...);
void mexWarnMsgTxt(const char *warningmsg);
int mexPrintf(const char *message, ...);
int mexCallMATLAB(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[], const char *functionName);
int mexEvalString(const char *command);
const char *mexFunctionName(void);
void mexLock(void);
void mexUnlock(void);
bool mexIsLocked(void);
int mexAtExit(void (*ExitFcn)(void));
void mexMakeArrayPersistent(mxArray *pm);
void mexMakeMemoryPersistent(void *ptr);

#ifdef __cplusplus
}
#endif

#endif
