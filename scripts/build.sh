#!/usr/bin/env bash
# Sets up the machine, builds Brakvel in Release, installs the bundle into
# ~/.vst3 and renders the demo into out/demo/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" "${cmake_common[@]}" -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" -j "$jobs" --target Brakvel_VST3 brakvel-render

bundle="$root/build/Brakvel_artefacts/Release/VST3/Brakvel.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Brakvel.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Brakvel.vst3"

cd "$root"
"$root/scripts/with-display.sh" "$root/build/tools/render/brakvel-render" --demo "$root/out/demo"
