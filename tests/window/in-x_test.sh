#!/usr/bin/env bash
# The X wrapper passes the program's exit status on when a window manager comes up, and stops
# with an error naming the cause when none does: openbox missing from PATH, or ending at once.
# Wrappers started at the same moment each get a server and a window manager of their own.
# usage: in-x_test.sh <scratch-dir>
set -uo pipefail
source "$(dirname "$0")/wrapper_cases.sh"
wrapper="$(dirname "$0")/in-x.sh"
scratch=$1
rm -rf "$scratch"
mkdir -p "$scratch/no-openbox" "$scratch/dead-openbox"

# Every command of the system's PATH except openbox, the first of each name as PATH finds it,
# linked in one call: a loaded machine makes a fork per command slow.
shopt -s nullglob
declare -A found
IFS=: read -ra dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
  for cmd in "$dir"/*; do
    name=${cmd##*/}
    [ "$name" = openbox ] || [ -n "${found[$name]:-}" ] || found[$name]=$cmd
  done
done
ln -s "${found[@]}" "$scratch/no-openbox/"
# An openbox that fails before it manages anything.
printf '#!/bin/sh\nexit 1\n' >"$scratch/dead-openbox/openbox"
chmod +x "$scratch/dead-openbox/openbox"

fail=0
# name | PATH | command | expected status | text expected on standard error ('' for none)
cases=(
  "a passing program|$PATH|true|0|"
  "a failing program|$PATH|false|1|"
  "openbox not installed|$scratch/no-openbox|true|1|no window manager came up"
  "openbox ending at once|$scratch/dead-openbox:$PATH|true|1|no window manager came up"
)
check_cases "$wrapper" "${cases[@]}"

# As ctest runs window tests: side by side, one server ending as the next one starts. Each run
# marks its server's root window with its own name and finds it still there a moment later.
lanes=12
runs_per_lane=4
together=$scratch/together
mkdir -p "$together"
# usage: bash -c "$own_server" <this run's name>
own_server='
  xprop -root -f PELVAN_RUN 8s -set PELVAN_RUN "$0" && sleep 0.5 &&
    xprop -root PELVAN_RUN | grep -qF "\"$0\""'
for lane in $(seq "$lanes"); do
  for run in $(seq "$runs_per_lane"); do
    name="run $lane.$run"
    "$wrapper" bash -c "$own_server" "$name" >"$together/$name" 2>&1 || echo "$name: $(cat "$together/$name")"
  done &
done >"$together/failures"
wait
if [ -s "$together/failures" ]; then
  echo "wrappers run side by side did not each get a server of their own:"
  cat "$together/failures"
  fail=1
fi
rm -rf "$scratch"
exit $fail
