#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) on the sources of the core and
# the faces that the build compiles, as compile_commands.json says, and fails
# on any finding.  A source is checked again only when it, a project header
# or .clang-tidy is newer than its last clean check, so that a rerun after a
# small edit takes seconds.
#   check_tidy.sh <clang-tidy> <source root> <build dir> [jobs]
set -euo pipefail
tidy=$1
root=$2
build=$3
jobs=${4:-4}
stamps=$build/tidy
mkdir -p "$stamps"

database=$build/compile_commands.json
if [ ! -f "$database" ]; then
  echo "no $database: configure with CMAKE_EXPORT_COMPILE_COMMANDS" >&2
  exit 1
fi
# The newest of what every source's findings depend on besides itself.
newest=$(ls -t "$root/.clang-tidy" "$root"/core/include/hompoly/*.hpp "$root"/mex/*.hpp "$root"/octave/*.hpp "$root"/python/src/*.hpp \
           2>/dev/null | head -n 1)
pending=()
for source in "$root"/core/src/*.cpp "$root"/mex/*.cpp "$root"/octave/*.cpp "$root"/python/src/*.cpp; do
  [ -f "$source" ] || continue
  grep -q "\"file\": \"$source\"" "$database" || continue
  stamp=$stamps/$(echo "${source#"$root"/}" | tr / _).ok
  if [ -f "$stamp" ] && [ "$stamp" -nt "$source" ] && [ "$stamp" -nt "$newest" ]; then
    continue
  fi
  rm -f "$stamp"
  pending+=("$source")
done
echo "clang-tidy: ${#pending[@]} sources to check"
if [ "${#pending[@]}" -eq 0 ]; then
  exit 0
fi

# One source: clean when clang-tidy reports nothing; its stamp is then set.
# The flags GCC takes and clang does not (pybind11's -fno-fat-lto-objects)
# are not findings.
check_one() {
  local source=$1 out
  if out=$("$tidy" -p "$build" --quiet --extra-arg=-Wno-ignored-optimization-argument \
             --extra-arg=-Wno-unknown-warning-option "$source" 2>&1) \
     && ! grep -q "warning:\|error:" <<<"$out"; then
    touch "$stamps/$(echo "${source#"$root"/}" | tr / _).ok"
  else
    printf '%s\n' "$out" | grep -v "warnings\? generated\.$\|^Suppressed\|^Use -header-filter\|NOLINT" >&2
    return 1
  fi
}
export -f check_one
export tidy root build stamps
printf '%s\0' "${pending[@]}" | xargs -0 -P "$jobs" -n 1 bash -c 'check_one "$1"' _
