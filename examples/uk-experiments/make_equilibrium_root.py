#!/usr/bin/env python3
"""Builds a small root directory from the bundled example job (examples/uk)
for the general-equilibrium job and the elasticities job.

  make_equilibrium_root.py MODEL ROOT [--records N] [--rate-gap G] [--wage-gap G] [--light]

MODEL is the model program. ROOT receives base files made by the example's
generator with N starting records (default 400), its analysis templates and:

1. The base job: the example's job on those records, saving its population in
   stream form (exact reals) and its innovations, with no analyses. It is run
   here, once; its innovations are placed in the base files, so that every
   later job draws the same innovations, and its population gives the factor
   inputs of the production function below.
2. Then "Job File1" is the elasticities job (ModelOptions element 70), the
   base job on the stored innovations, and "Job File2" the general-equilibrium
   job (EconomyOptions element 7): the same with a CES production function
   (capital share 0.3, depreciation 0.05, elasticity of substitution 0.5)
   whose scale and capital offset (EconomyOptions elements 15 and 11) are set
   so that the base population's aggregates imply an interest rate G above
   the job's own (the mean safe return of the financial workbook) and a wage
   factor G above its own 1 (default G = 0.0015 for both). Its population is
   not saved; its calibration analysis runs on the last trial's population in
   memory.

--light turns the workplace pensions off in every job (ModelOptions element
11 = 0, and no annuity bought at receipt, PensionOptions element 156 = 0):
the occupational-pension axis leaves the grid, with two thirds of each
solution's time, and every trial of both jobs solves again. The tests build
their root so: what they check (the prices the aggregates imply, the passes
towards them, the same bytes again, a rerun's bits) rests on the interest
rate and the wage, which every other setting of the example still carries.

ROOT/aggregates.txt holds the base population's aggregate wealth and labour
income (computed here as the model computes them) and the two implied prices
aimed at, one per line."""
import argparse
import os
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "uk")
sys.dont_write_bytecode = True  # nothing written beside the scripts
sys.path.insert(0, HERE)
from make_experiments_root import (MODEL_OPTIONS, FRAME, job_setting, read_workbook,  # noqa: E402
                                   set_cell, set_setting, write_workbook)

ECONOMY, EXPECTATION, ANALYSIS = 28, 29, 40
ALPHA, DELTA, SIGMA = 0.3, 0.05, 0.5
WAGE = 1.0  # the job's own wage factor (EconomyOptions element 8)
ANALYSES_OF_THE_EXAMPLE = (1, 25, 41, 56)


PENSION = 27
LIGHT = False  # workplace pensions off


def base_job(root):
    table, settings = read_workbook(os.path.join(root, "Job File1"))
    if LIGHT:
        set_cell(table, MODEL_OPTIONS, 11, 0)  # no workplace pensions
        set_cell(table, PENSION, 156, 0)  # and no annuity to buy
    set_cell(table, FRAME, 7, 1)  # population saved as streams of reals
    set_cell(table, ECONOMY, 8, WAGE)
    for element in ANALYSES_OF_THE_EXAMPLE:
        set_cell(table, ANALYSIS, element, 0)
    job_setting(settings, 6, 1)  # save the innovations
    return table, settings


def own_rate(base):
    """The job's own interest rate: the loader sets ExpectationOptions element 1
    to one plus the mean safe return of the financial workbook's table 3."""
    with open(os.path.join(base, "FINANCIAL PARAMETERS", "table3.csv")) as f:
        values = [float(line.split(",")[1]) for line in f.read().split()[1:]]
    return sum(values) / len(values)


