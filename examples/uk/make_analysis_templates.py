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

# The example job's ages (ModelOptions elements 6 and 7), years held
# (SimulationFrameOptions elements 3 and 4) and the ages and years of its
# income moments (AnalysisOptions elements 27 to 30): the row and column labels.
AGES = range(20, 101)
YEARS = range(2015, 2025)
MOMENT_AGES = range(25, 61)


def column_name(n):
    name = ""
    while n:
        n, r = divmod(n - 1, 26)
        name = chr(65 + r) + name
    return name


def grid(rows, columns, cells):
    """A sheet of `rows` x `columns` blank cells with `cells` {(row, column): text}."""
    table = [[""] * columns for _ in range(rows)]
    for (r, c), text in cells.items():
        table[r - 1][c - 1] = text
    return table


# The 83 statistics of a calibration age row (table column k, sheet column k + 1).
CALIBRATION_COLUMNS = (
    [f"non-employment, wealth fifth {k}" for k in range(1, 6)]
    + ["share of single units", "mean leisure", "summary column (labels in column CH)",
       "mean log net income", "var log net income", "mean log net income, singles",
       "var log net income, singles", "mean log net income, couples", "var log net income, couples",
       "mean log consumption", "var log consumption", "mean log consumption, singles",
       "var log consumption, singles", "mean log consumption, couples",
       "var log consumption, couples", "mean total wealth (w2)", "mean log labour income",
       "var log labour income", "mean log labour income, singles", "var log labour income, singles",
       "mean log labour income, couples", "var log labour income, couples",
       "mean equivalence scale", "singles full time", "singles part time", "singles not employed",
       "couple adults full time", "couple adults part time", "couple adults not employed",
       "spread of total wealth", "share with wealth below 0", "share with wealth below -500",
       "singles contributing to a personal pension", "couples contributing to a personal pension"]
    + [f"training {who}: education group {(k - 1) // 3 + 1} "
       + ["training decision 1", "training decision 2", "adults in training"][(k - 1) % 3]
       for who in ("singles", "couples", "all") for k in range(1, 13)]
    + [f"contributors at contribution-rate code {k}" for k in range(1, 6)]
    + ["holders of tax-favoured savings in the reference year", "the same a year later",
       "total weight of the age"])
assert len(CALIBRATION_COLUMNS) == 83

# The rows of the summary column (table column 8, sheet column I).
CALIBRATION_SUMMARY = (
    ["mean annual net fiscal contribution per adult",
     "geometric mean consumption 55-60, not full time", "the same, full time",
     "mean wealth 55-60, not full time", "the same, full time",
     "consumption per equivalent leisure 55-60, below graduate level", "the same, graduates",
     "mean log wage rate, singles", "var log wage rate, singles"]
    + [f"wage rate percentile {p}, singles" for p in (1, 5, 10, 25, 50, 75, 90, 95, 99)]
    + ["mean log wage rate, couples", "var log wage rate, couples"]
    + [f"wage rate percentile {p}, couples" for p in (1, 5, 10, 25, 50, 75, 90, 95, 99)]
    + [f"share reaching wage threshold {k} (AnalysisOptions {42 + k}), singles" for k in range(1, 6)]
    + [f"share reaching wage threshold {k} (AnalysisOptions {42 + k}), couples" for k in range(1, 6)])


def calibration_sheets():
    cells = {(1, 1): "calibration statistics by age: rows from 3 one per age, "
                     "columns from B the 83 statistics (table column k in sheet column k + 1)",
             (2, 1): "age"}
    for k, label in enumerate(CALIBRATION_COLUMNS, start=1):
        cells[(2, k + 1)] = f"{k}: {label}"
    for r, age in enumerate(AGES, start=3):
        cells[(r, 1)] = str(age)
    cells[(2, 86)] = "summary column (I) by row"
    for r, label in enumerate(CALIBRATION_SUMMARY, start=3):
        cells[(r, 86)] = label
    sim_output = grid(2 + len(AGES), 86, cells)

    bands = ["18-21", "22-30", "31-40", "41-50", "51-60", "61-70", "71 and over"]
    w = {(1, 1): "mean wealth per benefit unit by base-year age band: rows from 3 one per "
                 "year held, columns W to AC the age bands", (2, 22): "year"}
    for k, band in enumerate(bands):
        w[(2, 23 + k)] = "age " + band
    for r, year in enumerate(YEARS, start=3):
        w[(r, 22)] = str(year)
    wealth = grid(2 + len(YEARS), 29, w)

    p = {(1, 1): "job parameter table: rows from 2 its elements 1 to 210, columns from G its "
                 "47 job-table columns", (1, 6): "element"}
    for c in range(1, 48):
        p[(1, 6 + c)] = f"job-table column {c} ({column_name(c)})"
    for e in range(1, 211):
        p[(1 + e, 6)] = str(e)
    params = grid(211, 53, p)
    return {"sim_output": sim_output, "model_params": params, "wealth": wealth}


