#!/usr/bin/env python3
"""Writes the example job workbook "Job File1" (sheets job_table.csv and
settings.csv). The options below are the source of the example job: edit them
here and rerun, or edit the sheets directly with a spreadsheet.

Usage: make_job_file.py [--out DIR] [--records N]
  --out DIR    root directory to write "Job File1" into (default: this folder)
  --records N  starting records (default: counted from DIR/base_files/uk/starting_pop.dat)"""
import argparse
import csv
import os
import sys

ROWS, COLUMNS = 210, 47
COLUMN = {  # job-table column of each option record
    "ModelOptions": 18, "SinglesParameters": 19, "CouplesParameters": 20,
    "WageEquation2Parameters": 21, "WageEquationParameters": 22,
    "PolicyParameters": 26, "PensionOptions": 27, "EconomyOptions": 28,
    "ExpectationOptions": 29, "StatePensionOptions": 30, "DemographicOptions": 31,
    "InnovationOptions": 32, "EmploymentOptions": 33, "GridOptions": 34,
    "SolverOptions": 35, "HousingParameters": 36, "EducationOptions": 37,
    "StartingPopulationOptions": 38, "ConsumptionOptions": 39, "AnalysisOptions": 40,
    "EstimationOptions": 41, "SimulationFrameOptions": 42, "HealthOptions": 43,
    "IndirectTaxParameters": 44, "SelfEmploymentOptions": 45, "TransitionOptions": 46,
    "FirstStageOptions": 47,
}
HEADER = {c: n for n, c in COLUMN.items()}
HEADER.update({1: "AgeSchedules1", 2: "AgeSchedules2", 3: "AgeSchedules3", 4: "AgeSchedules4",
               5: "AgeSchedules5", 6: "AgeSchedules6", 7: "AgeSchedules7", 8: "AgeSchedules8",
               9: "AgeSchedules9", 10: "AgeSchedules10", 11: "AgeSchedules11",
               12: "AgeSchedules12", 13: "unused", 14: "unused", 15: "unused",
               16: "AgeSchedules16", 17: "AgeSchedules17", 23: "TaxSchedule1",
               24: "TaxSchedule2", 25: "TaxSchedule3"})

