#!/usr/bin/env bash
# Configures and builds the fuzz targets, and nothing else, with Debian's clang-19:
# tests/fuzz/build.sh [build-dir]   (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build-fuzz}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DPELVAN_FUZZ=ON -DPELVAN_BUILD_TESTS=OFF -DPELVAN_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target pelvan_fuzz
