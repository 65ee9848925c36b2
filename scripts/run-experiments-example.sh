#!/usr/bin/env bash
# Builds the model program (not the tests and benchmarks), builds the
# experiments root examples/uk-experiments from the example job (its script
# runs the base job and places its saved population in the base files), then
# runs the budget-balance search job and the base job after it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TARGET=model scripts/setup.sh
build_dir=$(pwd)/${BUILD_DIR:-build}
python3 examples/uk-experiments/make_experiments_root.py "$build_dir/model/model"
cd examples/uk-experiments
"$build_dir/model/model" </dev/null
