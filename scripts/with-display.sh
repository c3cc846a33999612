#!/usr/bin/env bash
# Runs a command with a display: a virtual X server (xvfb-run -a) with openbox
# started inside it. JUCE 7.0.5 windows die with an X "BadAtom" error when no
# window manager runs, so a bare Xvfb is not enough: openbox is kept running
# for the whole command (restarted should it ever exit), and the command does
# not start until openbox has claimed the screen.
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

for tool in xvfb-run Xvfb openbox xprop; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "with-display: $tool is missing (run scripts/setup.sh)" >&2
    exit 1
  fi
done

export BRAKVEL_WITH_DISPLAY=1

# -noreset: the server keeps its atoms even if every client lets go for a moment
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" bash -c '
  log=$(mktemp "${TMPDIR:-/tmp}/brakvel-openbox.XXXXXX")
  wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

  # openbox, restarted whenever it exits, until we stop it
  (
    child=
    trap "[ -n \"\$child\" ] && kill \$child 2>/dev/null && wait \$child; exit 0" TERM
    while :; do
      openbox --sm-disable >>"$log" 2>&1 &
      child=$!
      wait $child || true
      echo "with-display: openbox exited; starting it again" >>"$log"
      sleep 0.2
    done
  ) &
  supervisor=$!

  ready=0
  for _ in $(seq 300); do
    if wm_ready; then ready=1; break; fi
    sleep 0.1
  done
  if [ $ready != 1 ]; then
    echo "with-display: openbox did not claim display $DISPLAY within 30 s:" >&2
    cat "$log" >&2
    kill $supervisor 2>/dev/null || true
    exit 1
  fi

  status=0
  "$@" || status=$?

  kill $supervisor 2>/dev/null || true
  wait $supervisor 2>/dev/null || true
  if grep -q "starting it again" "$log"; then
    echo "with-display: openbox had to be restarted during the run:" >&2
    cat "$log" >&2
  fi
  rm -f "$log"
  exit "$status"
' with-display "$@"
