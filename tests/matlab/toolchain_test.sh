#!/usr/bin/env bash
# Compiles every module, the core and the host layer as C++17 against the
# MATLAB-typed stand-in mex.h (tests/matlab/stub) with one of the toolchains
# that MATLAB users build with, and links each module into a shared object
# that may leave nothing undefined but the C and C++ runtimes (the stand-in's
# definitions are linked in, so a missing hompoly symbol fails the link).
#   tests/matlab/toolchain_test.sh gcc|clang-libc++|mingw <output dir>
# gcc links the C++ runtime statically, as hompoly_build does on Linux.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"
toolchain=$1
out=$2
# As mex -R2018a compiles: MATLAB_MEX_FILE defined, the 2018a API selected.
flags=(-O2 -Wall -Wextra -Werror -DMATLAB_MEX_FILE -DMATLAB_DEFAULT_RELEASE=R2018a)
case "$toolchain" in
  gcc)
    cc=gcc cxx=(g++ -std=c++17 -fPIC "${flags[@]}") pic=-fPIC
    link=(-shared -static-libstdc++ -static-libgcc -Wl,--no-undefined) suffix=mexa64 ;;
  clang-libc++)
    cc=clang cxx=(clang++ -std=c++17 -stdlib=libc++ -fPIC "${flags[@]}") pic=-fPIC
    link=(-shared -stdlib=libc++ -Wl,--no-undefined) suffix=mexa64 ;;
  mingw)
    # The POSIX thread model, which std::thread needs, as MATLAB's MinGW-w64 has.
    cc=x86_64-w64-mingw32-gcc-posix cxx=(x86_64-w64-mingw32-g++-posix -std=c++17 "${flags[@]}") pic=
    link=(-shared -static -static-libstdc++ -static-libgcc) suffix=mexw64 ;;
  *)
    echo "unknown toolchain $toolchain (gcc, clang-libc++ or mingw)" >&2
    exit 2 ;;
esac
if ! command -v "${cxx[0]}" >/dev/null; then
  echo "${cxx[0]} is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

rm -rf "$out"
mkdir -p "$out/objects"
includes=(-I"$root/tests/matlab/stub" -I"$root/core/include" -I"$root/mex")
# Compiles source into object in the background, four at a time at most.
failed=0
compile() {  # source object
  while [ "$(jobs -rp | wc -l)" -ge 4 ]; do
    wait -n || failed=1
  done
  "${cxx[@]}" "${includes[@]}" -c "$1" -o "$2" &
}

shared=()
for source in "$root"/core/src/*.cpp "$root"/mex/host.cpp; do
  object="$out/objects/$(basename "$(dirname "$source")")_$(basename "${source%.cpp}").o"
  compile "$source" "$object"
  shared+=("$object")
done
"$cc" -std=c11 -O2 $pic -I"$root/tests/matlab/stub" -c "$root/tests/matlab/stub/mex_stub.c" \
  -o "$out/objects/mex_stub.o"
shared+=("$out/objects/mex_stub.o")
declare -A module_objects
for name in $(hompoly_modules "$root"); do
  object="$out/objects/entry_$name.o"
  compile "$root/mex/$name.cpp" "$object"
  module_objects[$name]=$object
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do
  wait -n || failed=1
done
[ "$failed" -eq 0 ] || { echo "$toolchain: compilation failed" >&2; exit 1; }

for name in $(hompoly_modules "$root"); do
  # shellcheck disable=SC2086
  "${cxx[@]}" -o "$out/$name.$suffix" ${module_objects[$name]} "${shared[@]}" "${link[@]}"
done
echo "$toolchain: $(hompoly_modules "$root" | wc -l) modules compiled as C++17 against the MATLAB stand-in and linked:"
ls "$out"/*."$suffix" | sed 's/^/  /'
