#!/usr/bin/env python3
"""Writes the base-files set "uk" of the example job: the seven parameter
workbooks, the migration tables and starting_pop.dat. Each workbook is a folder
of CSV sheets, one per table (docs/reference.md, "Parameter workbooks", gives
every sheet's form). The figures are small, rounded stand-ins of the order of the UK
published ones (ONS life tables, marriage, divorce and birth statistics, ONS CPI
2015 = 100, FTSE All-Share returns, ASHE earnings profiles): plausible, not
authoritative. Rerun to rebuild; the output is deterministic.

Usage: make_base_files.py [--records N] [--out DIR]
  --records N  adult records of starting_pop.dat (default 3000); the migration
               tables are scaled with it, so one record stays one simulated row
  --out DIR    folder of the base-files set (default: this script's folder)"""
import argparse
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = HERE                     # set by --out
RECORDS = 3000                 # set by --records
PERSONS_PER_RECORD = 1000      # record weight; SimulationFrameOptions element 1 of the job
AGES = range(20, 101)          # the model's ages, ModelOptions elements 6 and 7
WORK_AGES = range(20, 71)      # working lifetime (the option rules' forced retirement at 70)
LAST_PROFILE_AGE = 65          # profile values are held at their age-65 level beyond it
YEARS = range(2015, 2027)      # years of the age-by-year tables: the simulated
                               # years 2015-2024 and the next year they look ahead to
SERIES_YEARS = range(2010, 2027)
HEALTH_STATES = 3              # HealthOptions element 1: good, fair, poor
REGIONS = 3                    # EconomyOptions element 64
ORIGIN_TYPES = 1               # EconomyOptions 67 x 66 + 1
MIGRATION_YEARS = 10           # EconomyOptions 69 - 68 + 1 and 71 - 70 + 1
CONTRIBUTION_YEARS = 1         # SimulationFrameOptions element 49


def fmt(v):
    if isinstance(v, str):
        return v
    if v == int(v) and abs(v) < 1e9:
        return str(int(v))
    return f"{v:.6g}"


def write(workbook, sheet, rows):
    folder = os.path.join(OUT, workbook)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, sheet + ".csv"), "w") as f:
        for row in rows:
            f.write(",".join(fmt(v) for v in row) + "\n")


def profile_age(ages, a):
    """The age whose values a row of a working-lifetime profile holds."""
    return min(a, LAST_PROFILE_AGE) if ages is WORK_AGES else a


def age_by_year(workbook, t, ages, years, value, extras=(), extra_values=None):
    """Ages down, years across; `extras` name the columns ahead of the years."""
    rows = [["age", *extras, *years]]
    for a in ages:
        v = profile_age(ages, a)
        lead = extra_values(v) if extra_values else []
        rows.append([a, *lead, *[value(v, y) for y in years]])
    write(workbook, f"table{t}", rows)


def age_by_number(workbook, t, ages, columns, value, first_label=1):
    """Ages down, `columns` columns read by position; the labels rise by one
    from `first_label` (the first year, for tables whose columns hold years)."""
    rows = [["age", *range(first_label, first_label + columns)]]
    rows += [[a, *[value(profile_age(ages, a), j) for j in range(1, columns + 1)]] for a in ages]
    write(workbook, f"table{t}", rows)


def keyed(workbook, sheet, keys, counts, width, value):
    rows = [[*keys, *range(1, width + 1)]]

    def walk(prefix, depth):
        if depth == len(counts):
            rows.append([*prefix, *[value(*prefix, v) for v in range(1, width + 1)]])
            return
        for k in range(1, counts[depth] + 1):
            walk(prefix + [k], depth + 1)

    walk([], 0)
    write(workbook, sheet, rows)


def bell(a, peak, spread):
    return math.exp(-0.5 * ((a - peak) / spread) ** 2)


