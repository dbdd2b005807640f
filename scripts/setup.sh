#!/usr/bin/env bash
# Installs what hompoly needs to build and test on Debian: a C++ toolchain,
# CMake, GoogleTest, Google Benchmark, valgrind, clang for the fuzz targets,
# and GNU Octave with its headers.  Installs only what is missing; as root
# directly, through sudo otherwise.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for p in g++ cmake make libgtest-dev libbenchmark-dev valgrind clang libclang-rt-14-dev octave octave-dev; do
  have_pkg "$p" || need+=("$p")
done
if [ "${#need[@]}" -eq 0 ]; then
  exit 0
fi

echo "hompoly: installing ${need[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo)
else
  echo "hompoly: these Debian packages are missing: ${need[*]}" >&2
  echo "hompoly: install them as root (apt-get install ${need[*]}) or give this user sudo, then run again" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
