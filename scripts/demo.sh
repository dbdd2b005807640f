#!/usr/bin/env bash
# Builds the modules and runs the demo in Octave.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${HOMPOLY_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
octave-cli --no-gui --norc --no-history --quiet --eval "addpath('$build/mex'); addpath('examples'); hompoly_demo"
