#!/usr/bin/env bash
# Builds the Octave package, installs it (its oct-files) with pkg into a
# temporary prefix in a clean Octave (its own HOME, package lists and
# prefix, so the user's
# packages are never touched), loads it, runs every function's tests and
# help examples (octave-doctest) and the installation check from the
# installed files, checks that `help hompoly` lists every function, and
# uninstalls it.
#   tests/package/package_test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/hompoly-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$root/packaging/dist.sh" "$work/dist"
tarball=$(echo "$work"/dist/hompoly-*.tar.gz)
names=$(hompoly_modules "$root")
if [ -z "$names" ]; then
  echo "package: no functions in $tarball" >&2
  exit 1
fi
octave_names=$(printf '"%s", ' $names)

mkdir -p "$work/home"
cat >"$work/check.m" <<EOF
names = {${octave_names%, }};
pkg ("load", "doctest");  % from the system's package list, before it is replaced
prefix = "$work/packages";
pkg ("prefix", prefix, prefix);
pkg ("local_list", "$work/local_packages");
pkg ("global_list", "$work/global_packages");
pkg ("install", "-local", "$tarball");
pkg ("load", "hompoly");
failed = {};
for k = 1:numel (names)
  name = names{k};
  % The oct-file of the installed package, not its help file and nothing
  % from a build tree.
  where = which (name);
  if (exist (name) != 3 || ! strncmp (where, prefix, numel (prefix)) || ! strcmp (where(end-3:end), ".oct"))
    printf ("%s: resolves to '%s', not to an oct-file of the installed package\n", name, where);
    failed{end+1} = name;
    continue;
  end
  [passed, total] = test (name, "quiet", stdout);
  printf ("%s: %d of %d tests passed\n", name, passed, total);
  [examples_passed, examples] = doctest (name);
  if (total == 0 || passed < total || examples == 0 || examples_passed < examples)
    failed{end+1} = name;
  end
end
contents = evalc ("help hompoly");
listed = cellfun (@(name) ! isempty (regexp (contents, ['\n\s*' name '\s+-'], 'once')), names);
if (! all (listed))
  printf ("help hompoly does not list %s:\n%s\n", strjoin (names(! listed), ", "), contents);
  failed{end+1} = "Contents.m";
end
try
  hompoly_test ();
catch err
  printf ("hompoly_test: %s\n", err.message);
  failed{end+1} = "hompoly_test";
end
pkg ("unload", "hompoly");
pkg ("uninstall", "-local", "hompoly");
if (! isempty (pkg ("list")) || ! isempty (glob (fullfile (prefix, "hompoly-*"))))
  printf ("pkg uninstall left the package behind\n");
  failed{end+1} = "uninstall";
end
if (! isempty (failed))
  printf ("package: failed: %s\n", strjoin (failed, ", "));
  exit (1);
end
printf ("package: %d functions installed, tested and removed\n", numel (names));
EOF

# pkg builds with as many jobs as nproc reports, which honours OMP_NUM_THREADS.
cd "$work"
env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache" OCTAVE_HISTFILE=/dev/null OMP_NUM_THREADS="${OMP_NUM_THREADS:-4}" \
  "${octave[@]}" "$work/check.m"
