#!/usr/bin/env bash
# Fails when a module needs any GLIBCXX_ or CXXABI_ symbol version: a module
# linked with -static-libstdc++ -static-libgcc must load beside whatever
# libstdc++ MATLAB bundles.  A copy of one module linked against the shared
# runtime is checked too and must be flagged, so that the check is known to
# see such versions.
#   tests/matlab/symbol_versions_test.sh <folder of modules built by tests/matlab/toolchain_test.sh gcc>
set -euo pipefail
dir=$1
needs_runtime_versions() {  # shared object
  readelf -V --wide "$1" | { grep -oE '(GLIBCXX|CXXABI)_[0-9.]+' || true; } | sort -u
}
status=0
for module in "$dir"/*.mexa64; do
  versions=$(needs_runtime_versions "$module")
  if [ -n "$versions" ]; then
    echo "$(basename "$module") needs $(echo $versions)" >&2
    status=1
  fi
done
dynamic="$dir/dynamic-runtime.so"
g++ -shared -o "$dynamic" "$dir"/objects/entry_exporows.o "$dir"/objects/src_*.o "$dir"/objects/mex_*.o
if [ -z "$(needs_runtime_versions "$dynamic")" ]; then
  echo "the check found no runtime version in a module linked against the shared libstdc++" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "$(ls "$dir"/*.mexa64 | wc -l) modules need no GLIBCXX_ or CXXABI_ version" \
  "(the shared-runtime copy needs $(echo $(needs_runtime_versions "$dynamic")))"
exit "$status"
