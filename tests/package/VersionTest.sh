#!/usr/bin/env bash
# The changelog's latest entry and the README name the project's version.
#   VersionTest.sh VERSION CHANGELOG README
set -uo pipefail
version="$1" changelog="$2" readme="$3"
failures=0

latest="$(head -n 1 "$changelog")"
grep -qF "brakvel ($version) " <<<"$latest" \
  || { echo "FAIL: the changelog's latest entry is not $version: $latest" >&2; failures=$((failures + 1)); }

for phrase in "version $version)" "brakvel_${version}_"; do
  grep -qF -- "$phrase" "$readme" || { echo "FAIL: the README does not say '$phrase'" >&2; failures=$((failures + 1)); }
done

[ "$failures" -eq 0 ] && echo "version: $version in the changelog and the README"
exit $((failures > 0))
