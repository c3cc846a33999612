#!/usr/bin/env bash
# By hand, not in CI (it downloads a Debian system): installs the package into a
# fresh Debian 12 root that has never seen the project, uses what it installed
# (lv2info, lv2ls, brakvel-render --version and a render), then removes and
# purges it and checks that nothing of it is left. Needs root and network.
#   tests/package/InstallInChroot.sh PACKAGE.deb [ROOT]   (a ROOT that holds a system already is reused)
set -euo pipefail
deb="$(realpath "$1")"
root="${2:-$(mktemp -d "${TMPDIR:-/tmp}/brakvel-chroot.XXXXXX")}"

[ -x "$root/usr/bin/apt-get" ] || debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >/dev/null
cp "$deb" "$root/tmp/brakvel.deb"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive "$@"; }

in_root apt-get install -y -qq /tmp/brakvel.deb lilv-utils sox >/dev/null
in_root lv2ls | grep -x 'https://quellmark.example/plugins/brakvel'
in_root lv2info https://quellmark.example/plugins/brakvel | sed -n '1,/Port 0/p' 
in_root brakvel-render --version
in_root sox -n -r 48000 -c 2 /tmp/in.wav synth 1 sine 440 fade 0 1 0.9
in_root brakvel-render --preset drum_room /tmp/in.wav /tmp/out.wav
in_root ls /usr/share/vst3/presets/Quellmark/Brakvel | head -3

# every file the package installed, looked for after a remove and after a purge
mapfile -t installed < <(in_root dpkg -L brakvel | while read -r path; do [ -f "$root$path" ] && echo "$path"; done)
left_behind() {
  local left=()
  for path in "${installed[@]}" /usr/lib/vst3/Brakvel.vst3 /usr/lib/lv2/Brakvel.lv2 /usr/share/doc/brakvel /usr/share/vst3/presets/Quellmark; do
    [ ! -e "$root$path" ] || left+=("$path")
  done
  [ ${#left[@]} -eq 0 ] || { echo "FAIL: after $1, left behind: ${left[*]}" >&2; exit 1; }
}
in_root apt-get remove -y -qq brakvel >/dev/null
left_behind "apt-get remove"
in_root apt-get install -y -qq /tmp/brakvel.deb >/dev/null
in_root apt-get purge -y -qq brakvel >/dev/null
left_behind "apt-get purge"
in_root dpkg -s brakvel >/dev/null 2>&1 && { echo "FAIL: dpkg still knows brakvel" >&2; exit 1; }
echo "chroot: installed ${#installed[@]} files, used them, removed and purged; nothing of the package is left in $root"
