#!/usr/bin/env bash
# The comparison road, run on the bundled example in a fresh root directory
# (the first argument, build/comparison-example by default):
#  1. the base: the example job as it stands, also saving its innovations
#     (sixth job_settings value 1), so that its folder simulations/uk_example
#     holds a saved population a later job can start from;
#  2. a base-files set base_files/uk_base: the example's parameter workbooks
#     and starting records, with the files the base saved beside them;
#  3. the reform (a basic rate of income tax of 22 % in place of 20 %), under
#     a job name of its own (uk_reform: kept as uk_example it would save its
#     population into the base's folder, which the program refuses at load),
#     started from that saved population and its innovations (read with the
#     base's child-age planes) and compared with the base: the
#     decile analysis with differences (AnalysisOptions 34, 35) for the
#     cross-sections 2020 to 2024 (36, 38, 39) against simulations/uk_example
#     (40), and the high-level statistics with differences (73, 74) for 2020
#     (75, 76) against base_files/uk_base.
# The reform's results are in <root>/simulations/uk_reform: analysis_dec.xls
# (sheets "sample averages" and "differences with base") and
# hi_level_stats2020.xls (sheets "summary stats" and "difference stats").
# The root is made afresh at every run, so the script refuses a root that
# holds anything and that it did not make (it marks its own roots with the
# file .comparison-example-root).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${MODEL_PROGRAM:-}" ]; then
  BUILD_TARGET=model scripts/setup.sh
  MODEL_PROGRAM=$(pwd)/${BUILD_DIR:-build}/model/model
fi
root=${1:-$(pwd)/${BUILD_DIR:-build}/comparison-example}
marker=.comparison-example-root
if [ -e "$root" ] || [ -L "$root" ]; then
  if [ ! -d "$root" ] || [ -L "$root" ]; then
    echo "the root $root is not a folder; expected a new or empty folder, or one this script made" >&2
    exit 1
  fi
  if [ ! -f "$root/$marker" ] && [ -n "$(ls -A "$root")" ]; then
    echo "the root $root holds files this script did not make (it has no $marker);" >&2
    echo "expected a new or empty folder, or one this script made: nothing was removed" >&2
    exit 1
  fi
fi
rm -rf "$root"
mkdir -p "$root"
touch "$root/$marker"
cp -r "examples/uk/Job File1" examples/uk/base_files examples/uk/analysis_files "$root/"
cd "$root"

# Sets cells of a job workbook: settings rows "key=value" or "job_settings.k=v",
# job-table cells "column.row=value".
edit_job() {
  python3 - "$@" <<'PY'
import csv, sys
book, edits = sys.argv[1], sys.argv[2:]
table = list(csv.reader(open(f"{book}/job_table.csv", newline="")))
settings = list(csv.reader(open(f"{book}/settings.csv", newline="")))
for edit in edits:
    key, value = edit.split("=", 1)
    if key.startswith("job_settings."):
        row = next(r for r in settings if r and r[0] == "job_settings")
        row[int(key.split(".")[1])] = value
    elif key[0].isdigit():
        column, element = (int(x) for x in key.split("."))
        while len(table) <= element:
            table.append([""] * len(table[0]))
        table[element][column - 1] = value
    else:
        row = next(r for r in settings if r and r[0] == key)
        row[1] = value
csv.writer(open(f"{book}/job_table.csv", "w", newline="")).writerows(table)
csv.writer(open(f"{book}/settings.csv", "w", newline="")).writerows(settings)
PY
}

echo "== 1. the base: the example, saving its population and innovations"
edit_job "Job File1" job_settings.6=1
"$MODEL_PROGRAM" </dev/null

echo "== 2. base_files/uk_base: the base files and the base's saved population"
mkdir -p base_files/uk_base
cp -r base_files/uk/. base_files/uk_base/
find simulations/uk_example -maxdepth 1 -type f -exec cp {} base_files/uk_base/ \;

echo "== 3. the reform, from the saved population, compared with the base"
mv "Job File1" "base job"
cp -r "base job" "Job File1"
edit_job "Job File1" job_name=uk_reform base_files_set_name=uk_base base_simulation_name=uk_example \
  job_settings.4=1 job_settings.6=0 job_settings.7=0 \
  23.11=0.22 \
  40.34=1 40.35=1 40.36=1 40.38=2020 40.39=2024 40.40=1 \
  40.73=1 40.74=1 40.75=1 40.76=2020
"$MODEL_PROGRAM" </dev/null
echo "the reform's comparison: $root/simulations/uk_reform"
