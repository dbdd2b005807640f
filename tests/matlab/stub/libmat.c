/* A stand-in for MATLAB's libmat, which mex links into every module; the
   modules use none of it, so --as-needed must drop it. */
int standin_mat_unused(void);
int standin_mat_unused(void) { return 0; }
