#!/usr/bin/env bash
# Builds (in its own build-bench/, so the test build keeps benchmarks off) and
# runs every benchmark in bench/ (Google Benchmark); arguments go to each
# benchmark program, e.g. --benchmark_filter=INV_CUM_NORM.
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BUILD_DIR:-build-bench}
scripts/setup.sh -DMODEL_BUILD_BENCHMARKS=ON
for b in "$BUILD_DIR"/bench/bench_*; do
  [ -x "$b" ] && "$b" "$@"
done
