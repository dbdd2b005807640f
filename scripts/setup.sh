#!/usr/bin/env bash
# Installs what hompoly needs on Debian, by tier:
#   scripts/setup.sh demo    a C++ toolchain, CMake and GNU Octave with its
#                            headers: enough to build the modules and run
#                            the demo
#   scripts/setup.sh quick   also GoogleTest, octave-doctest, clang-format
#                            and clang-tidy for the checks, Python with
#                            NumPy, SciPy, pybind11 and pytest for the
#                            Python face, and the SDP solvers the worked
#                            examples call
#   scripts/setup.sh [full]  also Google Benchmark, valgrind, clang with its
#                            fuzzer runtime, libc++, the MinGW-w64 cross
#                            compiler and Wine (to load its builds) for the
#                            MATLAB-toolchain builds,
#                            binutils for the symbol check, and pip, venv and
#                            setuptools for the Python install test
# Installs only what is missing; as root directly, through sudo otherwise.
set -euo pipefail

tier=${1:-full}
demo=(g++ cmake make octave octave-dev)
quick=(libgtest-dev octave-doctest clang-format clang-tidy
  python3-dev python3-numpy python3-scipy python3-pybind11 python3-pytest python3-cvxopt coinor-csdp)
full=(libbenchmark-dev valgrind clang libclang-rt-14-dev binutils libc++-dev libc++abi-dev g++-mingw-w64-x86-64 wine wine64
  python3-pip python3-venv python3-setuptools)
case $tier in
  demo) packages=("${demo[@]}") ;;
  quick) packages=("${demo[@]}" "${quick[@]}") ;;
  full) packages=("${demo[@]}" "${quick[@]}" "${full[@]}") ;;
  *)
    echo "usage: scripts/setup.sh [demo|quick|full]" >&2
    exit 2
    ;;
esac

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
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
