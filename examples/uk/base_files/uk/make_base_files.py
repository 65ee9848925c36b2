#!/usr/bin/env python3
"""Writes the base-files set "uk" of the example job: the seven parameter
workbooks, the migration tables and starting_pop.dat. Each workbook is a folder
of CSV sheets, one per table (README.md, "Parameter workbooks", gives every
sheet's form). The figures are small, rounded stand-ins of the order of the UK
published ones (ONS life tables, marriage, divorce and birth statistics, ONS CPI
2015 = 100, FTSE All-Share returns, ASHE earnings profiles): plausible, not
authoritative. Rerun to rebuild; the output is deterministic."""
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
AGES = range(20, 101)          # the model's ages, ModelOptions elements 6 and 7
WORK_AGES = range(20, 71)      # working lifetime (the option rules' forced retirement at 70)
LAST_PROFILE_AGE = 65          # profile values are held at their age-65 level beyond it
YEARS = range(2015, 2021)      # years of the age-by-year tables
SERIES_YEARS = range(2010, 2021)
HEALTH_STATES = 3              # HealthOptions element 1: good, fair, poor
REGIONS = 3                    # EconomyOptions element 64
ORIGIN_TYPES = 3               # EconomyOptions 67 x 66 + 1
MIGRATION_YEARS = 10           # EconomyOptions 69 - 68 + 1 and 71 - 70 + 1
CONTRIBUTION_YEARS = 1         # SimulationFrameOptions element 49


def fmt(v):
    if isinstance(v, str):
        return v
    if v == int(v) and abs(v) < 1e9:
        return str(int(v))
    return f"{v:.6g}"


def write(workbook, sheet, rows):
    folder = os.path.join(HERE, workbook)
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


def age_by_number(workbook, t, ages, columns, value):
    rows = [["age", *range(1, columns + 1)]]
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
    """Gompertz mortality, improving 1.5% a year, certain at the last age."""
    if a >= 100:
        return 100000.0
    m = math.exp(-10.4 + 0.094 * a) * (0.62 if women else 1.0) * 0.985 ** (y - 2015)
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
    # birth probabilities (from births per 100,000 women): couples 33-37,
    # singles 38-42, by children 0..4+
    couple = t <= 37
    children = (t - 33) if couple else (t - 38)
    peak = {0: 30, 1: 32, 2: 34, 3: 35, 4: 36}[children] - (4 if not couple else 0)
    scale = ({0: 15000, 1: 19000, 2: 6000, 3: 4000, 4: 3000} if couple
             else {0: 3500, 1: 4000, 2: 2500, 3: 1500, 4: 1000})[children]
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
EQUITY = [0.145, -0.035, 0.122, 0.208, 0.012, 0.010, 0.168, 0.131, -0.095, 0.192, -0.098]
CPI = [89.4, 93.4, 96.1, 98.5, 100.0, 100.0, 100.7, 103.4, 105.9, 107.8, 108.7]
SERIES = {  # table: value by year index
    1: lambda i: EQUITY[i],                  # risky return
    2: lambda i: 0.045 - 0.002 * i,          # interest rate on debt
    3: lambda i: 0.015 - 0.001 * i,          # safe return
    4: lambda i: 0.5,                        # item 4
    5: lambda i: 0.3,                        # item 5
    6: lambda i: CPI[i],                     # price index
    7: lambda i: 0.02,                       # items 7 to 9
    8: lambda i: 0.01,
    9: lambda i: 1.0,
}


def unemployment_rate(a, y):
    return round(0.035 + 0.09 * math.exp(-(a - 20) / 6) + 0.0006 * max(0, a - 50)
                 - 0.002 * (y - 2015), 4)


