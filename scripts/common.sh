# Shared by the scripts: the Octave command line, the module list and the
# configure-and-build step.  Sourced, not run.

# octave-cli as every script and test runs it: no init files, no history.
octave=(octave-cli --no-gui --norc --no-history --quiet)

# The names in mex/modules.txt, one a line.
hompoly_modules() {
  sed -n 's/^\([A-Za-z][A-Za-z0-9_]*\)[[:space:]]*$/\1/p' "$1/mex/modules.txt"
}

# Installs what is missing, configures a Release build in $HOMPOLY_BUILD_DIR
# (default: build) and builds it with $HOMPOLY_JOBS jobs (default: all cores);
# sets $build.  Run from the repository root.
configure_and_build() {
  scripts/setup.sh
  build=${HOMPOLY_BUILD_DIR:-build}
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "${HOMPOLY_JOBS:-$(nproc)}" "$@"
}
