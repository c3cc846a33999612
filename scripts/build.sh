#!/usr/bin/env bash
# Sets up the machine, builds Brakvel in Release, installs the VST3 into
# ~/.vst3 (its factory presets into ~/.vst3/presets), the LV2 into ~/.lv2, the
# standalone application (with a desktop entry) and brakvel-render into
# ~/.local/bin, and renders the demo into out/demo/. scripts/package.sh builds
# the Debian package for a system-wide installation instead.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

set_up_machine build
cmake -S "$root" -B "$root/build" "${cmake_common[@]}" -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" -j "$jobs" --target Brakvel_VST3 Brakvel_LV2 Brakvel_Standalone brakvel-render BrakvelVst3Presets

artefacts="$root/build/Brakvel_artefacts/Release"
for format in VST3:vst3 LV2:lv2; do
  folder="$HOME/.${format#*:}"
  bundle="Brakvel.${format#*:}"
  mkdir -p "$folder"
  rm -rf "${folder:?}/$bundle"
  cp -R "$artefacts/${format%%:*}/$bundle" "$folder/"
  echo "Installed $folder/$bundle"
done

# where VST3 hosts look for a user's presets
presets="$HOME/.vst3/presets/Quellmark/Brakvel"
mkdir -p "$presets"
cp "$root/build/presets/vst3/"*.vstpreset "$presets/"
echo "Installed the factory presets into $presets"

mkdir -p "$HOME/.local/bin" "$HOME/.local/share/applications"
install -m 755 "$artefacts/Standalone/Brakvel" "$HOME/.local/bin/Brakvel"
install -m 755 "$root/build/tools/render/brakvel-render" "$HOME/.local/bin/brakvel-render"
cat >"$HOME/.local/share/applications/brakvel.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Brakvel
Comment=Lo-fi convolution reverb
Exec=$HOME/.local/bin/Brakvel
Terminal=false
Categories=AudioVideo;Audio;
EOF
echo "Installed $HOME/.local/bin/Brakvel, its desktop entry and $HOME/.local/bin/brakvel-render"

cd "$root"
"$root/scripts/with-display.sh" "$root/build/tools/render/brakvel-render" --demo "$root/out/demo"
