#!/usr/bin/env bash
# Runs one test program in a fresh X server of its own with openbox as window manager, since
# maximizing needs one. Without a window manager the window tests would pass or fail for the
# wrong reason, so the run stops there with an error instead.
#
# The server picks its display number itself (-displayfd) and takes only this run's cookie:
# xvfb-run -a picks a number before starting its server, so two runs starting together can end
# up on one number, and one's clients are then refused by the other's server. The server never
# resets (-noreset): it would whenever its last client leaves, as each look for the window manager
# does, and a reset drops a window manager that is just connecting.
set -u
dir=$(mktemp -d /tmp/pelvan-x-XXXXXX)
cleanup() {
  local pid
  for pid in ${wm:-} ${server:-}; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
# A generous bound for each wait: a loaded machine can take seconds to start either.
wait_for() {
  local pid=$1
  shift
  for _ in $(seq 600); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  "$@"
}

cookie=$(mcookie)
: >"$dir/server-auth"
: >"$dir/auth"
# The server takes every cookie in its file, whatever display an entry names.
xauth -q -f "$dir/server-auth" add :0 . "$cookie"
Xvfb -displayfd 3 -noreset -auth "$dir/server-auth" -nolisten tcp -screen 0 1920x1080x24 \
  3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
server=$!
# The number arrives with its line end once the server takes connections.
display_known() { [ "$(tail -c 1 "$dir/display" 2>/dev/null | od -An -c | tr -d ' ')" = '\n' ]; }
if ! wait_for "$server" display_known; then
  echo "in-x.sh: no X server came up (Xvfb); not running $1" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$(head -n 1 "$dir/display")
export XAUTHORITY=$dir/auth
xauth -q add "$DISPLAY" . "$cookie"

openbox >"$dir/openbox.log" 2>&1 &
wm=$!
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
if ! wait_for "$wm" wm_up; then
  echo "in-x.sh: no window manager came up (openbox); not running $1" >&2
  cat "$dir/openbox.log" >&2
  exit 1
fi
"$@"
