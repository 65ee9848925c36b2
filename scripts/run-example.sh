#!/usr/bin/env bash
# Sets up, builds the program (not the tests and benchmarks) and runs it in the
# bundled root directory examples/uk.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TARGET=model scripts/setup.sh
build_dir=$(pwd)/${BUILD_DIR:-build}
cd examples/uk
"$build_dir/model/model" </dev/null
