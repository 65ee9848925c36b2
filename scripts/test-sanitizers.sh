#!/usr/bin/env bash
# Builds every target with AddressSanitizer and UndefinedBehaviorSanitizer into
# its own build directory and runs every test there, with the real-to-integer
# conversion check that -fsanitize=undefined leaves out in GCC. Release flags
# with assertions kept (as scripts/test.sh) plus debug information for the
# reports; any sanitizer finding fails the test it occurs in. The
# instrumentation makes GCC's maybe-uninitialized analysis report false
# positives inside the standard library, so that warning is off here only.
# Usage: scripts/test-sanitizers.sh   (BUILD_DIR overrides build-sanitizers)
set -euo pipefail
cd "$(dirname "$0")/.."

flags="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer -g -Wno-maybe-uninitialized"
BUILD_DIR=${BUILD_DIR:-build-sanitizers} scripts/setup.sh \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# As scripts/test.sh: programs labelled "long" or "known_fault" only when asked for.
leave_out=(-LE 'long|known_fault')
[ "${MODEL_ALL_TESTS:-0}" = 1 ] && leave_out=()
# Idle threads sleep rather than spin while cases run side by side.
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
ctest --test-dir "${BUILD_DIR:-build-sanitizers}" -j "$(nproc)" --output-on-failure "${leave_out[@]}"
