#!/usr/bin/env bash
# Fails when a file meant to run in MATLAB as well as in Octave uses Octave-only
# syntax: double-quoted strings, !, !=, printf/puts, +=-style operators,
# rows()/columns(), # comments, end<keyword> closers or %! test blocks.
#   tests/lint/check_matlab_subset.sh <file>...
set -euo pipefail
status=0
for file in "$@"; do
  # Comments and single-quoted strings are left out before matching.
  found=$(sed -e "s/'[^']*'//g" -e 's/%.*$//' "$file" | grep -nE \
    '"|![^=]|!=|(^|[^.[:alnum:]_])(printf|puts|rows|columns)[[:space:]]*\(|[-+*/]=|^[[:space:]]*#|(^|[[:space:]])end(function|if|for|while|switch|_try_catch|_unwind_protect)\b|unwind_protect' || true)
  pragma=$(grep -n '^%!' "$file" || true)
  if [ -n "$found$pragma" ]; then
    echo "$file: Octave-only syntax:" >&2
    printf '%s\n' "$found" "$pragma" | sed '/^$/d; s/^/  line /' >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "MATLAB/Octave common subset: $# files"
exit "$status"
