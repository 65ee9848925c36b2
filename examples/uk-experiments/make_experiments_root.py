#!/usr/bin/env python3
"""Builds the experiments root directory from the bundled example job
(examples/uk) and prepares its base population.

  make_experiments_root.py [--light] [--example-settings [--start S]] MODEL [ROOT [RECORDS]]

MODEL is the model program; ROOT (default: this script's folder) receives
copies of the example's base files and analysis templates and these jobs:

1. The base job: the example's job without international migration and
   without part-time work, saving its population and its innovations in stream form (exact reals;
   the text form of the draws keeps 15 digits, and trials on draws read back
   from it would miss the base population in the last bits). It is run here,
   once, and its saved population and innovations are placed in the base
   files, where the budget-balance search finds its base population and the
   stored draws.
2. Then "Job File1" is the budget-balance search (ModelOptions element 71):
   the example's job with PolicyParameters element 67 (the shift of the
   income-tax rates) started at START, 0.17 away from the base job's 0, the
   birth cohort of 1995 as its budget window, discounted at 3 %, and the
   stored innovations of the base files; "Job File2" is the base job again,
   so the run goes on after the search.

Both jobs save their population in the prices of 2016, the model's being
those of 2015, so that the search compares the two in one basis.

Migration is off because the evolving cross-section takes in immigrants by
quotas of income quintiles: a small change of the tax rates moves a donor
across a quintile bound, other immigrants are created, every row created
after them takes other draws (the draws belong to row numbers) and the
cohort of the budget window changes its members, so that the budget change
is not monotone near the base value and the search may close on another
sign change. Without it the cohort keeps its members at every factor.

Part-time work is off (EmploymentOptions element 2 = 0: no work or full
time) because the example's preferences put single adults close to
indifference between part and full time (at ModelOptions elements 8 and 9
of 0.8 and 0.65 the choice is sharp), and the hours are solved at the grid
points: a shift of the tax rates by a fifth of a point turns a grid point's
choice, and every young single of the window near it moves between part and
full time together. The cohort of 1995 is some 17 rows (170 observations),
so one such turn changes its mean net contribution by about 100 to 150, more
than the tax of a shift of 0.03: a cut of the rates at -0.03 then raised
more than the base (a change of +50 to +57) and a rise of 0.005 less. With
the participation margin alone the change rises with the factor from -0.05
to 0.27 and keeps its sign. The wage axis of the grid is equally spaced
(GridOptions element 1 at 0), not in logs as the example's: more wage
points at low earnings (in logs, or seven in place of five equally spaced)
are more points at which a young single's participation turns with the
factor, and the change lost its sign (-229 at 0.074 on one such grid).
Wage offers, benefit take-up and the rest of the example's settings stay.

RECORDS, when given, is the number of records of starting_pop.dat that both
jobs read (the first ones; the example's own count otherwise): a smaller
population for quicker runs, such as the tests'.

--example-settings keeps the example's own international migration and
part-time work in both jobs, as an analyst would run the example, and
--start S starts the search at S in place of START.

--light turns the workplace pensions off in both jobs (ModelOptions element
11 = 0, and no annuity bought at receipt, PensionOptions element 156 = 0):
the occupational-pension axis leaves the grid, which takes two thirds of the
solution's time with it, and each trial of a search solves again. The tests
build their roots so: what they check (the search's bracketing and return
to the base value, a reset trial's bits) rests on the tax rates and the
units' responses, which every other setting of the example still carries.

Run the model in ROOT afterwards (scripts/run-experiments-example.sh does
both)."""
import csv
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "uk")
START = 0.17

MODEL_OPTIONS, POLICY, PENSION, ECONOMY, EMPLOYMENT, GRID, FRAME = 18, 26, 27, 28, 33, 34, 42


def read_workbook(folder):
    with open(os.path.join(folder, "job_table.csv"), newline="") as f:
        table = list(csv.reader(f))
    with open(os.path.join(folder, "settings.csv"), newline="") as f:
        settings = list(csv.reader(f))
    return table, settings


def set_cell(table, column, element, value):
    row = table[element]  # line 0 is the header: element k is line k
    while len(row) < column:
        row.append("")
    row[column - 1] = repr(value) if isinstance(value, float) else str(value)