def make_financial():
    for t, f in SERIES.items():
        write(FIN, f"table{t}", [["year", "value"],
                                 *[[y, round(f(i), 4)] for i, y in enumerate(SERIES_YEARS)]])
    # table 10: eight pairs of year wage factors (log factor, second column)
    rows = [["year", *range(1, 17)]]
    for i, y in enumerate(SERIES_YEARS):
        rows.append([y, *[v for p in range(8) for v in (round(0.01 * (i - 5), 3), 1)]])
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
    for t in range(18, 24):              # wage factors
        age_by_year(FIN, t, WORK_AGES, YEARS, lambda a, y: 1.0, ("before", "drift"),
                    lambda a: [1.0, 0.0])
    for t in range(24, 30):              # tax residuals and further age-by-year items
        age_by_year(FIN, t, WORK_AGES, YEARS, lambda a, y: 0.0)
    # ExpectationOptions element 52 series: 1-4 minimum hourly rates, 5-9 the
    # uprating series of the tax inputs (8 rents, 9 childcare), 10 money limits
    # and thresholds, 11 the ISA allowance
    growth = [1.02, 1.01, 1.02, 1.02, 1.025, 1.02, 1.02, 1.03, 1.03, 1.02, 1.0]
    rows = [["year", *range(1, len(growth) + 1)]]
    rows += [[y, *[round(g ** (y - 2015), 4) for g in growth]] for y in SERIES_YEARS]
    write(FIN, "yearly_series", rows)
    keyed(FIN, "pension_contributions", ["year", "row"], [CONTRIBUTION_YEARS, 99], 8,
          lambda year, row, c: round(0.02 + 0.0004 * row + 0.005 * (c - 1), 4))


# ---- wage profiles: log weekly wage peaking in mid-life ----------------------
def log_wage(a, y, premium=0.0):
    x = a - 20
    return round(5.30 + premium + 0.070 * x - 0.0014 * x * x + 0.01 * (y - 2015), 4)


def wage_variance(a, base=0.25):
    return round(base + 0.002 * (a - 20), 4)


def profile_pair(workbook, t_level, t_variance, premium, variance=0.25):
    age_by_year(workbook, t_level, WORK_AGES, YEARS, lambda a, y: log_wage(a, y, premium))
    age_by_year(workbook, t_variance, WORK_AGES, YEARS, lambda a, y: wage_variance(a, variance))


# (premium over a single adult, variance) in workbook table order: single,
# single non-graduate, single graduate, couple, couple non-graduate, couple graduate
GROUPS = [(0.0, 0.25), (-0.10, 0.22), (0.35, 0.30), (0.10, 0.25), (0.0, 0.22), (0.45, 0.30)]


def make_self_employment():
    wb = "SELF EMPLOYMENT PARAMETERS"
    age_by_number(wb, 1, WORK_AGES, 2, lambda a, j: round(0.02 + 0.002 * (a - 20), 4) if j == 1
                  else round(0.12 - 0.001 * (a - 20), 4))
    for t in (2, 3):
        age_by_year(wb, t, WORK_AGES, YEARS, lambda a, y: 0.9, ("before", "drift"),
                    lambda a: [0.9, 0.0])
    profile_pair(wb, 4, 5, -0.05, 0.40)
    profile_pair(wb, 6, 7, 0.05, 0.40)


def make_employee():
    for g, (premium, variance) in enumerate(GROUPS):
        profile_pair("EMPLOYEE WAGE PARAMETERS", 2 * g + 1, 2 * g + 2, premium, variance)


def make_public_employee():
    wb = "PUBLIC EMPLOYEE PARAMETERS"
    for g, (premium, variance) in enumerate(GROUPS):
        profile_pair(wb, 2 * g + 1, 2 * g + 2, premium + 0.05, variance * 0.8)
    for t in range(13, 19):
        age_by_year(wb, t, WORK_AGES, YEARS, lambda a, y: 1.0, ("before", "drift"),
                    lambda a: [1.0, 0.0])


def make_non_graduate():
    wb = "NONGRADUATE PARAMETERS"
    write(wb, "table1", [["row", 1, 2], *[[r, 0.5, 0.5] for r in range(1, 43)]])
    age_by_number(wb, 2, WORK_AGES, 12, lambda a, j: 1.0)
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


