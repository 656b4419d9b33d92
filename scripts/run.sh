#!/usr/bin/env bash
# Installs what is missing, builds, and starts Pelvan SFX.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Warnings stay warnings here: a compiler that warns differently must not stop a user's build.
scripts/build.sh build -DPELVAN_WERROR=OFF -DPELVAN_BUILD_TESTS=OFF -DPELVAN_BUILD_BENCH=OFF
exec build/src/pelvan-sfx "$@"
