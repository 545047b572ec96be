"""blanktidy on Python against Python's own tokenizer and parser.

    python_oracle.py [--max N] [--seed S] [--cases DIR] BLANKTIDY DIR...

Takes the Python files under each DIR (.py, .pyi, .pyw, SConstruct and
SConscript, and files whose #! line runs python) that have a line ending in
blanks, or a TAB anywhere (for --expand): every one of each --cases
DIR and at most N in all (a sample, the same for the same seed). It tidies
copies of them with blanktidy in place and compares each before and after:
the type and text of every token (the line ends and the blanks at the end
of a comment aside) and the dump of the module's syntax tree. A file that
does not tokenize before is left out. A difference fails the test.

The same files expanded (--expand, a stop every 8 columns, as Python reads a
TAB) must read alike too, but for the text of indentation and comments.

It also sorts the runs of blanks at line ends: trimmed, kept inside a string
(by the tokenizer's positions) and kept elsewhere (a missed trim, printed but
no failure), and checks that --check finds nothing left in the tidied copies.
Needs Python 3.12 or later (f-strings as tokens).
"""

import argparse
import ast
import io
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import tokenize
import warnings

SUFFIXES = (".py", ".pyi", ".pyw")
NAMES = ("SConstruct", "SConscript")
# Blanks and TABs at a line end, with the CRs among them (as the Tidier sees a
# run), before an LF or the end of the file.
RUN = re.compile(rb"[ \t][ \t\r]*(?=\n)|[ \t][ \t\r]*\Z")
RUN_TEXT = re.compile(r"[ \t][ \t\r]*(?=\n)|[ \t][ \t\r]*\Z")
# A plain trim (sed's s/[ \t]*$//, pre-commit's trailing-whitespace), for the
# count of files whose program it would change.
PLAIN = re.compile(rb"[ \t]+(?=\r?\n)|[ \t]+\Z")
STARTS = {"FSTRING_START", "TSTRING_START"}
ENDS = {"FSTRING_END", "TSTRING_END"}


def is_python(path, name):
    if name.endswith(SUFFIXES) or name in NAMES:
        return True
    if "." in name:
        return False
    try:
        with open(path, "rb") as f:
            first = f.readline(200)
    except OSError:
        return False
    return first.startswith(b"#!") and b"python" in first


