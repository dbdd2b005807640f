#!/usr/bin/env bash
# Installs what hompoly needs to build and test on Debian: a C++ toolchain,
# CMake, GoogleTest, Google Benchmark, valgrind, clang for the fuzz targets,
# GNU Octave with its headers and octave-doctest, libc++, the MinGW-w64
# cross compiler and Wine (to load its builds) for the MATLAB-toolchain
# builds, clang-format and binutils for the checks, and Python with NumPy, SciPy, pybind11, pytest and the SDP
# solvers for the Python face.  Installs only what is missing; as root
# directly, through sudo otherwise.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
packages=(
  g++ cmake make libgtest-dev libbenchmark-dev valgrind clang libclang-rt-14-dev binutils clang-format
  octave octave-dev octave-doctest
  libc++-dev libc++abi-dev g++-mingw-w64-x86-64 wine wine64
  python3-dev python3-pip python3-venv python3-setuptools python3-numpy python3-scipy python3-pybind11 python3-pytest
  python3-cvxopt coinor-csdp
)
for p in "${packages[@]}"; do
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
