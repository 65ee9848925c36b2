#!/usr/bin/env python3
"""Finds every option element the program reads: each (record, element) that
its sources index with a whole number, through the record's own name
(`job.options.ModelOptions(18)`), a local reference to it
(`const OptionRecord& po = o.PensionOptions; ... po(21)`), a member bound to
it in a constructor (`mo(o.ModelOptions)`, read as `r.mo(49)`), or a
function's OptionRecord parameter, whose record is found at the function's
calls. A read whose element is an expression (`PO(base + k)`) is listed with
its elements where a comment on its line or the line above names them:
`// option elements: PensionOptions 52-61` (several records separated by
"; ", runs by ","); without such a comment it is an unresolved read.

The program's sources are the .cpp files of model/ and taxes/ that are not
tests and the headers they include. Usage:

    option_reads.py <repository>            the reads, one "record element" a line
    option_reads.py <repository> --sites    the same with the file:line of each
"""
import collections
import os
import re
import sys

RECORD_TABLE = re.compile(r'\{\s*(\d+)\s*,\s*&JobOptions::(\w+)\s*,\s*"(\w+)"\s*,\s*(\d+)\s*\}')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
IDENT = r'[A-Za-z_]\w*'
ANNOTATION = re.compile(r'option elements:\s*(.+)')


def records_of(repo):
    """The option records and their lengths, from the table of job-table columns."""
    text = open(os.path.join(repo, "model", "core", "job_options.h")).read()
    found = {m.group(3): (int(m.group(1)), int(m.group(4))) for m in RECORD_TABLE.finditer(text)}
    if len(found) < 20:
        raise SystemExit("option_reads: found %d option records in model/core/job_options.h" % len(found))
    return found


def program_sources(repo):
    """The non-test .cpp files of model/ and taxes/ (the tax library reads the
    policy parameters it is passed) and the headers they include."""
    model = os.path.join(repo, "model")
    roots = []
    for top in ("model", "taxes"):
        for folder, _, files in os.walk(os.path.join(repo, top)):
            if {"testdata", "testing"} & set(folder.split(os.sep)):
                continue
            for f in files:
                if f.endswith(".cpp") and not f.endswith("_test.cpp"):
                    roots.append(os.path.join(folder, f))
    seen, todo = set(), list(roots)
    while todo:
        path = os.path.normpath(todo.pop())
        if path in seen:
            continue
        seen.add(path)
        for inc in INCLUDE.findall(open(path).read()):
            for base in (os.path.dirname(path), model, os.path.join(repo, "taxes"),
                         os.path.join(repo, "taxes", "include")):
                candidate = os.path.normpath(os.path.join(base, inc))
                if os.path.isfile(candidate):
                    todo.append(candidate)
                    break
    return sorted(seen)


def strip(text):
    """Blanks comments and string literals, keeping every line's length and the
    line breaks; returns the stripped text and the comments by line."""
    out, comments = [], collections.defaultdict(str)
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            comments[line] += text[i:j]
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            chunk = text[i:j]
            comments[line] += chunk
            out.append(re.sub(r"[^\n]", " ", chunk))
            line += chunk.count("\n")
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c)
            i = j + 1
        else:
            if c == "\n":
                line += 1
            out.append(c)
            i += 1
    return "".join(out), comments


def matching(text, open_at):
    """The index of the parenthesis closing the one at `open_at`."""
    depth = 0
    for j in range(open_at, len(text)):
        if text[j] in "([{":
            depth += 1
        elif text[j] in ")]}":
            depth -= 1
            if depth == 0:
                return j
    return -1


def split_args(args):
    parts, depth, start = [], 0, 0
    for j, c in enumerate(args):
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(args[start:j].strip())
            start = j + 1
    parts.append(args[start:].strip())
    return parts


class File:
    def __init__(self, path, repo):
        self.path = path
        self.name = os.path.relpath(path, repo)
        self.raw = open(path).read()
        self.text, self.comments = strip(self.raw)
        self.line_starts = [0] + [m.end() for m in re.finditer("\n", self.text)]

    def line_of(self, pos):
        lo, hi = 0, len(self.line_starts) - 1
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if self.line_starts[mid] <= pos:
                lo = mid
            else:
                hi = mid - 1
        return lo + 1


