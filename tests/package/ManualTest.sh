#!/usr/bin/env bash
# The manual pages format without a single warning from man and groff, and the
# page of brakvel-render names every option its --help names.
#   ManualTest.sh RENDER_PAGE OTHER_PAGE... -- RENDER_EXECUTABLE
set -uo pipefail
pages=()
while [ "$1" != "--" ]; do pages+=("$1"); shift; done
render="$2"
failures=0

for page in "${pages[@]}"; do
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || { echo "FAIL: $page: $warnings" >&2; failures=$((failures + 1)); }
done

text="$(LC_ALL=C MANWIDTH=200 man -E ascii -l "${pages[0]}" 2>/dev/null)"
for option in $("$render" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
  grep -qF -- "$option" <<<"$text" || { echo "FAIL: ${pages[0]} does not name $option" >&2; failures=$((failures + 1)); }
done

[ "$failures" -eq 0 ] && echo "manual: ${#pages[@]} pages without warnings; every --help option documented"
exit $((failures > 0))