# ---- DEMOGRAPHIC PARAMETERS ---------------------------------------------------
# Tables 1 and 2 hold death rates per 100,000 (100,000 is certain death); the
# separation, marriage and birth tables (3-30, 33-42) hold yearly
# probabilities; tables 31 and 32 the expected children of a unit.
DEMOG = "DEMOGRAPHIC PARAMETERS"


def per_100000(rate):
    """A yearly probability from a rate per 100,000."""
    return round(rate / 1e5, 7)


def death_rate(a, y, women):
    """Gompertz-Makeham mortality near the ONS 2015 life tables (q about 0.0005
    at 20, 0.01 at 60, 0.06 at 80, 0.17 at 90 for men; women at 62 % of the
    men's rate), improving 1 % a year, certain at the last age."""
    if a >= 100:
        return 100000.0
    m = (0.0003 + math.exp(-10.29 + 0.0946 * a)) * (0.62 if women else 1.0) * 0.99 ** (y - 2015)
    return round(min(100000.0, 1e5 * m), 1)


def separation_rate(a):
    return per_100000(60 + 1800 * bell(a, 28, 9))


def marriage_rate(a):
    return per_100000(80 + 7500 * bell(a, 30, 6))


def demographic_value(t, a, y):
    if t in (1, 2):
        return death_rate(a, y, t == 2)
    if 3 <= t <= 16:                     # separation, men 3-9, women 10-16
        return separation_rate(a + (2 if t >= 10 else 0))
    if 17 <= t <= 30:                    # marriage, men 17-23, women 24-30
        return marriage_rate(a + (2 if t >= 24 else 0))
    if t == 31:                          # expected children, single woman's unit
        return round(0.6 * bell(a, 33, 9), 3)
    if t == 32:                          # expected children, couple's unit
        return round(1.8 * bell(a, 38, 8), 3)
    # yearly probabilities of a birth to a unit, by the age of its reference
    # adult (the first record of a couple, the man here), from births per
    # 100,000 units: couples 33-37, singles (men and women) 38-42, by
    # children 0..4+. They give some 15 births a year per 1,000 adults, the
    # rate of England and Wales in 2015 (about 700,000 births, 44 million
    # adults of 20 and over).
    couple = t <= 37
    children = (t - 33) if couple else (t - 38)
    peak = {0: 30, 1: 32, 2: 34, 3: 35, 4: 36}[children] - (4 if not couple else 0)
    scale = ({0: 19000, 1: 24000, 2: 7500, 3: 5000, 4: 3750} if couple
             else {0: 4400, 1: 5000, 2: 3100, 3: 1900, 4: 1250})[children]
    return per_100000(scale * bell(a, peak, 5.0)) if a <= 49 else 0.0


def demographic_leads(t, a):
    now, later = demographic_value(t, a, 2015), demographic_value(t, a, 2020)
    if t in (1, 2) and a < 100:          # mortality: higher in the past, lower ahead
        return [round(min(1e5, now * 1.4), 1), round(later * 0.7, 1)]
    return [now, later]


def make_demographic():
    for t in range(1, 43):
        age_by_year(DEMOG, t, AGES, YEARS, lambda a, y, t=t: demographic_value(t, a, y),
                    ("lead1", "lead2"), lambda a, t=t: demographic_leads(t, a))


# ---- FINANCIAL PARAMETERS -----------------------------------------------------
FIN = "FINANCIAL PARAMETERS"
# FTSE All-Share total returns and ONS CPI (2015 = 100), 2010 to 2026, the
# last years an assumption
EQUITY = [0.145, -0.035, 0.122, 0.208, 0.012, 0.010, 0.168, 0.131, -0.095, 0.192, -0.098,
          0.183, 0.003, 0.079, 0.095, 0.06, 0.06]
CPI = [89.4, 93.4, 96.1, 98.5, 99.6, 100.0, 100.7, 103.4, 105.9, 107.8, 108.7,
       111.5, 121.7, 130.5, 133.9, 137.2, 140.0]
