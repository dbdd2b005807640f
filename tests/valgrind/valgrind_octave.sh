#!/usr/bin/env bash
# Runs the Octave tests of the given modules and the hostile-input matrix in
# one octave-cli session under valgrind memcheck.  Fails on any invalid read,
# write or free anywhere, and on any leak or use of uninitialised memory
# whose stack, or the stack where the memory was allocated, passes through
# module code (a frame in an .oct or .mex file or a hompoly:: function).  Octave's
# own leaks and uninitialised-value reports, which pass through none, are
# counted and listed in the log but do not fail the run.  The session ends
# with one call of leak_canary, a test-only module that leaks one block on
# purpose: the run fails unless that leak is found and attributed to it, so
# a filter that cannot see module frames (a module unloaded at exit shows as
# ???, hence --keep-debuginfo=yes) fails instead of passing blind.
#   valgrind_octave.sh <module dir> <source dir> <canary dir> <module>...
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"
mexdir=$1
src=$2
canary_dir=$3
shift 3
modules=("$@")
log=${VALGRIND_LOG:-$(cd "$mexdir/.." && pwd)/valgrind-octave.log}

quoted=$(printf "'%s', " "${modules[@]}")
session="
  addpath ('$mexdir');
  names = {${quoted%, }};
  test_failures = 0;
  for i = 1:numel (names)
    if (! exist (fullfile ('$mexdir', [names{i} '.oct']), 'file') && ! exist (fullfile ('$mexdir', [names{i} '.mex']), 'file'))
      printf ('%s: not built yet; its tests are skipped\n', names{i});
      continue;
    end
    [passed, count] = test (names{i}, 'quiet', stdout);
    printf ('%s: %d of %d tests passed\n', names{i}, passed, count);
    test_failures += (count == 0 || passed < count);
  end
  hostile_args = [{'$mexdir'}, names, {'--no-timing'}];
  source ('$src/tests/octave/hostile_inputs.m');
  addpath ('$canary_dir');
  leak_canary ();
  exit (test_failures > 0);
"

start=$(date +%s)
status=0
valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect,possible \
  --track-origins=yes --num-callers=50 --keep-debuginfo=yes --error-limit=no \
  --log-file="$log" \
  "${octave[@]}" --eval "$session" || status=$?
seconds=$(( $(date +%s) - start ))

# Valgrind's reports are paragraphs: a first line naming the kind, then the
# stack(s).  Classify each and decide whether it passes through our code.
verdict=$(sed -e 's/^==[0-9]*== \{0,1\}//' "$log" | awk '
  BEGIN { RS = ""; invalid = 0; ours = 0; other = 0; canary = 0 }
  {
    first = $0; sub(/\n.*/, "", first)
    kind = ""
    if (first ~ /^(Invalid (read|write|free)|Mismatched free|Source and destination overlap|Argument .* fishy)/) kind = "invalid"
    else if (first ~ /uninitialised/) kind = "uninitialised"
    else if (first ~ /are (definitely|indirectly|possibly) lost/) kind = "leak"
    if (kind == "") next
    if (kind == "leak" && $0 ~ /leak_canary/) { canary++; next }
    through_us = ($0 ~ /\.(mex|oct)\)/ || $0 ~ /hompoly::/ || $0 ~ /mexFunction/)
    if (kind == "invalid" || through_us) {
      ours++
      print "---- " kind (through_us ? " through module code" : "") ":\n" $0 "\n" > "/dev/stderr"
    } else {
      other++
    }
  }
  END { printf "%d %d %d\n", ours, other, canary }
' 2> >(cat >&2))
read -r ours other canary <<<"$verdict"

echo "valgrind memcheck: ${seconds} s; $ours report(s) of an invalid access or of a leak or uninitialised value"
echo "  through module code; $other of Octave's own, through none (not failures); $canary of the"
echo "  deliberate leak, attributed to leak_canary (one expected); log: $log"
grep -E "^==[0-9]+== +(ERROR SUMMARY|(definitely|indirectly|possibly) lost):" "$log" | sed -e "s/^==[0-9]*== /  /"
if [ "$status" -ne 0 ]; then
  echo "the Octave session failed (status $status)"
  exit 1
fi
if [ "$canary" -eq 0 ]; then
  echo "the deliberate leak of leak_canary was not found: the filter cannot see module frames"
  exit 1
fi
[ "$ours" -eq 0 ]
