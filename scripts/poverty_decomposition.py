#!/usr/bin/env python3
"""Decomposes the relative poverty of persons (60 % of the median of
equivalised net income, net / eqs, before housing costs) of a saved
population: the rate and the share of persons of each family type, economic
status of the unit and age band of the reference adult, over the years held.

Usage: scripts/poverty_decomposition.py SIMULATION_FOLDER [--years FIRST-LAST]

SIMULATION_FOLDER is a saved population in text form (popn_reference.dat
and the variable files .csv), as a run writes in simulations/<job name>/ of
its root: after scripts/run-example.sh, from the repository root,
scripts/poverty_decomposition.py examples/uk/simulations/uk_example.
--years takes calendar years, a range (2015-2019) or one year (2020); the
default is every year held (popn_reference.dat lines 3 and 4).

Every adult row present counts its share of the unit's persons, (na + nk) /
na, at its own row's net / eqs, as the poverty analysis counts them, so the
rates of the years are those of "poverty analysis.xls"; the groups are those
of the unit, read on its reference adult's row (ben_unit = psnno). Pensioner
units are those whose reference adult is at or above the state pension age
(66); their economic status is not split."""
import argparse
import csv
import os
import sys
from collections import defaultdict

STATE_PENSION_AGE = 66


def table(folder, name):
    with open(os.path.join(folder, name + ".csv")) as f:
        return [[float(x) for x in row] for row in csv.reader(f)]


def weighted_median(pairs):
    pairs = sorted(pairs)
    total = sum(w for _, w in pairs)
    running = 0.0
    for value, w in pairs:
        running += w
        if running >= total / 2:
            return value
    return 0.0


def status(emp_ref, emp_partner, couple, offer):
    emps = [emp_ref] + ([emp_partner] if couple else [])
    employed = [e > 0.5 for e in emps]
    if not any(employed):
        return "workless, no offer" if offer < 0.5 else "workless, with an offer"
    if all(e >= 1.5 for e in emps):
        return "all adults full time" if couple else "full time"
    if all(employed):
        return "all employed, some part time" if couple else "part time"
    return "some adults not employed"


def saved_years(folder):
    """The storage flag and the first and last year held, from lines 1, 3 and 4
    of popn_reference.dat."""
    path = os.path.join(folder, "popn_reference.dat")
    if not os.path.isdir(folder):
        sys.exit(f"{folder}: no such folder; expected a saved population, the folder "
                 "simulations/<job name> of a run's root (after scripts/run-example.sh, "
                 "examples/uk/simulations/uk_example from the repository root)")
    try:
        with open(path) as f:
            lines = [int(line.split()[0]) for line in f if line.strip()]
        return lines[0], lines[2], lines[3]
    except (OSError, ValueError, IndexError) as e:
        sys.exit(f"{path}: expected the header of a saved population, six whole numbers "
                 f"one a line ({e})")


def year_range(text, first, last):
    """The calendar years of --years: FIRST-LAST or one year, within those held."""
    try:
        low, _, high = text.partition("-")
        low, high = int(low), int(high or low)
    except ValueError:
        sys.exit(f"--years {text}: expected calendar years FIRST-LAST (2015-2024) or one year")
    if not first <= low <= high <= last:
        sys.exit(f"--years {text}: expected years within those the population holds, "
                 f"{first} to {last}")
    return low, high


def main():
    parser = argparse.ArgumentParser(
        description="Decomposes the relative poverty of persons of a saved population.")
    parser.add_argument("folder", help="a saved population in text form: simulations/<job name>")
    parser.add_argument("--years", metavar="FIRST-LAST",
                        help="calendar years, FIRST-LAST or one year (default every year held)")
    args = parser.parse_args()
    storage, first, last = saved_years(args.folder)
    if storage == 1:
        sys.exit(f"{args.folder}: the population is saved in the stream form (.uft files); "
                 "expected the text form (.csv), SimulationFrameOptions element 7 at 0")
    low, high = year_range(args.years, first, last) if args.years else (first, last)
    v = {n: table(args.folder, n) for n in
         ("age", "na", "nk", "ben_unit", "psnno", "emp1", "emp2", "net", "eqs", "wage_offer",
          "labinc", "comexhs")}
    rows = len(v["age"])
    row_of = {round(v["psnno"][r][0]): r for r in range(rows)}
    by = {k: defaultdict(lambda: [0.0, 0.0]) for k in
          ("family type", "economic status (working age)", "age band of the reference adult",
           "single working-age adults by age and status")}
    overall = [0.0, 0.0]
    per_year = []
    for t in range(low - first, high - first + 1):
        present = [r for r in range(rows) if v["age"][r][t] > 0.5]
        share = {r: (v["na"][r][t] + v["nk"][r][t]) / v["na"][r][t] for r in present}
        line = 0.6 * weighted_median([(v["net"][r][t] / v["eqs"][r][t], share[r]) for r in present])
        year = [0.0, 0.0]
        for row in present:
            r = row_of[round(v["ben_unit"][row][t])]
            a = v["age"][r][t]
            couple = v["na"][r][t] > 1.5
            kids = v["nk"][r][t] > 0.5
            persons = share[row]
            poor = persons if v["net"][row][t] / v["eqs"][row][t] < line else 0.0
            pensioner = a >= STATE_PENSION_AGE
            fam = ("pensioner " if pensioner else "working-age ") + ("couple" if couple else "single")
            if not pensioner:
                fam += " with children" if kids else " without children"
            cells = [("family type", fam)]
            band = (min(int(a) // 10 * 10, 80))
            cells.append(("age band of the reference adult", f"{band}-{band + 9}" if band < 80 else "80+"))
            if not pensioner:
                st = status(v["emp1"][r][t], v["emp2"][r][t], couple, v["wage_offer"][r][t])
                cells.append(("economic status (working age)", ("couple: " if couple else "single: ") + st))
                if not couple and not kids:
                    band5 = "20-29" if a < 30 else "30-49" if a < 50 else "50-65"
                    e = v["emp1"][r][t]
                    s = "FT" if e >= 1.5 else "PT" if e > 0.5 else (
                        "none, offer" if v["wage_offer"][r][t] > 0.5 else "none, no offer")
                    cells.append(("single working-age adults by age and status", f"{band5} {s}"))
            for k, c in cells:
                by[k][c][0] += poor
                by[k][c][1] += persons
            year[0] += poor
            year[1] += persons
        overall[0] += year[0]
        overall[1] += year[1]
        per_year.append((first + t, year[0] / year[1], line))
    print("year  rate  line (per equivalent adult, weekly)")
    for y, rate, line in per_year:
        print(f"{y}  {100 * rate:4.1f}  {line:6.1f}")
    print(f"all years: rate {100 * overall[0] / overall[1]:.1f} % of {overall[1]:.0f} person-years\n")
    def share_of_poor(poor):
        # A span of years without anyone poor has no shares of the poor.
        return f"{100 * poor / overall[0]:.1f} %" if overall[0] > 0 else "-"

    for k, cells in by.items():
        print(f"| {k} | share of persons | rate | share of the poor |")
        print("|---|---|---|---|")
        for c in sorted(cells):
            poor, persons = cells[c]
            print(f"| {c} | {100 * persons / overall[1]:.1f} % | {100 * poor / max(persons, 1e-9):.1f} % "
                  f"| {share_of_poor(poor)} |")
        print()


if __name__ == "__main__":
    main()
