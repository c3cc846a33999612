#!/usr/bin/env bash
# Counts the instructions the audio thread spends per block, stage by stage,
# for the longest space with every stage on, beside zita-convolver's process
# call: callgrind counts instructions, not seconds, so the figures do not move
# with the machine's load as the timings of scripts/bench.sh do. Uses the
# benchmark build of scripts/bench.sh (build-bench/) and prints a markdown table.
#   scripts/profile.sh [BLOCK ...]     block sizes (default 64 512 2048)
#
# Under the tool every thread runs slowly, so the tail worker falls behind and
# the audio thread computes chunks it would not compute in real time: the table
# shows them apart ("chunks left to the audio thread"; they vary from run to
# run) and leaves them out of the comparison. zita-convolver's calling thread
# also does more when its own threads fall behind (in its synchronous mode the
# count grew tenfold on a loaded machine): it is profiled in real-time mode
# three times and its lowest count per block kept, the one closest to what it
# does when its threads keep up.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

blocks=("$@")
[ ${#blocks[@]} -gt 0 ] || blocks=(64 512 2048)
for block in "${blocks[@]}"; do
  case "$block" in
    32|64|128|256|512|1024|2048) ;;
    *) echo "profile.sh: block sizes are 32, 64, ... 2048, not '$block'" >&2; exit 2 ;;
  esac
done

set_up_machine

build="${BRAKVEL_BENCH_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" "${cmake_common[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DBRAKVEL_BUILD_BENCHMARKS=ON -DBRAKVEL_BUILD_TESTS=OFF -DBRAKVEL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target brakvel-bench >&2

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# instructions of one function, inclusive, from an annotated profile (0 when absent)
inclusive() {
  grep -F -m1 "$2(" "$1" | awk '{ gsub(",", "", $1); print $1 }' | grep . || echo 0
}

# a measurement runs one second of blocks before the measured ones
calls() {
  local measured
  measured=$(grep -o '"blocks": [0-9.e+]*' "$1" | head -1 | awk '{ printf "%d", $2 }')
  echo $((measured + 48000 / $2))
}

profile() { # name filter function block
  BRAKVEL_BENCH_SECONDS=2 valgrind --tool=callgrind --callgrind-out-file="$work/$1.out" \
    --toggle-collect="$3*" "$build/bench/brakvel-bench" --benchmark_filter="$2" \
    --benchmark_format=json >"$work/$1.json" 2>"$work/$1.log"
  callgrind_annotate --inclusive=yes --threshold=100 "$work/$1.out" >"$work/$1.txt"
}

per_block() { # total calls
  awk -v total="$1" -v calls="$2" 'BEGIN { printf "%.1f", total / calls / 1000 }'
}

echo "| Block | zita-convolver | ours, whole chain | chunks left to the audio thread | ours without them | instructions, ours / zita | pre-delay | drive | lo-fi | noise | width, mix, output | convolution |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"

for block in "${blocks[@]}"; do
  echo "profile.sh: block $block" >&2
  zita=""
  for run in 1 2 3; do
    profile "zita-$block-$run" "^Zita/block:$block/" "Convproc::process" "$block"
    count=$(inclusive "$work/zita-$block-$run.txt" "Convproc::process")
    zita_calls=$(calls "$work/zita-$block-$run.json" "$block")
    if [ -z "$zita" ] || [ $((count / zita_calls)) -lt $((zita / zita_calls)) ]; then
      zita=$count
    fi
  done
  profile "ours-$block" "^Paced/block:$block/" "BrakvelAudioProcessor::processBlock" "$block"

  ours_calls=$(calls "$work/ours-$block.json" "$block")
  f="$work/ours-$block.txt"
  whole=$(inclusive "$f" "BrakvelAudioProcessor::processBlock")
  left=$(($(inclusive "$f" "brakvel::TailSegment::fillInAhead") + $(inclusive "$f" "brakvel::TailSegment::ensureChunk")))
  engine=$(inclusive "$f" "brakvel::SpaceLoader::process")
  others=$(($(inclusive "$f" "brakvel::StereoWidth::process") + $(inclusive "$f" "brakvel::DryWetMix::process") + $(inclusive "$f" "brakvel::OutputGain::process")))

  echo "| $block | $(per_block "$zita" "$zita_calls") k | $(per_block "$whole" "$ours_calls") k | $(per_block "$left" "$ours_calls") k" \
       "| $(per_block $((whole - left)) "$ours_calls") k | $(awk -v a=$((whole - left)) -v b="$zita" -v ca="$ours_calls" -v cb="$zita_calls" 'BEGIN { printf "%.2f", (a / ca) / (b / cb) }')" \
       "| $(per_block "$(inclusive "$f" "brakvel::PreDelay::process")" "$ours_calls") k" \
       "| $(per_block "$(inclusive "$f" "brakvel::Drive::process")" "$ours_calls") k" \
       "| $(per_block "$(inclusive "$f" "brakvel::LofiPath::process")" "$ours_calls") k" \
       "| $(per_block "$(inclusive "$f" "brakvel::NoiseSource::process")" "$ours_calls") k" \
       "| $(per_block "$others" "$ours_calls") k | $(per_block $((engine - left)) "$ours_calls") k |"
done
