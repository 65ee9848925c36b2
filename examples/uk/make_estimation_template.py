#!/usr/bin/env python3
"""Writes the estimation's results template, analysis_files/est_statistics.xls
(a folder of CSV sheets), which an estimation job copies to est_stats1.xls and
est_stats2.xls in its job directory and fills from row 3 of each sheet."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

SHEETS = {
    "est stats": [["estimated parameters (from A3: one row per parameter)"],
                  ["slot", "estimate", "standard error of the estimate"]],
    "fitted moment": [["fitted moments (from A3: one row per moment)"],
                      ["moment", "target", "simulated", "deviation"]],
    "VCV": [["variance-covariance matrix of the estimates themselves; not of the square root "
             "of the sample rows times them (from A3: n rows by n columns)"]],
}


def main():
    folder = os.path.join(HERE, "analysis_files", "est_statistics.xls")
    os.makedirs(folder, exist_ok=True)
    for sheet, rows in SHEETS.items():
        with open(os.path.join(folder, sheet + ".csv"), "w", newline="") as f:
            for row in rows:
                f.write(",".join(row) + "\n")


if __name__ == "__main__":
    main()
