#!/usr/bin/env bash
# Builds what a tier needs and runs its tests.
#   scripts/test.sh          every test (the full suite, as CI runs it)
#   scripts/test.sh quick    the edit loop's tier: all but valgrind, the
#                            package and build-script tests, the fuzzing
#                            runs and the other tests labelled slow (the
#                            toolchain builds, calls at the edge of memory),
#                            on a build without the core's portable,
#                            ThreadSanitizer and fuzzing variants
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
tier=full
if [ "${1:-}" = quick ]; then
  tier=quick
fi
configure_and_build "$tier"
cd "$build"
if [ "$tier" = quick ]; then
  ctest --output-on-failure -j "${HOMPOLY_JOBS:-$(nproc)}" -LE '^(valgrind|package|fuzz|slow)$'
else
  ctest --output-on-failure -j "${HOMPOLY_JOBS:-$(nproc)}"
fi
