#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The whole estimations on the example (label "long") run only when asked for.
long=(-LE long)
[ "${MODEL_LONG_TESTS:-0}" = 1 ] && long=()
ctest --test-dir "${BUILD_DIR:-build}" -j "$(nproc)" --output-on-failure "${long[@]}"
