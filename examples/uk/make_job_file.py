#!/usr/bin/env python3
"""Writes the example job workbook "Job File1" (sheets job_table.csv and
settings.csv). The options below are the source of the example job: edit them
here and rerun, or edit the sheets directly with a spreadsheet.

Usage: make_job_file.py [--out DIR] [--records N]
  --out DIR    root directory to write "Job File1" into (default: this folder)
  --records N  starting records (default: counted from DIR/base_files/uk/starting_pop.dat)"""
import argparse
import csv
import math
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
        # A single adult's weight alone (element 9 down to 0.45, with
        # CouplesParameters 17 raised to keep a couple's at 0.39) moves single
        # adults from a blend of no work and full time to full time, but the
        # relative poverty of persons by no more than a point or two
        # (docs/developers.md, "The example's calibration history").
        8: 0.8,      # elasticity of substitution between consumption and leisure
        9: 0.65,     # weight of leisure
        10: 1.0,     # leisure valued alike after the state pension age
        4: 3.23,     # model version the job was set up for
        5: 70,       # age of forced retirement
        6: 20,       # youngest age of the life course
        7: 100,      # oldest age of the life course
        12: 2015,    # model price base year
        11: 1,       # occupational (workplace) pensions
        14: 0,       # lower bound of wealth: 0 (no borrowing), not from the tax calculation
        18: 1,       # adults modelled explicitly
        28: 1,       # solve the life-cycle model
        29: 1,       # simulate the population
    },
    "PolicyParameters": {
        8: 1,        # country tax code: UK
        9: 2019,     # tax price base year: the amounts of the 2019/20 tax year
        12: 20,      # standard tax outputs: none further (element 13 less 12)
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
    # Private pensions: one workplace pension for every employee (ModelOptions
    # element 11), the auto-enrolment of 2012-2018: everyone earning above the
    # trigger pays the minimum contributions of April 2019 on earnings up to
    # the upper limit into a pot that grows until the state pension age, when
    # a quarter is taken tax free and the rest buys a level life annuity.
    "PensionOptions": {
        16: 0,       # pension bounds in money, turned into annuity units by the load
        17: 1,       # pension axes of the grid, a single adult's at half a couple's
        33: 1000,    # upper income limit of personal pensions (weekly)
        # Real return on a pot (2015 prices), 2 % a year: element 180 grows the
        # workplace pot, in the solve as in the simulation; element 36 would grow
        # a personal pot (ModelOptions element 26, off here) and is kept at the
        # same rate.
        180: 0.02,
        36: 0.02,
        # largest pension values of the grid (money), a single adult's half of
        # them: a pot that would grow above the bound is held at it
        39: 1000000,  # personal,
        40: 1000000,  # occupational before the earliest pension age,
        41: 1000000,  # and from it
        156: 1,      # the pot buys an annuity at receipt
        160: 0.25,   # tax-free lump sum at receipt: a quarter of the pot
        162: 0.02,   # annuities priced at a real 2 %
        171: 10000 / 52,  # auto-enrolment earnings trigger 10,000 a year
        172: 50000 / 52,  # upper limit of qualifying earnings 50,000 a year
        174: 0.05,   # minimum employee contribution 5 %
        178: 0.03,   # minimum employer contribution 3 %
    },
    "ExpectationOptions": {
        1: 1.03,     # gross return factor on wealth
        2: 1.02,     # and on the home (the financial workbook's series 2 of the years)
        3: 1.02,     # yearly growth of the price index beyond its workbook years
        4: 1,        # one Gauss-Hermite node: the continuous shocks are absent
        12: 1,       # equivalence scales as they are
        # The age that splits the two rules by which the solve expects a
        # unit's wealth to change with its number of adults (elements 16 to
        # 19): below it a couple's parting is mostly a separation, from it on
        # mostly a death. In the example deaths overtake separations at 45
        # (ten clock runs: 52 deaths and 323 separations of couples whose
        # reference adult is below 45, 1,227 deaths and 44 separations from 45
        # on; 24 and 34 at 40-44, 41 and 13 at 45-49).
        14: 45,
        15: 10,
        # The couple's money at a separation: the reference adult keeps half of
        # the wealth (element 16, with the home's share in it), half of the
        # private pensions (element 20) and half of the ISA (element 29), the
        # partner takes the rest. An equal division is the courts' starting
        # point in England and Wales (the "yardstick of equality" of White v
        # White, House of Lords 2000, and the sharing principle of Miller;
        # McFarlane, 2006), and pensions are divided with the rest by a
        # pension sharing order (Welfare Reform and Pensions Act 1999).
        16: 0.5,
        20: 0.5,
        29: 0.5,
        # What the solve expects a single to hold when it forms a couple
        # (17 below the age of element 14, 19 from it on), as a multiple of
        # its own wealth: the simulation pools the two partners' wealth, and
        # of the example's new couples in which the adult holds any wealth of
        # its own the median pooled wealth is 1.45 times the adult's own (ten
        # clock runs, 1,607 such adults), about 1.5. The same multiple divides the next year's wealth of a
        # joining unit in the backward step.
        17: 1.5,
        # From the age of element 14 a parting is mostly a death, at which the
        # survivor keeps the couple's wealth (the simulation moves all of it
        # to the survivor), so the solve expects the whole of it (below that
        # age it expects the half of element 16, a separation's).
        18: 1,
        19: 1.5,
        # The survivor's share of the couple's private pensions at a death. Both
        # records of a couple hold the couple's pooled pensions, so the share is
        # of both adults' pensions: the survivor keeps its own half and takes a
        # part of the partner's. An annuity in payment pays the survivor half
        # the partner's pension, the usual survivor's pension of a joint-life
        # annuity and of a workplace scheme (the legal minimum on contracted-out
        # rights, Pension Schemes Act 1993): 0.5 + 0.5 x 0.5 = 0.75 of the
        # couple's. A pot not yet in payment passes whole to the survivor
        # (the death benefits of a defined-contribution pot since the pension
        # freedoms of April 2015): 1. Of the example's widowhoods with a
        # private pension seven in ten hold an annuity in payment and three in
        # ten a pot: 0.7 x 0.75 + 0.3 x 1, about 0.8 (docs/guide.md,
        # "What the example job is").
        22: 0.8,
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
        # grid points of the occupational-pension axis (0, the bound and twice
        # it, PensionOptions 40 and 41): at the youngest age, from
        # PolicyParameters 70 on and above the age of forced retirement. Every
        # point more costs a few seconds of the solution.
        23: 3,
        24: 3,
        26: 3,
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
                     # age (the job-table column 16 the load fills with it): an
                     # hourly pay 10 % below full time's, the within-person gap of
                     # British studies (the raw gap of ASHE 2019 is about a third)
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
        # The wage axis is spaced in logs of the wage plus 800 a week, so that
        # its points lie closer together at the low earnings where most
        # young single adults are and where their choice of work changes:
        # the youngest age's five points lie at 60, 522, 1232, 2323 and 4000
        # a week, where equally spaced they lie at 60, 1045, 2030, 3015 and
        # 4000. Consumption interpolated between points that chose different
        # work can exceed what the unit's own work pays for; with the points
        # closer together it does so less often and by less, at no cost in
        # time (docs/developers.md, "The wage axis and the consumption cut").
        1: 1,        # wage axis in logs,
        3: 800,      # of the wage plus 800
        6: 1,        # grid slices: all ages in one slice, kept in memory
        15: 2,       # grid point of a single adult's maximum occupational pension
                     # (the second of the axis's three: half a couple's bound)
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
        35: 1,       # private pension values of the starting records taken as they are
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
                     # state (ModelOptions 45), so here it changes nothing.
                     # Health as a state would pay the disability benefits, but
                     # makes the solve some seven times longer from 61 on
                     # (element 7 at 60) and some 25 times at every age
                     # (element 3), too long for the example
                     # (docs/developers.md, calibration history).
                     # Elements 15-17, the highest employment by state, are
                     # read only with element 45 (caps in use), so left unset
                     # they cap nothing.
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
# (yearly / 52), in 2019 prices (PolicyParameters element 9). Every cell names
# the 2019/20 figure it holds (HMRC and DWP rates of April 2019), or says why
# it departs from it.
YEARLY = 52.0
TAX_CELLS = {  # (row, table column): value
    # ---- income tax (all passes)
    (6, 1): 12500 / YEARLY,      # personal allowance 12,500 a year
    (7, 1): 100000 / YEARLY,     # income from which the allowance is withdrawn, 100,000
    (14, 1): 0.5,                # withdrawn by 1 for every 2 above it
    (9, 1): 37500 / YEARLY,      # basic-rate band 37,500 of income after allowances
    (10, 1): 150000 / YEARLY,    # additional rate from 150,000 (no allowance is left there)
    (102, 1): 1e6, (103, 1): 1e6, (104, 1): 1e6,  # no fourth to sixth band
    (11, 1): 0.20,               # basic rate 20 %
    (12, 1): 0.40,               # higher rate 40 %
    (13, 1): 0.45,               # additional rate 45 %
    (105, 1): 0.45, (106, 1): 0.45, (107, 1): 0.45,  # the unused bands at the additional rate
    (6, 2): 12500 / YEARLY,      # the better-off pass: personal allowance 12,500,
    (7, 2): 100000 / YEARLY,     # withdrawn from 100,000
    (8, 2): 0.5,                 # by 1 for every 2
    (6, 3): 12500 / YEARLY,      # the pension pass: personal allowance 12,500 (no age
    (7, 3): 100000 / YEARLY,     # allowance since 2016/17), withdrawn from 100,000
    (8, 3): 1e6,                 # by 1 for every 2, with no second withdrawal
    (9, 3): 0.5, (10, 3): 1e6, (11, 3): 0.5,
    # ---- National Insurance, class 1 employees
    (17, 1): 166.0,              # primary threshold 166 a week
    (18, 1): 962.0,              # upper earnings limit 962 a week
    (19, 1): 0.12,               # main rate 12 %
    (20, 1): 0.02,               # rate above the upper earnings limit 2 %
    (100, 1): 0.016,             # contracted-out rebate 1.6 % (contracting out ended in
                                 # April 2016; no unit of the example is contracted out)
    # ---- savings income
    (200, 1): 5000 / YEARLY,     # starting rate for savings 0 % on 5,000
    (201, 1): 37500 / YEARLY,    # personal savings allowance of a basic-rate taxpayer,
    (202, 1): 1000 / YEARLY,     # 1,000,
    (203, 1): 150000 / YEARLY,   # and of a higher-rate taxpayer,
    (204, 1): 500 / YEARLY,      # 500; none at the additional rate
    # ---- carer's allowance: 66.15 a week while earnings are 123 a week or less
    # and nothing above (a cliff: the limit and the full-amount limit are the
    # same, so earnings of exactly 123 pay none, a penny stricter than the law)
    (191, 1): 66.15,             # carer's allowance 66.15
    (192, 1): 123.0,             # earnings up to which it is paid in full, 123
    (193, 1): 1.0,               # (no taper between the two limits)
    (194, 1): 123.0,             # earnings limit 123
    (196, 1): 36.85,             # carer premium 36.85
    # ---- attendance allowance and disability living allowance (the health
    # thresholds lie above the example's three health states: none is paid)
    (181, 1): 58.70, (182, 1): 6,   # attendance allowance lower rate 58.70
    (183, 1): 87.65, (184, 1): 8,   # and higher rate 87.65
    (156, 1): 23.20, (157, 1): 5,   # DLA care component: lowest rate 23.20,
    (158, 1): 58.70, (159, 1): 7,   # middle rate 58.70,
    (160, 1): 87.65, (161, 1): 9,   # highest rate 87.65
    (163, 1): 23.20, (164, 1): 6,   # DLA mobility component: lower rate 23.20,
    (165, 1): 61.20, (166, 1): 8,   # higher rate 61.20
    (170, 1): 3220,              # working tax credit disabled worker element 3,220 a year
    (171, 1): 1390,              # and severe disability element 1,390
    (174, 1): 34.35,             # disability premium, single 34.35
    (175, 1): 48.95,             # and couple 48.95
    (177, 1): 65.85,             # severe disability premium 65.85
    # ---- jobseeker's allowance and income support
    (69, 1): 73.10,              # personal allowance, single aged 25 or over, 73.10
    (70, 1): 73.10,              # lone parent aged 18 or over, 73.10
    (71, 1): 114.85,             # couple, both 18 or over, 114.85
    # Income support has had no child additions since 2004 (new claims; the
    # last were moved to child tax credit by 2012): children's needs are met by
    # child tax credit and child benefit.
    (74, 1): 0.0, (75, 1): 0.0, (76, 1): 0.0,
    # Support for mortgage interest has been a loan, not a benefit, since April
    # 2018, so no mortgage cost is met by income support, employment and
    # support allowance or pension credit.
    (72, 1): 0.0,                # loan limit of the housing costs met (200,000 in law)
    (73, 1): 0.0261,             # the standard interest rate of 2019/20, 2.61 %
    (114, 1): 6000,              # lower capital limit 6,000 for a single adult
    (115, 1): 6000,              # and for a couple, 6,000
    (116, 1): 0.004,             # tariff income of 1 a week for every 250 above it
    (12, 2): 73.10,              # the better-off pass: single 73.10,
    (13, 2): 114.85,             # couple 114.85,
    (39, 2): 6000, (40, 2): 6000,  # lower capital limits 6,000,
    (41, 2): 0.004,              # tariff income 1 in 250
    # ---- pension credit and the state pension
    (19, 3): 167.25,             # standard minimum guarantee, single 167.25
    (22, 3): 255.25,             # and couple 255.25
    # The savings credit (thresholds 144.38 and 229.67 in 2019/20) is in law
    # only for people who reached the state pension age before 6 April 2016.
    # The rule cannot tell cohorts apart, and every pensioner of the example
    # draws the new state pension of 168.60, above the guarantee, the pension
    # of those who cannot have it: the credit is withdrawn in full above the
    # threshold (element 25 at 1), so none is paid and a pensioner's income is
    # topped up to the guarantee alone. Paid to all, it would give 13.18 a
    # week to every single pensioner on the state pension alone.
    (20, 3): 144.38,             # savings credit threshold, single 144.38 (not binding)
    (23, 3): 229.67,             # and couple 229.67 (not binding)
    (24, 3): 1.0,                # income above the guarantee withdraws it pound for pound
    (25, 3): 1.0,                # no savings credit (see above; 0.4 in law for the
                                 # cohorts that have it)
    # Yearly growth from the 2019/20 amounts (and back from them before 2019),
    # real since the rules are in 2019 prices: 1 % for the guarantee and the
    # state pension, the real growth of earnings that the triple lock's
    # earnings link gives while prices rise by about 2 % (docs/developers.md,
    # "The growth of the state pension": with the survivors' and the separated
    # partners' shares of the couple's pensions the example's pensioner
    # poverty stays in its band at 1 %, as it did not when a survivor kept
    # none of them), 2 % for the savings credit threshold (not binding)
    (34, 3): 0.01,
    (35, 3): 0.02,
    (36, 3): 0.01,
    (14, 3): 168.60,             # full new state pension 168.60 a person
    (15, 3): 337.20,             # and for a couple, 2 x 168.60
    (39, 3): 10000, (40, 3): 10000,  # capital disregarded, 10,000,
    (41, 3): 0.002,              # tariff income of 1 a week for every 500 above it
    (51, 3): 200,                # winter fuel payment 200 a year below 80
    (52, 3): 300,                # and 300 from 80
    # ---- employment and support allowance (income-related)
    (143, 1): 73.10,             # personal allowance, single 25 or over, 73.10
    (144, 1): 114.85,            # couple 114.85
    (146, 1): 29.05, (147, 1): 6,   # work-related activity component 29.05
    (148, 1): 38.55, (149, 1): 8,   # support component 38.55
    (151, 1): 6000, (152, 1): 6000,  # lower capital limit 6,000, single and couple
    (153, 1): 0.004,             # tariff income 1 in 250
    # ---- working tax credit and child tax credit (yearly amounts)
    (23, 1): 1960 / YEARLY,      # WTC basic element 1,960
    (24, 1): 2010 / YEARLY,      # couple and lone-parent element 2,010
    (25, 1): 810 / YEARLY,       # 30-hour element 810
    (26, 1): 175,                # childcare element: most costs met, one child 175 a week
    (27, 1): 300,                # two or more children 300 a week
    (28, 1): 0.7,                # share of childcare costs met, 70 %
    (29, 1): 6420 / YEARLY,      # income threshold 6,420
    (30, 1): 0.41,               # withdrawal rate 41 %
    (31, 1): 1e6, (32, 1): 0.41,  # (one withdrawal rate throughout)
    (33, 1): 26 / YEARLY,        # minimum award 26 a year
    # The age from which a parent in part-time work qualifies: in law 16 for a
    # parent working 16 hours or more (25 is the age of the childless working
    # 30 hours, whom the rule lets in at any age through the full-time code).
    (34, 1): 16,
    (36, 1): 545 / YEARLY,       # CTC family element 545
    (38, 1): 2780 / YEARLY,      # child element 2,780
    (39, 1): 16385 / YEARLY,     # income threshold of a family with CTC only, 16,385
    (40, 1): 0.41, (41, 1): 1e6, (42, 1): 0.41,  # withdrawn at 41 %
    (108, 1): 2,                 # children whose childcare the element weights fully
    (109, 1): 10,                # children with a child element (the two-child limit
                                 # of 2017 binds only births from April 2017)
    # ---- child benefit
    (64, 1): 20.70,              # eldest child 20.70
    (65, 1): 13.70,              # each other child 13.70
    # ---- council tax by bedrooms: England's average band D was 1,750 a year
    # in 2019/20 (33.65 a week): a couple pays about band B (26.17) for one or
    # two rooms, more for more rooms; a single adult 75 % of it (the single
    # person discount)
    (81, 1): 22, (82, 1): 28,    # one room: single, couple
    (87, 1): 28, (88, 1): 34,    # two rooms
    (93, 1): 34, (94, 1): 40,    # three rooms
    (97, 1): 40, (98, 1): 46,    # four or more
    # ---- housing benefit: the maximum rents are local housing allowances
    # near England's 2019/20 medians outside London (one bedroom about 100,
    # two 125, three 150, four 180 a week)
    (80, 1): 100, (86, 1): 125, (92, 1): 150, (96, 1): 180,
    (45, 1): 73.10,              # personal allowance, single 25 or over, 73.10
    (46, 1): 73.10,              # lone parent 73.10
    (47, 1): 114.85,             # couple 114.85
    (48, 1): 66.90,              # each child 66.90
    # The family premium (17.45) is paid only on claims made before May 2016:
    # the simulated years are mostly after it and the rule cannot tell a claim's
    # start, so none is paid.
    (49, 1): 0.0,
    (16, 2): 73.10,              # the better-off pass: single 73.10,
    (17, 2): 114.85,             # couple 114.85,
    (18, 2): 66.90,              # each child 66.90,
    (19, 2): 0.0,                # no family premium (as row 49)
    (29, 3): 167.25,             # personal allowance at pension age, single 167.25
    (30, 3): 255.25,             # and couple 255.25
    (51, 1): 1,                  # council tax support (council tax reduction) is paid
    (55, 1): 17.10,              # additional earnings disregard 17.10, of those working
                                 # full time or parents in work
    (56, 1): 0.65,               # housing benefit withdrawal rate 65 %
    (57, 1): 0.2,                # council tax support withdrawal rate 20 %
    (60, 1): 0.5,                # minimum award of housing benefit 0.50 a week
    (61, 1): 0.5,                # and of council tax support
    (112, 1): 18,                # age from which housing benefit is paid, 18
    # ---- integrated credit: off (row 119 is not set); its cells are kept for
    # a job that turns it on (year from which it holds, taper 63 %, work
    # allowances, childcare)
    (120, 1): 2013, (121, 1): 0.63, (123, 1): 100, (124, 1): 170, (126, 1): 100,
    (127, 1): 170, (130, 1): 50, (131, 1): 100, (133, 1): 50, (134, 1): 100,
    (136, 1): 100, (137, 1): 1000, (138, 1): 0.7, (139, 1): 15000,
    # ---- benefit cap outside London
    (110, 1): 20000 / YEARLY,    # couples and families 20,000 a year (384.62 a week)
    (111, 1): 13400 / YEARLY,    # single adults 13,400 a year (257.69 a week)
    (198, 1): 1,                 # carers are exempt
    # ---- pension ages of the tax rules
    (1, 2): 1, (2, 2): 1,        # both pension-age schedules in use,
    (84, 2): 66,                 # state pension age 66 (from October 2020; 65 to 66
    (104, 2): 66,                # before it, not told apart here) and pension credit age 66
    (105, 2): 2100,              # schedule B holds in every simulated year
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
# The latest age of pension receipt is the state pension age: private pensions
# are taken with it (there is no choice of timing), and a starting adult above
# it holds an annuity in payment, whose value the record gives.
PENSION_AGES = {70: 66, 87: 55, 102: 60, 117: 65, 132: 66}
for base, age in PENSION_AGES.items():
    for offset in (0, 3, 5, 7, 10, 12, 14):
        OPTIONS["PolicyParameters"][base + offset] = age


# Housing: whether a unit owns its home, has a mortgage and how large it is,
# by age band and liquid wealth W (logistic in ln W, HousingParameters), and
# the rent of a unit that does not own, between a social and a private rent by
# its income per equivalent adult. The English Housing Survey of 2015-2019 has
# some 35 % of households renting (social 17 %, private 19 %), 30 % buying with
# a mortgage and 35 % owning outright, ownership rising from four in ten at
# 25-34 to eight in ten above 65, mortgages ending in the fifties; the average
# social rent of 2019/20 was about 95 a week and the private one about 200
# (England; 160 outside London), 2015 prices some 8 % less.
HOME_SHARE = 0.5
OWNERSHIP_BANDS = (25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 999)
# wealth (2015 pounds) at which half of the single adults of a band own their
# home; a couple owns at 70 % of it per adult. A couple's wealth is both
# adults' (each starting record of a couple holds the unit's), so the couples'
# curves below are those of the singles at the wealth per adult: at COUPLE_ADULTS
# times the single's wealth.
OWNERSHIP_MIDPOINT = (60000, 40000, 30000, 25000, 22000, 20000, 18000, 17000, 16000,
                      16000, 16000, 16000, 16000, 16000)
OWNERSHIP_SLOPE = 1.5
MORTGAGE_BANDS = (30, 40, 50, 60, 70, 999)
MORTGAGE_AT_50000 = (0.9, 0.85, 0.8, 0.65, 0.35, 0.03)  # owners with a mortgage, at 50,000
MORTGAGE_SLOPE = -0.3
SIZE_BANDS = (25, 30, 35, 40, 45, 50, 55, 60, 999)
SIZE_AT_30000 = (6, 5, 4, 3, 2.5, 2, 1.5, 1, 0.5)  # mortgage debt per pound of home equity
SIZE_SLOPE = -1.0
COUPLE_ADULTS = 2
HOUSING = {
    1: 0.0,          # no growth of the wealth thresholds (2015 prices)
    2: 5000,         # wealth at or below which no one owns
    3: 1e9,          # and above which everyone does: none
    131: 0.06,       # mortgage payments a year: 6 % of the debt (interest and capital)
    # weekly rents (social, private) of 2015 by rooms: one room, a single adult
    # under 35 (the shared-accommodation rate); one room otherwise; 2; 3; 4 or more
    136: 70, 144: 95, 137: 80, 145: 130, 138: 80, 146: 130, 139: 90, 147: 150,
    140: 100, 148: 175, 141: 115, 149: 220,
    133: 0,          # (no younger-couple case of one room)
    134: 34,         # the shared-accommodation rate applies up to 34
    142: 150,        # income per equivalent adult up to which the rent is social,
    150: 450,        # and from which it is private
}
for k, (band, w50) in enumerate(zip(OWNERSHIP_BANDS, OWNERSHIP_MIDPOINT)):
    for first, factor in ((6, 1.0), (35, 0.7 * COUPLE_ADULTS)):   # single adults, couples
        HOUSING[first + 2 * k] = round(-OWNERSHIP_SLOPE * math.log(w50 * factor), 4)
        HOUSING[first + 2 * k + 1] = OWNERSHIP_SLOPE
for k, p in enumerate(MORTGAGE_AT_50000):
    for first, adults in ((66, 1), (79, COUPLE_ADULTS)):
        HOUSING[first + 2 * k] = round(math.log(p / (1 - p)) - MORTGAGE_SLOPE * math.log(50000 * adults), 4)
        HOUSING[first + 2 * k + 1] = MORTGAGE_SLOPE
for k, m in enumerate(SIZE_AT_30000):
    for first, adults in ((93, 1), (112, COUPLE_ADULTS)):
        HOUSING[first + 2 * k] = round(m - SIZE_SLOPE * math.log(30000 * adults), 4)
        HOUSING[first + 2 * k + 1] = SIZE_SLOPE
OPTIONS["HousingParameters"] = HOUSING


# Per-age columns of the job table: earnings of part-time work as a share of
# full-time earnings, single adults (column 16) and couples (column 17, the
# unit's earnings with one adult part time and none full time). Without a
# wage equation the load fills both columns with SinglesParameters element 7
# and CouplesParameters element 14 at every age (unless ModelOptions element
# 58 keeps the workbook's columns); the columns hold the same values here.
AGE_COLUMNS = {16: OPTIONS["SinglesParameters"][7], 17: OPTIONS["CouplesParameters"][14],
               9: HOME_SHARE,  # share of an owner's wealth held in the home
               10: 0.0,        # the home's return is not taxable income (none here)
               12: 1.0}        # housing benefit and council tax support taken up, and
                               # a unit that does not own its home pays rent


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
