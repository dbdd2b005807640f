#!/usr/bin/env bash
# Builds the modules and runs the demo in Octave.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
configure_and_build demo >/dev/null
"${octave[@]}" --eval "addpath('$build/hompoly'); addpath('examples'); hompoly_demo"
