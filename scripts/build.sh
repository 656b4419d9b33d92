#!/usr/bin/env bash
# Configures and builds one tree: scripts/build.sh <build-dir> [--target <t>]… [cmake options…]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
targets=()
while [ "${1:-}" = --target ]; do
  targets+=(--target "$2")
  shift 2
done
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
