#!/usr/bin/env python3
"""Writes small_uk/, the estimation tests' root: the example job of
examples/uk with 300 starting records. It holds only what differs from the
example (the job workbook, whose row count and records follow the records,
and the two files of the base-files set that depend on them: starting_pop.dat
and the migration tables, scaled with the records); the tests copy the
example root and lay these files over it. Rerun after a change to the
example's generators; the output is deterministic."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "..", "..", "examples", "uk")
RECORDS = 300
OUT = os.path.join(HERE, "small_uk")


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    base = os.path.join(OUT, "base_files", "uk")
    os.makedirs(base)
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([sys.executable, os.path.join(EXAMPLE, "base_files", "uk", "make_base_files.py"),
                        "--records", str(RECORDS), "--out", work], check=True)
        shutil.copy(os.path.join(work, "starting_pop.dat"), base)
        shutil.copytree(os.path.join(work, "MIGRATION PARAMETERS"),
                        os.path.join(base, "MIGRATION PARAMETERS"))
    subprocess.run([sys.executable, os.path.join(EXAMPLE, "make_job_file.py"),
                    "--out", OUT, "--records", str(RECORDS)], check=True)


if __name__ == "__main__":
    main()
