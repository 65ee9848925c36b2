#!/usr/bin/env bash
# The whole program on the example job scaled up, at 1, 2, 4 and 8 threads
# (those the machine has) and on all the machine's cores: each stage's wall
# time and speed-up, the simulation's unit-years per second, the share of the
# cores' time the host took (steal time) during each run, and a check that
# every output file is byte-identical at every thread count.
#
# Usage: scripts/bench-model.sh [starting records, default 20000] [UK tax function]
#   the tax function code (PolicyParameters element 15) defaults to the example's.
#   MODEL=path/to/model  runs that program instead of building build/model/model;
#   BENCH_ROOT=dir       builds the job in dir (which must not exist) and keeps it,
#                        with each run's console lines and their times (threads<n>.<r>.log);
#   THREADS="n ..."      times these thread counts too (more than the cores, say);
#   REPEAT=r             times every thread count r times, in turn, and keeps each
#                        stage's shortest time (default 1).
#   BENCH_JOB=dir        takes the job from dir's "Job File1", base_files and
#                        analysis_files in place of the generators (a job of an
#                        earlier version, say, to time two programs on one job);
#                        the records count must be that of its starting_pop.dat.
#
# The job is built in a temporary root from the example's generators, with
# the wage axis at 10/14 points (spaced in logs, as the example's), the
# wealth axis at 24/36/30 and 5 Gauss-Hermite nodes. The timed runs draw fresh innovations, as a job does by
# default. The check of the outputs runs the job again at every thread count
# on one stored set of innovations (saved by a run at the most threads), so
# that the runs draw alike wherever the draws can be stored; the Monte-Carlo
# final earnings of defined-benefit members are drawn from the clock at every
# run, so files that depend on them may differ: the differing files are listed.
#
# Stage times come from the arrival times of the program's progress lines:
# each stage ends with a line of its own (the load with "Preliminaries
# completed", the solve with "completed full grid calculation", the starting
# population with its omitted-sample lines, the cross-sectional
# initialisation with "completed population initialisation", each simulated
# year with its "projecting data for" line, the saving with "completed
# population generation", the analyses with "completed full model run of
# job").
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

records=${1:-20000}
tax_function=${2:-}
repeat=${REPEAT:-1}
if ! [[ "$repeat" =~ ^[1-9][0-9]*$ ]]; then
  echo "bench-model.sh: REPEAT must be a positive whole number, not '$repeat'" >&2
  exit 1
fi
if ! [[ "$records" =~ ^[1-9][0-9]*$ ]]; then
  echo "bench-model.sh: the records count must be a positive whole number, not '$records'" >&2
  exit 1
fi
if [ -n "$tax_function" ] && ! [[ "$tax_function" =~ ^[1-6]$ ]]; then
  echo "bench-model.sh: the UK tax function must be one of 1 to 6, not '$tax_function'" >&2
  exit 1
fi

if [ -z "${MODEL:-}" ]; then
  build_dir=${BUILD_DIR:-build}
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$build_dir" -j "$(nproc)" --target model >/dev/null
  MODEL=$repo/$build_dir/model/model
fi
MODEL=$(realpath "$MODEL")

# 1, 2, 4 and 8 threads (those the machine has), the machine's core count and
# any counts asked for in THREADS, in ascending order.
cores=$(nproc)
for t in ${THREADS:-}; do
  [[ "$t" =~ ^[1-9][0-9]*$ ]] || { echo "bench-model.sh: THREADS must hold positive whole numbers, not '$t'" >&2; exit 1; }
done
read -r -a thread_counts <<<"$(for t in 1 2 4 8 "$cores" ${THREADS:-}; do
  if [ "$t" -le "$cores" ] || [[ " ${THREADS:-} " == *" $t "* ]]; then echo "$t"; fi
