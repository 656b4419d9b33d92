#!/usr/bin/env bash
# The X wrapper passes the program's exit status on when a window manager comes up, and stops
# with an error naming the cause when none does: openbox missing from PATH, or ending at once.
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
rm -rf "$scratch"
exit $fail
