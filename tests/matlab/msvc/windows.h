/* windows.h as Visual C++ builds see it: mingw-w64's header, and the SDK's
   min and max macros unless NOMINMAX is defined (mingw-w64 leaves them out
   of C++, the SDK does not). */
#include_next <windows.h>
#ifndef NOMINMAX
#ifndef max
#define max(a, b) (((a) > (b)) ? (a) : (b))
#endif
#ifndef min
#define min(a, b) (((a) < (b)) ? (a) : (b))
#endif
#endif
