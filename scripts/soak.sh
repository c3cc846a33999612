#!/usr/bin/env bash
# A real-time soak (not part of CI): the plug-in driven like a host under
# RealtimeSanitizer for a given time, with every parameter automated (values
# that are not finite or out of range now and then), a space picked every few
# seconds, a state restored every minute, block sizes changing (one far longer
# than prepared) and the editor opened and closed. Prints the blocks over
# budget, the worst block and whether the output stayed finite; any allocation,
# lock or system call in a block aborts it with a report.
#
#   scripts/soak.sh [SECONDS]     default 3600
#
# Needs the generated assets of a Release build (scripts/test.sh or scripts/build.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${1:-3600}"
case "$seconds" in
  '' | *[!0-9]*) echo "soak: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac

assets="${BRAKVEL_ASSET_DIR:-$root/build/assets}"
[ -s "$assets/ir_00.wav" ] || { echo "soak: run scripts/build.sh or scripts/test.sh first (no generated assets in $assets)" >&2; exit 1; }

"$root/scripts/setup.sh"
rtsan_dir="${BRAKVEL_RTSAN_DIR:-$root/build-rtsan}"
cmake -S "$root" -B "$rtsan_dir" "${cmake_common[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 -DCMAKE_CXX_FLAGS="-fdelayed-template-parsing" \
  -DBRAKVEL_ASSET_DIR="$assets" -DBRAKVEL_BUILD_TOOLS=OFF -DBRAKVEL_SANITIZE=realtime >/dev/null
cmake --build "$rtsan_dir" -j "$jobs" --target brakvel-realtime-tests

symbolizer="$(command -v llvm-symbolizer || true)"
RTSAN_OPTIONS="halt_on_error=1:external_symbolizer_path=$symbolizer" BRAKVEL_SOAK_SECONDS="$seconds" \
  "$root/scripts/with-display.sh" "$rtsan_dir/tests/reliability/brakvel-realtime-tests" --gtest_filter='RealtimeSanitizer.Soak'
