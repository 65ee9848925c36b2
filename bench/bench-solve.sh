#!/usr/bin/env bash
# The life-cycle solve of the scaled example job alone, at 1, 2, 4 and 8
# threads (those the machine has), for the program and optionally a second
# one to compare with: the solve's wall time and speed-up per run, and a
# check that the slice files of every run are byte-identical.
#
# Usage: bench/bench-solve.sh ROOT [grid scale, default 1]
#   ROOT         a job root made by `BENCH_ROOT=ROOT scripts/bench-model.sh`
#                (the scaled example job, with its base files);
#   grid scale   multiplies the wage and wealth point counts of the job (2
#                gives four times the grid points);
#   MODEL=path   the program to time (default build/model/model, built);
#   OTHER=path   a second program, timed in turn with the first at every
#                thread count (for a before/after comparison in one run);
#   THREADS="1 8"  the thread counts (default 1 2 4 8, those the machine has).
#
# Each run starts the whole program and stops it when it prints "completed
# full grid calculation"; the solve's time is the time from "Preliminaries
# completed" to that line.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

source_root=${1:?usage: bench/bench-solve.sh ROOT [grid scale]}
scale=${2:-1}
[ -d "$source_root/Job File1" ] || {
  echo "bench-solve.sh: $source_root holds no 'Job File1' (make it with BENCH_ROOT=... scripts/bench-model.sh)" >&2
  exit 1
}
if ! [[ "$scale" =~ ^[1-9][0-9]*$ ]]; then
  echo "bench-solve.sh: the grid scale must be a positive whole number, not '$scale'" >&2
  exit 1
fi
if [ -z "${MODEL:-}" ]; then
  cmake --build build -j "$(nproc)" --target model >/dev/null
  MODEL=$repo/build/model/model
fi
programs=("$(realpath "$MODEL")")
[ -n "${OTHER:-}" ] && programs+=("$(realpath "$OTHER")")
if [ -n "${THREADS:-}" ]; then
  read -r -a thread_counts <<<"$THREADS"
else
  thread_counts=()
  for t in 1 2 4 8; do [ "$t" -le "$(nproc)" ] && thread_counts+=("$t"); done
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-solve.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root/simulations"
cp -r "$source_root/Job File1" "$source_root/base_files" "$source_root/analysis_files" "$root/"
python3 - "$root/Job File1/job_table.csv" "$scale" <<'EOF'
import csv, sys
path, scale = sys.argv[1], int(sys.argv[2])
rows = list(csv.reader(open(path, newline="")))
header = rows[0]
column = header.index("StatePensionOptions")
for element in (13, 14, 17, 18, 20):  # wage points, then wealth points
    rows[element][column] = repr(int(round(float(rows[element][column]))) * scale)
csv.writer(open(path, "w", newline=""), lineterminator="\n").writerows(rows)
EOF

# Runs program $1 at $2 threads; prints the solve's seconds and keeps the
# slice files in $3.
solve() {
  (cd "$root" && OMP_NUM_THREADS=$2 python3 - "$1" <<'EOF'
import os, subprocess, sys, time
p = subprocess.Popen([sys.argv[1]], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                     stderr=subprocess.STDOUT)
start = None
for line in iter(p.stdout.readline, b""):
    text = line.decode(errors="replace")
    if text.startswith("Preliminaries completed"):
        start = time.time()
    elif text.startswith("completed full grid calculation") and start is not None:
        print("%.2f" % (time.time() - start))
        p.kill()
        break
else:
    sys.exit("the program ended before its solve was complete")
p.wait()
EOF
  )
  local grids
  grids=$(dirname "$(find "$root/simulations" -name n_grid.dat | head -1)")
  mkdir -p "$3"
  cp "$grids"/[0-9]*.* "$3/"
  rm -rf "$root/simulations"/*
}

declare -A seconds
for t in "${thread_counts[@]}"; do
  for k in "${!programs[@]}"; do
    echo "solving with program $((k + 1)) at $t thread(s), load $(cut -d' ' -f1 /proc/loadavg)"
    seconds[$k,$t]=$(solve "${programs[$k]}" "$t" "$work/grids_${k}_$t")
  done
done

points=$(sed -n 's/^values //p' "$work/grids_0_${thread_counts[0]}"/*.grid | paste -sd+ | bc)
echo
echo "solve, grid scale $scale ($points values in the slice files)"
echo "| program | $(for t in "${thread_counts[@]}"; do printf '%s threads | ' "$t"; done)"
echo "|---|$(for t in "${thread_counts[@]}"; do printf -- '---|'; done)"
for k in "${!programs[@]}"; do
  line="| ${programs[$k]} |"
  base=${seconds[$k,${thread_counts[0]}]}
  for t in "${thread_counts[@]}"; do
    s=${seconds[$k,$t]}
    line+=" $s s (x$(echo "scale=2; $base / $s" | bc)) |"
  done
  echo "$line"
done

echo
first=$work/grids_0_${thread_counts[0]}
identical=1
for d in "$work"/grids_*; do
  if ! diff -rq "$first" "$d" >/dev/null; then
    identical=0
    echo "slice files of $(basename "$d") differ from those of $(basename "$first")"
  fi
done
[ "$identical" = 1 ] && echo "slice files byte-identical in every run"
exit 0
