#!/usr/bin/env python3
"""Compares the outputs of two runs of one job by two programs.

Usage: compare_solutions.py GRIDS_A GRIDS_B [SIM_A SIM_B]

Slice files (grids/<n>.dat, one value per line, or .uft, 8-byte reals):
every value agrees within the relative tolerance (1e-12, TOLERANCE= to
change), and every entry that is a whole number in either run (each
discrete choice: employment, training, pension receipt; and the -999
markers) is the same in both. n_grid.dat is byte-identical.
Simulation folders: every file of the saved population and of the simulated
outcomes compared the same way, token by token, the whole-number tokens
(the discrete outcomes: employment, retirement, counts, ages) exactly.
Exit status 1 when anything disagrees.
"""
import os
import struct
import sys

TOL = float(os.environ.get("TOLERANCE", "1e-12"))


def slice_values(path):
    if path.endswith(".uft"):
        data = open(path, "rb").read()
        return list(struct.unpack("<%dd" % (len(data) // 8), data)), None
    tokens = open(path).read().split()
    return [float(t) for t in tokens], tokens


def whole(x):
    return x == x and abs(x) < 1e300 and x == int(x)


def compare_numbers(a, b, ta=None, tb=None):
    """(values, worst relative difference, whole entries, whole differing, other differing)"""
    worst = 0.0
    whole_count = whole_diff = over = 0
    for k, (p, q) in enumerate(zip(a, b)):
        if ta is not None:
            is_whole = ta[k].lstrip("-").isdigit() or tb[k].lstrip("-").isdigit()
        else:
            is_whole = whole(p) or whole(q)
        if is_whole:
            whole_count += 1
            if p != q:
                whole_diff += 1
            continue
        if p == q:
            continue
        s = max(abs(p), abs(q))
        r = abs(p - q) / s if s else 0.0
        if r != r:
            r = float("inf")
        worst = max(worst, r)
        if r > TOL:
            over += 1
    return len(a), worst, whole_count, whole_diff, over


def compare_grids(ga, gb):
    ok = True
    total = whole_total = 0
    worst = 0.0
    for f in sorted(os.listdir(ga)):
        pa, pb = os.path.join(ga, f), os.path.join(gb, f)
        if f == "n_grid.dat" or f.endswith(".grid"):
            same = os.path.exists(pb) and open(pa, "rb").read() == open(pb, "rb").read()
            print("%-14s %s" % (f, "byte-identical" if same else "DIFFERS"))
            ok &= same
            continue
        if not (f.endswith(".dat") or f.endswith(".uft")):
            continue
        a, ta = slice_values(pa)
        b, tb = slice_values(pb)
        if len(a) != len(b):
            print("%-14s DIFFERENT LENGTHS %d and %d" % (f, len(a), len(b)))
            ok = False
            continue
        n, w, wc, wd, over = compare_numbers(a, b, ta, tb)
        print("%-14s %d values, worst relative difference %.3e (%d over %.0e); "
              "%d whole-number entries (discrete choices, markers), %d differ"
              % (f, n, w, over, TOL, wc, wd))
        ok &= over == 0 and wd == 0
        total += n
        whole_total += wc
        worst = max(worst, w)
    print("slice files: %d values, worst relative difference %.3e; %d whole-number entries"
          % (total, worst, whole_total))
    return ok


def numeric_tokens(text):
    out = []
    for line in text.splitlines():
        for t in line.replace(",", " ").split():
            try:
                out.append((float(t), t))
            except ValueError:
                out.append((None, t))
    return out


def compare_simulations(sa, sb):
    ok = True
    files = identical = 0
    tokens = whole_count = whole_diff = over = 0
    worst = 0.0
    for root, _, names in os.walk(sa):
        if os.path.basename(root) == "grids":
            continue
        for f in sorted(names):
            pa = os.path.join(root, f)
            pb = os.path.join(sb, os.path.relpath(pa, sa))
            files += 1
            if not os.path.exists(pb):
                print("missing in the second run:", os.path.relpath(pa, sa))
                ok = False
                continue
            da, db = open(pa, "rb").read(), open(pb, "rb").read()
            if da == db:
                identical += 1
                continue
            a = numeric_tokens(da.decode(errors="replace"))
            b = numeric_tokens(db.decode(errors="replace"))
            if len(a) != len(b):
                print("%s: %d and %d tokens" % (os.path.relpath(pa, sa), len(a), len(b)))
                ok = False
                continue
            fw = 0.0
            fwd = fover = 0
            for (p, tp), (q, tq) in zip(a, b):
                tokens += 1
                if p is None or q is None:
                    if tp != tq:
                        fwd += 1
                    continue
                if tp.lstrip("-").isdigit() or tq.lstrip("-").isdigit():
                    whole_count += 1
                    if tp != tq:
                        fwd += 1
                    continue
                if p == q:
                    continue
                s = max(abs(p), abs(q))
                r = abs(p - q) / s if s else 0.0
                fw = max(fw, r)
                if r > TOL:
                    fover += 1
            print("%s: worst relative difference %.3e (%d over), %d whole or text tokens differ"
                  % (os.path.relpath(pa, sa), fw, fover, fwd))
            worst = max(worst, fw)
            whole_diff += fwd
            over += fover
            ok &= fwd == 0
    print("simulation: %d files, %d byte-identical; of the others %d tokens, %d whole-number "
          "tokens (%d differ), worst relative difference of the others %.3e (%d over %.0e)"
          % (files, identical, tokens, whole_count, whole_diff, worst, over, TOL))
    return ok


def main():
    if len(sys.argv) not in (3, 5):
        sys.exit(__doc__)
    ok = compare_grids(sys.argv[1], sys.argv[2])
    if len(sys.argv) == 5:
        ok &= compare_simulations(sys.argv[3], sys.argv[4])
    print("AGREE" if ok else "DISAGREE")
    sys.exit(0 if ok else 1)


main()
