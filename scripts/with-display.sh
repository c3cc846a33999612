#!/usr/bin/env bash
# Runs a command with a display: a virtual X server (xvfb-run -a) with openbox
# started inside it. JUCE 7.0.5 windows die with an X "BadAtom" error when no
# window manager runs, so a bare Xvfb is not enough.
#
#   scripts/with-display.sh COMMAND [ARGS...]
#
# Nested calls (a test wrapped again inside a wrapped test run) reuse the display.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

if [ "${BRAKVEL_WITH_DISPLAY:-}" = "1" ] && [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi

export BRAKVEL_WITH_DISPLAY=1

exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  # wait (at most 10 s) until openbox has claimed the screen
  for _ in $(seq 100); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
      break
    fi
    sleep 0.1
  done
  status=0
  "$@" || status=$?
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  exit "$status"
' with-display "$@"
