#!/usr/bin/env bash
# Builds the benchmark suite (Release, in build-bench/) and runs it: the whole
# chain and the engine at every block size, engine builds of every space,
# silence after sound, opening the editor, the CPU of sixteen idle instances,
# the memory of one, eight and sixteen instances and the bundle's size; then five
# alternating rounds (ours paced, offline and the engine alone, zita-convolver,
# ours, ...) of the longest space at every block size, so that the machine's
# noise shows as a spread. Prints the figures as markdown and writes docs/benchmarks.png.
# Timings are wall-clock on this machine: run it on a quiet one.
#   BRAKVEL_BENCH_SECONDS=6   seconds of audio per paced measurement
#   BRAKVEL_BENCH_DIR=...     build directory (default build-bench)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

set_up_machine

build="${BRAKVEL_BENCH_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" "${cmake_common[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DBRAKVEL_BUILD_BENCHMARKS=ON -DBRAKVEL_BUILD_TESTS=OFF -DBRAKVEL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target brakvel-bench brakvel-bench-report Brakvel_VST3 >&2

results="$build/bench-results"
mkdir -p "$results"

# memory first, each count in a process of its own, before anything else has touched the heap
for count in 1 8 16; do
  "$build/bench/brakvel-bench" --benchmark_filter="^Memory/instances:$count/" \
    --benchmark_out="$results/memory-$count.json" --benchmark_out_format=json >&2
done
"$root/scripts/with-display.sh" "$build/bench/brakvel-bench" --benchmark_filter='^(Chain|Engine|Framework|FirstPartition|Build|OpenEditor|SilenceAfterSound|Idle)/' \
  --benchmark_out="$results/results.json" --benchmark_out_format=json >&2

rm -f "$results"/round-*.json
for round in 1 2 3 4 5; do
  "$build/bench/brakvel-bench" --benchmark_filter='^(Paced|Offline|EngineAlone)/' \
    --benchmark_out="$results/round-$round-ours.json" --benchmark_out_format=json >&2
  "$build/bench/brakvel-bench" --benchmark_filter='^Zita(Offline)?/' \
    --benchmark_out="$results/round-$round-zita.json" --benchmark_out_format=json >&2
done

bundle_bytes=$(du -sb "$build/Brakvel_artefacts/Release/VST3/Brakvel.vst3" | cut -f1)
"$build/bench/brakvel-bench-report" "$results" "$bundle_bytes" "$root/docs/benchmarks.png"
