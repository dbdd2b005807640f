#!/usr/bin/env bash
# Builds and runs the benchmarks: the core routines under Google Benchmark,
# then every module against the host's floor in Octave, then the Python
# package against NumPy's.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
configure_and_build bench >/dev/null
if [ -x "$build/core_bench" ]; then
  "$build/core_bench" --benchmark_min_time=0.05
fi
"${octave[@]}" --eval "addpath('$build/hompoly'); addpath('bench'); bench_modules"
if [ -f "$build/python/hompoly/__init__.py" ]; then
  cmake --build "$build" --target python_bench
fi
