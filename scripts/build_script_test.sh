#!/usr/bin/env bash
# Tests hompoly_build.m in Octave on a copy of the sources: a first run
# compiles every module into a fresh folder where each one runs and has its
# help; a second run compiles nothing; after one entry and one module header
# are touched, a third run compiles exactly the two modules using them.
#   scripts/build_script_test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/hompoly-build.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/repo/core"
cp "$root/hompoly_build.m" "$work/repo/"
cp -r "$root/core/include" "$root/core/src" "$root/core/mex" "$work/repo/core/"
cp -r "$root/modules" "$work/repo/"

cat >"$work/check.m" <<'EOF'
repo = fullfile (pwd (), "repo");
out = fullfile (pwd (), "out");
addpath (repo);
names = {};
for entry = dir (fullfile (repo, "modules"))'
  name = entry.name;
  if (exist (fullfile (repo, "modules", name, [name ".cpp"]), "file")
      && exist (fullfile (repo, "modules", name, [name ".m"]), "file"))
    names{end+1} = name;
  end
end

function times = module_times (out, names)
  times = cellfun (@(name) dir (fullfile (out, [name ".mex"])).datenum, names);
end

function check_runs (out, name)
  % The compiled module answers, not its help file, and its help is found.
  assert (which (name), fullfile (out, [name ".mex"]));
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
assert (! isempty (strfind (printed, ["addpath('" out "')"])), printed);
addpath (out);
for k = 1:numel (names)
  check_runs (out, names{k});
end
assert (exporows (3, 2), [2 0 0; 1 1 0; 1 0 1; 0 2 0; 0 1 1; 0 0 2]);
before = module_times (out, names);

evalc ("built = hompoly_build (out);");
assert (isempty (built));
assert (module_times (out, names), before);

system (sprintf ("touch '%s' '%s'", fullfile (repo, "modules", "monorank", "monorank.cpp"),
                 fullfile (repo, "modules", "exporows", "exponent_list.hpp")));
evalc ("built = hompoly_build (out);");
assert (sort (built), {"exporows", "monorank"});
others = ! ismember (names, built);
after = module_times (out, names);
assert (after(others), before(others));
for k = 1:numel (built)
  check_runs (out, built{k});
end
assert (monorank ([0 3 1 2]), 65);
printf ("hompoly_build: %d modules built, none rebuilt when up to date, only %s after a touch\n",
        numel (names), strjoin (built, " and "));
EOF

cd "$work"
octave-cli --no-gui --norc --no-history --quiet check.m