SERIES = {  # table: value by year index
    1: lambda i: EQUITY[i],                  # risky return
    2: lambda i: 0.02,                       # return on the home: a real 2 % a year
                                             # (ExpectationOptions element 2 of the job,
                                             # with which the rules are solved)
    3: lambda i: 0.015 - 0.001 * i,          # safe return
    4: lambda i: 0.5,                        # borrowing rates without debt and at the
    5: lambda i: 0.3,                        # debt ceiling (none borrows: wealth >= 0)
    6: lambda i: CPI[i],                     # price index
    7: lambda i: 1.0,                        # wage indices of all employees, non-graduates
    8: lambda i: 1.0,                        # and graduates: the profiles carry the growth
    9: lambda i: 1.0,
}


REAL_EARNINGS_GROWTH = 1.01  # a year, as the wage profiles grow


def unemployment_rate(a, y):
    """The probability of no wage offer in a year (EmploymentOptions element 3),
    drawn afresh every year: at 25-54 about 18 %, the unemployed (about 4 % of
    adults in the LFS of 2015), those kept out of work by long-term sickness
    or disability (about 7 %) and those looking after a family (about 7 %),
    whom the example does not model otherwise; higher among the young and
    after 50. The rest of the non-employed choose it."""
    return round(0.18 + 0.10 * math.exp(-(a - 20) / 6) + 0.004 * max(0, a - 50)
                 - 0.002 * (y - 2015), 4)


def make_financial():
    for t, f in SERIES.items():
        write(FIN, f"table{t}", [["year", "value"],
                                 *[[y, round(f(i), 4)] for i, y in enumerate(SERIES_YEARS)]])
    # table 10: eight pairs (log mean, log variance) of the first wage of a
    # student who leaves study: full-time earnings at 22, singles then couples
    rows = [["year", *range(1, 17)]]
    for y in SERIES_YEARS:
        pairs = [(log_wage(22, y, GROUPS[0 if p < 4 else 3][0]), 0.15) for p in range(8)]
        rows.append([y, *[v for p in pairs for v in p]])
    write(FIN, "table10", rows)
    # table 11: committed expenditure of seven age bands; none, since the
    # example's working-age regime pays no out-of-work benefit that would meet it
    bands = [0.0] * 7
    rows = [["year", *range(1, 8)], ["lead1", *[round(b * 0.9, 3) for b in bands]],
            ["lead2", *[round(b * 1.1, 3) for b in bands]]]
    rows += [[y, *[round(b * (1 + 0.005 * (y - 2015)), 4) for b in bands]] for y in SERIES_YEARS]
    write(FIN, "table11", rows)
    for t in range(12, 18):              # unemployment rates, with the age-only rate
        age_by_year(FIN, t, WORK_AGES, YEARS, unemployment_rate, ("age_only",),
                    lambda a: [unemployment_rate(a, 2015)])
    for t, (premium, _) in zip(range(18, 24), GROUPS):   # wage factors
        wage_factor_table(FIN, t, premium)
    for t in range(24, 30):              # tax residuals and further age-by-year items
        age_by_year(FIN, t, WORK_AGES, YEARS, lambda a, y: 0.0)
    # The yearly series (ExpectationOptions element 52 of the job): 1-4 the
    # minimum hourly rates; 5-9 the uprating series of the tax rules: 5 the
    # income tax allowances and bands and the National Insurance limits, 6 the
    # capital and earnings limits of the benefits, 7 the benefit amounts, 8
    # rents (the model's and housing benefit's maximum rents) and council tax,
    # 9 childcare costs; 10 the model's money limits and thresholds (the
    # pension contribution trigger and limits among them); 11 the ISA
    # allowance. Money is in 2015 prices, so the series are real: each grows
    # with the real earnings of the wage profiles (1 % a year, log_wage
    # below), and the rules, rents and costs keep their relation to earnings
    # over the years. Each is 1 in 2015; the tax rules take its ratio to the
    # tax base year.
    growth = [REAL_EARNINGS_GROWTH] * 11
    rows = [["year", *range(1, len(growth) + 1)]]
    rows += [[y, *[round(g ** (y - 2015), 4) for g in growth]] for y in SERIES_YEARS]
    write(FIN, "yearly_series", rows)
    keyed(FIN, "pension_contributions", ["year", "row"], [CONTRIBUTION_YEARS, 99], 8,
          lambda year, row, c: round(0.02 + 0.0004 * row + 0.005 * (c - 1), 4))


