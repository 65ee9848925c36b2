#!/usr/bin/env bash
# Runs two programs on the same jobs and compares what they solve and
# simulate: for a change meant to move the last bits of the solution only.
#
# Usage: bench/compare-solutions.sh PROGRAM_A PROGRAM_B [ROOT ...]
#   the jobs: the bundled example (examples/uk) and each ROOT given (a job
#   root such as `BENCH_ROOT=ROOT scripts/bench-model.sh` makes: the scaled
#   example job);
#   OMP_NUM_THREADS  threads of every run (default 8).
#
# Each job first runs once under PROGRAM_A to store one set of innovations,
# then under each program on that stored set, so that the two simulations
# draw alike. bench/compare_solutions.py then compares the slice files (every
# value within 1e-12 relative, TOLERANCE= to change; every whole-number entry,
# which every discrete choice is, and n_grid.dat exactly) and every file of
# the simulation (the whole-number tokens, the discrete outcomes, exactly).
# The Monte-Carlo final earnings of defined-benefit members are drawn from the
# clock at every run, so the files that depend on them may differ whatever
# the programs. Exit status 1 when a job disagrees.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
program_a=$(realpath "${1:?usage: bench/compare-solutions.sh PROGRAM_A PROGRAM_B [ROOT ...]}")
program_b=$(realpath "${2:?usage: bench/compare-solutions.sh PROGRAM_A PROGRAM_B [ROOT ...]}")
shift 2
roots=("$repo/examples/uk" "$@")
threads=${OMP_NUM_THREADS:-8}

work=$(mktemp -d "${TMPDIR:-/tmp}/compare-solutions.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The job's name and how it takes its innovations: "save" or "reuse".
set_job() {  # root, job name, innovations
  python3 - "$1/Job File1" "$2" "$3" <<'PY'
import csv, os, sys
book, name, innovations = sys.argv[1:4]
path = os.path.join(book, "job_table.csv")
rows = list(csv.reader(open(path, newline="")))
header = rows[0]
if innovations == "reuse":  # the stored planes, for an earlier program that reads no planes record
    rows[6][header.index("InnovationOptions")] = repr(
        int(float(rows[6][header.index("DemographicOptions")] or 0)))
csv.writer(open(path, "w", newline=""), lineterminator="\n").writerows(rows)
path = os.path.join(book, "settings.csv")
settings = list(csv.reader(open(path, newline="")))
for row in settings:
    if row[0] == "job_name":
        row[1] = name
    elif row[0] == "innovations_simulation_name":
        row[1] = "compare_innovations" if innovations == "reuse" else ""
    elif row[0] == "job_settings":
        row[5] = "1" if innovations == "reuse" else "0"
        row[6] = "1" if innovations == "save" else "0"
csv.writer(open(path, "w", newline=""), lineterminator="\n").writerows(settings)
PY
}

run() {  # program, root, log
  (cd "$2" && OMP_NUM_THREADS=$threads "$1" </dev/null >"$3" 2>&1) || true
  grep -q "requested simulations complete" "$3" || {
    echo "compare-solutions.sh: $1 did not complete the job in $2; its last lines:" >&2
    tail -5 "$3" >&2
    exit 1
  }
}

status=0
n=0
for source in "${roots[@]}"; do
  n=$((n + 1))
  [ -d "$source/Job File1" ] || { echo "compare-solutions.sh: $source holds no 'Job File1'" >&2; exit 1; }
  echo "== $source"
  saved=$work/$n-innovations
  mkdir -p "$saved"
  for d in "Job File1" base_files analysis_files; do cp -r "$source/$d" "$saved/"; done
  mkdir -p "$saved/simulations"
  set_job "$saved" compare_innovations save
  run "$program_a" "$saved" "$saved/run.log"
  for side in a b; do
    root=$work/$n-$side
    mkdir -p "$root/simulations"
    for d in "Job File1" base_files analysis_files; do cp -r "$source/$d" "$root/"; done
    cp -r "$saved/simulations/compare_innovations" "$root/simulations/"
    set_job "$root" compare reuse
    program=$program_a
    [ "$side" = b ] && program=$program_b
    run "$program" "$root" "$root/run.log"
  done
  python3 "$repo/bench/compare_solutions.py" \
    "$work/$n-a/simulations/compare/grids" "$work/$n-b/simulations/compare/grids" \
    "$work/$n-a/simulations/compare" "$work/$n-b/simulations/compare" || status=1
done
exit $status
