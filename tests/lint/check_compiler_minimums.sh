#!/usr/bin/env bash
# Checks that README.md's table of toolchains states the minimum compilers
# of hompoly_build.m's table (compiler_minimums), row for row, and that the
# package's description names the same GCC and Clang.
#   tests/lint/check_compiler_minimums.sh [repository root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}

# platform|compiler|minimum, one row of the build script's table a line.
expected=$(awk -F"'" '/^function minimums = compiler_minimums/ { on = 1; next }
                      on && /^};/ { exit }
                      on && /^  '\''/ { print $4 "|" $6 "|" $8 }' "$root/hompoly_build.m" | sort)
# The same of README.md's rows whose platform is a plain Linux, macOS or Windows.
stated=$(awk -F'|' '/^\| (Linux|macOS|Windows) \|/ {
                      for (i = 2; i <= 4; ++i) { gsub(/^ +| +$/, "", $i) }
                      print $2 "|" $3 "|" $4 }' "$root/README.md" | sort)
status=0
if [ -z "$expected" ]; then
  echo "no compiler_minimums table in hompoly_build.m" >&2
  exit 1
fi
if [ "$expected" != "$stated" ]; then
  echo "README.md's toolchain table and hompoly_build.m's compiler_minimums differ:" >&2
  diff <(echo "$expected") <(echo "$stated") | sed -n 's/^</  hompoly_build.m:/p; s/^>/  README.md:/p' >&2
  status=1
fi
while IFS='|' read -r platform compiler minimum; do
  case $compiler in
    GCC | Clang)
      if ! grep -q "$compiler $minimum" "$root/packaging/DESCRIPTION.in"; then
        echo "packaging/DESCRIPTION.in does not name $compiler $minimum" >&2
        status=1
      fi
      ;;
  esac
done <<<"$expected"
exit $status
