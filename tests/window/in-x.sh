#!/usr/bin/env bash
# Runs one test program in a fresh X server (xvfb-run -a picks a free display) with openbox
# as window manager, since maximizing needs one.
set -u
exec xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
  openbox >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
  done
  "$@"
  rc=$?
  kill "$wm" 2>/dev/null
  exit $rc' in-x "$@"
