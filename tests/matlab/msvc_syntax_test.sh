#!/usr/bin/env bash
# Compiles every core, host and entry source as Visual C++ would see it, as
# far as this machine can: clang++ for the MSVC target (_MSC_VER and _WIN32
# defined, Microsoft language extensions and compatibility on), the core's
# portable path in place of 128-bit integer builtins, and windows.h with the
# SDK's min and max macros (tests/matlab/msvc).  Syntax and semantics only:
# no code is generated, and the standard library and Windows headers are
# MinGW's (Visual C++'s own are not here).  A copy of each source that
# includes windows.h, without its NOMINMAX, must fail, so that the check is
# known to see the macros.
#   tests/matlab/msvc_syntax_test.sh <scratch dir>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$1
libstdcxx=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++ 2>/dev/null | sort -V | tail -1)
if [ -z "$libstdcxx" ] || ! command -v clang++ >/dev/null; then
  echo "clang++ and MinGW-w64 (g++-mingw-w64-x86-64) are needed (scripts/setup.sh installs them)" >&2
  exit 1
fi
msvc=(clang++ --target=x86_64-pc-windows-msvc -fms-compatibility -fms-extensions -fgnuc-version=12
      -D__STRICT_ANSI__ -std=c++17 -fsyntax-only -Wall -Wextra -Werror
      -DHOMPOLY_PORTABLE_INT128 -DMATLAB_MEX_FILE -DMATLAB_DEFAULT_RELEASE=R2018a
      -nostdinc++ -I"$root/tests/matlab/msvc" -isystem "$libstdcxx" -isystem "$libstdcxx/x86_64-w64-mingw32"
      -isystem /usr/x86_64-w64-mingw32/include -include "$root/tests/matlab/msvc/msvc_mode.h"
      -I"$root/tests/matlab/stub" -I"$root/core/include" -I"$root/mex")
failed=0
count=0
for source in "$root"/core/src/*.cpp "$root"/mex/*.cpp; do
  while [ "$(jobs -rp | wc -l)" -ge 4 ]; do
    wait -n || failed=1
  done
  "${msvc[@]}" "$source" &
  count=$((count + 1))
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do
  wait -n || failed=1
done
[ "$failed" -eq 0 ] || echo "MSVC mode: the sources above do not compile" >&2
mkdir -p "$scratch"
with_windows=0
for source in $(grep -l '^#include <windows.h>' "$root"/core/src/*.cpp "$root"/mex/*.cpp); do
  with_windows=$((with_windows + 1))
  copy="$scratch/$(basename "${source%.cpp}")_without_nominmax.cpp"
  sed 's/^#define NOMINMAX$//' "$source" >"$copy"
  if "${msvc[@]}" -I"$(dirname "$source")" "$copy" 2>/dev/null; then
    echo "MSVC mode: $source compiled without NOMINMAX; the check does not see windows.h's macros" >&2
    failed=1
  fi
done
[ "$with_windows" -gt 0 ] || { echo "MSVC mode: no source includes windows.h; the NOMINMAX check saw nothing" >&2; failed=1; }
[ "$failed" -eq 0 ] && echo "MSVC mode: $count sources compile; the $with_windows with windows.h do not without NOMINMAX"
exit "$failed"
