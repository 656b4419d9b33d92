#!/usr/bin/env bash
# The sound wrapper gives the command a sound server that answers, passes the command's exit
# status on, ends the server afterwards, and stops with an error naming the cause when no
# server comes up.
# usage: with-sound_test.sh <scratch-dir>
set -uo pipefail
source "$(dirname "$0")/wrapper_cases.sh"
wrapper="$(dirname "$0")/with-sound.sh"
scratch=$1
rm -rf "$scratch"
mkdir -p "$scratch/dead-pulseaudio"
# A pulseaudio that fails before it serves anything.
printf '#!/bin/sh\nexit 1\n' >"$scratch/dead-pulseaudio/pulseaudio"
chmod +x "$scratch/dead-pulseaudio/pulseaudio"

fail=0
# name | PATH | command | expected status | text expected on standard error ('' for none)
cases=(
  "a server that answers|$PATH|pactl info|0|"
  "a failing program|$PATH|false|1|"
  "pulseaudio failing at once|$scratch/dead-pulseaudio:$PATH|true|1|the sound server did not come up"
)
check_cases "$wrapper" "${cases[@]}"

# After the command the server is gone, and so is its folder.
server=$("$wrapper" sh -c 'echo "$PULSE_SERVER"')
if [ -z "$server" ]; then
  echo "the command saw no PULSE_SERVER"
  fail=1
elif pgrep -f -- "${server#unix:}" >/dev/null || [ -e "${server#unix:}" ]; then
  echo "the sound server at $server is still there after the command"
  fail=1
fi
rm -rf "$scratch"
exit $fail