# ---- wage profiles: log weekly full-time earnings peaking in mid-life -------
# ASHE 2015 gives median full-time weekly earnings of about 420 at 22-29, 580
# at 30-39, 620 at 40-49 and 570 at 50-59; means run some 15 % higher. The
# profile is of a single adult in 2015 prices, growing 1 % a year in real
# terms. It is the full-time earnings every adult could have, those who do
# not work included; it stands 10 % below the ASHE figures, since those who
# choose full-time work in the example are the better paid.
def log_wage(a, y, premium=0.0):
    x = min(a, LAST_PROFILE_AGE) - 20
    return round(5.96 + premium + 0.060 * x - 0.0012 * x * x + 0.01 * (y - 2015), 4)


def wage_variance(a, base=0.10):
    return round(base + 0.001 * (a - 20), 4)


def profile_pair(workbook, t_level, t_variance, premium, variance=0.25):
    age_by_year(workbook, t_level, WORK_AGES, YEARS, lambda a, y: log_wage(a, y, premium))
    age_by_year(workbook, t_variance, WORK_AGES, YEARS, lambda a, y: wage_variance(a, variance))


def wage_factor_table(workbook, t, premium):
    """A log human-capital profile: the log wage of the group by age and year,
    the value before the first year and the change along a cohort (drift)."""
    first = YEARS[0]
    age_by_year(workbook, t, WORK_AGES, YEARS, lambda a, y: log_wage(a, y, premium),
                ("before", "drift"),
                lambda a: [log_wage(a, first, premium),
                           round(log_wage(a, first + 1, premium) - log_wage(a - 1, first, premium), 4)])


# (log premium over a single adult, variance) in workbook table order: single,
# single non-graduate, single graduate, couple, couple non-graduate, couple
# graduate. A couple's human capital is the sum of both adults' full-time
# earnings, so its profile stands about ln 1.8 above a single's.
GROUPS = [(0.0, 0.10), (-0.08, 0.09), (0.30, 0.12), (0.55, 0.10), (0.47, 0.09), (0.85, 0.12)]


def make_self_employment():
    wb = "SELF EMPLOYMENT PARAMETERS"
    age_by_number(wb, 1, WORK_AGES, 2, lambda a, j: round(0.02 + 0.002 * (a - 20), 4) if j == 1
                  else round(0.12 - 0.001 * (a - 20), 4))
    wage_factor_table(wb, 2, -0.05)
    wage_factor_table(wb, 3, 0.50)
    profile_pair(wb, 4, 5, -0.05, 0.40)
    profile_pair(wb, 6, 7, 0.05, 0.40)


def make_employee():
    for g, (premium, variance) in enumerate(GROUPS):
        profile_pair("EMPLOYEE WAGE PARAMETERS", 2 * g + 1, 2 * g + 2, premium, variance)


def make_public_employee():
    wb = "PUBLIC EMPLOYEE PARAMETERS"
    for g, (premium, variance) in enumerate(GROUPS):
        profile_pair(wb, 2 * g + 1, 2 * g + 2, premium + 0.05, variance * 0.8)
    for t, (premium, _) in zip(range(13, 19), GROUPS):
        wage_factor_table(wb, t, premium + 0.05)


