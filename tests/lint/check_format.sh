#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what clang-format
# (configured by .clang-format) makes of it; lists the differences.
#   tests/lint/check_format.sh [clang-format]
set -euo pipefail
cd "$(dirname "$0")/../.."
format=${1:-clang-format}
files=$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.hpp' '*.h' 2>/dev/null || find . -name '*.[ch]pp' -not -path './build*')
# shellcheck disable=SC2086
"$format" --dry-run --Werror $files
echo "clang-format: $(echo "$files" | wc -w) files formatted"
