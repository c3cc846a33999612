#!/usr/bin/env bash
# brakvel-render's bash completion, asked as bash asks it: what it offers after
# partial words.
#   CompletionTest.sh COMPLETION_SCRIPT
set -uo pipefail
source "$1"
failures=0

# offered WORDS...: the completion of the words so far, the last one partial
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _brakvel_render
  printf '%s\n' "${COMPREPLY[@]}"
}

expect() {
  local description="$1" expected="$2"; shift 2
  local actual
  actual="$(offered "$@" | sort | tr '\n' ' ' | sed 's/ $//')"
  if [ "$actual" != "$expected" ]; then
    echo "FAIL: $description: offered '$actual', expected '$expected'" >&2
    failures=$((failures + 1))
  fi
}

expect "a space by its start" "Glacier_Cathedral Glass_Vase" brakvel-render --space Gla
expect "a preset by its start" "Lo-Fi_Cassette_Plate" brakvel-render in.wav --preset Lo
expect "options by their start" "--list-parameters --list-presets --list-spaces" brakvel-render --list-
expect "bit depths" "16 24 32" brakvel-render --bits ""
expect "output types" "flac" brakvel-render --type f
expect "a parameter to automate" "reverb=" brakvel-render --automate rev
expect "nothing for a number" "" brakvel-render --reverb ""

spaces="$(offered brakvel-render --space "" | wc -l)"
[ "$spaces" -eq 30 ] || { echo "FAIL: $spaces spaces offered, not 30" >&2; failures=$((failures + 1)); }
presets="$(offered brakvel-render --preset "" | wc -l)"
[ "$presets" -ge 18 ] || { echo "FAIL: only $presets presets offered" >&2; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "completion: spaces ($spaces), presets ($presets), options and values offered as expected"
exit $((failures > 0))