OPTIONS = {
    "ModelOptions": {
        1: 1.5,      # gamma: relative risk aversion
        2: 0.97,     # discount factor of a single adult
        3: 0.97,     # and of a couple
        # Consumption (weekly, per equivalent adult) and leisure (a share of
        # the time budget) are complements in the period's utility. Their
        # units differ by hundreds, so these two set how far extra spending
        # still pays for lost leisure, and the choice is sharp: at 0.7 nearly
        # every employed single adult works part time, at 0.9 everyone works
        # full time; at 0.8 and 0.65, with the couples' leisure weight of
        # CouplesParameters 17, the wage offers and the benefits, about a
        # quarter of the employed at 25-54 work part time and some 80 % work.
        8: 0.8,      # elasticity of substitution between consumption and leisure
        9: 0.65,     # weight of leisure
        10: 1.0,     # leisure valued alike after the state pension age
        4: 3.23,     # model version the job was set up for
        5: 70,       # age of forced retirement
        6: 20,       # youngest age of the life course
        7: 100,      # oldest age of the life course
        12: 2015,    # model price base year
        14: 0,       # lower bound of wealth: 0 (no borrowing), not from the tax calculation
        18: 1,       # adults modelled explicitly
        28: 1,       # solve the life-cycle model
        29: 1,       # simulate the population
    },
    "PolicyParameters": {
        8: 1,        # country tax code: UK
        9: 2019,     # tax price base year: the amounts of the 2019/20 tax year
        13: 20,      # number of tax outputs
        15: 5,       # UK tax function 5 (runs on every thread without a lock)
        22: 1,       # contributions relieved at the marginal rate (bounds 21, 22)
        # Benefit take-up: every unit takes up what it is entitled to (in the
        # UK 60-90 % of those entitled do, by benefit). At 0, the default,
        # no means-tested benefit is ever paid: a single adult out of work
        # with nothing has no income at all.
        149: 1,      # one take-up band for units in work,
        151: 1.0,    # its take-up probability without children
        152: 1e6,    # and its income limit (weekly)
        162: 1.0,    # with children
        163: 1e6,
        175: 1.0,    # out of work below the state pension age, without children
        176: 1.0,    # and with
        178: 1.0,    # above the state pension age, single
        179: 1.0,    # and couples
    },
    "PensionOptions": {
        16: 0,       # pension bounds in money, turned into annuity units by the load
        33: 1000,    # upper income limit of personal pensions (weekly)
    },
    "ExpectationOptions": {
        1: 1.03,     # gross return factor on wealth
        3: 1.02,     # yearly growth of the price index beyond its workbook years
        4: 1,        # one Gauss-Hermite node: the continuous shocks are absent
        12: 1,       # equivalence scales as they are
        15: 10,
        52: 11,      # series of the financial yearly-series table
    },
    "StatePensionOptions": {
        7: 60,       # lowest and highest human capital of the grid (weekly
        8: 4000,     # full-time earnings of the unit, 2015 prices)
        9: 20000,    # wealth upper bound at the youngest age, and its cap
        11: 2000000,
        13: 5,       # wage points at the youngest age and from PolicyParameters 70 on
        14: 7,
        17: 8,       # wealth points at the youngest age, from PolicyParameters 70 on
        18: 12,      # and above the age of forced retirement
        20: 10,
        23: 9,       # grid points of the occupational-pension axis
    },
    "DemographicOptions": {
        1: 101,      # couples form and part at every age of the life course
        6: 19,       # oldest dependent child: children enter as adults at 20
    },
    "EmploymentOptions": {
        1: 1,        # employment chosen by the unit
        2: 1,        # part-time work as a third choice between none and full time
        3: 1,        # wage offers: an adult without one cannot work that year (the
                     # probabilities of the financial workbook's tables 12-17)
        6: 112,      # weekly hours of the time budget (16 waking hours a day)
    },
    "SolverOptions": {
        1: 2,        # multilinear interpolation of the solved values
        2: 2,        # two search routines per grid point:
        3: 1,        # the line search (Brent) on consumption,
        4: 2,        # then the bounded simplex
    },
    "SinglesParameters": {
        1: 0.9,      # persistence of log human capital
        2: 0.10,     # and the standard deviation of its yearly shock: graduates,
        3: 0.10,     # others
        5: 0.04,     # fixed time cost of going to work, a share of the time budget
        6: 0.5,      # part-time hours as a share of full-time hours
        7: 0.45,     # part-time earnings as a share of full-time earnings, at every
                     # age (the job-table column 16 the load fills with it)
        8: 0.35,     # full-time hours as a share of the time budget, before
        9: 0.35,     # and from the state pension age
    },
    "CouplesParameters": {
        1: 0.9,      # as for a single adult
        2: 0.10,
        3: 0.10,
        5: 0.04,     # fixed time cost of work, both adults working (half each)
        6: 1.8,      # human capital of a unit of two against one (both earn)
        # A couple's time budget is both adults' time: both working full time
        # take 0.35 of it, as one single adult's full time takes 0.35 of his.
        8: 0.35,     # full-time hours of both adults, as a share of the time budget
        10: 0.758,   # earnings of the first adult full time and the second part
                     # time: 0.56 + 0.45 x 0.44
        11: 0.5,     # the first adult's share of a couple's full-time hours
        12: 0.56,    # the first adult's share of the couple's full-time earnings
        13: 0.25,    # part-time hours of one adult, as a share of element 8
        14: 0.252,   # earnings of the first adult part time and the second not
                     # working: 0.45 x 0.56 (the job-table column 17 the load fills)
        15: 0.35,    # element 8 from the state pension age
        # The leisure weight of a couple, as a share of a single adult's: at 1
        # a couple's second earner gives up as much of the weighted leisure as
        # a single adult's job, and almost no couple has two earners; at 0.75
        # about half the couples' employed adults work part time; at 0.6
        # about four couples in five at 25-54 have two earners, and a quarter
        # of the employed at 25-54 work part time.
        16: 1,
        17: 0.6,
    },
    "GridOptions": {
        6: 1,        # grid slices: all ages in one slice, kept in memory
        15: 6,       # grid point of a single adult's maximum occupational pension
    },
    "SimulationFrameOptions": {
        1: 1000,     # population scale factor: one row per 1000 people of weight
        2: "ROWS",   # rows of the simulated population: the starting records and
                     # room for the entrants and immigrants of ten years
        3: 2015,     # first simulated year
        4: 10,       # periods forward: 2015 to 2024
        6: 1,        # deaths drawn from the life tables
        8: 2015,     # price year of the saved population
        10: 2005,    # highest birth year: aged 10 in 2015, so children of the
                     # starting units enter as adults in every simulated year
        11: 1915,    # lowest birth year: aged 100 in 2015
        12: 7,       # birth cohorts solved (born 1915, 1930, ..., 2005)
        49: 1,       # years of pension contribution data
        75: 1,       # graduate-status parameters revised
        78: 1,       # check the starting records' regions
        89: 1,       # project regions when simulating
    },
    "EconomyOptions": {
        64: 3,       # regions
        66: 1,       # international migration
        67: 0,       # one origin type of immigrants
        68: 2015, 69: 2024,  # years of the immigration tables
        70: 2015, 71: 2024,  # years of the emigrants' origin shares
    },
    "HealthOptions": {
        1: 3,        # health states: good, fair, poor
        61: 1, 62: 1, 63: 1,  # weights of the reported states in the health draws
        12: 3,       # health state above which an adult does not work and is
                     # never without a wage offer: read only where health is a
                     # state (ModelOptions 45), so here it changes nothing
    },
    # The analyses after the simulation, on the population it holds in memory.
    "AnalysisOptions": {
        1: 1,        # calibration analysis: uk_example_cal.xls
        25: 1,       # income moments: "income_moments - all.xls"
        27: 25, 28: 60,      # its ages
        29: 2015, 30: 2024,  # its years
        41: 1,       # long-file export: long_file/*.dat
        56: 1,       # poverty analysis: "poverty analysis.xls"
        57: 2015, 58: 2024,  # its years
        59: 60,      # poverty line: 60 % of the median
    },
}

