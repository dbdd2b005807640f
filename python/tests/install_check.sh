#!/usr/bin/env bash
# Installs the package from the given folder with pip, offline and without
# build isolation (the build backend comes from the system), into a fresh
# folder, and imports it from there.
set -euo pipefail
python=$1
source=$2
target=$(mktemp -d)
trap 'rm -rf "$target"' EXIT
"$python" -m pip install --quiet --no-index --no-build-isolation --no-deps --target "$target" "$source"
cd "$target"
PYTHONPATH="$target" "$python" -P -c "import hompoly; print(hompoly.exporows(3, 2)); assert hompoly.__file__.startswith('$target')"
