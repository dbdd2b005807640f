# Shared by the scripts: the module list and the set-up, configure and
# build step.  Sourced, not run.

# Octave as the tests run it, with the command line cmake/octave.cmake
# sets: ctest hands it to the scripts it runs as $HOMPOLY_OCTAVE; elsewhere
# the launcher the build writes.
if [ -n "${HOMPOLY_OCTAVE:-}" ]; then
  read -r -a octave <<<"$HOMPOLY_OCTAVE"
else
  octave=("${HOMPOLY_BUILD_DIR:-build}/octave.sh")
fi

# The names in mex/modules.txt, one a line, as the build reads them.
hompoly_modules() {
  cmake -P "$1/cmake/modules.cmake"
}

# configure_and_build TIER: installs what TIER needs (scripts/setup.sh),
# configures a Release build in $HOMPOLY_BUILD_DIR (default: build) for it
# and builds it with $HOMPOLY_JOBS jobs (default: all cores); sets $build
# and $octave.  Run from the repository root.
#   demo   the modules alone; a new build folder is configured without tests
#   quick  the quick tier: the core plainly and sanitized, the faces, no
#          benchmarks
#   full   every test's build: also the core's portable, ThreadSanitizer
#          and fuzzing variants
#   bench  the benchmarks beside what the build folder holds (a new one:
#          the quick tier's)
configure_and_build() {
  local tier=$1
  local jobs=${HOMPOLY_JOBS:-$(nproc)}
  build=${HOMPOLY_BUILD_DIR:-build}
  octave=("$build/octave.sh")
  case $tier in
    demo) scripts/setup.sh demo ;;
    quick) scripts/setup.sh quick ;;
    *) scripts/setup.sh full ;;
  esac
  local options=(-DCMAKE_BUILD_TYPE=Release)
  case $tier in
    demo)
      if [ ! -f "$build/CMakeCache.txt" ]; then
        options+=(-DHOMPOLY_TESTS=OFF -DHOMPOLY_BENCH=OFF)
      fi
      cmake -S . -B "$build" "${options[@]}" >/dev/null
      cmake --build "$build" -j "$jobs" --target modules
      return
      ;;
    quick) options+=(-DHOMPOLY_TESTS=ON -DHOMPOLY_FULL_TESTS=OFF -DHOMPOLY_BENCH=OFF) ;;
    full) options+=(-DHOMPOLY_TESTS=ON -DHOMPOLY_FULL_TESTS=ON -DHOMPOLY_BENCH=ON) ;;
    bench)
      options+=(-DHOMPOLY_BENCH=ON)
      if [ ! -f "$build/CMakeCache.txt" ]; then
        options+=(-DHOMPOLY_FULL_TESTS=OFF)
      fi
      ;;
  esac
  cmake -S . -B "$build" "${options[@]}" >/dev/null
  cmake --build "$build" -j "$jobs"
}
