#!/usr/bin/env bash
# Runs every benchmark and rewrites the tables of bench/README.md with the figures, the date and
# the machine's core count. Needs the test set-up (scripts/setup.sh, scripts/build.sh build -DPELVAN_BUILD_BENCH=ON).
#   bench/run.sh [window runs, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
out=bench/.out
mkdir -p "$out"
if [ ! -x build/src/pelvan-sfx ] || [ ! -x build/bench/bench_assets ]; then
  echo "bench/run.sh: build first: scripts/build.sh build -DPELVAN_BUILD_BENCH=ON" >&2
  exit 1
fi

echo "== bench build: the same sources, the page's service addresses on local mocks"
source scripts/ports.sh
scripts/build.sh build-bench -DPELVAN_SERVICE_ORIGIN="http://127.0.0.1:$PELVAN_BENCH_MOCK_PORT" \
  -DPELVAN_BUILD_TESTS=OFF
# The copy of dist/ the bench program embeds; Chromium is served the same files.
bench_dist=build-bench/bundle/dist-services

echo "== sizes"
strip -o "$out/pelvan-sfx.stripped" build/src/pelvan-sfx
printf '{"executable": %s, "unstripped": %s, "assets": %s}\n' \
  "$(stat -c %s "$out/pelvan-sfx.stripped")" "$(stat -c %s build/src/pelvan-sfx)" \
  "$(build/bench/asset_sizes)" >"$out/sizes.json"
cat "$out/sizes.json"

echo "== asset table (Google Benchmark)"
gbench=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_out_format=json)
build/bench/bench_assets "${gbench[@]}" --benchmark_out="$out/assets.json"
if [ -x build/bench/bench_mk_fetch ]; then
  echo "== mk_fetch (Google Benchmark)"
  build/bench/bench_mk_fetch "${gbench[@]}" --benchmark_out="$out/mk_fetch.json"
fi

echo "== windows: time to ready, memory, generation, audio work (in Xvfb)"
PELVAN_BENCH_LOG="$PWD/$out/windows.log" tests/window/in-x.sh \
  node bench/windows.mjs build-bench "$bench_dist" "$out/windows.json" "$runs"

node bench/report.mjs "$out" bench/README.md
echo "bench/README.md updated"