def make_non_graduate():
    wb = "NONGRADUATE PARAMETERS"
    # The education transitions of two calendar years, labelled with them
    # (labels rise by one): 2015's up to 2015, 2016's from 2016 on.
    write(wb, "table1", [["row", 2015, 2016], *[[r, 0.5, 0.5] for r in range(1, 43)]])
    # Columns 5-8 and 9-12 are the wage factors of the first and last year of
    # the columns' span, labelled with the years 2015-2026.
    age_by_number(wb, 2, WORK_AGES, 12, lambda a, j: 1.0, first_label=YEARS[0])
    for t in range(3, 11):
        if t % 2:
            age_by_year(wb, t, WORK_AGES, YEARS, unemployment_rate)
        else:
            age_by_year(wb, t, WORK_AGES, YEARS, lambda a, y: 1.0)


def health_move(a, frm, to):
    """Yearly probability of health state `to` from `frm`; worse with age."""
    worse = min(0.3, 0.01 + 0.003 * (a - 20))
    p = {(1, 1): 1 - worse, (1, 2): worse * 0.8, (1, 3): worse * 0.2,
         (2, 1): 0.25, (2, 2): 0.65 - worse / 2, (2, 3): 0.10 + worse / 2,
         (3, 1): 0.05, (3, 2): 0.15, (3, 3): 0.80}[(frm, to)]
    return round(p, 4)


def health_share(a, state):
    """The share of adults of age `a` in health state `state`, the shares the
    starting records are drawn with (health_state)."""
    poor = min(0.35, 0.02 + 0.004 * (a - 20))
    fair = min(0.35, 0.10 + 0.003 * (a - 20))
    return round((1 - poor - fair, fair, poor)[state - 1], 4)


def offer_less_by_health(a, y, state):
    """The probability of no wage offer in health state `state`, for a job
    that models health: the LFS of 2015-2019 has some 80 % of adults of
    working age without a long-term health condition in work and about half
    of the disabled, so good health is a little below the rate of all adults
    and poor health 30 points above it."""
    shift = (-0.04, 0.04, 0.30)[min(state, 3) - 1]
    return round(min(0.9, max(0.0, unemployment_rate(a, y) + shift)), 4)


