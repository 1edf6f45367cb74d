#!/usr/bin/env bash
# The repository's one code format (.clang-format) over every C++ file.
#   scripts/format.sh           formats them in place
#   scripts/format.sh --check   lists each file that differs and fails
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || scripts/setup.sh
# New files count before they are added, so a commit cannot bring one unformatted.
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
  differ=()
  for f in "${files[@]}"; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || differ+=("$f")
  done
  if [ ${#differ[@]} -gt 0 ]; then
    printf 'format: differs from .clang-format (bash scripts/format.sh fixes it): %s\n' "${differ[@]}" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files as .clang-format has them"
else
  clang-format -i "${files[@]}"
fi
