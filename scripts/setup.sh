#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the tools need.
#   scripts/setup.sh          everything (scripts/test.sh, scripts/bench.sh)
#   scripts/setup.sh build    what building, installing, packaging and the demo
#                             render need (scripts/build.sh, scripts/package.sh):
#                             a fresh machine does not wait for the sanitizers'
#                             compiler or the checkers before its first build
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config git ccache
  juce-modules-source
  libflac-dev libvorbis-dev libogg-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
  libfreetype-dev libfontconfig1-dev
  libgtest-dev libgmock-dev
  libfftw3-dev libexpat1-dev libsoxr-dev
  libasound2-dev libjack-jackd2-dev
  liblilv-dev lilv-utils
  xvfb xauth openbox x11-apps x11-utils wmctrl
  fonts-inter
  librsvg2-bin
)

test_packages=(
  libbenchmark-dev libzita-convolver-dev libsamplerate0-dev
  clang-22 libclang-rt-22-dev
  clang-format-14
  xdotool jackd2 valgrind
  lv2-dev sordi lintian man-db
  debootstrap
)

case "${1:-all}" in
  build) packages=("${build_packages[@]}") ;;
  all) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [build|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
