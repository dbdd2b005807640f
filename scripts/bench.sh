#!/usr/bin/env bash
# Builds and runs the benchmarks: the core routines under Google Benchmark,
# then every module against the host's floor in Octave.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${HOMPOLY_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
if [ -x "$build/core_bench" ]; then
  "$build/core_bench" --benchmark_min_time=0.05
fi
octave-cli --no-gui --norc --no-history --quiet --eval "addpath('$build/mex'); addpath('bench'); bench_modules"
