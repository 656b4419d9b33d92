#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit tests, window tests in a real
# X server with a window manager, the unit tests again under ASan/UBSan, the Windows resource
# script check, a short fixed run of each fuzz target, and the page tests in Chromium.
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
echo "== fuzz targets: a fixed number of inputs from a fixed random seed over each one's seeds"
tests/fuzz/build.sh build-fuzz
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz || status=1
echo "== the test build: its page reaches the service mocks, its portal is a local TLS server"
cmake -S . -B build-journeys -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELVAN_BUILD_BENCH=OFF \
  -DPELVAN_SERVICE_ORIGIN=http://127.0.0.1:47231 -DPELVAN_PORTAL_HOST=localhost:47232 \
  -DPELVAN_TRUST_ROOTS="$PWD/tests/unit/data/test-ca.pem" >/dev/null
cmake --build build-journeys -j "$jobs" --target journeys_test portal_window_test
ctest --test-dir build-journeys --output-on-failure -L test_build || status=1
echo "== page tests in Chromium"
node --test --test-concurrency="$jobs" tests/web/ || status=1
exit $status
