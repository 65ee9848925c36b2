#!/usr/bin/env bash
# Sets up, builds and runs every test. JOBS=<n> (all cores by default) bounds
# both: the build's parallel jobs, and the tests, which run side by side in
# threads adding up to at most n (each program runs on min(4, n) threads and
# counts that many of the n; a case comparing thread counts runs its block at
# 8 for a moment).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
case "$jobs" in
  ''|*[!0-9]*|0) echo "scripts/test.sh: JOBS must be a whole number of 1 or more, not \"$jobs\"" >&2; exit 1 ;;
esac
threads=$(( jobs < 4 ? jobs : 4 ))
build_dir=${BUILD_DIR:-build}
# Every target, the tests too; ctest shares out JOBS thread slots among them.
JOBS=$jobs BUILD_TARGET= scripts/setup.sh -DMODEL_TEST_THREADS="$threads" -DMODEL_TEST_SLOTS="$jobs"
# Programs labelled "long" (cases of many minutes; none at present) or
# "known_fault" (a fault not mended yet) run only when asked for.
leave_out=(-LE 'long|known_fault')
[ "${MODEL_ALL_TESTS:-0}" = 1 ] && leave_out=()
# ctest runs several cases at once, each at several threads: their idle
# threads sleep rather than spin, so that they leave the cores to the others
# (a result never depends on the wait policy).
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure "${leave_out[@]}"
