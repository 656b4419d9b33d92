#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test: unit tests and
# window tests (in a real X server with a window manager, playback with a sound server of its
# own) in a Release build, compile checks of what each library may include, the unit tests
# again under ASan/UBSan, the Windows resource script check, an install into a temporary
# folder, a short fixed run of each fuzz target, the test build's journeys, and the page tests
# in Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
# Each stage says how long it took, so a slow machine shows where the time goes.
stage() {
  local now=$SECONDS
  [ -z "${stage_name:-}" ] || echo "-- ${stage_name}: $((now - stage_start)) s"
  stage_name=$1
  stage_start=$now
  [ "$1" = end ] || echo "== $1"
}
stage "build: the Release tree and the unit tests under sanitizers"
# The tree the unit and window tests run in is a Release build with warnings as errors, the
# configuration a packager builds. Every option is given, since scripts/run.sh shares the tree.
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DPELVAN_WERROR=ON -DPELVAN_BUILD_TESTS=ON \
  -DPELVAN_BUILD_BENCH=OFF
scripts/build.sh build-sanitize --target unit_tests -DPELVAN_WERROR=ON -DPELVAN_SANITIZE=ON \
  -DPELVAN_BUILD_BENCH=OFF

status=0
stage "unit, window, resource and install tests"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs" || status=1
stage "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j "$jobs" -L unit || status=1
stage "fuzz targets: a fixed number of inputs from a fixed random seed over each one's seeds"
tests/fuzz/build.sh build-fuzz
ctest --test-dir build-fuzz --output-on-failure --no-tests=error -j "$jobs" -L fuzz || status=1
stage "the test build: its page reaches the service mocks, its portal is a local TLS server"
source scripts/ports.sh
scripts/build.sh build-journeys --target journeys_test --target portal_window_test \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELVAN_WERROR=ON -DPELVAN_BUILD_BENCH=OFF \
  -DPELVAN_SERVICE_ORIGIN="http://127.0.0.1:$PELVAN_TEST_SERVICE_PORT" \
  -DPELVAN_PORTAL_HOST="localhost:$PELVAN_TEST_PORTAL_PORT" \
  -DPELVAN_TRUST_ROOTS="$PWD/tests/unit/data/test-ca.pem"
ctest --test-dir build-journeys --output-on-failure --no-tests=error -L test_build || status=1
stage "page tests in Chromium"
node --test --test-concurrency="$jobs" tests/web/ || status=1
stage end
echo "-- all: $SECONDS s"
exit $status