def make_health():
    wb = "HEALTH PARAMETERS"
    h = HEALTH_STATES
    # table 1: the shares of the health states at each age, where no state of
    # the year before conditions them, 9 columns per state, state fastest,
    # then the education group, then the layer (the same in all)
    age_by_number(wb, 1, AGES, 9 * h,
                  lambda a, c: health_share(a, (c - 1) % h + 1))
    # table 2: two planes of 3 x h x h, the next state fastest, then the
    # current state: each run of h columns is one current state's row of
    # transitions and sums to 1
    age_by_number(wb, 2, AGES, 6 * h * h,
                  lambda a, c: health_move(a, ((c - 1) // h) % h + 1, (c - 1) % h + 1))
    # Table 3: columns 1 to h the age-only rates without a wage offer of the
    # health states, the next 2h their wage factors of the first and last year
    # of the columns' span (1: health does not move wages), labelled with the
    # years 2015-2026 as the non-graduate table 2. Tables 4-11 are all rates
    # without a wage offer: state k's is the mean of tables k + 3 and k + 3 + h.
    age_by_number(wb, 3, WORK_AGES, 12,
                  lambda a, j: offer_less_by_health(a, 2015, j) if j <= h else 1.0,
                  first_label=YEARS[0])
    for t in range(4, 12):
        age_by_year(wb, t, WORK_AGES, YEARS,
                    lambda a, y, k=(t - 4) % h + 1: offer_less_by_health(a, y, k))
    keyed(wb, "health_pairs", ["state1", "state2"], [h, h], 2, lambda s1, s2, c: 1)


# Yearly migration flows as shares of the represented population (people in
# the starting records and their children): ONS long-term international
# migration around 2015, about 1.0 % arriving and 0.5 % leaving a year, by age
# band (children, 18-24, 25-34, 35-44, 45-64, 65 and over).
IMMIGRATION_SHARE, EMIGRATION_SHARE = 0.010, 0.005
IMMIGRANT_BANDS = [0.15, 0.25, 0.35, 0.15, 0.08, 0.02]
EMIGRANT_BANDS = [0.10, 0.20, 0.35, 0.20, 0.10, 0.05]
REGION_SHARES = [0.35, 0.50, 0.15]  # London and the South East, rest of England, other nations


def represented_persons():
    return RECORDS * PERSONS_PER_RECORD * 1.25


def make_migration():
    wb = "MIGRATION PARAMETERS"
    share = REGION_SHARES
    arriving = IMMIGRATION_SHARE * represented_persons()
    leaving = EMIGRATION_SHARE * represented_persons()
    keyed(wb, "region_weights", ["band"], [13], REGIONS, lambda b, r: share[r - 1])
    keyed(wb, "region_transitions", ["band", "from_region"], [13, REGIONS], REGIONS,
          lambda b, i, j: round(0.97 if i == j else 0.015, 3))
    keyed(wb, "immigrant_counts", ["band", "year", "region"], [6, MIGRATION_YEARS, REGIONS],
          ORIGIN_TYPES, lambda b, y, r, o: round(arriving * IMMIGRANT_BANDS[b - 1] * share[r - 1]
                                                 / ORIGIN_TYPES))
    keyed(wb, "emigrant_counts", ["band", "year"], [6, MIGRATION_YEARS], REGIONS,
          lambda b, y, r: round(leaving * EMIGRANT_BANDS[b - 1] * share[r - 1]))
    keyed(wb, "immigrant_income_shares", ["band", "origin"], [5, ORIGIN_TYPES], 5,
          lambda b, o, q: [0.30, 0.25, 0.20, 0.15, 0.10][q - 1])
    keyed(wb, "emigrant_origin_shares", ["year"], [MIGRATION_YEARS], ORIGIN_TYPES,
          lambda y, o: 1.0 / ORIGIN_TYPES)


# ---- starting_pop.dat ---------------------------------------------------------
# A 2015 cross-section of adults 20-100 in benefit units of one or two, drawn
# to the shape of the ONS mid-2015 population and the Labour Force Survey.
def population_at(a):
    """Relative number of people of age a (ONS mid-2015, England and Wales).
    Ages 90 and over are over-represented (a floor of 0.15) so that a few
    thousand records hold some adults of every age up to 100 in every year."""
    if a >= 90:
        return max(0.15, population_points(a))
    return population_points(a)


def population_points(a):
    points = [(20, 0.85), (30, 0.88), (40, 0.82), (50, 0.90), (60, 0.72), (70, 0.62),
              (80, 0.38), (85, 0.24), (90, 0.11), (95, 0.03), (100, 0.006)]
    for (a0, v0), (a1, v1) in zip(points, points[1:]):
        if a0 <= a <= a1:
            return v0 + (v1 - v0) * (a - a0) / (a1 - a0)
    return 0.0


def couple_share(a):
    """Share of adults of age a living in a couple (LFS household tables)."""
    points = [(20, 0.12), (25, 0.42), (30, 0.58), (35, 0.63), (60, 0.66), (70, 0.64),
              (75, 0.58), (80, 0.45), (85, 0.32), (90, 0.18), (100, 0.08)]
    for (a0, v0), (a1, v1) in zip(points, points[1:]):
        if a0 <= a <= a1:
            return v0 + (v1 - v0) * (a - a0) / (a1 - a0)
    return 0.0


def employment_rate(a, woman):
    points = [(20, 0.62), (25, 0.80), (50, 0.80), (55, 0.72), (60, 0.55), (65, 0.22),
              (70, 0.08), (75, 0.0)]
    for (a0, v0), (a1, v1) in zip(points, points[1:]):
        if a0 <= a <= a1:
            return (v0 + (v1 - v0) * (a - a0) / (a1 - a0)) - (0.07 if woman else 0.0)
    return 0.0


def birth_rate(mother_age):
    """Births a year per woman of an age (ONS 2015 fertility rates, TFR 1.8)."""
    return max(0.0, 0.11 * math.exp(-0.5 * ((mother_age - 31) / 5.5) ** 2))


def children_by_age(rng, mother_age, partnered):
    """At most one child of each age 0-19 (a twin is not drawn), each present
    with the probability that the mother had a birth that year and the child
    still lives with her."""
    kids = [0] * 21
    for k in range(0, 20):
        at_birth = mother_age - k
        if at_birth < 17:
            break
        still_home = 1.0 if k < 16 else 0.6
        p = birth_rate(at_birth) * still_home * (1.0 if partnered else 0.35)
        if rng.random() < p:
            kids[k] = 1
    return kids


def education_leaving_age(rng, a):
    graduate = {20: 0.0, 25: 0.42, 35: 0.40, 45: 0.30, 55: 0.22, 65: 0.14}
    share = 0.0
    for bound, s in graduate.items():
        if a >= bound:
            share = s
    u = rng.random()
    if u < share:
        return 21
    return 18 if u < share + 0.30 else 16


def health_state(rng, a):
    poor, fair = health_share(a, 3), health_share(a, 2)
    u = rng.random()
    return 3 if u < poor else (2 if u < poor + fair else 1)


def adult_record(rng, person, unit, a, adults, sex, region, partner_earnings, kids, unit_weight):
    """The 80 fields of one adult; earnings are annual, in 2015 pounds."""
    woman = sex == 2
    leaving = education_leaving_age(rng, a)
    graduate = leaving >= 21
    mean = log_wage(a, 2015, (0.30 if graduate else -0.08) - (0.15 if woman else 0.0))
    working = rng.random() < employment_rate(a, woman)
    part_time = working and rng.random() < (0.40 if woman else 0.12) + (0.3 if a >= 65 else 0.0)
    earnings = 0
    if working:
        full_time = math.exp(mean + 0.30 * rng.gauss(0.0, 1.0))
        earnings = round(52 * full_time * (0.5 if part_time else 1.0))
    retired = a >= 66 or (a >= 55 and not working and rng.random() < 0.5)
    wealth = round(rng.lognormvariate(math.log(2000 + 1200 * max(0, min(a, 65) - 20)), 1.3))
    f = [0.0] * 80
    f[0:9] = [person, unit, a, leaving, adults, sex, 0, region, wealth]
    f[9] = earnings
    # log-wage means of annual earnings, for the imputation of those not working
    f[10] = round(mean + math.log(52), 4)
    f[11] = 0.5
    f[12], f[13], f[14] = partner_earnings, f[10], 0.5
    f[15] = unit_weight
    f[16] = 1 if working or a < 66 else 0         # wage offer
    f[19] = 1 if working else (3 if retired else 2)  # labour status in the data
    f[20] = 1 if retired else 0
    f[22] = private_pension_value(rng, a, working)
    f[25] = 66                                     # pension age code
    f[27] = 1 if graduate else 0
    f[35] = health_state(rng, a)
    f[37:58] = kids
    return f


# ---- private pensions: field 23 holds the money value of an adult's private
# pension, on a couple's records the sum of both (UNIT_MONEY_FIELDS) (the job
# places it in the occupational pension, SimulationFrameOptions
# element 35 at 1): the pot of a member below the state pension age, the price
# of the annuity in payment from it. The Pensioners' Incomes series (DWP,
# 2015/16-2019/20) has about seven pensioners in ten with an occupational or
# personal pension, a median of about 100 a week among them; the Wealth and
# Assets Survey about half of adults of working age with pension wealth, rising
# with age to some 100,000 in private pensions at 55-64 among the members.
ANNUITY_RATE = 0.02   # PensionOptions element 162 of the job: annuities priced at 2 %


def annuity_factor(a):
    """The price of an annuity of one a year from age a in 2015, as the job's
    annuity factors give it: survival by the mean of the men's and women's
    death rates, discounted at ANNUITY_RATE, paid up to the last age."""
    factor, alive = 0.0, 1.0
    for k, age in enumerate(range(a, 101)):
        factor += alive / (1 + ANNUITY_RATE) ** k
        q = (death_rate(age, 2015 + k, False) + death_rate(age, 2015 + k, True)) / 2e5
        alive *= 1 - min(1.0, q)
    return factor


def private_pension_value(rng, a, working):
    if a >= 66:
        if rng.random() < 0.75:          # an annuity in payment: about 100 a week
            return round(rng.lognormvariate(math.log(5500), 0.7) * annuity_factor(a))
    elif a >= 22 and rng.random() < (0.65 if working else 0.45):
        return round(rng.lognormvariate(math.log(3000 * (a - 21)), 0.7))
    return 0


def draw_age(rng):
    ages = list(AGES)
    return rng.choices(ages, weights=[population_at(a) for a in ages])[0]


# The money fields of a record that the model takes as the benefit unit's: a
# couple's unit takes them from one of its two records (the reference adult's),
# not from their sum, so each record of a couple carries the couple's total:
# wealth (9), the private pensions (23, 24), the state second-tier pension value
# (25), the tax-favoured savings, business and unemployment-insurance balances
# (31, 32, 34). Fields counted from 1.
UNIT_MONEY_FIELDS = (9, 23, 24, 25, 31, 32, 34)


def make_starting_population():
    """RECORDS adults; four lines of 20 values a record (a record may span
    lines). A couple's two records follow each other, the man first; the
    unit's children and the unit's money (UNIT_MONEY_FIELDS) are on both."""
    rng = random.Random(2015)
    records, person = [], 0
    while len(records) < RECORDS:
        a = draw_age(rng)
        c = couple_share(a)
        # a unit of two holds two adults: this share of units gives c of adults
        couple = len(records) + 2 <= RECORDS and rng.random() < c / (2 - c)
        unit = person + 1
        region = rng.choice([1, 1, 2, 2, 2, 3])
        weight = round(PERSONS_PER_RECORD * rng.uniform(0.8, 1.2))
        if couple:
            b = max(20, min(100, a - 2 + round(rng.gauss(0, 3))))
            kids = children_by_age(rng, b, True) if b <= 50 else [0] * 21
            man = adult_record(rng, person + 1, unit, a, 2, 1, region, 0, kids, weight)
            woman = adult_record(rng, person + 2, unit, b, 2, 2, region, man[9], kids, weight)
            man[12] = woman[9]
            # each record holds the partner's health state as well (field 37),
            # which a job that models health reads for the couple's earnings
            man[36], woman[36] = woman[35], man[35]
            for k in UNIT_MONEY_FIELDS:
                man[k - 1] = woman[k - 1] = man[k - 1] + woman[k - 1]
            records += [man, woman]
            person += 2
        else:
            sex = 2 if rng.random() < (0.5 if a < 60 else min(0.75, 0.5 + 0.01 * (a - 60))) else 1
            kids = children_by_age(rng, a, False) if sex == 2 and a <= 50 else [0] * 21
            records.append(adult_record(rng, person + 1, unit, a, 1, sex, region, 0, kids, weight))
            person += 1
    with open(os.path.join(OUT, "starting_pop.dat"), "w") as out:
        for f in records:
            for line in range(4):
                out.write(" ".join(fmt(v) for v in f[20 * line:20 * line + 20]) + "\n")


def main():
    global OUT, RECORDS
    parser = argparse.ArgumentParser(description="Writes the example's base-files set.")
    parser.add_argument("--records", type=int, default=RECORDS,
                        help="adult records of starting_pop.dat (default %(default)s)")
    parser.add_argument("--out", default=HERE, help="folder of the base-files set")
    args = parser.parse_args()
    if args.records < 2:
        parser.error("--records: expected at least 2 records")
    OUT, RECORDS = args.out, args.records
    os.makedirs(OUT, exist_ok=True)
    make_demographic()
    make_financial()
    make_self_employment()
    make_employee()
    make_public_employee()
    make_non_graduate()
    make_health()
    make_migration()
    make_starting_population()


if __name__ == "__main__":
    main()