done | sort -n | uniq | tr '\n' ' ')"
most=${thread_counts[${#thread_counts[@]}-1]}

if [ -n "${BENCH_ROOT:-}" ]; then
  mkdir "$BENCH_ROOT"
  root=$(realpath "$BENCH_ROOT")
else
  root=$(mktemp -d "${TMPDIR:-/tmp}/bench-model.XXXXXX")
  trap 'rm -rf "$root"' EXIT
fi

echo "building the scaled job ($records starting records${tax_function:+, UK tax function $tax_function}${BENCH_JOB:+, from $BENCH_JOB}) in $root"
if [ -n "${BENCH_JOB:-}" ]; then
  for d in "Job File1" base_files analysis_files; do
    [ -d "$BENCH_JOB/$d" ] || { echo "bench-model.sh: BENCH_JOB $BENCH_JOB has no folder '$d'" >&2; exit 1; }
    cp -r "$BENCH_JOB/$d" "$root/"
  done
else
  python3 examples/uk/base_files/uk/make_base_files.py --records "$records" --out "$root/base_files/uk" >/dev/null
  python3 examples/uk/make_job_file.py --out "$root" >/dev/null
  cp -r examples/uk/analysis_files "$root/"
fi
rm -rf "$root/analysis_files/anals" && mkdir "$root/analysis_files/anals"
for f in "$root/Job File1/job_table.csv" "$root/Job File1/settings.csv" "$root/base_files/uk/starting_pop.dat"; do
  [ -f "$f" ] || { echo "bench-model.sh: the generators did not write $f" >&2; exit 1; }
done

# Sets cells of the generated job: job_table.csv rows are elements (row 1 the
# header), columns the option records; settings.csv holds the names and the
# 14 job settings.
set_job() {  # job name, innovations: "fresh", "save" or "reuse"
  python3 - "$root/Job File1" "$records" "$1" "$2" "$tax_function" <<'EOF'
import csv, os, sys
book, records, name, innovations, tax_function = sys.argv[1:6]
records = int(records)
path = os.path.join(book, "job_table.csv")
rows = list(csv.reader(open(path, newline="")))
header = rows[0]
def put(record, element, value):
    rows[element][header.index(record)] = repr(value)
put("StatePensionOptions", 13, 10)   # wage points at the youngest age
put("StatePensionOptions", 14, 14)   # and from PolicyParameters 70 on
put("StatePensionOptions", 17, 24)   # wealth points at the youngest age,
put("StatePensionOptions", 18, 36)   # from PolicyParameters 70 on
put("StatePensionOptions", 20, 30)   # and above the age of forced retirement
put("ExpectationOptions", 4, 5)      # Gauss-Hermite nodes
if tax_function:
    put("PolicyParameters", 15, int(tax_function))
if innovations == "reuse":  # the stored planes, for an earlier program (MODEL=path) that reads no planes record
    put("InnovationOptions", 6, int(float(rows[6][header.index("DemographicOptions")] or 0)))
csv.writer(open(path, "w", newline=""), lineterminator="\n").writerows(rows)
path = os.path.join(book, "settings.csv")
settings = list(csv.reader(open(path, newline="")))
for row in settings:
    if row[0] == "job_name":
        row[1] = name
    elif row[0] == "innovations_simulation_name":
        row[1] = "bench_innovations" if innovations == "reuse" else ""
    elif row[0] == "job_settings":
        row[4] = "0"                                      # not from the base files
        row[5] = "1" if innovations == "reuse" else "0"   # from bench_innovations
        row[6] = "1" if innovations == "save" else "0"    # save the set
        row[9] = str(records)                             # starting records
csv.writer(open(path, "w", newline=""), lineterminator="\n").writerows(settings)
EOF
}

# Runs the job at $1 threads; its console lines, each with its arrival time in
# seconds from the start, go to $2.
# The share of all the cores' time that the host took from this machine
# during the run (steal time, from /proc/stat) goes to $2.steal.
cpu_times() { head -1 /proc/stat 2>/dev/null || echo "cpu 0 0 0 0 0 0 0 0"; }
run_model() {
  local start before
  before=$(cpu_times)
  start=$(date +%s.%N)
  (cd "$root" && OMP_NUM_THREADS=$1 "$MODEL" </dev/null 2>&1) | python3 -c '
import sys, time
start = float(sys.argv[1])
for line in iter(sys.stdin.buffer.readline, b""):
    sys.stdout.write("%.4f %s\n" % (time.time() - start, line.decode(errors="replace").rstrip("\n")))
' "$start" >"$2"
  printf '%s\n%s\n' "$before" "$(cpu_times)" | awk '
    { steal[NR] = $9; total[NR] = 0; for (k = 2; k <= NF; k++) total[NR] += $k }
    END { d = total[2] - total[1]; printf "%.1f\n", (d > 0 ? 100 * (steal[2] - steal[1]) / d : 0) }' >"$2.steal"
  grep -q "requested simulations complete" "$2" || {
    echo "bench-model.sh: the run at $1 threads did not complete; its last lines:" >&2
    tail -5 "$2" | cut -d" " -f2- >&2
    exit 1
  }
}

set_job bench fresh
for r in $(seq "$repeat"); do
  for t in "${thread_counts[@]}"; do
    echo "timing the job at $t thread(s)${REPEAT:+, run $r of $repeat}"
    run_model "$t" "$root/threads$t.$r.log"
    grep -c . "$root/simulations/bench/age.csv" >"$root/rows$t" || echo 0 >"$root/rows$t"
    rm -rf "$root/simulations/bench"
  done
done

echo "storing one set of innovations (a run at $most threads)"
set_job bench_innovations save
run_model "$most" "$root/innovations.log"
set_job bench reuse
for t in "${thread_counts[@]}"; do
  echo "checking the outputs at $t thread(s)"
  run_model "$t" "$root/check$t.log"
  mv "$root/simulations/bench" "$root/simulations/bench_$t"
done

# Stage times from the logs; the population rows from the saved population.
python3 - "$root" "$repeat" "${thread_counts[@]}" <<'EOF'
import os, re, sys
root, repeat, counts = sys.argv[1], int(sys.argv[2]), [int(t) for t in sys.argv[3:]]

def stages(log):
    lines = []
    for line in open(log):
        t, _, text = line.rstrip("\n").partition(" ")
        lines.append((float(t), text))
    def at(pattern, after=0.0):
        for t, text in lines:
            if t >= after and re.search(pattern, text):
                return t
        raise SystemExit("bench-model.sh: no line matching '%s' in %s" % (pattern, log))
    out = []
    prelim = at(r"^Preliminaries completed in")
    solved = at(r"^completed full grid calculation in")
    started = at(r"^proportion of weighted sample omitted", solved)
    initialised = at(r"^completed population initialisation", started)
    out += [("load and preliminaries", prelim), ("solve", solved - prelim), ("starting population", started - solved),
            ("cross-sectional initialisation", initialised - started)]
    years = [t for t, text in lines if t >= initialised and text.startswith("projecting data for ")]
    previous = years[-1] if years else initialised
    simulated = previous - initialised
    out.append(("each simulated year (mean of %d)" % len(years), simulated / max(1, len(years))))
    generated = at(r"^completed population generation in", previous)
    finished = at(r"^completed full model run of job", generated)
    out += [("saving", generated - previous), ("analyses", finished - generated),
            ("whole job", finished)]
    return out, len(years), simulated

def shortest(t):
    runs = [stages(os.path.join(root, "threads%d.%d.log" % (t, r))) for r in range(1, repeat + 1)]
    per_stage = [(name, min(run[0][k][1] for run in runs)) for k, (name, _) in enumerate(runs[0][0])]
    return per_stage, runs[0][1], min(run[2] for run in runs)

results = {t: shortest(t) for t in counts}
names = [name for name, _ in results[counts[0]][0]]
print()
print("| stage | " + " | ".join("%d thread%s" % (t, "" if t == 1 else "s") for t in counts) + " |")
print("|---|" + "---|" * len(counts))
for k, name in enumerate(names):
    base = results[counts[0]][0][k][1]
    cells = []
    for t in counts:
        seconds = results[t][0][k][1]
        cell = "%.2f s" % seconds
        if t != counts[0] and seconds > 0:
            cell += " (x%.2f)" % (base / seconds)
        cells.append(cell)
    print("| %s | %s |" % (name, " | ".join(cells)))

print("| steal time (share of the cores) | " + " | ".join(
    "%s %%" % "/".join(open(os.path.join(root, "threads%d.%d.log.steal" % (t, r))).read().strip()
                      for r in range(1, repeat + 1)) for t in counts) + " |")

# Unit-years: the rows of the population store (the lines of a saved
# variable) times the simulated years, over the time of the years.
print()
print("| simulation | " + " | ".join("%d" % t for t in counts) + " |")
print("|---|" + "---|" * len(counts))
rows = {t: int(open(os.path.join(root, "rows%d" % t)).read() or 0) for t in counts}
print("| rows x years | " + " | ".join("%d x %d" % (rows[t], results[t][1]) for t in counts) + " |")
print("| unit-years per second | " + " | ".join(
    "%.0f" % (rows[t] * results[t][1] / results[t][2]) if results[t][2] > 0 else "-"
    for t in counts) + " |")
EOF

# Every output file of every thread count against those of the first.
echo
first=${thread_counts[0]}
identical=1
for t in "${thread_counts[@]:1}"; do
  differing=$(cd "$root/simulations" && diff -rq "bench_$first" "bench_$t" 2>&1 | sed "s|bench_$first/||; s|bench_$t/||" || true)
  if [ -n "$differing" ]; then
    identical=0
    echo "outputs at $t threads that differ from those at $first:"
    echo "$differing" | sed 's/^/  /'
  fi
done
[ "$identical" = 1 ] && echo "outputs byte-identical at ${thread_counts[*]} threads"
exit 0