def set_setting(settings, key, values):
    for row in settings:
        if row and row[0] == key:
            row[1:] = [str(v) for v in values]


def job_setting(settings, element, value):
    for row in settings:
        if row and row[0] == "job_settings":
            row[element] = str(value)


def write_workbook(root, name, table, settings):
    folder = os.path.join(root, name)
    os.makedirs(folder, exist_ok=True)
    for sheet, rows in (("job_table.csv", table), ("settings.csv", settings)):
        with open(os.path.join(folder, sheet), "w", newline="") as f:
            csv.writer(f, lineterminator="\n").writerows(rows)


RECORDS = None  # records of starting_pop.dat read; None keeps the example's
EXAMPLE_SETTINGS = False  # keep the example's migration and part-time work
LIGHT = False  # workplace pensions off


def base_job():
    table, settings = read_workbook(os.path.join(EXAMPLE, "Job File1"))
    if RECORDS is not None:
        job_setting(settings, 9, RECORDS)
    set_cell(table, FRAME, 7, 1)  # population saved as streams of reals
    set_cell(table, GRID, 19, 1)  # the innovations (and grids) too
    if not EXAMPLE_SETTINGS:
        set_cell(table, ECONOMY, 66, 0)  # no international migration
        set_cell(table, EMPLOYMENT, 2, 0)  # no part-time work: no work or full time
        set_cell(table, GRID, 1, 0)  # wage points equally spaced, not in logs
    if LIGHT:
        set_cell(table, MODEL_OPTIONS, 11, 0)  # no workplace pensions
        set_cell(table, PENSION, 156, 0)  # and no annuity to buy
    set_cell(table, FRAME, 8, 2016)  # in the prices of 2016, a year after the model's
    job_setting(settings, 6, 1)  # save the innovations
    return table, settings


def search_job():
    table, settings = base_job()
    for element, value in ((71, 1), (72, 0), (73, 1995), (74, 2), (75, 0.03)):
        set_cell(table, MODEL_OPTIONS, element, value)
    set_cell(table, POLICY, 67, START)
    set_setting(settings, "job_name", ["uk_budget_search"])
    job_setting(settings, 4, 1)  # innovations from the base files
    job_setting(settings, 6, 0)
    return table, settings


def main():
    global RECORDS, EXAMPLE_SETTINGS, START, LIGHT
    args = sys.argv[1:]
    if args[:1] == ["--light"]:
        LIGHT = True
        args = args[1:]
    if args[:1] == ["--example-settings"]:
        EXAMPLE_SETTINGS = True
        args = args[1:]
        if args[:1] == ["--start"] and len(args) > 1:
            START = float(args[1])
            args = args[2:]
    if not args:
        sys.exit(__doc__)
    model = os.path.abspath(args[0])
    root = os.path.abspath(args[1]) if len(args) > 1 else HERE
    if len(args) > 2:
        RECORDS = int(args[2])
    for name in ("base_files", "analysis_files", "simulations", "Job File1", "Job File2"):
        shutil.rmtree(os.path.join(root, name), ignore_errors=True)
    shutil.copytree(os.path.join(EXAMPLE, "base_files"), os.path.join(root, "base_files"),
                    ignore=shutil.ignore_patterns("fert_probs.dat"))
    shutil.copytree(os.path.join(EXAMPLE, "analysis_files"),
                    os.path.join(root, "analysis_files"))

    write_workbook(root, "Job File1", *base_job())
    subprocess.run([model], cwd=root, stdin=subprocess.DEVNULL, check=True,
                   stdout=subprocess.DEVNULL)
    saved = os.path.join(root, "simulations", "uk_example")
    base = os.path.join(root, "base_files", "uk")
    for name in os.listdir(saved):
        if name == "popn_reference.dat" or name.endswith(".uft") or name.startswith(("innov", "sim_innov")):
            shutil.copy(os.path.join(saved, name), base)
    shutil.rmtree(os.path.join(root, "simulations"))

    write_workbook(root, "Job File1", *search_job())
    write_workbook(root, "Job File2", *base_job())


if __name__ == "__main__":
    main()
