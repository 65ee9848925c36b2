#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TARGET= scripts/setup.sh  # every target: the tests too
# Programs labelled "long" (cases of many minutes; none at present) or
# "known_fault" (a fault not mended yet) run only when asked for.
leave_out=(-LE 'long|known_fault')
[ "${MODEL_ALL_TESTS:-0}" = 1 ] && leave_out=()
# ctest runs several cases at once, each at several threads: their idle
# threads sleep rather than spin, so that they leave the cores to the others
# (a result never depends on the wait policy).
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
ctest --test-dir "${BUILD_DIR:-build}" -j "$(nproc)" --output-on-failure "${leave_out[@]}"