class Scan:
    def __init__(self, repo):
        self.repo = repo
        self.records = records_of(repo)
        self.files = [File(p, repo) for p in program_sources(repo)]
        self.reads = collections.defaultdict(set)  # (record, element) -> sites
        self.unresolved = []  # (site, text)
        self.tests = collections.defaultdict(set)  # (record, element) -> "> 0.5", ...
        self.members = {}  # member name -> records, bound in constructors
        self.functions = collections.defaultdict(list)  # name -> [(file, params)]
        names = "|".join(sorted(self.records, key=len, reverse=True))
        self.record_ref = re.compile(r"\b(%s)\b" % names)
        self.bindings = {}  # file name -> [(pos, alias, records or None)]
        self.pointers = {}  # (file name, pointer) -> records it is set to

    # The records an expression names: `o.ModelOptions`, `couple ? o.A : o.B`.
    def named_records(self, expr):
        return sorted(set(self.record_ref.findall(expr)))

    def collect_bindings(self):
        decl = re.compile(r"OptionRecord\s*([&*])\s*(%s)\s*(=|;|,|\))" % IDENT)
        auto = re.compile(r"\bauto\s*&\s*(%s)\s*=" % IDENT)
        ctor = re.compile(r"[:,]\s*(%s)\s*[({]" % IDENT)
        view = re.compile(r"\bPolicyView\s*[&*]?\s*(%s)\s*(=|;|,|\)|\{)" % IDENT)
        for f in self.files:
            binds = []
            # The tax library's view of the policy parameters it is passed.
            for m in view.finditer(f.text):
                binds.append((m.start(), m.group(1), ["PolicyParameters"]))
                if m.group(2) == ";":
                    self.members.setdefault(m.group(1), set()).add("PolicyParameters")
            # A pointer set to a record: `plan.ids = &settings.SolverOptions`.
            for m in re.finditer(r"(%s)\s*=\s*&\s*([\w.\->]*)\b(%s)\b\s*;"
                                 % (IDENT, "|".join(self.records)), f.text):
                self.pointers.setdefault((f.name, m.group(1)), set()).add(m.group(3))
            for m in decl.finditer(f.text):
                alias, end = m.group(2), m.group(3)
                if alias in self.records:
                    continue
                if end == "=":
                    stop = f.text.find(";", m.end())
                    recs = self.named_records(f.text[m.end():stop])
                    binds.append((m.start(), alias, recs or None))
                elif end == ";":
                    binds.append((m.start(), alias, "member"))
                else:
                    binds.append((m.start(), alias, "parameter"))
            for m in auto.finditer(f.text):
                stop = f.text.find(";", m.end())
                recs = self.named_records(f.text[m.end():stop])
                if recs:
                    binds.append((m.start(), m.group(1), recs))
            for m in ctor.finditer(f.text):
                close = matching(f.text, m.end() - 1)
                recs = self.named_records(f.text[m.end():close])
                inner = f.text[m.end():close].strip()
                if recs and re.fullmatch(r"[\w.\->]*\b(%s)" % "|".join(recs), inner):
                    self.members.setdefault(m.group(1), set()).update(recs)
            binds.sort()
            self.bindings[f.name] = binds

    def collect_functions(self):
        """Definitions with OptionRecord parameters: per file, the span of each
        (from its parameter list to the end of its body) with its name and its
        parameters' names; by name, the parameters."""
        head = re.compile(r"\b(%s)\s*\(" % IDENT)
        self.spans = collections.defaultdict(list)
        for f in self.files:
            for m in head.finditer(f.text):
                close = matching(f.text, m.end() - 1)
                params = f.text[m.end():close]
                if "OptionRecord" not in params or m.group(1) in ("if", "for", "while", "switch"):
                    continue
                after = f.text[close + 1:close + 200]
                body = re.match(r"\s*(const\s*)?(noexcept\s*)?(->\s*[\w:<>]+\s*)?(:[^{;]*)?\{", after)
                names = []
                for p in split_args(params):
                    p = p.split("=")[0].strip()
                    words = re.findall(IDENT, p)
                    names.append((words[-1] if words else "", "OptionRecord" in p))
                if body:
                    end = matching(f.text, close + 1 + body.end() - 1)
                    self.spans[f.name].append((m.end(), end, m.group(1), names))
                self.functions[m.group(1)].append((f, names))
        self.call_cache = {}
        self.spans_all = collections.defaultdict(list)
        self.functions_all = collections.defaultdict(list)

        def add_function(f, m, close, body):
            # A function (or a lambda bound to a name) whose parameters end at
            # close and whose body opens at body: its parameters and its span.
            names = []
            for p in split_args(f.text[m.end():close]):
                words = re.findall(IDENT, p.split("=")[0])
                names.append((words[-1] if words else "", "OptionRecord" in p))
            end = matching(f.text, close + 1 + body.end() - 1)
            self.spans_all[f.name].append((m.end(), end, m.group(1), names))
            self.functions_all[m.group(1)].append((f, names))

        for f in self.files:
            for m in head.finditer(f.text):
                if m.group(1) in ("if", "for", "while", "switch", "return", "sizeof"):
                    continue
                close = matching(f.text, m.end() - 1)
                after = f.text[close + 1:close + 200]
                body = re.match(r"\s*(const\s*)?(noexcept\s*)?(->\s*[\w:<>]+\s*)?(:[^{;]*)?\{", after)
                if not body:
                    continue
                add_function(f, m, close, body)
            # A lambda bound to a name is a function of that name in its file.
            for m in re.finditer(r"\bauto\s+(%s)\s*=\s*\[[^\]]*\]\s*\(" % IDENT, f.text):
                close = matching(f.text, m.end() - 1)
                body = re.match(r"[^{;]*\{", f.text[close + 1:close + 200])
                if not body:
                    continue
                add_function(f, m, close, body)

    def callers(self, fn, entries, home=None):
        """The files that may call fn: those it is defined or declared in and
        those that include a header declaring it."""
        homes = {g.name for g, _ in entries}
        if home is not None:
            # The definition in `home`, and the headers it includes that
            # declare the function (another file may define its own).
            homes = {home.name} | {h for h in homes if h.endswith(".h") and re.search(
                r'#\s*include\s*"[^"]*\b%s"' % re.escape(os.path.basename(h)), home.raw)}
        headers = [os.path.basename(h) for h in homes if h.endswith(".h")]
        out = []
        for g in self.files:
            if fn not in g.text:
                continue
            if g.name in homes or any(re.search(r'#\s*include\s*"[^"]*\b%s"' % re.escape(h), g.raw)
                                      for h in headers):
                out.append(g)
        return out

    def binding_at(self, f, alias, pos):
        best = None
        for at, name, recs in self.bindings.get(f.name, []):
            if at > pos:
                break
            if name == alias:
                best = recs
        return best

    def resolve(self, f, name, pos, depth=0):
        """The records `name` stands for at `pos` in file f: a list, or None."""
        if name in self.records:
            return [name]
        recs = self.binding_at(f, name, pos)
        if isinstance(recs, list):
            return recs
        if recs == "parameter" and depth < 4:
            return self.parameter_records(f, name, pos, depth)
        if (f.name, name) in self.pointers:
            return sorted(self.pointers[(f.name, name)])
        if name in self.members:
            return sorted(self.members[name])
        return None

    def enclosing_function(self, f, name, pos):
        """The innermost function whose OptionRecord parameter `name` is in scope
        at pos: its name and the parameter's position."""
        best = None
        for start, end, fn, params in self.spans.get(f.name, []):
            if start <= pos <= end:
                for k, (p, is_rec) in enumerate(params):
                    if p == name and is_rec and (best is None or start > best[2]):
                        best = (fn, k, start)
        return best

    def parameter_records(self, f, name, pos, depth):
        where = self.enclosing_function(f, name, pos)
        if where is None:
            return None
        fn, k, _ = where
        key = (fn, k, f.name)
        if key in self.call_cache:
            return self.call_cache[key]
        self.call_cache[key] = None  # a recursive call resolves nothing more
        found = set()
        pattern = re.compile(r"(?<![\w:])%s\s*\(" % re.escape(fn))
        for g in self.callers(fn, self.functions[fn], f):
            for m in pattern.finditer(g.text):
                close = matching(g.text, m.end() - 1)
                inner = g.text[m.end():close]
                if "OptionRecord" in inner:
                    continue  # the declaration or definition
                args = split_args(inner)
                if len(args) <= k:
                    continue
                arg = args[k]
                recs = self.named_records(arg)
                if not recs:
                    last = re.findall(IDENT, arg)
                    recs = self.resolve(g, last[-1], m.start(), depth + 1) if last else None
                    if recs is None:
                        self.unresolved.append(("%s:%d" % (g.name, g.line_of(m.start())),
                                                "%s passed to %s" % (arg, fn)))
                        continue
                found.update(recs)
        self.call_cache[key] = sorted(found) if found else None
        return self.call_cache[key]

    # Elements of an index expression: each name in it takes the values of an
    # enclosing for loop with whole-number bounds, of a constant defined before
    # it in the function, or of the whole numbers the function's calls pass for
    # it; a conditional takes both branches.
    def values_of(self, f, name, pos, depth):
        span = None
        for start, end, fn, params in self.spans_all.get(f.name, []):
            if start <= pos <= end and (span is None or start > span[0]):
                span = (start, end, fn, params)
        lo = span[0] if span else max(0, pos - 3000)
        body = f.text[lo:pos]
        loops = list(re.finditer(r"for\s*\(\s*(?:int|auto|std::size_t|long)?\s*%s\s*=\s*([^;]+);\s*%s\s*(<=|<)\s*([^;]+);"
                                 % (name, name), body))
        if loops:
            m = loops[-1]
            a = self.evaluate(f, m.group(1), lo + m.start(), depth + 1)
            b = self.evaluate(f, m.group(3), lo + m.start(), depth + 1)
            if a and len(a) == 1:
                if b and len(b) == 1:
                    top = max(b) if m.group(2) == "<=" else max(b) - 1
                    return set(range(min(a), top + 1))
                # A bound the job sets: every value that keeps the index
                # within its record (the reads beyond it are clipped).
                return set(range(min(a), min(a) + 400))
            return None
        decls = list(re.finditer(r"\b(const(?:expr)?\s+)?(?:int|auto)\s+%s\s*=\s*([^;,{}]+)[;,]" % name, body))
        if decls:
            m = decls[-1]
            if m.group(1):
                return self.evaluate(f, m.group(2), lo + m.start(), depth + 1)
            # A variable: every value assigned to it in the function, unless
            # it is stepped (++, +=, ...), which the scan does not follow.
            whole = f.text[lo:span[1]] if span else body
            if re.search(r"(\+\+|--)\s*%s\b|\b%s\s*(\+\+|--|[-+*/]=)" % (name, name), whole):
                return None
            found = set()
            for a in [m.group(2)] + re.findall(r"(?<![\w.>=!<])%s\s*=(?!=)\s*([^;,]+)[;,]" % name, whole):
                v = self.evaluate(f, a, pos, depth + 1)
                if v is None:
                    return None
                found |= v
            return found
        # A constant of the file (or of a header it includes, by name).
        for g in [f] + [h for h in self.files if h.name.endswith(".h") and
                        os.path.basename(h.name) in f.raw]:
            m = re.search(r"\bconstexpr\s+(?:int|std::int32_t|std::size_t|long)\s+%s\s*=\s*(-?\d+)\s*;"
                          % name, g.text)
            if m:
                return {int(m.group(1))}
        if span and depth < 4:
            params = [p for p, _ in span[3]]
            if name in params:
                return self.argument_values(span[2], params.index(name), f, depth)
        return None

    def argument_values(self, fn, k, home, depth):
        key = ("args", fn, k, home.name)
        if key in self.call_cache:
            return self.call_cache[key]
        self.call_cache[key] = None
        pattern = re.compile(r"(?<![\w:])%s\s*\(" % re.escape(fn))
        found = set()
        for g in self.callers(fn, self.functions_all.get(fn, []), home):
            for m in pattern.finditer(g.text):
                close = matching(g.text, m.end() - 1)
                inner = g.text[m.end():close]
                if re.search(r"\b(int|double|OptionRecord|bool)\b", inner):
                    continue  # the declaration or definition
                args = split_args(inner)
                if len(args) <= k:
                    continue
                v = self.evaluate(g, args[k], m.start(), depth + 1)
                if v is None:
                    return None
                found |= v
        self.call_cache[key] = found or None
        return self.call_cache[key]

    def evaluate(self, f, expr, pos, depth=0):
        expr = expr.strip()
        if depth > 6:
            return None
        if re.fullmatch(r"-?\d+", expr):
            return {int(expr)}
        m = re.fullmatch(r"(.+?)\?(.+):(.+)", expr)
        if m and "?" not in m.group(2) and all(g.count("(") == g.count(")") for g in m.groups()):
            a = self.evaluate(f, m.group(2), pos, depth + 1)
            b = self.evaluate(f, m.group(3), pos, depth + 1)
            return (a | b) if a is not None and b is not None else None
        names = sorted(set(re.findall(IDENT, expr)))
        if not re.fullmatch(r"[\w\s+\-*()]+", expr) or len(names) > 2:
            return None
        domains = []
        for n in names:
            v = self.values_of(f, n, pos, depth)
            if not v or len(v) > 400 or len(names) > 1 and len(v) > 60:
                return None
            domains.append(sorted(v))
        if expr.count("(") != expr.count(")"):
            return None
        out = set()
        def walk(i, env):
            if i == len(names):
                out.add(int(eval(expr, {"__builtins__": {}}, env)))
                return
            for v in domains[i]:
                env[names[i]] = v
                walk(i + 1, env)
        walk(0, {})
        return out

    def annotated(self, f, line):
        for l in (line, line - 1):
            m = ANNOTATION.search(f.comments.get(l, ""))
            if m:
                return m.group(1)
        return None

    def add_annotation(self, text, site):
        for part in text.split(";"):
            words = part.split()
            if len(words) < 2 or words[0] not in self.records:
                self.unresolved.append((site, "malformed annotation: " + part.strip()))
                continue
            for run in "".join(words[1:]).split(","):
                a, _, b = run.partition("-")
                for e in range(int(a), int(b or a) + 1):
                    self.reads[(words[0], e)].add(site)

    def collect_reads(self):
        call = re.compile(r"(?<![\w:])(?:(?:[\w\]\)]+\s*(?:\.|->)\s*)*)(%s)\s*\)?\s*\(" % IDENT)
        for f in self.files:
            for m in call.finditer(f.text):
                name = m.group(1)
                pos = m.start(1)
                close = matching(f.text, m.end() - 1)
                arg = f.text[m.end():close].strip()
                before = f.text[max(0, pos - 30):pos]
                if re.search(r"(OptionRecord|OptionValues<\d+>)\s*[&*]?\s*$", before):
                    continue  # a declaration, not a read
                deref = f.text[m.start(1) - 2:m.start(1)].endswith("*") and f.text[m.end(1):m.end()].strip().startswith(")")
                if f.text[m.end(1):m.end()].strip().startswith(")") and not deref:
                    continue
                recs = self.resolve(f, name, pos) if (name in self.records or
                                                     self.binding_at(f, name, pos) is not None or
                                                     (f.name, name) in self.pointers or
                                                     name in self.members) else None
                if recs is None:
                    if self.binding_at(f, name, pos) in ("parameter", "member") and \
                            len(split_args(arg)) == 1 and arg:
                        # An OptionRecord whose record the scan cannot find.
                        self.unresolved.append(("%s:%d" % (f.name, f.line_of(pos)),
                                                "%s(%s) of an unknown record" % (name, arg)))
                    continue
                line = f.line_of(pos)
                site = "%s:%d" % (f.name, line)
                if re.match(r"(const\s+)?(int|double|std::\w+|auto)\s+\w+$", arg):
                    continue  # the declaration of a function of that name
                if len(split_args(arg)) > 1:
                    continue  # an array of the same name: a record takes one index
                if arg == "" or re.fullmatch(r"[\w.\->]*\b(%s)" % "|".join(self.records), arg):
                    continue  # a copy or a binding
                if re.fullmatch(r"\d+", arg):
                    test = re.match(r"\s*([<>]=?|==|!=)\s*(-?[\d.]+)", f.text[close + 1:close + 20])
                    for r in recs:
                        self.reads[(r, int(arg))].add(site)
                        if test:
                            self.tests[(r, int(arg))].add(test.group(1) + " " + test.group(2))
                    continue
                note = self.annotated(f, line)
                values = None if note else self.evaluate(f, arg, pos)
                if values:
                    for r in recs:
                        for e in values:
                            if 1 <= e <= self.records[r][1]:
                                self.reads[(r, e)].add(site)
                elif note:
                    self.add_annotation(note, site)
                else:
                    self.unresolved.append((site, "%s(%s)" % (name, arg)))

    def collect_member_tables(self):
        """Tables of (record, element) pairs read through a pointer to the
        record member: `{11, &JobOptions::ModelOptions, 2}`."""
        pair = re.compile(r"&JobOptions::(%s)\s*,\s*(\d+)\s*\}" % "|".join(self.records))
        for f in self.files:
            for m in pair.finditer(f.text):
                self.reads[(m.group(1), int(m.group(2)))].add("%s:%d" % (f.name, f.line_of(m.start())))

    def run(self):
        self.collect_bindings()
        self.collect_functions()
        self.collect_reads()
        self.collect_member_tables()
        return self


def main():
    repo = sys.argv[1] if len(sys.argv) > 1 else "."
    scan = Scan(repo).run()
    for (rec, e), sites in sorted(scan.reads.items()):
        print(rec, e, *(sorted(sites) if "--sites" in sys.argv else []))
    for site, text in scan.unresolved:
        print("unresolved", site, text, file=sys.stderr)


if __name__ == "__main__":
    main()
