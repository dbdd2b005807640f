#!/usr/bin/env bash
# Tests hompoly_build.m in Octave on a copy of the sources: a first run
# compiles every shared source once and links every module, an oct-file,
# into a fresh folder where each one runs and has its help, beside the
# toolbox's Contents.m and the installation check, which passes; a second
# run compiles nothing; after two entries are touched, a third run links
# exactly those two modules; after one core source is touched, a fourth
# compiles that source alone and links every module.  Asked for MEX files,
# it builds those into a folder of their own, where each one runs.
#   tests/package/build_script_test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/hompoly-build.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/repo/core"
cp "$root/hompoly_build.m" "$root/Contents.m" "$work/repo/"
cp -r "$root/core/include" "$root/core/src" "$work/repo/core/"
cp -r "$root/mex" "$root/octave" "$root/tests" "$work/repo/"

names=$(printf '"%s", ' $(hompoly_modules "$root"))
echo "names = {${names%, }};" >"$work/check.m"
cat >>"$work/check.m" <<'EOF'
repo = fullfile (pwd (), "repo");
out = fullfile (pwd (), "hompoly");  % the name `help hompoly` looks for
addpath (repo);
shared = numel (dir (fullfile (repo, "core", "src", "*.cpp"))) + 1;

function times = module_times (out, names)
  times = cellfun (@(name) dir (fullfile (out, [name ".oct"])).datenum, names);
end

% The sources compiled and the modules linked, as a run prints them.
function [compiled, linked] = steps (printed)
  compiled = regexp (printed, 'compiling (\S+)', "tokens");
  compiled = [compiled{:}];
  linked = regexp (printed, 'linking (\w+)', "tokens");
  linked = [linked{:}];
end

function check_runs (out, name, extension = ".oct")
  % The compiled module answers, not its help file, and its help is found.
  assert (which (name), fullfile (out, [name extension]));
  try
    feval (name);
    error ("check:noError", "%s with no inputs did not fail", name);
  catch err
    assert (strncmp (err.identifier, ["hompoly:" name ":"], numel (name) + 9), err.identifier);
    assert (! strcmp (err.identifier, ["hompoly:" name ":notBuilt"]));
  end
  assert (! isempty (strfind (get_help_text (name), upper (name))));
end

printed = evalc ("built = hompoly_build (out);");
assert (sort (built), sort (names));
[compiled, linked] = steps (printed);
assert (numel (compiled), shared);
assert (sort (linked), sort (names));
assert (! isempty (strfind (printed, ["addpath('" out "')"])), printed);
addpath (out);
for k = 1:numel (names)
  check_runs (out, names{k});
end
assert (! isempty (strfind (evalc ("help hompoly"), "exporows")));
evalc ("hompoly_test ();");  % the installation check, copied beside the modules
assert (exporows (3, 2), [2 0 0; 1 1 0; 1 0 1; 0 2 0; 0 1 1; 0 0 2]);
before = module_times (out, names);

printed = evalc ("built = hompoly_build (out);");
assert (isempty (built));
[compiled, linked] = steps (printed);
assert (isempty (compiled) && isempty (linked), printed);
assert (module_times (out, names), before);

system (sprintf ("touch '%s' '%s'", fullfile (repo, "octave", "monorank.cpp"),
                 fullfile (repo, "octave", "exporows.cpp")));
evalc ("built = hompoly_build (out);");
assert (sort (built), {"exporows", "monorank"});
others = ! ismember (names, built);
after = module_times (out, names);
assert (after(others), before(others));
for k = 1:numel (built)
  check_runs (out, built{k});
end
assert (monorank ([0 3 1 2]), 65);
touched = built;

system (sprintf ("touch '%s'", fullfile (repo, "core", "src", "rank.cpp")));
printed = evalc ("built = hompoly_build (out);");
[compiled, linked] = steps (printed);
assert (compiled, {"core/src/rank.cpp"});
assert (sort (linked), sort (names));
clear monorank;
assert (monorank ([0 3 1 2]), 65);

mex_out = fullfile (pwd (), "mex", "hompoly");
rmpath (out);
evalc ("built = hompoly_build (mex_out, 'mex');");
assert (sort (built), sort (names));
addpath (mex_out);
for k = 1:numel (names)
  check_runs (mex_out, names{k}, ".mex");
end
printf ("hompoly_build: %d shared sources compiled once and %d modules linked; nothing redone when up to date;\n",
        shared, numel (names));
printf ("  only %s after a touch of their sources; one source and every module after a touch of the core;\n",
        strjoin (touched, " and "));
printf ("  the MEX files on request\n");
EOF

cd "$work"
"${octave[@]}" check.m
