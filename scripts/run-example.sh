#!/usr/bin/env bash
# Sets up, builds and runs the model in the bundled root directory examples/uk.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build_dir=$(pwd)/${BUILD_DIR:-build}
cd examples/uk
"$build_dir/model/model" </dev/null
