#!/usr/bin/env bash
# Builds everything and runs the tests.
#   scripts/test.sh          every test (the full suite, as CI runs it)
#   scripts/test.sh quick    all but valgrind, the package and build-script
#                            tests, the long fuzz runs and the other tests
#                            labelled slow (the toolchain builds, calls at the
#                            edge of memory): the edit loop's tier
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
configure_and_build
cd "$build"
if [ "${1:-}" = quick ]; then
  ctest --output-on-failure -j "${HOMPOLY_JOBS:-$(nproc)}" -LE '^(valgrind|package|fuzz|slow)$'
else
  ctest --output-on-failure -j "${HOMPOLY_JOBS:-$(nproc)}"
fi
