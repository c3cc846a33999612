#!/usr/bin/env bash
# Checks that our own C++ files are formatted as .clang-format says (clang-format 14,
# Debian 12's). With --fix, formats them in place instead.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

mapfile -t files < <(git ls-files '*.cpp' '*.h' ':!:fuzz/corpus/**' ':!:fuzz/regressions/**')

if [ "${1:-}" = "--fix" ]; then
  clang-format-14 -i "${files[@]}"
  exit 0
fi

if ! clang-format-14 --dry-run -Werror "${files[@]}" 2>/tmp/brakvel-format.$$; then
  grep -m 20 'error:' /tmp/brakvel-format.$$ || true
  rm -f /tmp/brakvel-format.$$
  echo "format: files differ from .clang-format; run scripts/check-format.sh --fix" >&2
  exit 1
fi
rm -f /tmp/brakvel-format.$$
echo "format: ${#files[@]} files as .clang-format says"