INCOME_WHAT = {"net inc": "weekly net income", "lab inc": "weekly labour income",
               "hum cap": "human capital (wage rate)"}


def income_moment_sheet(name):
    # The sheet names are fixed; the title says what a cell holds: "(gm)" is
    # the mean of the log (its exponential the geometric mean), not an amount.
    kind, rest = name.split(" - ")
    what, stat = rest.rsplit(" (", 1)
    stat = stat.rstrip(")")
    statistic = ("weighted mean of ln(" if stat == "gm" else "weighted variance of ln(")
    title = (f"{name}: {statistic}{INCOME_WHAT[what]}) of {kind} with a positive value "
             "(an adult of a couple weighs 1/2; money at the prices of SimulationFrameOptions element 8); an empty "
             "cell has fewer than 11 adults or a year not held; rows from 3 one per age, "
             "columns from B one per year")
    cells = {(1, 1): title, (2, 1): "age"}
    for k, year in enumerate(YEARS):
        cells[(2, 2 + k)] = str(year)
    for r, age in enumerate(MOMENT_AGES, start=3):
        cells[(r, 1)] = str(age)
    return grid(2 + len(MOMENT_AGES), 1 + len(YEARS), cells)


POVERTY_MEASURES = ["net income", "net income after housing", "total spending",
                    "equivalised net income", "equivalised net income after housing",
                    "equivalised total spending"]
POVERTY_GROUPS = ["persons", "children under 5", "children", "children and dependent students",
                  "working-age adults", "working-age adults without children",
                  "working-age adults with children", "pensioners", "single pensioners",
                  "members of pensioner couples"]
PERSISTENT_GROUPS = ["persons", "pensioners", "single pensioners", "members of pensioner couples"]


def poverty_sheets():
    def rates(title):
        cells = {(1, 1): title + ": rows from 5 one per analysed year (AnalysisOptions 57 and "
                                 "58); headcount shares 0 to 1", (4, 1): "year"}
        for m, measure in enumerate(POVERTY_MEASURES):
            for g, group in enumerate(POVERTY_GROUPS):
                cells[(4, 2 + 10 * m + g)] = f"{group}, {measure}"
            for p, group in enumerate(PERSISTENT_GROUPS):
                cells[(4, 62 + 4 * m + p)] = f"persistently poor {group}, {measure}"
        cells[(3, 2)] = "poverty rates by measure and group (columns B-BI)"
        cells[(3, 62)] = "persistent poverty (columns BJ-CG)"
        return grid(4, 85, cells)

    budget = grid(2, 7, {(1, 1): "government budget, millions a year: rows from 3 one per "
                                 "analysed year", (2, 1): "year", (2, 2): "direct taxes",
                         (2, 3): "national insurance", (2, 4): "indirect taxes",
                         # benagg: every benefit of the tax rules, the state
                         # pension among them, less the council tax paid;
                         # cpinc: state pensions from the rights the model
                         # holds apart from the tax rules (none in the example)
                         (2, 5): "benefits incl. the state pension, less council tax",
                         (2, 6): "state pensions from rights held apart (cpinc)",
                         (2, 7): "balance (B + C + D - E - F)"})
    lines = {(1, 1): "poverty lines (weekly; per equivalent adult for the equivalised "
                     "measures): rows from 3 one per line year", (2, 1): "year"}
    for m, measure in enumerate(POVERTY_MEASURES):
        lines[(2, 2 + m)] = measure
    return {"absolute poverty": rates("poverty rates against absolute lines"),
            "relative poverty": rates("poverty rates against relative lines"),
            "government budget": budget, "poverty lines": grid(2, 7, lines)}


# The statistics of an age group (rows 10-27 a year, the others as they are):
# row of the sheet, label. Money per adult of the unit unless said otherwise.
HIGH_LEVEL_ROWS = (
    [(5, "population (millions)"), (6, "employed adults per adult"),
     (7, "weekly hours of work per unit (98 x (1 - leisure))")]
    + [(10, "gross income"), (11, "other income (gross less labour and pension income)"),
       (12, "labour income"), (13, "pension income"), (14, "benefits")]
    + [(14 + k, f"tax {k}") for k in range(1, 8)]
    + [(22, "national insurance"), (23, "personal pension contributions"), (24, "net income"),
       (25, "indirect taxes"), (26, "benefits less direct and indirect taxes"),
       (27, "spending")]
    + [(30, "net liquid wealth"), (31, "debt"), (32, "positive liquid wealth"),
       (33, "risky assets"), (34, "safe assets"), (35, "pension wealth"),
       (36, "total wealth"), (38, "mean value per unit")])
