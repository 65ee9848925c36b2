#!/usr/bin/env python3
"""Writes the example job workbook "Job File1" (sheets job_table.csv and
settings.csv). The options below are the source of the example job: edit them
here and rerun, or edit the sheets directly with a spreadsheet."""
import csv
import os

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
        8: 0.5,      # elasticity of substitution between consumption and leisure
        9: 0.5,      # weight of leisure
        10: 1.0,     # leisure valued alike after the state pension age
        4: 3.23,     # model version the job was set up for
        5: 70,       # age of forced retirement
        6: 20,       # youngest age of the life course
        7: 100,      # oldest age of the life course
        12: 2015,    # model price base year
        14: 1,       # lower bound of resources from the tax calculation of a unit
        21: 1 / 1.03,  # with nothing but minimum incomes, discounted a year per age,
        22: 100,     # and zero from age 100
        18: 1,       # adults modelled explicitly
        28: 1,       # solve the life-cycle model
        29: 1,       # simulate the population
    },
    "PolicyParameters": {
        8: 1,        # country tax code: UK
        9: 2024,     # tax price base year: the amounts of the 2024/25 tax year
        13: 20,      # number of tax outputs
        15: 3,       # UK tax function
        22: 1,       # contributions relieved at the marginal rate (bounds 21, 22)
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
        7: 2,        # lowest and highest wage rate of the grid
        8: 60,
        9: 20000,    # wealth upper bound at the youngest age, and its cap
        11: 2000000,
        13: 5,       # wage points at the youngest age and from PolicyParameters 70 on
        14: 7,
        17: 8,       # wealth points at the youngest age, from PolicyParameters 70 on
        18: 12,      # and above the age of forced retirement
        20: 10,
        23: 9,       # grid points of the occupational-pension axis
    },
    "SolverOptions": {
        1: 2,        # multilinear interpolation of the solved values
        2: 2,        # two search routines per grid point:
        3: 1,        # the line search (Brent) on consumption,
        4: 2,        # then the bounded simplex
    },
    "SinglesParameters": {
        8: 0.35,     # full-time hours as a share of the time budget, before
        9: 0.35,     # and from the state pension age
    },
    "CouplesParameters": {
        8: 0.7,      # the same for a couple
        11: 0.5,     # the first adult's share of a couple's full-time hours
        15: 0.7,
    },
    "GridOptions": {
        6: 1,        # grid slices: all ages in one slice, kept in memory
        15: 6,       # grid point of a single adult's maximum occupational pension
    },
    "SimulationFrameOptions": {
        1: 1000,     # population scale factor: one row per 1000 people of weight
        2: 0,        # simulated population size: 0 = from the starting records
        3: 2015,     # first simulated year
        4: 10,       # periods forward
        8: 2015,     # price year of the saved population
        10: 2005,    # highest birth year
        11: 1995,    # lowest birth year
        12: 3,       # birth cohorts (born 1995, 2000 and 2005)
        49: 1,       # years of pension contribution data
        75: 1,       # graduate-status parameters revised
        78: 1,       # check the starting records' regions
        89: 1,       # project regions when simulating
    },
    "EconomyOptions": {
        64: 3,       # regions
        66: 1,       # international migration
        67: 2,       # origin types of immigrants, less one
        68: 2015, 69: 2024,  # years of the immigration tables
        70: 2015, 71: 2024,  # years of the emigrants' origin shares
    },
    "HealthOptions": {
        1: 3,        # health states: good, fair, poor
        61: 1, 62: 1, 63: 1,  # weights of the reported states in the health draws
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
    ["job_settings", 0, 0, 0, 0, 0, 0, 1, 0, 300, 2015, 0, 0, 0, 0],
]


# UK tax function 3 in the TaxScheduleTable (job-table columns 23 to 25, one
# per pass: working age, second rules, pension age): income tax and national
# insurance of the 2024/25 tax year, weekly amounts (yearly / 52).
YEARLY = 52.0
TAX_SCHEDULE = {
    23: {
        6: 12570 / YEARLY,    # personal allowance
        7: 100000 / YEARLY,   # income above which it is withdrawn
        14: 0.5,              # at 50p in the pound
        9: 37700 / YEARLY,    # basic-rate band (taxable income)
        10: 112570 / YEARLY,  # higher-rate band ends: 125140 less the allowance
        102: 1.0e7, 103: 1.0e7, 104: 1.0e7,  # bands 4 to 6 unused
        11: 0.20, 12: 0.40, 13: 0.45,        # basic, higher and additional rates
        105: 0.45, 106: 0.45, 107: 0.45,
        17: 242.0,            # national insurance primary threshold
        18: 967.0,            # upper earnings limit
        19: 0.08,             # main rate from April 2024
        20: 0.02,             # rate above the upper earnings limit
    },
    24: {6: 12570 / YEARLY, 7: 100000 / YEARLY, 8: 0.5},
    25: {6: 12570 / YEARLY, 7: 100000 / YEARLY, 8: 1.0e7, 9: 0.5, 10: 1.0e7,
         14: 221.20,          # full new state pension, one adult and two
         15: 442.40,
         19: 218.15,          # pension credit standard minimum guarantee
         20: 189.80,
         22: 332.95,
         23: 301.22},
}

# Pension-age schedules (state pension age, earliest and latest age at which a
# pension may be taken, retirement thresholds of regimes 2 and 3): one age for
# every year, in the seven age elements of each block of PolicyParameters.
PENSION_AGES = {70: 66, 87: 55, 102: 60, 117: 65, 132: 75}
for base, age in PENSION_AGES.items():
    for offset in (0, 3, 5, 7, 10, 12, 14):
        OPTIONS["PolicyParameters"][base + offset] = age


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    book = os.path.join(here, "Job File1")
    os.makedirs(book, exist_ok=True)
    table = [[""] * COLUMNS for _ in range(ROWS)]
    for record, values in OPTIONS.items():
        for element, value in values.items():
            table[element - 1][COLUMN[record] - 1] = repr(value)
    for column, rows in TAX_SCHEDULE.items():
        for row, value in rows.items():
            table[row - 1][column - 1] = repr(value)
    with open(os.path.join(book, "job_table.csv"), "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow([HEADER.get(c, f"column{c}") for c in range(1, COLUMNS + 1)])
        w.writerows(table)
    with open(os.path.join(book, "settings.csv"), "w", newline="") as f:
        csv.writer(f, lineterminator="\n").writerows(SETTINGS)


if __name__ == "__main__":
    main()
