#!/usr/bin/env bash
# Checks the modules that tests/matlab/toolchain_test.sh gcc linked as mex
# does: none may need a GLIBCXX_ or CXXABI_ symbol version or libstdc++.so
# (a module must load beside whatever C++ runtime MATLAB bundles), and none
# may export a symbol but mexFunction.  Prints the highest GLIBC_ version
# they need, the oldest glibc they load with.  A copy of one module linked
# with mex's line but without hompoly_build's LINKLIBS must be flagged, so
# that the check is known to see what that setting removes.
#   tests/matlab/symbol_versions_test.sh <output dir of toolchain_test.sh gcc>
set -euo pipefail
dir=$1
runtime_versions() {  # shared object
  readelf -V --wide "$1" | { grep -oE '(GLIBCXX|CXXABI)_[0-9.]+' || true; } | sort -u
}
problems() {  # shared object: what keeps it from loading in any MATLAB
  local versions exports
  versions=$(runtime_versions "$1")
  [ -z "$versions" ] || echo "needs $(echo $versions)"
  if readelf -d "$1" | grep -q 'NEEDED.*libstdc++'; then echo "needs libstdc++.so"; fi
  exports=$(nm -D --defined-only "$1" | awk '{print $NF}' | grep -vx mexFunction || true)
  [ -z "$exports" ] || echo "exports $(echo $exports | cut -c1-200)"
}
status=0
for module in "$dir"/*.mexa64; do
  found=$(problems "$module")
  if [ -n "$found" ]; then
    echo "$(basename "$module"): $found" >&2
    status=1
  fi
done
glibc=$(for module in "$dir"/*.mexa64; do readelf -V --wide "$module"; done |
  grep -oE 'GLIBC_[0-9.]+' | sort -u -V | tail -1)

# The same link with LDFLAGS alone: -static-libstdc++ there loses to mex's
# trailing -lstdc++.
control="$dir/without-linklibs.so"
g++ -pthread -Wl,--no-undefined -static-libstdc++ -static-libgcc -shared \
  -Wl,--version-script,"$dir/mexFunction.map" "$dir"/objects/entry_exporows.o "$dir"/objects/src_*.o \
  "$dir"/objects/mex_host.o -Wl,--as-needed -L"$dir/host" -lmx -lmex -lmat -lut -lm -lstdc++ -o "$control"
control_found=$(problems "$control")
if [ -z "$control_found" ]; then
  echo "the check found nothing wrong with a module linked without hompoly_build's LINKLIBS" >&2
  status=1
fi
if [ "$status" -eq 0 ]; then
  echo "$(ls "$dir"/*.mexa64 | wc -l) modules need no GLIBCXX_ or CXXABI_ version and no libstdc++.so," \
    "export mexFunction alone, and need glibc ${glibc#GLIBC_} or later"
  echo "  needed: $(readelf -d "$dir/exporows.mexa64" | grep -oE 'NEEDED.*' | grep -oE '\[[^]]*\]' | tr '\n' ' ')"
  echo "  linked without hompoly_build's LINKLIBS: $(echo $control_found | cut -c1-160)"
fi
exit "$status"