SETTINGS = [
    ["job_name", "uk_example"],
    ["base_files_set_name", "uk"],
    ["innovations_simulation_name", ""],
    ["base_simulation_name", ""],
    ["reference_simulation_name", ""],
    ["comparison_job_count", 0],
    # job settings 1 to 14: 4 innovations from base files, 5 from a simulation,
    # 6 health innovations, 7 start from the cross-section file, 8 simulate the
    # reference cross-section, 9 starting records, 10 cross-section year,
    # 11 grids from the reference simulation
    ["job_settings", 0, 0, 0, 0, 0, 0, 1, 0, "RECORDS", 2015, 0, 0, 0, 0],
]
DEFAULT_RECORDS = 3000  # records of the bundled starting_pop.dat
ROOM_FOR_ENTRANTS = 1.5  # rows per starting record


def starting_records(root):
    """The number of 80-value records in the root's starting_pop.dat, or the
    bundled count when the file is not there yet."""
    path = os.path.join(root, "base_files", "uk", "starting_pop.dat")
    if not os.path.exists(path):
        return DEFAULT_RECORDS
    with open(path) as f:
        values = len(f.read().replace(",", " ").split())
    if values % 80:
        sys.exit(f"{path}: {values} values, expected a whole number of 80-value records")
    return values // 80