def stream(folder, name, rows, years):
    with open(os.path.join(folder, name + ".uft"), "rb") as f:
        data = f.read()
    values = struct.unpack("<%dd" % (len(data) // 8), data)
    return [[values[t * rows + i] for t in range(years)] for i in range(rows)]


def aggregates(folder, scale, youngest, oldest):
    """Wealth and annual labour income of the adults of the life course in the
    first year held (the reference year), each row's share of its unit; the
    growth rate of the example is 0, so no row is deflated."""
    with open(os.path.join(folder, "popn_reference.dat")) as f:
        header = [int(line) for line in f.read().split()]
    rows, years = header[1], header[3] - header[2] + 1
    age, w2, labinc, na = (stream(folder, n, rows, years) for n in ("age", "w2", "labinc", "na"))
    wealth = labour = 0.0
    for a in range(1, oldest - youngest + 2):
        for i in range(rows):
            if int(age[i][0] - youngest + 1 + 0.5) == a:
                wealth += w2[i][0] / na[i][0]
                labour += labinc[i][0] * 52 / na[i][0]
    return wealth * scale, labour * scale


def production(wealth, labour, rate, wage):
    """The scale A and the capital offset (billions) at which the CES
    function's marginal products are rate + depreciation and wage."""
    rho = 1 - 1 / SIGMA
    ratio = ((rate + DELTA) * (1 - ALPHA) / (ALPHA * wage)) ** (-SIGMA)  # K / L
    capital = ratio * labour
    x = ALPHA * capital ** rho + (1 - ALPHA) * labour ** rho
    scale = wage / ((1 - ALPHA) * labour ** (-1 / SIGMA) * x ** (1 / (SIGMA - 1)))
    return scale, (wealth - capital) / 1e9


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("model")
    parser.add_argument("root")
    parser.add_argument("--records", type=int, default=400)
    parser.add_argument("--rate-gap", type=float, default=0.0015)
    parser.add_argument("--wage-gap", type=float, default=0.0015)
    parser.add_argument("--light", action="store_true")
    args = parser.parse_args()
    global LIGHT
    LIGHT = args.light
    model, root = os.path.abspath(args.model), os.path.abspath(args.root)
    base = os.path.join(root, "base_files", "uk")
    for name in ("base_files", "analysis_files", "simulations", "Job File1", "Job File2"):
        shutil.rmtree(os.path.join(root, name), ignore_errors=True)
    os.makedirs(base)
    quiet = {"stdout": subprocess.DEVNULL, "check": True}
    subprocess.run([sys.executable, os.path.join(EXAMPLE, "base_files", "uk", "make_base_files.py"),
                    "--records", str(args.records), "--out", base], **quiet)
    subprocess.run([sys.executable, os.path.join(EXAMPLE, "make_job_file.py"), "--out", root,
                    "--records", str(args.records)], **quiet)
    shutil.copytree(os.path.join(EXAMPLE, "analysis_files"), os.path.join(root, "analysis_files"))

    table, settings = base_job(root)
    write_workbook(root, "Job File1", table, settings)
    subprocess.run([model], cwd=root, stdin=subprocess.DEVNULL, **quiet)
    saved = os.path.join(root, "simulations", "uk_example")
    for name in os.listdir(saved):
        if name.startswith(("innov", "sim_innov")):
            shutil.copy(os.path.join(saved, name), base)

    scale = float(table[1][FRAME - 1])
    youngest, oldest = (int(float(table[k][MODEL_OPTIONS - 1])) for k in (6, 7))
    wealth, labour = aggregates(saved, scale, youngest, oldest)
    target = (own_rate(base) + args.rate_gap, WAGE + args.wage_gap)
    a, offset = production(wealth, labour, *target)
    shutil.rmtree(os.path.join(root, "simulations"))
    with open(os.path.join(root, "aggregates.txt"), "w") as f:
        f.write("%r\n%r\n%r\n%r\n" % (wealth, labour, target[0], target[1]))

    table, settings = base_job(root)
    job_setting(settings, 4, 1)  # innovations from the base files
    job_setting(settings, 6, 0)
    equilibrium = [row[:] for row in table]
    for element, value in ((7, 1), (11, offset), (12, ALPHA), (13, DELTA), (14, SIGMA), (15, a)):
        set_cell(equilibrium, ECONOMY, element, value)
    set_cell(equilibrium, MODEL_OPTIONS, 59, 1)  # the population is not saved
    set_cell(equilibrium, ANALYSIS, 1, 1)  # the calibration analysis
    equilibrium_settings = [r[:] for r in settings]
    set_setting(equilibrium_settings, "job_name", ["uk_equilibrium"])
    set_setting(settings, "job_name", ["uk_elasticities"])
    set_cell(table, MODEL_OPTIONS, 70, 1)
    write_workbook(root, "Job File1", table, settings)
    write_workbook(root, "Job File2", equilibrium, equilibrium_settings)


if __name__ == "__main__":
    main()
