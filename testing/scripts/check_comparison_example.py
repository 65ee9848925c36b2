"""Runs scripts/run-comparison-example.sh in a fresh root and checks that the
reform's comparison with the base was written with differences that are not
all zero: the decile differences and the high-level difference statistics."""
import csv
import glob
import os
import subprocess
import sys
import tempfile

script, program = sys.argv[1], sys.argv[2]
with tempfile.TemporaryDirectory() as folder:
    root = os.path.join(folder, "root")
    env = dict(os.environ, MODEL_PROGRAM=program)
    subprocess.run([script, root], check=True, env=env, stdin=subprocess.DEVNULL)
    job = os.path.join(root, "simulations", "uk_reform")

    def numbers(path):
        with open(path, newline="") as f:
            for row in csv.reader(f):
                for cell in row:
                    try:
                        yield float(cell)
                    except ValueError:
                        pass

    for sheet in ("analysis_dec.xls/differences with base.csv",
                  "hi_level_stats2020.xls/difference stats.csv"):
        path = os.path.join(job, sheet)
        if not os.path.isfile(path):
            sys.exit(f"the comparison wrote no {sheet}; the job folder holds {sorted(os.listdir(job))}")
        values = list(numbers(path))
        nonzero = sum(1 for v in values if v != 0.0)
        if nonzero == 0:
            sys.exit(f"{sheet}: {len(values)} values, all zero")
        print(f"{sheet}: {nonzero} of {len(values)} values differ from the base")
