#!/usr/bin/env bash
# Builds and runs every benchmark in bench/ (Google Benchmark).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build} scripts/setup.sh -DMODEL_BUILD_BENCHMARKS=ON
for b in "${BUILD_DIR:-build}"/bench/bench_*; do
  [ -x "$b" ] && "$b" "$@"
done