# UK tax function 5 in the TaxScheduleTable (job-table columns 23 to 25, the
# table's columns 1 to 3): the rules of the 2019/20 tax year, weekly amounts
# (yearly / 52), in 2019 prices (PolicyParameters element 9).
YEARLY = 52.0
TAX_CELLS = {  # (row, table column): value
    # income tax: personal allowance, its withdrawal above 100,000 at 50p in
    # the pound, basic-rate band 37,500, additional rate above 150,000
    (6, 1): 12500 / YEARLY, (7, 1): 100000 / YEARLY, (14, 1): 0.5,
    (9, 1): 37500 / YEARLY, (10, 1): 150000 / YEARLY,
    (102, 1): 1e6, (103, 1): 1e6, (104, 1): 1e6,
    (11, 1): 0.20, (12, 1): 0.40, (13, 1): 0.45, (105, 1): 0.45, (106, 1): 0.45, (107, 1): 0.45,
    # National Insurance: primary threshold 166, upper earnings limit 962,
    # 12 % between, 2 % above
    (17, 1): 166.0, (18, 1): 962.0, (19, 1): 0.12, (20, 1): 0.02, (100, 1): 0.016,
    # savings: starting rate band 5,000 at 0 %, personal savings allowance
    (200, 1): 5000 / YEARLY, (201, 1): 37500 / YEARLY, (202, 1): 1000 / YEARLY,
    (203, 1): 150000 / YEARLY, (204, 1): 500 / YEARLY,
    (6, 2): 12500 / YEARLY, (7, 2): 100000 / YEARLY, (8, 2): 0.5,
    (6, 3): 12500 / YEARLY, (7, 3): 100000 / YEARLY, (8, 3): 1e6, (9, 3): 0.5,
    (10, 3): 1e6, (11, 3): 0.5,
    # carer's allowance 66.15, attendance and disability living allowances
    (191, 1): 66.15, (192, 1): 123.0, (193, 1): 1.0, (194, 1): 150, (196, 1): 35.6,
    (181, 1): 58.70, (182, 1): 6, (183, 1): 87.65, (184, 1): 8, (156, 1): 23.20,
    (157, 1): 5, (158, 1): 58.70, (159, 1): 7, (160, 1): 87.65, (161, 1): 9,
    (163, 1): 23.20, (164, 1): 6, (165, 1): 61.20, (166, 1): 8, (170, 1): 2650,
    (171, 1): 1130, (174, 1): 33.9, (175, 1): 48.4, (177, 1): 60,
    # jobseeker's allowance and income support: 73.10 single, 114.85 couple
    (69, 1): 73.10, (70, 1): 73.10, (71, 1): 114.85, (72, 1): 100000, (73, 1): 0.0364,
    (74, 1): 57.90, (75, 1): 57.90, (76, 1): 57.90, (114, 1): 6000, (115, 1): 16000,
    (116, 1): 0.004, (12, 2): 73.10, (13, 2): 114.85, (39, 2): 6000, (40, 2): 16000,
    (41, 2): 0.004,
    # pension credit: standard minimum guarantee 167.25 and 255.25, savings
    # credit thresholds 144.38 and 229.67; the new state pension 168.60 a person
    (19, 3): 167.25, (20, 3): 144.38, (22, 3): 255.25, (23, 3): 229.67,
    (24, 3): 1.0, (25, 3): 0.4, (34, 3): 0.025, (35, 3): 0.02, (36, 3): 0.025,
    (14, 3): 168.60, (15, 3): 337.20, (39, 3): 10000, (40, 3): 10000, (41, 3): 0.002,
    (51, 3): 200, (52, 3): 300,
    # employment and support allowance
    (143, 1): 73.10, (144, 1): 114.85, (146, 1): 29.05, (147, 1): 6, (148, 1): 38.55,
    (149, 1): 8, (151, 1): 6000, (152, 1): 16000, (153, 1): 0.004,
    # tax credits (working tax credit 1,960, couple element 2,010, 30-hour
    # element 810, threshold 6,420, taper 41 %; family element 545, child
    # element 2,780, child-only threshold 16,385) and child benefit 20.70, 13.70
    (23, 1): 1960 / YEARLY, (24, 1): 2010 / YEARLY, (25, 1): 810 / YEARLY, (26, 1): 175,
    (27, 1): 300, (28, 1): 0.7, (29, 1): 6420 / YEARLY, (30, 1): 0.41, (31, 1): 1e6,
    (32, 1): 0.41, (33, 1): 0.5, (34, 1): 25, (36, 1): 545 / YEARLY, (38, 1): 2780 / YEARLY,
    (39, 1): 16385 / YEARLY, (40, 1): 0.41, (41, 1): 1e6, (42, 1): 0.41, (108, 1): 2,
    (109, 1): 10, (64, 1): 20.70, (65, 1): 13.70,
    # council tax, rents, housing support
    (81, 1): 22, (82, 1): 28, (87, 1): 28, (88, 1): 34, (93, 1): 34, (94, 1): 40,
    (97, 1): 40, (98, 1): 46, (80, 1): 100, (86, 1): 125, (92, 1): 150, (96, 1): 180,
    (45, 1): 73.10, (46, 1): 73.10, (47, 1): 114.85, (48, 1): 57.90, (49, 1): 17.4,
    (16, 2): 73.10, (17, 2): 114.85, (18, 2): 57.90, (19, 2): 17.4, (29, 3): 167.25,
    (30, 3): 255.25, (51, 1): 1, (55, 1): 17.1, (56, 1): 0.65, (57, 1): 0.2,
    (60, 1): 0.5, (61, 1): 0.5, (112, 1): 18,
    # integrated credit (off unless row 119 is set) and the benefit cap outside
    # London: 384.62 a week for couples and families, 257.69 for single adults
    (120, 1): 2013, (121, 1): 0.63, (123, 1): 100, (124, 1): 170, (126, 1): 100,
    (127, 1): 170, (130, 1): 50, (131, 1): 100, (133, 1): 50, (134, 1): 100,
    (136, 1): 100, (137, 1): 1000, (138, 1): 0.7, (139, 1): 15000, (110, 1): 384.62,
    (111, 1): 257.69, (198, 1): 1,
    # pension ages of the tax rules: state pension age 66, pension credit age 66
    (1, 2): 1, (2, 2): 1, (84, 2): 66, (104, 2): 66, (105, 2): 2100,
}
for row in (70, 73, 75, 77, 80, 82, 90, 93, 95, 97, 100, 102):
    TAX_CELLS[(row, 2)] = 999     # step ages that never hold: the default rows decide