def candidates(dirs):
    for top in dirs:
        for root, subdirs, files in os.walk(top):
            subdirs[:] = sorted(d for d in subdirs if d != ".git")
            for name in sorted(files):
                path = os.path.join(root, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                if not is_python(path, name):
                    continue
                try:
                    with open(path, "rb") as f:
                        data = f.read()
                except OSError:
                    continue
                if RUN.search(data) or b"\t" in data:
                    yield path, data


def tokens(data):
    """The tokens as (type, text, start, end), or None where it does not tokenize."""
    try:
        return [(tokenize.tok_name[t.type], t.string, t.start, t.end)
                for t in tokenize.tokenize(io.BytesIO(data).readline)]
    except Exception:  # noqa: BLE001 (the tokenizer's own faults too: SystemError)
        return None


def token_view(toks, expanded=False):
    """The tokens that a trim must keep; after --expand, an INDENT's text and
    the blanks and TABs of a comment aside too."""
    out = []
    for kind, text, _, _ in toks:
        if kind in ("NL", "ENCODING", "ENDMARKER"):
            continue
        if kind == "NEWLINE" or (expanded and kind == "INDENT"):
            text = ""
        elif kind == "COMMENT":
            text = " ".join(text.split()) if expanded else text.rstrip(" \t")
        out.append((kind, text))
    return out


def tree_view(data):
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            return ast.dump(ast.parse(data))
    except Exception:  # noqa: BLE001
        return None


def string_spans(toks):
    """(start, end) of each string, an f-string or t-string with its fields whole."""
    spans, depth, start = [], 0, None
    for kind, _, begin, end in toks:
        if kind == "STRING" and depth == 0:
            spans.append((begin, end))
        elif kind in STARTS:
            if depth == 0:
                start = begin
            depth += 1
        elif kind in ENDS:
            depth -= 1
            if depth == 0:
                spans.append((start, end))
    return spans


def kept_runs(data, toks):
    """The runs left at line ends, each as (line, inside a string)."""
    encoding, _ = tokenize.detect_encoding(io.BytesIO(data).readline)
    text = data.decode(encoding, "surrogateescape")
    spans = string_spans(toks)
    out = []
    for m in RUN_TEXT.finditer(text):
        line = text.count("\n", 0, m.start()) + 1
        col = m.start() - (text.rfind("\n", 0, m.start()) + 1)
        pos = (line, col)
        out.append((line, any(a <= pos < b for a, b in spans)))
    return out


def same_program(before, toks, after, expanded=False):
    """Whether after reads as before: its tokens, then its syntax tree."""
    toks_after = tokens(after)
    if toks_after is None or token_view(toks_after, expanded) != token_view(toks, expanded):
        return False, "the tokens changed"
    tree = tree_view(before)
    if tree is not None and tree_view(after) != tree:
        return False, "the syntax tree changed"
    return True, toks_after


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--max", type=int, default=1500)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--cases", action="append", default=[],
                        help="a directory whose files are all taken, before the sample")
    parser.add_argument("blanktidy")
    parser.add_argument("dirs", nargs="+")
    args = parser.parse_args()
    if sys.version_info < (3, 12):
        print("python_oracle: needs Python 3.12 or later", file=sys.stderr)
        return 77
    sys.setrecursionlimit(10000)
    warnings.simplefilter("ignore")

    found = [(p, d) for p, d in candidates([d for d in args.dirs if os.path.isdir(d)])]
    random.Random(args.seed).shuffle(found)
    found = list(candidates(args.cases)) + found
    files = []  # (path, before, its tokens)
    untokenized = 0
    for path, data in found:
        if len(files) == args.max:
            break
        toks = tokens(data)
        if toks is None:
            untokenized += 1
            continue
        files.append((path, data, toks))

    failures = 0
    with tempfile.TemporaryDirectory(prefix="python_oracle.") as top:
        # The same files trimmed, and expanded at a stop every 8 columns.
        work, expand = os.path.join(top, "trim"), os.path.join(top, "expand")
        for i, (path, data, _) in enumerate(files):
            for d in (work, expand):
                os.makedirs(os.path.join(d, str(i)))
                with open(os.path.join(d, str(i), os.path.basename(path)), "wb") as f:
                    f.write(data)
        for d, options in ((work, []), (expand, ["--expand"])):
            run = subprocess.run([args.blanktidy, *options, d], capture_output=True, text=True)
            if run.returncode not in (0, 1):
                print(f"python_oracle: blanktidy {options} exited {run.returncode}: {run.stderr}")
                return 1
        expanded = 0
        for i, (path, before, toks) in enumerate(files):
            with open(os.path.join(expand, str(i), os.path.basename(path)), "rb") as f:
                after = f.read()
            if after != before:
                expanded += 1
            same, got = same_program(before, toks, after, expanded=True)
            if not same:
                print(f"python_oracle: {path}: under --expand {got}")
                failures += 1
        check = subprocess.run([args.blanktidy, "--check", work], capture_output=True, text=True)
        if check.returncode != 0:
            print(f"python_oracle: --check after the tidy exited {check.returncode}:\n"
                  f"{check.stdout[:2000]}{check.stderr[:2000]}")
            failures += 1

        changed = plain_changed = trimmed = kept_inside = kept_elsewhere = 0
        missed = []
        for i, (path, before, toks) in enumerate(files):
            with open(os.path.join(work, str(i), os.path.basename(path)), "rb") as f:
                after = f.read()
            if after == before:
                runs_after = kept_runs(after, toks)
            else:
                changed += 1
                same, got = same_program(before, toks, after)
                if not same:
                    print(f"python_oracle: {path}: {got}")
                    failures += 1
                    continue
                runs_after = kept_runs(after, got)
            if not same_program(before, toks, PLAIN.sub(b"", before))[0]:
                plain_changed += 1
            trimmed += len(RUN.findall(before)) - len(runs_after)
            for line, inside in runs_after:
                if inside:
                    kept_inside += 1
                else:
                    kept_elsewhere += 1
                    missed.append(f"{path}:{line}")

    print(f"python_oracle: {len(files)} files with blanks at line ends or TABs "
          f"(of {len(found)} found; {untokenized} that do not tokenize left out), "
          f"{changed} changed, {failures} with a changed program "
          f"(a plain trim changes {plain_changed})")
    print(f"python_oracle: runs of blanks at line ends: {trimmed} trimmed, "
          f"{kept_inside} kept in strings, {kept_elsewhere} kept elsewhere (missed trims)")
    print(f"python_oracle: --expand changed {expanded} files, none in its program but for failures")
    for where in missed[:20]:
        print(f"python_oracle: kept outside a string: {where}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
