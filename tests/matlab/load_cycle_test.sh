#!/usr/bin/env bash
# Builds the load test (load_cycle.c) with the toolchain that built the
# modules in <dir> and runs it there: on Linux with dlopen and dlclose, for
# MinGW under Wine with LoadLibrary and FreeLibrary, the stand-in host
# libraries on the search path as MATLAB's own are.
#   tests/matlab/load_cycle_test.sh gcc|mingw <output dir of toolchain_test.sh>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
toolchain=$1
dir=$(cd "$2" && pwd)
stub=$root/tests/matlab/stub
flags=(-std=c11 -O2 -Wall -Wextra -Werror -I"$stub")
case "$toolchain" in
  gcc)
    gcc "${flags[@]}" -D_GNU_SOURCE "$root/tests/matlab/load_cycle.c" -o "$dir/host/load_cycle" \
      -L"$dir/host" -lmx -lmex -ldl -lm
    LD_LIBRARY_PATH="$dir/host" timeout 120 "$dir/host/load_cycle" "$dir" mexa64 ;;
  mingw)
    if ! command -v wine >/dev/null; then
      echo "wine is not installed (scripts/setup.sh installs it)" >&2
      exit 1
    fi
    x86_64-w64-mingw32-gcc-posix "${flags[@]}" "$root/tests/matlab/load_cycle.c" -o "$dir/host/load_cycle.exe" \
      -static -L"$dir/host" -llibmx -llibmex
    # A prefix of the build's own, made on the first run (which takes a
    # while), so that no user's Wine setup is touched.
    export WINEPREFIX=$dir/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEPATH="Z:${dir//\//\\}\\host"
    timeout 300 wine "$dir/host/load_cycle.exe" "Z:${dir//\//\\}" mexw64 ;;
  *)
    echo "unknown toolchain $toolchain (gcc or mingw)" >&2
    exit 2 ;;
esac
