#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR as a packager does and checks what lands there:
# the executable, a desktop entry that desktop-file-validate accepts without a remark and that
# names the executable, the icon and the window's class, the icon in each size of the artwork,
# and nothing else. Once under the configured prefix, once under one given to `cmake --install`.
# usage: check_install.sh <build-dir> <install prefix> <bindir> <datadir> (as GNUInstallDirs has them)
set -euo pipefail
build=$1
prefix=$2
bin=$3
data=$4
id=de.hollowfern.pelvansfx
sizes=(16 24 32 48 64 256)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail=0
complain() {
  echo "$1"
  fail=1
}
under() { case $2 in /*) echo "$2" ;; *) echo "$1/$2" ;; esac; }

check_entry() {
  local entry=$1 bindir=$2 remarks
  remarks=$(desktop-file-validate "$entry" 2>&1) || true
  [ -z "$remarks" ] || complain "desktop-file-validate: $remarks"
  expect() {
    local value
    value=$(sed -n "s/^$1=//p" "$entry")
    [ "$value" = "$2" ] || complain "desktop entry: $1 is \"$value\", not \"$2\""
  }
  expect Type Application
  expect Name "Pelvan SFX"
  expect Exec "$bindir/pelvan-sfx"
  expect Icon "$id"
  expect Categories "AudioVideo;Audio;"
  expect StartupWMClass "$id"
}

# check_layout <prefix> [cmake --install options…]
check_layout() {
  local at=$1 dest bindir datadir expected installed s icon got
  shift
  dest=$(mktemp -d "$tmp/dest.XXXX")
  DESTDIR=$dest cmake --install "$build" "$@" >/dev/null
  bindir=$(under "$at" "$bin")
  datadir=$(under "$at" "$data")

  expected=("$bindir/pelvan-sfx" "$datadir/applications/$id.desktop")
  for s in "${sizes[@]}"; do
    expected+=("$datadir/icons/hicolor/${s}x$s/apps/$id.png")
  done
  installed=$(cd "$dest" && find . -type f -printf '/%P\n' | sort)
  [ "$installed" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
    complain "under $at, the installed files differ from the expected ones (<):"$'\n'"$(
      diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$installed"))"

  [ -x "$dest$bindir/pelvan-sfx" ] || complain "$bindir/pelvan-sfx is not executable"
  [ ! -f "$dest$datadir/applications/$id.desktop" ] ||
    check_entry "$dest$datadir/applications/$id.desktop" "$bindir"
  for s in "${sizes[@]}"; do
    icon=$dest$datadir/icons/hicolor/${s}x$s/apps/$id.png
    [ -f "$icon" ] || continue
    got=$(identify -format '%m %wx%h' "$icon" 2>&1) || true
    [ "$got" = "PNG ${s}x$s" ] || complain "icon ${s}x$s: $got"
  done
}

check_layout "$prefix"
check_layout /opt/pelvan-sfx --prefix /opt/pelvan-sfx
exit $fail
