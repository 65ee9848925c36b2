#!/usr/bin/env bash
# Installs the Debian packages the build needs when they are missing, then
# configures and builds (Release with assertions kept), by default on all
# cores; JOBS=<n> sets the number of parallel build jobs, BUILD_TARGET=<names>
# builds those targets (and what they need) only, EXTRA_PACKAGES=<names> adds
# Debian packages to install when missing (another compiler, say).
# Usage: [JOBS=n] [BUILD_TARGET="name..."] [EXTRA_PACKAGES="name..."] scripts/setup.sh [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev liblapack-dev libblas-dev)
# python3 runs the scripts (the comparison, experiments and equilibrium roads,
# the generators, the benchmarks of the whole program) and some tests: an
# interpreter already on the path (say from pyenv) will do.
command -v python3 >/dev/null 2>&1 || packages+=(python3)
read -r -a extra <<<"${EXTRA_PACKAGES:-}"
packages+=("${extra[@]}")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
jobs=${JOBS:-$(nproc)}
case "$jobs" in
  ''|*[!0-9]*|0) echo "scripts/setup.sh: JOBS must be a whole number of 1 or more, not \"$jobs\"" >&2; exit 1 ;;
esac
read -r -a targets <<<"${BUILD_TARGET:-}"
cmake --build "$build_dir" -j "$jobs" ${targets[@]:+--target "${targets[@]}"}
