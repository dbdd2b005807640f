#!/usr/bin/env bash
# Builds every module as mex builds it, without MATLAB: the core, the host
# layer and each entry compiled as C++17 against the MATLAB-typed stand-in
# mex.h (tests/matlab/stub) with one of the toolchains MATLAB users build
# with, and each module linked against stand-in libmx, libmex, libmat and
# libut built from stub/, so that a missing or misplaced symbol fails the
# link as it would in MATLAB.
#   tests/matlab/toolchain_test.sh gcc|clang-libc++|mingw <output dir>
# gcc links as MATLAB's g++ options file does, with the LDFLAGS and
# LINKLIBS that hompoly_build.m passes read from that file: objects first,
# then LINKLIBS with mex's --as-needed and trailing -lmx -lmex -lmat -lm
# -lstdc++, and mex's version script exporting mexFunction alone.  The
# stand-in libraries land in <output dir>/host.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"
toolchain=$1
out=$2
stub=$root/tests/matlab/stub
# As mex -R2018a compiles: MATLAB_MEX_FILE defined, the 2018a API selected.
flags=(-O2 -Wall -Wextra -Werror -DMATLAB_MEX_FILE -DMATLAB_DEFAULT_RELEASE=R2018a)
case "$toolchain" in
  gcc)
    cc=(gcc -fPIC) cxx=(g++ -std=c++17 -fPIC -fexceptions -pthread "${flags[@]}") suffix=mexa64 library=so ;;
  clang-libc++)
    cc=(clang -fPIC) cxx=(clang++ -std=c++17 -stdlib=libc++ -fPIC "${flags[@]}") suffix=mexa64 library=so ;;
  mingw)
    # The POSIX thread model, which std::thread needs, as MATLAB's MinGW-w64 has.
    cc=(x86_64-w64-mingw32-gcc-posix) cxx=(x86_64-w64-mingw32-g++-posix -std=c++17 "${flags[@]}")
    suffix=mexw64 library=dll ;;
  *)
    echo "unknown toolchain $toolchain (gcc, clang-libc++ or mingw)" >&2
    exit 2 ;;
esac
if ! command -v "${cxx[0]}" >/dev/null; then
  echo "${cxx[0]} is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

rm -rf "$out"
mkdir -p "$out/objects" "$out/host"
for lib in mx mex mat ut; do
  if [ "$library" = dll ]; then
    "${cc[@]}" -std=c11 -O2 -Wall -Werror -I"$stub" -shared -o "$out/host/lib$lib.dll" "$stub/lib$lib.c" \
      -Wl,--out-implib,"$out/host/lib$lib.lib"
  else
    "${cc[@]}" -std=c11 -O2 -Wall -Werror -I"$stub" -shared -o "$out/host/lib$lib.so" "$stub/lib$lib.c"
  fi
done

includes=(-I"$stub" -I"$root/core/include" -I"$root/mex")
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
for name in $(hompoly_modules "$root"); do
  compile "$root/mex/$name.cpp" "$out/objects/entry_$name.o"
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do
  wait -n || failed=1
done
[ "$failed" -eq 0 ] || { echo "$toolchain: compilation failed" >&2; exit 1; }

hosts=(-L"$out/host" -lmx -lmex -lmat -lut)
case "$toolchain" in
  gcc)
    # MATLAB's g++ options file: $LD $LDFLAGS $LDTYPE $LINKEXPORT $OBJS
    # $LINKLIBS -o $EXE, mex's own values of LDFLAGS and LINKLIBS taken
    # into hompoly_build's.
    echo '{ global: mexFunction; local: *; };' >"$out/mexFunction.map"
    mex_ldflags="-pthread -Wl,--no-undefined"
    mex_linklibs="-Wl,--as-needed -Wl,-rpath-link,$out/host ${hosts[*]} -lm -lstdc++"
    ldflags=$mex_ldflags linklibs=$mex_linklibs
    while IFS= read -r setting; do
      value=${setting#*=}
      case "$setting" in
        LDFLAGS=*) ldflags=${value//\$LDFLAGS/$mex_ldflags} ;;
        LINKLIBS=*) linklibs=${value//\$LINKLIBS/$mex_linklibs} ;;
      esac
    done < <(grep -oE "'(LDFLAGS|LINKLIBS)=[^']*'" "$root/hompoly_build.m" | tr -d "'")
    echo "gcc: linking as mex does: g++ $ldflags -shared -Wl,--version-script,mexFunction.map <objects> $linklibs"
    link() {  # module objects...
      local module=$1
      shift
      # shellcheck disable=SC2086
      g++ $ldflags -shared -Wl,--version-script,"$out/mexFunction.map" "$@" $linklibs -o "$module"
    } ;;
  clang-libc++)
    link() {
      local module=$1
      shift
      clang++ -stdlib=libc++ -shared -Wl,--no-undefined "$@" "${hosts[@]}" -o "$module"
    } ;;
  mingw)
    # As MATLAB's MinGW-w64 options file: everything static, no undefined,
    # the host's import libraries libmx.lib ... named -llibmx ...
    link() {
      local module=$1
      shift
      x86_64-w64-mingw32-g++-posix -shared -static -static-libstdc++ -static-libgcc -Wl,--no-undefined \
        "$@" -L"$out/host" -llibmx -llibmex -llibmat -llibut -o "$module"
    } ;;
esac
for name in $(hompoly_modules "$root"); do
  link "$out/$name.$suffix" "$out/objects/entry_$name.o" "${shared[@]}"
done
echo "$toolchain: $(hompoly_modules "$root" | wc -l) modules compiled as C++17 against the MATLAB stand-in and linked:"
ls "$out"/*."$suffix" | sed 's/^/  /'
