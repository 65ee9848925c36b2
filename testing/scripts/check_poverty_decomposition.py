"""Runs scripts/poverty_decomposition.py as the guide prints it (the script
itself, not through an interpreter named by hand) on a small saved
population made here: three single adults over 2015 and 2016, with the
rates and lines worked out by hand. Also the year range of --years and the
refusals of a folder that is not there and of years not held."""
import os
import subprocess
import sys
import tempfile

script = sys.argv[1]
failures = []


def run(*args):
    return subprocess.run([script, *args], capture_output=True, text=True)


def write_population(folder):
    os.makedirs(folder)
    with open(os.path.join(folder, "popn_reference.dat"), "w") as f:
        f.write("0\n3\n2015\n2016\n2015\n2015\n")
    # Rows: a full-time adult of 30, one of 40 without work, a pensioner of 70.
    # 2015: net 100, 300, 50: median 100, line 60, the pensioner poor (1 in 3).
    # 2016: net 100, 120, 400: median 120, line 72, none poor.
    columns = {
        "age": [[30, 31], [40, 41], [70, 71]],
        "na": [[1, 1]] * 3,
        "nk": [[0, 0]] * 3,
        "psnno": [[1, 1], [2, 2], [3, 3]],
        "ben_unit": [[1, 1], [2, 2], [3, 3]],
        "emp1": [[2, 2], [0, 0], [0, 0]],
        "emp2": [[0, 0]] * 3,
        "net": [[100, 100], [300, 120], [50, 400]],
        "eqs": [[1, 1]] * 3,
        "wage_offer": [[1, 1], [1, 1], [0, 0]],
        "labinc": [[500, 500], [0, 0], [0, 0]],
        "comexhs": [[0, 0]] * 3,
    }
    for name, rows in columns.items():
        with open(os.path.join(folder, name + ".csv"), "w") as f:
            f.write("".join(",".join(str(v) for v in row) + "\n" for row in rows))


def expect(condition, what, result):
    if not condition:
        failures.append(f"{what}\n  status {result.returncode}\n  out: {result.stdout}\n"
                        f"  err: {result.stderr}")


if not os.access(script, os.X_OK):
    sys.exit(f"{script} is not executable: the guide runs it as a command")
with tempfile.TemporaryDirectory() as root:
    folder = os.path.join(root, "simulations", "job")
    write_population(folder)
    whole = run(folder)
    expect(whole.returncode == 0, "every year held", whole)
    expect("2015  33.3    60.0\n2016   0.0    72.0\n" in whole.stdout, "the yearly rates and lines", whole)
    expect("all years: rate 16.7 % of 6 person-years" in whole.stdout, "the rate over the years", whole)
    one = run(folder, "--years", "2016-2016")
    expect(one.returncode == 0 and "2015" not in one.stdout.split("all years")[0]
           and "2016   0.0    72.0" in one.stdout
           and "all years: rate 0.0 % of 3 person-years" in one.stdout, "--years 2016-2016", one)
    single = run(folder, "--years", "2015")
    expect(single.returncode == 0 and "all years: rate 33.3 % of 3 person-years" in single.stdout,
           "--years 2015", single)
    for years in ("2014-2016", "2016-2015", "2015-2017", "all"):
        refused = run(folder, "--years", years)
        expect(refused.returncode != 0 and f"--years {years}: expected" in refused.stderr,
               f"--years {years} refused", refused)
    missing = run(os.path.join(root, "simulations", "other"))
    expect(missing.returncode != 0 and "no such folder; expected a saved population" in missing.stderr,
           "a folder that is not there", missing)
if failures:
    sys.exit("\n".join(failures))
print("the decomposition's command as printed: every check holds")
