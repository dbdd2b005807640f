/* A stand-in for MATLAB's libut: its query of a pending Ctrl-C. */
#include <stdbool.h>

bool utIsInterruptPending(void);
bool utIsInterruptPending(void) { return false; }
