#!/usr/bin/env bash
# The Debian package as dpkg reads it: every path the layout promises, nothing
# outside /usr, a Depends line computed from the binaries, lintian without errors.
#   PackageContents.sh PACKAGE.deb
set -euo pipefail
deb="$1"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

[ -f "$deb" ] || { echo "no package at $deb" >&2; exit 1; }
# the path is all that follows the fifth column (names may hold spaces)
listing="$(dpkg-deb --contents "$deb" | sed -E 's/^([^ ]+ +){5}//; s|^\./|/|; s|/$||')"

expected=(
  /usr/lib/vst3/Brakvel.vst3/Contents/x86_64-linux/Brakvel.so
  /usr/lib/lv2/Brakvel.lv2/libBrakvel.so
  /usr/lib/lv2/Brakvel.lv2/manifest.ttl
  /usr/lib/lv2/Brakvel.lv2/dsp.ttl
  /usr/lib/lv2/Brakvel.lv2/ui.ttl
  /usr/lib/lv2/Brakvel.lv2/presets.ttl
  /usr/bin/brakvel
  /usr/bin/brakvel-render
  /usr/share/applications/brakvel.desktop
  /usr/share/icons/hicolor/scalable/apps/brakvel.svg
  /usr/share/man/man1/brakvel-render.1.gz
  /usr/share/man/man1/brakvel.1.gz
  /usr/share/bash-completion/completions/brakvel-render
  /usr/share/doc/brakvel/copyright
  /usr/share/doc/brakvel/changelog.gz
  "/usr/share/vst3/presets/Quellmark/Brakvel/Lo-Fi Cassette Plate.vstpreset"
)
for size in 16 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/brakvel.png")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$listing" || fail "missing $path"
done

presets="$(grep -c '^/usr/share/vst3/presets/Quellmark/Brakvel/.*\.vstpreset$' <<<"$listing" || true)"
[ "$presets" -ge 18 ] || fail "only $presets .vstpreset files"

outside="$(grep -v -e '^/usr$' -e '^/usr/' -e '^/$' -e '^$' <<<"$listing" || true)"
[ -z "$outside" ] || fail "paths outside /usr: $outside"

# computed by dpkg-shlibdeps: versioned libraries of the links, not a typed list alone
depends="$(dpkg-deb --field "$deb" Depends)"
depends_names="$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')"
for library in libc6 libstdc++6 libfftw3-single3 libfreetype6 libflac12 libvorbis0a libexpat1; do
  grep -qxF "$library" <<<"$depends_names" || fail "Depends lacks $library: $depends"
done
grep -Eq "libc6 \(>= [0-9.]+\)" <<<"$depends" || fail "Depends has no computed version of libc6: $depends"
[ "$(dpkg-deb --field "$deb" Package)" = brakvel ] || fail "package name"
[ "$(dpkg-deb --field "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"

lintian_output="$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)"
if grep -q '^E: ' <<<"$lintian_output"; then
  fail "lintian errors:"
  grep '^E: ' <<<"$lintian_output" >&2
fi
grep -v 'running with root privileges' <<<"$lintian_output" || true

[ "$failures" -eq 0 ] || exit 1
echo "package: ${#expected[@]} promised paths present, $presets presets, Depends: $depends"
