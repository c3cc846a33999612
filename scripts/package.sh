#!/usr/bin/env bash
# Builds the Debian package from this tree and prints its path:
# build/package/brakvel_<version>_<architecture>.deb. It installs the VST3 into
# /usr/lib/vst3, the LV2 into /usr/lib/lv2, the standalone application as
# /usr/bin/brakvel (desktop entry, icons), brakvel-render into /usr/bin with its
# manual page and bash completion, the factory presets for VST3 hosts into
# /usr/share/vst3/presets, and the licence and changelog into /usr/share/doc/brakvel.
#   sudo apt install ./build/package/brakvel_*.deb
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

set_up_machine build
cmake -S "$root" -B "$root/build" "${cmake_common[@]}" -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$root/build" -j "$jobs" --target Brakvel_VST3 Brakvel_LV2 Brakvel_Standalone brakvel-render \
  BrakvelVst3Presets BrakvelIcons BrakvelDocuments >&2

out="$root/build/package"
rm -f "$out"/brakvel_*.deb
(cd "$root/build" && cpack -G DEB -B "$out" >&2)
rm -rf "$out/_CPack_Packages"

package=("$out"/brakvel_*.deb)
[ -f "${package[0]}" ] || { echo "package: cpack wrote no package into $out" >&2; exit 1; }
echo "${package[0]}"