MACRO_ROWS = ["output", "capital", "labour income", "consumption", "capital costs",
              "government spending", "output less consumption, capital costs and government",
              "net fiscal revenue", "the residual less net fiscal revenue",
              "interest rate (%)"]


def high_level_sheets():
    def sheet(title, macro):
        cells = {(1, 1): title + "; money per adult (rows 10-27 a year; ages of the "
                                 "simulated year)", (4, 5): "statistic"}
        for c, band in enumerate(["ages 20-49", "ages 50-64", "ages 65 and over", "all ages"]):
            cells[(4, 6 + c)] = band
        for r, label in HIGH_LEVEL_ROWS:
            cells[(r, 5)] = label
        if macro:
            cells[(2, 12)] = "aggregate (billions a year)"
            cells[(2, 13)] = "value"
            for r, label in enumerate(MACRO_ROWS, start=3):
                cells[(r, 12)] = label
        return grid(38, 13 if macro else 9, cells)
    return {"summary stats": sheet("high-level statistics", True),
            "difference stats": sheet("high-level statistics: simulated less base", False)}


# The groups of the distributional analysis: first sheet row, labels.
AGE_BANDS = ["21 and under", "22-30", "31-40", "41-50", "51-60", "61-70", "71 and over"]
EMPLOYMENT = ["self-employed", "not working", "part time", "full time"]
GROUP_BLOCKS = [
    (4, "family type", ["single under 65 without children", "single under 65 with children",
                        "couple under 65 without children", "couple under 65 with children",
                        "single 65 and over", "couple 65 and over"]),
    (14, "children in the unit", ["none", "one", "two", "three or more"]),
    (22, "age", AGE_BANDS),
    (33, "age; units that have children in some year", AGE_BANDS),
    (44, "age; units that never have children", AGE_BANDS),
    (55, "education", ["18-21 students", "18-21 not students",
                       "over 21 at education level EducationOptions 1", "other over 21"]),
]
FINANCE_BLOCKS = ["human capital", "labour income", "personal pension", "pension income",
                  "wealth", "gross income", "committed expenditure", "benefits", "taxes",
                  "national insurance", "net income", "equivalence scale"] + [
    f"{item} per equivalent adult" for item in
    ["labour income", "pension income", "wealth", "gross income", "committed expenditure",
     "benefits", "taxes", "national insurance", "net income"]]


def distributional_sheets():
    def labelled(title, across, across_first, blocks, rows):
        cells = {(1, 1): title, (2, 2): "group"}
        for k, label in enumerate(across):
            cells[(2, across_first + k)] = label
        for first, name, labels in blocks:
            cells[(first - 1, 1)] = name
            for k, label in enumerate(labels):
                cells[(first + k, 2)] = label
        return grid(rows, across_first + len(across) - 1, cells)

    deciles = [f"decile {d}" for d in range(1, 11)]
    decile_blocks = GROUP_BLOCKS + [(63, "adults by employment", EMPLOYMENT)]
    sheets = {}
    # The analysis writes the calendar year of each cross-section into A2:
    # near the first or last year held the offsets give the nearest year held.
    for name, what in [("cross-sec ref -2", "two years before the reference year"),
                       ("cross-sec ref +2", "two years after the reference year"),
                       ("ref cross-sec anal", "the reference year")]:
        sheets[name] = labelled(
            f"weighted counts by decile of equivalised net income in the calendar year in A2 "
            f"({what}, or the nearest year held): groups down; deciles across (columns C-L)",
            deciles, 3, decile_blocks, 66)
    lifetime = decile_blocks + [
        (71, "reference-year income decile", [f"income decile {d}" for d in range(1, 11)]),
        (84, "reference-year consumption decile",
         [f"consumption decile {d}" for d in range(1, 11)])]
    sheets["lifetime anal"] = labelled(
        "weighted counts by lifetime decile: groups down; lifetime deciles across "
        "(columns C-L)", deciles, 3, lifetime, 93)
    years = [str(y) for y in YEARS]
    finance = GROUP_BLOCKS + [(61, "employment in the reference year",
                               EMPLOYMENT + ["not working; 65 and over"])] + [
        (67 + 10 * b, f"mean {item} by reference-year age", AGE_BANDS)
        for b, item in enumerate(FINANCE_BLOCKS)]
    sheets["financials time-series"] = labelled(
        "mean log equivalised net income by reference-year group (rows 4-65), then "
        "weekly means by reference-year age band; years across from column C",
        years, 3, finance, 67 + 10 * 20 + 6)
    employment = [(14 * b + 7 * p + 6, f"age {band}; {kind}", EMPLOYMENT)
                  for b, band in enumerate(AGE_BANDS)
                  for p, kind in enumerate(["units with children", "units without children"])]
    sheets["employment time-series"] = labelled(
        "weighted adults by employment, reference-year age band and children; years across "
        "from column C", years, 3, employment, 14 * 6 + 7 + 6 + 3)
    sheets["other time-series"] = labelled(
        "weighted counts; years across from column C", years, 3,
        [(6, "population", ["children", "adults under 65", "adults 65 and over"])], 8)
    comparisons = grid(6, 16, {(1, 1): "working-age adults in the reference year (M6 to P6)",
                               (5, 13): "adults under 65", (5, 14): "full time",
                               (5, 15): "part time", (5, 16): "self-employed"})
    sheets["comparisons employment"] = comparisons
    return sheets


