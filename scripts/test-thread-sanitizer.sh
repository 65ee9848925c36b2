#!/usr/bin/env bash
# Builds the test programs of the parallel loops with ThreadSanitizer into its
# own build directory and runs them; any ThreadSanitizer report fails the run.
# GCC's OpenMP runtime is not instrumented and gives false reports, so this
# build uses clang with LLVM's OpenMP runtime and its Archer tool, which tells
# ThreadSanitizer what the runtime's barriers, tasks and locks order (the
# packages are installed when missing). Release flags with assertions kept
# (as scripts/test.sh) plus debug information for the reports. Each program
# runs all its cases in one process, once per thread count of THREADS (the
# cases that compare thread counts set theirs themselves). The few reports
# that are not races of this code are suppressed, one by one, in
# scripts/thread-sanitizer.supp. Too slow for scripts/test.sh; run by hand.
# Usage: [THREADS="1 8"] [PROGRAMS="name..."] [RUNS=n] [JOBS=n] scripts/test-thread-sanitizer.sh
#   THREADS   OpenMP thread counts to run every program at (default 8)
#   PROGRAMS  test programs to build and run (default: the list below)
#   RUNS      programs run side by side (default 2); JOBS: build jobs
#   BUILD_DIR build directory (default build-tsan); logs go to its tsan-logs/
set -euo pipefail
cd "$(dirname "$0")/.."

# The programs whose cases run the parallel loops: the solve, the simulation,
# the starting population and family-history search, the saving of the
# population, the analyses, the tax library from many threads, and the bundled
# example job end to end.
default_programs=(
  decisions_solution_tests decisions_grid_tests decisions_expectation_tests
  decisions_budget_tests decisions_optimiser_tests
  sim_driver_tests simulation_tests unit_period_step_tests unit_decisions_tests
  backward_step_tests forward_step_tests forward_pensions_tests reduced_form_tests
  population_tests cross_section_tests
  events_tests labour_migration_events_tests parameters_tests estimation_tests
  analysis_tests
  taxes_tests taxes_uk_tests
  core_tests
  example_job_tests
)
read -r -a programs <<<"${PROGRAMS:-${default_programs[*]}}"
read -r -a thread_counts <<<"${THREADS:-8}"
build_dir=${BUILD_DIR:-build-tsan}
runs=${RUNS:-2}
llvm=14

flags="-fsanitize=thread -fno-omit-frame-pointer -g"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
BUILD_DIR=$build_dir BUILD_TARGET="${programs[*]}" \
  EXTRA_PACKAGES="clang-$llvm libclang-rt-$llvm-dev libomp-$llvm-dev" scripts/setup.sh \
  -DCMAKE_C_COMPILER="clang-$llvm" -DCMAKE_CXX_COMPILER="clang++-$llvm" "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread

archer=/usr/lib/llvm-$llvm/lib/libarcher.so
[ -f "$archer" ] || { echo "test-thread-sanitizer.sh: $archer is missing (package libomp-$llvm-dev)" >&2; exit 1; }
# Archer supplies the OpenMP runtime's ordering; reports from inside the
# uninstrumented runtime itself are left out.
export OMP_TOOL_LIBRARIES=$archer
export TSAN_OPTIONS="${TSAN_OPTIONS:-ignore_noninstrumented_modules=1 second_deadlock_stack=1 history_size=4 suppressions=$PWD/scripts/thread-sanitizer.supp}"

logs=$build_dir/tsan-logs
rm -rf "$logs"
mkdir -p "$logs"
jobs_list=()
for threads in "${thread_counts[@]}"; do
  for program in "${programs[@]}"; do
    path=$(find "$build_dir" -type f -name "$program" -perm -u+x -print -quit)
    [ -n "$path" ] || { echo "test-thread-sanitizer.sh: no program $program in $build_dir" >&2; exit 1; }
    jobs_list+=("$threads $program $path")
  done
done

# One program at one thread count: its log, and a line of result.
run_one() {
  local threads=$1 program=$2 path=$3 log="$logs/$2.threads$1.log" start=$SECONDS status=0
  OMP_NUM_THREADS=$threads "$path" --gtest_brief=1 >"$log" 2>&1 </dev/null || status=$?
  local reports
  reports=$(grep -c '^WARNING: ThreadSanitizer' "$log" || true)
  if [ "$status" -eq 0 ] && [ "$reports" -eq 0 ]; then
    echo "ok    $program at $threads threads ($((SECONDS - start)) s)"
  else
    echo "FAIL  $program at $threads threads: exit $status, $reports reports ($((SECONDS - start)) s; $log)"
  fi
}
export -f run_one
export logs

start=$SECONDS
printf '%s\n' "${jobs_list[@]}" | xargs -P "$runs" -L 1 bash -c 'run_one "$@"' _ | tee "$logs/summary.txt"
echo "thread sanitizer: ${#jobs_list[@]} runs in $((SECONDS - start)) s"
if grep -q '^FAIL' "$logs/summary.txt"; then
  echo "thread sanitizer: failed; the reports are in $logs" >&2
  grep -h -A3 '^WARNING: ThreadSanitizer\|^SUMMARY: ThreadSanitizer' "$logs"/*.log | head -n 60 >&2 || true
  exit 1
fi
