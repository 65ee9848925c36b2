#!/usr/bin/env python3
"""Writes the analysis template workbooks of the example root into
analysis_files/. A workbook is a folder of CSV sheets; each template holds the
sheets its analysis fills, with a title in a cell that no range writes. The
analyses copy a template into the job directory and fill the copy (or, with
CSV output, leave the copy unfilled and write CSV tables under anals/)."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

INCOME_BLOCKS = [
    f"{kind} - {what} ({stat})"
    for kind in ("singles", "couples")
    for stat in ("gm", "var")
    for what in ("net inc", "lab inc", "hum cap")
]

TEMPLATES = {
    # The marker's cell A1 is written with 0; the title stands beside it.
    "no_adults.xls": {"sim_output": [["1", "adults are not modelled explicitly"]]},
    "calibn.xls": {
        "sim_output": [["calibration statistics by age (rows from the youngest age; "
                        "column B on: the 83 statistics)"],
                       [""] + [str(c) for c in range(1, 84)]],
        "model_params": [["job parameter table (from G2: 210 rows x 47 columns)"]],
        "wealth": [["mean wealth per benefit unit by base-year age band (from W3: one row "
                    "per year held; bands 18-21 22-30 31-40 41-50 51-60 61-70 and 71+)"]],
    },
    "income_moments.xls": {
        name: [[name + " (from B3: one row per age and one column per year)"]]
        for name in INCOME_BLOCKS
    },
    "poverty analysis.xls": {
        "absolute poverty": [["poverty rates against absolute lines"]],
        "relative poverty": [["poverty rates against relative lines"]],
        "government budget": [["government budget (millions a year)"]],
        "poverty lines": [["poverty lines"]],
    },
    "DA1.xls": {
        name: [[title]]
        for name, title in [
            ("cross-sec ref -2", "deciles of the cross section two years before the reference year"),
            ("cross-sec ref +2", "deciles of the cross section two years after the reference year"),
            ("ref cross-sec anal", "deciles of the reference-year cross section"),
            ("lifetime anal", "lifetime deciles"),
            ("financials time-series", "financial time series"),
            ("employment time-series", "employment time series"),
            ("other time-series", "population counts"),
            ("comparisons employment", "working-age employment (M6 to P6)"),
        ]
    },
}


def main():
    root = os.path.join(HERE, "analysis_files")
    for workbook, sheets in TEMPLATES.items():
        folder = os.path.join(root, workbook)
        os.makedirs(folder, exist_ok=True)
        for sheet, rows in sheets.items():
            with open(os.path.join(folder, sheet + ".csv"), "w", newline="") as f:
                for row in rows:
                    f.write(",".join(row) + "\n")


if __name__ == "__main__":
    main()