for row in range(142, 173):
    TAX_CELLS[(row, 2)] = 1.0     # equal weights of the disability care and mobility levels
TAX_SCHEDULE = {}
for (row, column), value in TAX_CELLS.items():
    TAX_SCHEDULE.setdefault(22 + column, {})[row] = value

# Pension-age schedules (state pension age, earliest and latest age at which a
# pension may be taken, retirement thresholds of regimes 2 and 3): one age for
# every year, in the seven age elements of each block of PolicyParameters.
PENSION_AGES = {70: 66, 87: 55, 102: 60, 117: 65, 132: 75}
for base, age in PENSION_AGES.items():
    for offset in (0, 3, 5, 7, 10, 12, 14):
        OPTIONS["PolicyParameters"][base + offset] = age


# Per-age columns of the job table: earnings of part-time work as a share of
# full-time earnings, single adults (column 16) and couples (column 17, the
# unit's earnings with one adult part time and none full time). Without a
# wage equation the load fills both columns with SinglesParameters element 7
# and CouplesParameters element 14 at every age (unless ModelOptions element
# 58 keeps the workbook's columns); the columns hold the same values here.
AGE_COLUMNS = {16: OPTIONS["SinglesParameters"][7], 17: OPTIONS["CouplesParameters"][14]}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description='Writes the example job workbook "Job File1".')
    parser.add_argument("--out", default=here,
                        help='root directory in which "Job File1" is written (default: this folder)')
    parser.add_argument("--records", type=int,
                        help="starting records of the job (default: those of the root's "
                             "base_files/uk/starting_pop.dat)")
    args = parser.parse_args()
    records = args.records if args.records is not None else starting_records(args.out)
    book = os.path.join(args.out, "Job File1")
    os.makedirs(book, exist_ok=True)
    table = [[""] * COLUMNS for _ in range(ROWS)]
    for record, values in OPTIONS.items():
        for element, value in values.items():
            if value == "ROWS":
                value = ROOM_FOR_ENTRANTS * records
            table[element - 1][COLUMN[record] - 1] = repr(value)
    for column, value in AGE_COLUMNS.items():
        for row in range(1, 100 - 20 + 2):
            table[row - 1][column - 1] = repr(value)
    for column, rows in TAX_SCHEDULE.items():
        for row, value in rows.items():
            table[row - 1][column - 1] = repr(value)
    with open(os.path.join(book, "job_table.csv"), "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow([HEADER.get(c, f"column{c}") for c in range(1, COLUMNS + 1)])
        w.writerows(table)
    with open(os.path.join(book, "settings.csv"), "w", newline="") as f:
        rows = [[records if v == "RECORDS" else v for v in row] for row in SETTINGS]
        csv.writer(f, lineterminator="\n").writerows(rows)


if __name__ == "__main__":
    main()
