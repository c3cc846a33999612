#!/usr/bin/env bash
# Sets up the machine, checks the C++ files' formatting, builds everything and
# runs every test through CTest:
# the Release suite (unit, DSP, engines, editor, host-level on the built bundle),
# then the thread-sanitizer and address/UB-sanitizer runs, then RealtimeSanitizer
# and the two fuzzers (the state fuzzer and brakvel-render's readers).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

set_up_machine

echo "== Formatting"
"$root/scripts/check-format.sh"

echo "== Release build and tests"
# the benchmarks are built (not run: scripts/bench.sh does that on a quiet machine) so they keep compiling
cmake -S "$root" -B "$root/build" "${cmake_common[@]}" -DCMAKE_BUILD_TYPE=Release -DBRAKVEL_BUILD_BENCHMARKS=ON
cmake --build "$root/build" -j "$jobs"
"$root/scripts/with-display.sh" ctest --test-dir "$root/build" --output-on-failure -j 1 --timeout 900

"$root/scripts/sanitizers.sh"
"$root/scripts/reliability.sh"