def make_health():
    wb = "HEALTH PARAMETERS"
    h = HEALTH_STATES
    # table 1: 9 columns per state, state fastest, then j, then i
    age_by_number(wb, 1, AGES, 9 * h,
                  lambda a, c: health_move(a, (c - 1) % h + 1, ((c - 1) // h) % 3 + 1))
    # table 2: two planes of 3 x h x h, the state h2 fastest, then h3
    age_by_number(wb, 2, AGES, 6 * h * h,
                  lambda a, c: health_move(a, (c - 1) % h + 1, ((c - 1) // h) % h + 1))
    age_by_number(wb, 3, WORK_AGES, 12, lambda a, j: 1.0)
    for t in range(4, 12):
        if t % 2:
            age_by_year(wb, t, WORK_AGES, YEARS, unemployment_rate)
        else:
            age_by_year(wb, t, WORK_AGES, YEARS, lambda a, y: 1.0)
    keyed(wb, "health_pairs", ["state1", "state2"], [h, h], 2, lambda s1, s2, c: 1)


def make_migration():
    wb = "MIGRATION PARAMETERS"
    share = [0.35, 0.50, 0.15]  # London and the South East, rest of England, other nations
    keyed(wb, "region_weights", ["band"], [13], REGIONS, lambda b, r: share[r - 1])
    keyed(wb, "region_transitions", ["band", "from_region"], [13, REGIONS], REGIONS,
          lambda b, i, j: round(0.97 if i == j else 0.015, 3))
    keyed(wb, "immigrant_counts", ["band", "year", "region"], [6, MIGRATION_YEARS, REGIONS],
          ORIGIN_TYPES, lambda b, y, r, o: round(12 * share[r - 1] * [0.5, 0.3, 0.2][o - 1]
                                                 * (0.5 if b == 1 else 1.0), 2))
    keyed(wb, "emigrant_counts", ["band", "year"], [6, MIGRATION_YEARS], REGIONS,
          lambda b, y, r: round(8 * share[r - 1] * (0.5 if b == 1 else 1.0), 2))
    keyed(wb, "immigrant_income_shares", ["band", "origin"], [5, ORIGIN_TYPES], 5,
          lambda b, o, q: [0.30, 0.25, 0.20, 0.15, 0.10][q - 1])
    keyed(wb, "emigrant_origin_shares", ["year"], [MIGRATION_YEARS], ORIGIN_TYPES,
          lambda y, o: [0.6, 0.3, 0.1][o - 1])


def make_starting_population():
    """300 adults in benefit units of one or two; 80 values a record, written
    as four lines of 20 (a record may span lines)."""
    rng = random.Random(2015)
    records, person = [], 0
    while len(records) < 300:
        couple = len(records) < 298 and rng.random() < 0.6
        adults = 2 if couple else 1
        unit = person + 1
        age = rng.randint(20, 85)
        region = rng.choice([1, 1, 2, 2, 2, 3])
        weight = round(rng.uniform(600, 2600))
        kids = [0] * 21
        if age < 55 and rng.random() < 0.5:
            for _ in range(rng.choice([1, 1, 2, 3])):
                kids[rng.randint(0, 15)] += 1
        ages = [age, max(20, min(90, age + rng.randint(-4, 4)))][:adults]
        for k in range(adults):
            person += 1
            a = ages[k]
            working = a < 65 and rng.random() < 0.75
            earnings = round(math.exp(log_wage(min(a, 64), 2015)) * 52) if working else 0
            f = [0.0] * 80
            f[0:9] = [person, unit, a, rng.choice([16, 18, 21]), adults, 1 + (k + person) % 2,
                      0, region, round(rng.lognormvariate(9.5, 1.2))]
            f[9] = earnings
            f[10] = log_wage(min(a, 64), 2015)
            f[11] = 1 if working else 0
            f[15] = weight
            f[19] = 1 if working else (3 if a >= 65 else 2)
            f[20] = 1 if a >= 66 else 0
            f[22] = round(rng.uniform(2000, 9000)) if a >= 66 else 0
            f[25] = 66
            f[27] = 1 if f[3] == 21 else 0
            f[35] = rng.choice([1, 1, 1, 2, 2, 3])
            f[36] = rng.choice([1, 1, 2, 3]) if couple else 0
            f[37:58] = kids
            records.append(f)
    with open(os.path.join(HERE, "starting_pop.dat"), "w") as out:
        for f in records:
            for line in range(4):
                out.write(" ".join(fmt(v) for v in f[20 * line:20 * line + 20]) + "\n")


def main():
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
