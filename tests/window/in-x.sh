#!/usr/bin/env bash
# Runs one test program in a fresh X server (xvfb-run -a picks a free display) with openbox
# as window manager, since maximizing needs one. Without a window manager the window tests
# would pass or fail for the wrong reason, so the run stops there with an error instead.
set -u
exec xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
  openbox >/dev/null 2>&1 &
  wm=$!
  # A generous bound: a loaded machine can take seconds to start it.
  for _ in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.05
  done
  if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
    echo "in-x.sh: no window manager came up (openbox); not running $1" >&2
    kill "$wm" 2>/dev/null
    exit 1
  fi
  "$@"
  rc=$?
  kill "$wm" 2>/dev/null
  exit $rc' in-x "$@"
