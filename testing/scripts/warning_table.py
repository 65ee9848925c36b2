#!/usr/bin/env python3
"""The table of warnings by number in docs/reference.md against the warning
catalogue (model/core/warning_catalogue.cpp).

    warning_table.py <repository> --check   fails, naming them, where a code of
                                            the catalogue has no row, a row
                                            no code, or a row other lines
    warning_table.py <repository> --write   writes the table anew
"""
import os
import re
import sys

CATALOGUE = os.path.join("model", "core", "warning_catalogue.cpp")
REFERENCE = os.path.join("docs", "reference.md")
BEGIN = "<!-- warning table begins: written by testing/scripts/warning_table.py --write -->"
END = "<!-- warning table ends -->"
ENTRY = re.compile(r'^\s*\{(\d+),\s*\{((?:\s*"(?:[^"\\]|\\.)*"\s*,?)+)\}\},?\s*$', re.M)
TEXT = re.compile(r'"((?:[^"\\]|\\.)*)"')
HEADER = "| code | lines |\n|---|---|\n"


def catalogue(repo):
    text = open(os.path.join(repo, CATALOGUE)).read()
    codes = {int(m.group(1)): TEXT.findall(m.group(2)) for m in ENTRY.finditer(text)}
    listed = len(re.findall(r"^\s*\{\d+,\s*\{", text, re.M))
    if len(codes) != listed or len(codes) < 100:
        raise SystemExit("warning_table: read %d codes of the %d entries of %s"
                         % (len(codes), listed, CATALOGUE))
    return codes


def row(code, lines):
    return "| %d | %s |" % (code, " / ".join('"%s"' % l.replace("|", "\\|") for l in lines))


def table(codes):
    return HEADER + "\n".join(row(c, codes[c]) for c in sorted(codes)) + "\n"


def section(text):
    if BEGIN not in text or END not in text:
        raise SystemExit("docs/reference.md lacks the markers of the warning table")
    return text.split(BEGIN, 1)[1].split(END, 1)[0]


def main():
    repo = sys.argv[1]
    codes = catalogue(repo)
    path = os.path.join(repo, REFERENCE)
    text = open(path).read()
    if "--write" in sys.argv:
        head, rest = text.split(BEGIN, 1)
        open(path, "w").write(head + BEGIN + "\n" + table(codes) + END + rest.split(END, 1)[1])
        print("%d codes" % len(codes))
        return 0
    rows = {}
    for line in section(text).splitlines():
        m = re.match(r"^\|\s*(\d+)\s*\|", line)
        if m:
            rows[int(m.group(1))] = line
    problems = []
    for c in sorted(codes):
        if c not in rows:
            problems.append("warning %d is in the catalogue but has no row in docs/reference.md" % c)
        elif rows[c] != row(c, codes[c]):
            problems.append("the row of warning %d differs from the catalogue's lines:\n  %s\n  %s"
                            % (c, rows[c], row(c, codes[c])))
    for c in sorted(set(rows) - set(codes)):
        problems.append("docs/reference.md lists warning %d, which the catalogue does not hold" % c)
    for p in problems:
        print(p)
    print("%d warnings in the catalogue, %d rows" % (len(codes), len(rows)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
