#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit tests, window tests in a real
# X server with a window manager, the unit tests again under ASan/UBSan, the Windows resource
# script check, and the page tests in Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
scripts/build.sh build
scripts/build.sh build-sanitize -DPELVAN_SANITIZE=ON -DPELVAN_BUILD_BENCH=OFF

status=0
echo "== unit, window and resource tests"
ctest --test-dir build --output-on-failure -j "$jobs" || status=1
echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -L unit || status=1
echo "== page tests in Chromium"
node --test --test-concurrency="$jobs" tests/web/ || status=1
exit $status
