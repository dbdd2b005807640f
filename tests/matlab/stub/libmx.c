/* A stand-in for MATLAB's libmx: the part of the C Matrix API of mex.h
   that the modules and the load test use, with arrays held as MATLAB
   holds them (column-major data, sparse columns as ir/jc/pr, every
   allocation the host's).  Only what they call is defined. */
#include <stdlib.h>
#include <string.h>

#include "mex.h"

struct mxArray_tag {
  mxClassID type;
  bool sparse;
  size_t rows;
  size_t columns;
  size_t nzmax;
  void *data;
  mwIndex *ir;
  mwIndex *jc;
  mwSize dims[2]; /* what mxGetDimensions last reported */
};

static size_t element_size(mxClassID type) {
  switch (type) {
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS:
      return 8;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
      return 4;
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
    case mxCHAR_CLASS:
      return 2;
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS:
      return 1;
    default:
      abort();
  }
}

static mxArray *new_array(mxClassID type, size_t rows, size_t columns, bool clear) {
  mxArray *a = (mxArray *)calloc(1, sizeof(mxArray));
  if (a == NULL) return NULL;
  a->type = type;
  a->rows = rows;
  a->columns = columns;
  const size_t bytes = rows * columns * element_size(type);
  a->data = bytes == 0 ? NULL : (clear ? calloc(1, bytes) : malloc(bytes));
  if (bytes != 0 && a->data == NULL) {
    free(a);
    return NULL;
  }
  return a;
}

mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag) {
  if (flag != mxREAL) abort();
  return new_array(mxDOUBLE_CLASS, m, n, true);
}
mxArray *mxCreateDoubleScalar(double value) {
  mxArray *a = new_array(mxDOUBLE_CLASS, 1, 1, false);
  if (a != NULL) *(double *)a->data = value;
  return a;
}
mxArray *mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID type, mxComplexity flag) {
  if (flag != mxREAL) abort();
  return new_array(type, m, n, true);
}
mxArray *mxCreateUninitNumericMatrix(size_t m, size_t n, mxClassID type, mxComplexity flag) {
  if (flag != mxREAL) abort();
  return new_array(type, m, n, false);
}
mxArray *mxCreateLogicalMatrix(mwSize m, mwSize n) { return new_array(mxLOGICAL_CLASS, m, n, true); }
mxArray *mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity flag) {
  if (flag != mxREAL) abort();
  mxArray *a = (mxArray *)calloc(1, sizeof(mxArray));
  a->type = mxDOUBLE_CLASS;
  a->sparse = true;
  a->rows = m;
  a->columns = n;
  a->nzmax = nzmax == 0 ? 1 : nzmax;
  a->data = calloc(a->nzmax, sizeof(double));
  a->ir = (mwIndex *)calloc(a->nzmax, sizeof(mwIndex));
  a->jc = (mwIndex *)calloc(n + 1, sizeof(mwIndex));
  return a;
}
mxArray *mxCreateString(const char *text) {
  const size_t length = strlen(text);
  mxArray *a = new_array(mxCHAR_CLASS, length == 0 ? 0 : 1, length, false);
  for (size_t k = 0; k < length; ++k) ((mxChar *)a->data)[k] = (unsigned char)text[k];
  return a;
}
void mxDestroyArray(mxArray *a) {
  if (a == NULL) return;
  free(a->data);
  free(a->ir);
  free(a->jc);
  free(a);
}

mxClassID mxGetClassID(const mxArray *a) { return a->type; }
size_t mxGetM(const mxArray *a) { return a->rows; }
size_t mxGetN(const mxArray *a) { return a->columns; }
size_t mxGetNumberOfElements(const mxArray *a) { return a->rows * a->columns; }
void *mxGetData(const mxArray *a) { return a->data; }
mxDouble *mxGetDoubles(const mxArray *a) { return a->type == mxDOUBLE_CLASS ? (double *)a->data : NULL; }
double *mxGetPr(const mxArray *a) { return (double *)a->data; }
mwIndex *mxGetIr(const mxArray *a) { return a->ir; }
mwIndex *mxGetJc(const mxArray *a) { return a->jc; }
mwSize mxGetNzmax(const mxArray *a) { return a->nzmax; }
mxChar *mxGetChars(const mxArray *a) { return a->type == mxCHAR_CLASS ? (mxChar *)a->data : NULL; }
bool mxIsNumeric(const mxArray *a) { return a->type >= mxDOUBLE_CLASS && a->type <= mxUINT64_CLASS; }
bool mxIsLogical(const mxArray *a) { return a->type == mxLOGICAL_CLASS; }
bool mxIsChar(const mxArray *a) { return a->type == mxCHAR_CLASS; }
bool mxIsDouble(const mxArray *a) { return a->type == mxDOUBLE_CLASS; }
bool mxIsComplex(const mxArray *a) {
  (void)a;
  return false;
}
bool mxIsSparse(const mxArray *a) { return a->sparse; }
bool mxIsEmpty(const mxArray *a) { return a->rows * a->columns == 0; }

/* Every stand-in array is 2-D: the dimensions after the first are folded
   into the columns. */
mwSize mxGetNumberOfDimensions(const mxArray *a) {
  (void)a;
  return 2;
}
const mwSize *mxGetDimensions(const mxArray *a) {
  mxArray *own = (mxArray *)a;
  own->dims[0] = a->rows;
  own->dims[1] = a->columns;
  return own->dims;
}
int mxSetDimensions(mxArray *a, const mwSize *dims, mwSize ndim) {
  size_t columns = 1;
  for (mwSize k = 1; k < ndim; ++k) columns *= dims[k];
  a->rows = ndim > 0 ? dims[0] : 1;
  a->columns = columns;
  return 0;
}
void mxSetM(mxArray *a, mwSize m) { a->rows = m; }
void mxSetN(mxArray *a, mwSize n) { a->columns = n; }
void mxSetData(mxArray *a, void *data) { a->data = data; }
void mxSetIr(mxArray *a, mwIndex *ir) { a->ir = ir; }
void mxSetJc(mxArray *a, mwIndex *jc) { a->jc = jc; }
void mxSetNzmax(mxArray *a, mwSize nzmax) { a->nzmax = nzmax; }

void *mxMalloc(mwSize n) {
  void *p = malloc(n == 0 ? 1 : n);
  if (p == NULL) abort(); /* MATLAB raises an error instead of returning */
  return p;
}
void *mxCalloc(mwSize n, mwSize size) {
  void *p = calloc(n == 0 ? 1 : n, size == 0 ? 1 : size);
  if (p == NULL) abort();
  return p;
}
void mxFree(void *p) { free(p); }
