/* Included ahead of every source of the MSVC-mode check.  The standard
   library there is MinGW's libstdc++ (the only one this machine has for
   Windows), whose configuration defines NOMINMAX for every program; Visual
   C++'s does not, so the definition is taken back.  mingw-w64's headers
   test whether __declspec is a macro, as it is on GCC; here it is a
   keyword. */
#define __declspec __declspec
#include <bits/c++config.h>
#undef NOMINMAX
