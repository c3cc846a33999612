#!/usr/bin/env bash
# sord_validate over the bundle's Turtle together with the whole LV2 vocabulary
# installed in /usr/lib/lv2 (Debian's lv2-dev: schemas.lv2 and every
# vocabulary bundle). No error is allowed but two kinds:
#  - the plug-in's own state keys (<URI:StateString> in the presets' state:state,
#    <URI:Program> in the framework's "Default" preset), which no vocabulary
#    defines, as no plug-in's private state keys are: the checker's limit;
#  - lv2:portProperty lv2:enumeration on the `space` parameter, as the framework
#    writes it: LV2 defines the property for ports only and has none for
#    parameters, and the hint is kept for hosts that read it there.
#   ValidateLv2.sh BUNDLE
set -euo pipefail
bundle="$1"

mapfile -t vocabulary < <(find /usr/lib/lv2 -name '*.ttl' | sort)
mapfile -t described < <(find "$bundle" -name '*.ttl' | sort)
[ "${#vocabulary[@]}" -gt 0 ] || { echo "no LV2 vocabulary in /usr/lib/lv2 (scripts/setup.sh installs lv2-dev)" >&2; exit 1; }
[ "${#described[@]}" -ge 4 ] || { echo "too few Turtle files in $bundle" >&2; exit 1; }

output="$(sord_validate "${vocabulary[@]}" "${described[@]}" 2>&1 || true)"
echo "$output" | tail -n 1

# one report per "error:" or "warning:" line with the statement lines under it
reports="$(awk '/^(error|warning): /{ if (r) print r; r=$0; next } /^ +[^ ]/{ r = r " | " $1; next } END { if (r) print r }' <<<"$output")"
explained_pattern=':StateString |:Program |:space \| http://lv2plug.in/ns/lv2core#portProperty \| http://lv2plug.in/ns/lv2core#enumeration$'
unexplained="$(grep -v -E "$explained_pattern" <<<"$reports" | grep -E '^(error|warning): ' || true)"
if [ -n "$unexplained" ]; then
  echo "FAIL: sord_validate reports:" >&2
  echo "$unexplained" >&2
  exit 1
fi
explained="$(grep -c -E "$explained_pattern" <<<"$reports" || true)"
echo "lv2 validation: ${#described[@]} files of the bundle against ${#vocabulary[@]} vocabulary files; $explained explained reports, no other"
