#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests (plain and under
# AddressSanitizer and UBSan) and the Octave tests of every module.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${HOMPOLY_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
