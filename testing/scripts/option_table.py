#!/usr/bin/env python3
"""The table of option elements in docs/reference.md against what the program
reads (option_reads.py).

    option_table.py <repository> --check   fails, naming them, when the program
                                           reads an element the table does not
                                           list, or lists one it does not read,
                                           or has an index it cannot resolve
                                           that option_reads_open.txt does not
                                           hold
    option_table.py <repository> --write   writes the table (and the open list) anew: a row for
                                           every element read, keeping the
                                           meaning, unit and blank cells of the
                                           rows already there

A row is "| `Record` | element | cell | meaning | unit | blank | example |".
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import option_reads  # noqa: E402

REFERENCE = os.path.join("docs", "reference.md")
OPEN_LIST = os.path.join("testing", "scripts", "option_reads_open.txt")
BEGIN = "<!-- option table begins: written by testing/scripts/option_table.py --write -->"
END = "<!-- option table ends -->"
ROW = re.compile(r"^\|\s*`?(\w+)`?\s*\|\s*(\d+)\s*\|(.*)\|\s*$")
HEADER = ("| record | element | cell | meaning | unit | blank (0) | example |\n"
          "|---|---|---|---|---|---|---|\n")
# The least the scan finds on today's sources: fewer means it has stopped
# seeing reads, not that the program reads fewer.
MIN_FILES, MIN_READS = 300, 1000


def table_rows(text):
    rows = {}
    for line in text.splitlines():
        m = ROW.match(line)
        if m:
            cells = [c.strip() for c in m.group(3).split("|")]
            rows[(m.group(1), int(m.group(2)))] = cells
    return rows


def open_key(site, text):
    return "%s %s" % (site.split(":")[0], text)


def open_reads(repo, records):
    """The lines of option_reads_open.txt: "file call" or "file call = Record
    a-b, c; Record d", the elements the call reaches where they are known.
    Returns the keys and the elements named, by key."""
    listed = {}
    for line in open(os.path.join(repo, OPEN_LIST)):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        key, _, elements = line.partition(" = ")
        found = set()
        for part in elements.split(";") if elements else []:
            words = part.split()
            if len(words) < 2 or words[0] not in records:
                raise SystemExit("%s: cannot read the elements of: %s" % (OPEN_LIST, line))
            for run in "".join(words[1:]).split(","):
                a, _, b = run.partition("-")
                found.update((words[0], e) for e in range(int(a), int(b or a) + 1))
        listed[key.strip()] = found
    return listed


def scan_with_open_reads(repo):
    scan = option_reads.Scan(repo).run()
    scan.open_listed = open_reads(repo, scan.records)
    for key, elements in scan.open_listed.items():
        for element in elements:
            scan.reads[element].add(key.split()[0] + " (" + OPEN_LIST.split(os.sep)[-1] + ")")
    return scan


def check(repo, scan=None, text=None, quiet=False):
    scan = scan or scan_with_open_reads(repo)
    problems = []
    if len(scan.records) != 27:
        problems.append("found %d option records, not 27" % len(scan.records))
    if len(scan.files) < MIN_FILES or len(scan.reads) < MIN_READS:
        problems.append("the scan found %d elements read in %d files: fewer than %d in %d, so it "
                        "no longer sees the reads" % (len(scan.reads), len(scan.files), MIN_READS,
                                                       MIN_FILES))
    if text is None:
        text = open(os.path.join(repo, REFERENCE)).read()
    rows = table_rows(text)
    example = example_values(repo)
    for (rec, e), sites in sorted(scan.reads.items()):
        if (rec, e) not in rows:
            problems.append("%s element %d is read (%s) but docs/reference.md has no row for it"
                            % (rec, e, ", ".join(sorted(sites)[:3])))
    for (rec, e) in sorted(rows):
        if rec not in scan.records or not 1 <= e <= scan.records[rec][1]:
            problems.append("docs/reference.md lists %s element %d, which is no option element"
                            % (rec, e))
        elif len(rows[(rec, e)]) >= 5 and rows[(rec, e)][4] != (
                example(scan.records[rec][0], e) or "blank"):
            problems.append("docs/reference.md gives the example's %s element %d as %s; the "
                            "example's job workbook holds %s (option_table.py --write "
                            "refreshes the column)" % (rec, e, rows[(rec, e)][4],
                                                      example(scan.records[rec][0], e) or "blank"))
        if rec in scan.records and 1 <= e <= scan.records[rec][1] and (rec, e) not in scan.reads:
            problems.append("docs/reference.md lists %s element %d, which the program no longer "
                            "reads (option_table.py --write drops the row)" % (rec, e))
    listed = scan.open_listed
    for site, what in scan.unresolved:
        if "passed to" in what:
            continue
        if open_key(site, what) not in listed:
            problems.append("%s: the elements of %s are not found; give the index whole numbers "
                            "the scan can follow, a comment \"// option elements: Record a-b\", "
                            "or list it in %s" % (site, what, OPEN_LIST))
    if not quiet:
        for p in problems:
            print(p)
        print("%d elements read in %d files; %d table rows; %d reads of open elements listed"
              % (len(scan.reads), len(scan.files), len(rows), len(listed)))
    return problems


def self_check(repo):
    """The check fails for a table that lacks one row of an element read, for
    each of a direct read, a read through a parameter and one through a loop,
    for an element listed beyond its record and for one the program does not
    read, and passes on the table as it stands."""
    scan = scan_with_open_reads(repo)
    text = open(os.path.join(repo, REFERENCE)).read()
    failures = []
    if check(repo, scan, text, quiet=True):
        failures.append("the table as it stands fails the check")
    for rec, e in (("ModelOptions", 18), ("PensionOptions", 174), ("DemographicOptions", 9)):
        if (rec, e) not in scan.reads:
            failures.append("%s element %d is no longer found read" % (rec, e))
            continue
        row = re.compile(r"^\|\s*`%s`\s*\|\s*%d\s*\|.*\n" % (rec, e), re.M)
        cut, n = row.subn("", text)
        problems = check(repo, scan, cut, quiet=True)
        if n != 1 or not any(p.startswith("%s element %d is read" % (rec, e)) for p in problems):
            failures.append("removing the row of %s element %d does not fail the check" % (rec, e))
    extra = text.replace(HEADER, HEADER + "| `SolverOptions` | 11 | 35, 12 | x | | 0 | blank |\n")
    if not any("SolverOptions element 11, which is no option element" in p
               for p in check(repo, scan, extra, quiet=True)):
        failures.append("a row beyond its record passes the check")
    unread = next(((r, e) for r in sorted(scan.records) for e in range(1, scan.records[r][1] + 1)
                   if (r, e) not in scan.reads), None)
    if unread:
        extra = text.replace(HEADER, HEADER + "| `%s` | %d | 0, 0 | x | | 0 | blank |\n" % unread)
        if not any("%s element %d, which the program no longer reads" % unread in p
                   for p in check(repo, scan, extra, quiet=True)):
            failures.append("a row of an element not read passes the check")
    for f in failures:
        print(f)
    print("self-check: %s" % ("failed" if failures else "the check fails without a row, as it should"))
    return 1 if failures else 0


def example_values(repo):
    path = os.path.join(repo, "examples", "uk", "Job File1", "job_table.csv")
    lines = open(path).read().splitlines()
    grid = [line.split(",") for line in lines[1:]]
    def value(column, element):
        row = grid[element - 1] if element - 1 < len(grid) else []
        cell = row[column - 1].strip() if column - 1 < len(row) else ""
        return cell
    return value


def generator_notes(repo):
    """The comments of examples/uk/make_job_file.py beside the elements it sets."""
    notes = {}
    record = None
    for line in open(os.path.join(repo, "examples", "uk", "make_job_file.py")):
        m = re.match(r'\s*"(\w+)":\s*\{\s*$', line)
        if m:
            record = m.group(1)
            continue
        if re.match(r"\s*\},?\s*$", line):
            record = None
            continue
        m = re.match(r"\s*(\d+):\s*[^#]*#\s*(.+)$", line)
        if record and m:
            notes[(record, int(m.group(1)))] = m.group(2).strip()
    return notes


def code_notes(scan):
    """A comment on the line of a read, where one says what the element is."""
    notes = {}
    by_name = {f.name: f for f in scan.files}
    for key, sites in sorted(scan.reads.items()):
        for site in sorted(sites):
            if ":" not in site:
                continue  # an element of option_reads_open.txt
            name, line = site.rsplit(":", 1)
            comment = by_name[name].comments.get(int(line), "").lstrip("/ ").strip()
            if 3 < len(comment) < 90 and "option elements:" not in comment:
                notes[key] = comment
                break
    return notes


def escape(text):
    return text.replace("|", "\\|")


def write_open_list(repo, scan):
    """Rewrites option_reads_open.txt for today's unresolved reads, keeping the
    elements given for those still there."""
    path = os.path.join(repo, OPEN_LIST)
    lines = open(path).read().splitlines()
    head = [l for l in lines if l.startswith("#")]
    given = {}
    for l in lines:
        if l.strip() and not l.startswith("#"):
            key, _, elements = l.partition(" = ")
            given[key.strip()] = elements.strip()
    keys = sorted({open_key(site, what) for site, what in scan.unresolved if "passed to" not in what})
    body = [k + (" = " + given[k] if given.get(k) else "") for k in keys]
    open(path, "w").write("\n".join(head + body) + "\n")


def write(repo):
    write_open_list(repo, option_reads.Scan(repo).run())
    scan = scan_with_open_reads(repo)
    path = os.path.join(repo, REFERENCE)
    text = open(path).read()
    if BEGIN not in text or END not in text:
        raise SystemExit("docs/reference.md lacks the markers of the option table")
    old = table_rows(text)
    value = example_values(repo)
    gen, code = generator_notes(repo), code_notes(scan)
    order = sorted(scan.records, key=lambda r: scan.records[r][0])
    lines = []
    for rec in order:
        column = scan.records[rec][0]
        for e in range(1, scan.records[rec][1] + 1):
            key = (rec, e)
            if key not in scan.reads:
                if key in old:
                    print("dropped the row of %s element %d, no longer read: %s" % (rec, e, old[key][1]))
                continue
            files = sorted({s.split(":")[0].split(" ")[0].replace("model/", "")
                            for s in scan.reads.get(key, ())})
            if key in old and len(old[key]) >= 5:
                meaning, unit, blank = old[key][1], old[key][2], old[key][3]
            else:
                tests = scan.tests.get(key, set())
                marks = {t.split()[1] for t in tests}
                switch = bool(tests) and marks <= {"0.5", "0.1"} and value(column, e) in ("", "0", "1", "1.0")
                meaning = gen.get(key) or code.get(key) or ""
                where = ", ".join(os.path.splitext(os.path.basename(f))[0] for f in files[:3])
                meaning = escape(meaning + ("; " if meaning else "") + "read in " + where)
                unit = "switch (threshold %s)" % " and ".join(sorted(marks)) if switch else ""
                blank = "off" if switch else "0"
            example = value(column, e) or "blank"
            lines.append("| `%s` | %d | %d, %d | %s | %s | %s | %s |"
                         % (rec, e, column, e + 1, meaning, unit, blank, example))
    table = HEADER + "\n".join(lines) + "\n"
    head, rest = text.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    open(path, "w").write(head + BEGIN + "\n" + table + END + tail)
    print("%d rows" % len(lines))


def main():
    repo = sys.argv[1]
    if "--write" in sys.argv:
        write(repo)
        return 0
    if "--self-check" in sys.argv:
        return self_check(repo)
    return 1 if check(repo) else 0


if __name__ == "__main__":
    sys.exit(main())
