"""Runs scripts/run-comparison-example.sh in a fresh root and checks that the
reform was compared with the base, not with itself:
  - the base's saved population in simulations/uk_example is the one the
    base run saved, byte for byte the copies taken into base_files/uk_base
    right after it (a reform saved under the base's name replaces it);
  - the decile differences and the high-level difference statistics were
    written and are not all zero;
  - the reform's net income differs from the base's as a basic rate of 22 %
    in place of 20 % makes it differ: lower by 0.3 % or more over the ages
    and tenths of the decile tables (a reform compared with itself differs by
    a few thousandths of that)."""
import csv
import filecmp
import os
import subprocess
import sys
import tempfile

script, program = sys.argv[1], sys.argv[2]
NET_INCOME_BLOCK = 9  # the tenth statistic of a decile row, 0-based


def rows(path):
    with open(path, newline="") as f:
        return list(csv.reader(f))


def number(cell):
    try:
        return float(cell)
    except ValueError:
        return None


def numbers(path):
    for row in rows(path):
        for cell in row:
            v = number(cell)
            if v is not None:
                yield v


def block_total(path, block):
    """The sum of a decile statistic's ten columns over the age rows (from
    sheet row 3; table column c is sheet column c + 1)."""
    total = 0.0
    for row in rows(path)[2:]:
        for j in range(1, 11):
            column = 1 + 10 * block + j  # the table's column, 1-based
            if column < len(row):
                total += number(row[column]) or 0.0
    return total


with tempfile.TemporaryDirectory() as folder:
    root = os.path.join(folder, "root")
    env = dict(os.environ, MODEL_PROGRAM=program)
    subprocess.run([script, root], check=True, env=env, stdin=subprocess.DEVNULL)
    base = os.path.join(root, "simulations", "uk_example")
    copies = os.path.join(root, "base_files", "uk_base")
    job = os.path.join(root, "simulations", "uk_reform")
    failures = []

    saved = sorted(f for f in os.listdir(base) if os.path.isfile(os.path.join(base, f)))
    if "popn_reference.dat" not in saved:
        failures.append(f"the base's folder {base} holds no popn_reference.dat: {saved}")
    changed = [f for f in saved if not filecmp.cmp(os.path.join(base, f), os.path.join(copies, f),
                                                   shallow=False)]
    if changed:
        failures.append(f"the base's saved population was replaced after the base ran (the reform "
                        f"saved where its base lies?): {len(changed)} of {len(saved)} files differ "
                        f"from their copies in base_files/uk_base, {changed[:5]}")

    for sheet in ("analysis_dec.xls/differences with base.csv",
                  "hi_level_stats2020.xls/difference stats.csv"):
        path = os.path.join(job, sheet)
        if not os.path.isfile(path):
            held = sorted(os.listdir(job)) if os.path.isdir(job) else "nothing: there is no such folder"
            sys.exit("\n".join(failures + [f"the comparison wrote no {sheet}; {job} holds {held}"]))
        values = list(numbers(path))
        nonzero = sum(1 for v in values if v != 0.0)
        if nonzero == 0:
            failures.append(f"{sheet}: {len(values)} values, all zero")
        print(f"{sheet}: {nonzero} of {len(values)} values differ from the base")

    decile = os.path.join(job, "analysis_dec.xls")
    difference = block_total(os.path.join(decile, "differences with base.csv"), NET_INCOME_BLOCK)
    level = block_total(os.path.join(decile, "sample averages.csv"), NET_INCOME_BLOCK)
    ratio = difference / level if level else 0.0
    print(f"net income, reform less base, over the ages and tenths: {difference:.1f} of {level:.1f} "
          f"({100 * ratio:.2f} %)")
    if not ratio <= -0.003:
        failures.append(f"the reform's net income differs from the base's by {100 * ratio:.3f} %, "
                        f"expected -0.3 % or less: was the reform compared with itself?")
    if failures:
        sys.exit("\n".join(failures))
