// What every fuzz target shares: a failed invariant aborts with the
// condition and where it was checked, so libFuzzer records the input.
// The brute-force oracles are the unit tests' (oracle.hpp).
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                  \
  do {                                                                                         \
    if (!(condition)) {                                                                        \
      std::fprintf(stderr, "invariant failed at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                            \
    }                                                                                          \
  } while (false)
