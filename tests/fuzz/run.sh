#!/usr/bin/env bash
# Runs the fuzz targets (tests/fuzz/README.md).
#   tests/fuzz/run.sh <seconds-per-target> [target…]
#       builds the fuzz tree and fuzzes each target for that long, a few at a time; what a
#       target learns stays in <tree>/corpus/<target>, what broke it in <tree>/findings/<target>.
#   tests/fuzz/run.sh --runs <n> <target>
#       the test command's run: n inputs from a fixed random seed over the target's seeds.
# The tree is $PELVAN_FUZZ_BUILD (default build-fuzz); $PELVAN_FUZZ_PARALLEL targets run at once.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tree=${PELVAN_FUZZ_BUILD:-$root/build-fuzz}
case $tree in /*) ;; *) tree=$root/$tree ;; esac

binary() { echo "$tree/tests/fuzz/fuzz_$1"; }

if [ "${1:-}" = --runs ]; then
  runs=$2 target=$3
  scratch=$tree/fuzz-short/$target
  # New inputs go to the first folder: a scratch one, so the seeds stay as committed.
  rm -rf "$scratch" && mkdir -p "$scratch/corpus"
  # Without the compares' values as hints: they include addresses, which differ from run to run.
  exec "$(binary "$target")" -seed=1 -runs="$runs" -use_cmp=0 -timeout=60 -rss_limit_mb=2048 \
    -artifact_prefix="$scratch/" "$scratch/corpus" "$here/seeds/$target"
fi

seconds=${1:?usage: tests/fuzz/run.sh <seconds-per-target> [target…]}
shift
if (($#)); then
  targets=("$@")
else
  targets=()
  for dir in "$here"/seeds/*/; do targets+=("$(basename "$dir")"); done
fi
cores=$(nproc)
parallel=${PELVAN_FUZZ_PARALLEL:-$((cores / 2 < 1 ? 1 : cores / 2 > 4 ? 4 : cores / 2))}

"$here/build.sh" "$tree" >/dev/null

fuzz_one() {
  local target=$1
  mkdir -p "$tree/corpus/$target" "$tree/findings/$target"
  rm -f "$tree/findings/$target/counts"
  # One worker per target; a crash is kept and the run goes on, and so does a broken contract
  # (tests/fuzz/contract.h).
  PELVAN_FUZZ_KEEP_GOING="$tree/findings/$target" "$(binary "$target")" -fork=1 \
    -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -artifact_prefix="$tree/findings/$target/" \
    "$tree/corpus/$target" "$here/seeds/$target" >"$tree/findings/$target.log" 2>&1 || true
  local last runs failures found
  last=$(grep -E '^#[0-9]+:' "$tree/findings/$target.log" | tail -1)
  runs=${last%%:*}
  failures=$(sed -nE 's|.*oom/timeout/crash: ([0-9/]+).*|\1|p' <<<"$last")
  found=$(find "$tree/findings/$target" -type f ! -name counts | wc -l)
  echo "$target: ${runs#\#} inputs, out of memory/timeout/crash ${failures:-0/0/0}," \
    "$found inputs kept in $tree/findings/$target"
  if [ -f "$tree/findings/$target/counts" ]; then
    awk -F'\t' -v t="$target" '{n[$2] += $1}
      END {for (w in n) printf "%s: contract broken by %d inputs: %s\n", t, n[w], w}' \
      "$tree/findings/$target/counts"
  fi
}

running=0
for target in "${targets[@]}"; do
  fuzz_one "$target" &
  running=$((running + 1))
  if ((running >= parallel)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