# The statistics of a decile table row, one block of ten columns per
# statistic (tenth 1 the lowest ranking income), after column 1.
DECILE_BLOCKS = [
    "adults in the unit (na)", "consumption", "leisure share",
    "share of units with an adult employed", "share of the adults employed",
    "labour income", "personal pension amount", "share with a personal pension amount",
    "pre-tax income (prett)", "net income", "debt (-w where w < 0)", "share with w < 0",
    "non-negative wealth (w where w >= 0)", "w2 - w", "total wealth (w2)",
    "ranking income (mean equivalised net income over the years)",
    "value (Val)", "upper boundary of the tenth (ranking income)"]
DECILE_DIFFERENCE = ("value: relative difference; or with AnalysisOptions 37 the compensating "
                     "variation: the change of wealth (discounted to the first simulated year) "
                     "that gives the unit its value in the base")
# Beside the differences table (row 1 labels, row 2 values, from column 185):
# the counts of the compensating variations.
DECILE_CV_COUNTS = ["compensating variations: units valued",
                    "answers cut off at the lower bound of resources (no value on the range "
                    "reaches the base's)",
                    "answers cut off at the upper bound of resources",
                    "answers cut off at the own resources (a variation of 0)",
                    "unit years the base does not hold (left out)"]
DECILE_CV_COUNTS_COLUMN = 185


def decile_sheets():
    def sheet(title, difference):
        cells = {(1, 1): title + ": rows from 3 one per age; columns from B the 181 "
                                 "statistics (table column c in sheet column c + 1); "
                                 "money in the prices of the first simulated year (SimulationFrameOptions 3 and 15)",
                 (2, 1): "age", (2, 2): "1: observations at the age (less those trimmed)"}
        for b, label in enumerate(DECILE_BLOCKS):
            if difference and b == 16:
                label = DECILE_DIFFERENCE
            for j in range(1, 11):
                c = 1 + 10 * b + j
                cells[(2, c + 1)] = f"{c}: {label}, tenth {j}"
        for r, age in enumerate(AGES, start=3):
            cells[(r, 1)] = str(age)
        if difference:
            for k, label in enumerate(DECILE_CV_COUNTS):
                cells[(1, DECILE_CV_COUNTS_COLUMN + k)] = label
            return grid(2 + len(AGES), DECILE_CV_COUNTS_COLUMN + len(DECILE_CV_COUNTS) - 1, cells)
        return grid(2 + len(AGES), 182, cells)
    return {"sample averages": sheet("decile statistics by age of the simulated population, "
                                     "weighted means per tenth of ranking income", False),
            "differences with base": sheet("decile statistics: simulated less base population",
                                           True)}


TEMPLATES = {
    # The marker's cell A1 is written with 0; the title stands beside it.
    "no_adults.xls": {"sim_output": [["1", "adults are not modelled explicitly"]]},
    "calibn.xls": calibration_sheets(),
    "income_moments.xls": {name: income_moment_sheet(name) for name in INCOME_BLOCKS},
    "poverty analysis.xls": poverty_sheets(),
    "DA1.xls": distributional_sheets(),
    "analysis_dec.xls": decile_sheets(),
    "hi_level_statistics.xls": high_level_sheets(),
    "factor_prices.xls": {"factor prices": [
        ["prices the general-equilibrium job converged on (from A3: one row)"],
        ["passes", "trial interest rate", "implied interest rate", "interest rate gap",
         "trial wage factor", "implied wage factor", "wage factor gap"]]},
}


def quote(cell):
    """A label stays one cell: no comma inside it."""
    return cell.replace(",", ";")


def main():
    root = os.path.join(HERE, "analysis_files")
    for workbook, sheets in TEMPLATES.items():
        folder = os.path.join(root, workbook)
        os.makedirs(folder, exist_ok=True)
        for sheet, rows in sheets.items():
            with open(os.path.join(folder, sheet + ".csv"), "w", newline="") as f:
                for row in rows:
                    f.write(",".join(quote(cell) for cell in row) + "\n")


if __name__ == "__main__":
    main()
