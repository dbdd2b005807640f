#!/usr/bin/env bash
# Compiles every core, host and entry source as Visual C++ would see it, as
# far as this machine can: clang++ for the MSVC target (_MSC_VER and _WIN32
# defined, Microsoft language extensions and compatibility on), the core's
# portable path in place of 128-bit integer builtins, and windows.h with the
# SDK's min and max macros (tests/matlab/msvc).  Syntax and semantics only:
# no code is generated, and the standard library and Windows headers are
# MinGW's (Visual C++'s own are not here).  A copy of the host layer
# without its NOMINMAX must fail, so that the check is known to see the
# macros.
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
sed 's/^#define NOMINMAX$//' "$root/mex/host.cpp" >"$scratch/host_without_nominmax.cpp"
if "${msvc[@]}" "$scratch/host_without_nominmax.cpp" 2>/dev/null; then
  echo "MSVC mode: the host layer compiled without NOMINMAX; the check does not see windows.h's macros" >&2
  failed=1
fi
[ "$failed" -eq 0 ] && echo "MSVC mode: $count sources compile; without NOMINMAX the host layer does not"
exit "$failed"
