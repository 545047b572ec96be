#!/usr/bin/env python3
"""blanktidy's trim of shell scripts against shfmt's syntax tree.

    shell_oracle.py BLANKTIDY DIR... [--sample N] [--verbose]

Every shell script under the directories (by its name or its #! line) that
has a line ending in blanks or TABs is copied and tidied in place by
blanktidy; shfmt --to-json parses the script before and after, and the two
trees, positions and comments left out, must be equal: a trim that changes
one has changed the program. Each blank run left at a line end must lie in a
literal by shfmt's reading (a quoted string, an escaped blank, a
here-document's body); those left elsewhere are counted as missed trims and
listed with --verbose, but fail nothing. Scripts that shfmt cannot parse
(zsh's, or another shell's syntax) are skipped and counted. The same trees
are compared after a plain trim of every line end, to show what it breaks.

Exits 1 when a program changed, 77 when shfmt or blanktidy is missing.
"""

import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

SUFFIXES = {"sh", "bash", "dash", "ksh", "zsh", "mksh", "bats"}
NAMES = {".bashrc", ".bash_profile", ".bash_login", ".bash_logout", ".profile", ".kshrc",
         ".mkshrc", ".zshrc", ".zshenv", ".zprofile", ".zlogin", ".zlogout"}
INTERPRETERS = {"sh", "bash", "dash", "ksh", "zsh", "mksh", "ash"}
TRAILING = re.compile(rb"[ \t]+(?=\r?\n|\r?\Z)")


def interpreter(head):
    """The program of a #! line, through env, without its version."""
    if not head.startswith(b"#!"):
        return None
    words = head[2:].split(b"\n")[0].decode("latin-1").split()
    if not words:
        return None
    prog = os.path.basename(words[0])
    if prog == "env":
        rest = [w for w in words[1:] if not w.startswith("-") and "=" not in w]
        if not rest:
            return None
        prog = os.path.basename(rest[0])
    return prog.rstrip("0123456789.")


def dialect(path, data):
    """shfmt's -ln for a shell script, or None for no shell script or zsh."""
    name = os.path.basename(path)
    suffix = name.rsplit(".", 1)[1] if "." in name[1:] else ""
    prog = interpreter(data[:256])
    if suffix in SUFFIXES:
        kind = suffix
    elif name in NAMES:
        kind = "zsh" if name.startswith(".z") else "bash"
    elif prog in INTERPRETERS:
        kind = prog
    else:
        return None
    if prog in INTERPRETERS:
        kind = prog if suffix != "bats" else "bats"
    return {"sh": "posix", "dash": "posix", "ash": "posix", "bash": "bash", "ksh": "mksh",
            "mksh": "mksh", "bats": "bats"}.get(kind)


def is_position(v):
    return isinstance(v, dict) and set(v) == {"Offset", "Line", "Col"}


def stripped(node):
    """The tree without positions and comments."""
    if isinstance(node, dict):
        return {k: stripped(v) for k, v in node.items()
                if not is_position(v) and k not in ("Comments", "Last")}
    if isinstance(node, list):
        return [stripped(v) for v in node if not (isinstance(v, dict) and "Hash" in v)]
    return node


def literal_ranges(node, out):
    """Byte ranges that hold literal text: quotes, words' bytes, bodies."""
    if isinstance(node, dict):
        if node.get("Type") in ("SglQuoted", "DblQuoted", "Lit") and "Pos" in node:
            out.append((node["Pos"]["Offset"], node["End"]["Offset"]))
        if "Hdoc" in node and isinstance(node["Hdoc"], dict):
            out.append((node["Hdoc"]["Pos"]["Offset"], node["Hdoc"]["End"]["Offset"] + 1))
        for v in node.values():
            literal_ranges(v, out)
    elif isinstance(node, list):
        for v in node:
            literal_ranges(v, out)
    return out


def parse(shfmt, data, lang):
    langs = [lang, "bash"] if lang == "posix" else [lang]
    for ln in langs:
        p = subprocess.run([shfmt, "-ln", ln, "--to-json"], input=data, capture_output=True)
        if p.returncode == 0:
            return json.loads(p.stdout), ln
    return None, None


def scripts(dirs):
    for top in dirs:
        for root, subdirs, files in os.walk(top, onerror=lambda e: None):
            subdirs[:] = [d for d in subdirs if d not in (".git", "node_modules")]
            for f in files:
                path = os.path.join(root, f)
                try:
                    if os.path.islink(path) or not os.path.isfile(path):
                        continue
                    if os.path.getsize(path) > 2 << 20:
                        continue
                    with open(path, "rb") as fh:
                        data = fh.read()
                except OSError:
                    continue
                if b"\0" in data[:8192]:
                    continue
                lang = dialect(path, data)
                if lang:
                    yield path, data, lang


def main(argv):
    verbose = "--verbose" in argv
    argv = [a for a in argv if a != "--verbose"]
    sample = None
    if "--sample" in argv:
        i = argv.index("--sample")
        sample = int(argv[i + 1])
        del argv[i:i + 2]
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    blanktidy, dirs = argv[0], argv[1:]
    shfmt = shutil.which("shfmt")
    if not shfmt or not os.access(blanktidy, os.X_OK):
        print("shell_oracle: skipped: shfmt or blanktidy missing")
        return 77

    found = [(p, d, l) for p, d, l in scripts(dirs) if TRAILING.search(d)]
    if sample is not None and len(found) > sample:
        found = random.Random(28).sample(found, sample)
    counts = dict.fromkeys(["scripts", "unparsed", "tidied", "changed", "plain_changed",
                            "missed"], 0)
    changed, missed = [], []
    with tempfile.TemporaryDirectory() as tmp:
        for n, (path, data, lang) in enumerate(found):
            counts["scripts"] += 1
            before, ln = parse(shfmt, data, lang)
            if before is None:
                counts["unparsed"] += 1
                continue
            copy = os.path.join(tmp, str(n), os.path.basename(path))
            os.makedirs(os.path.dirname(copy))
            with open(copy, "wb") as fh:
                fh.write(data)
            # 1: it changed the file.
            if subprocess.run([blanktidy, copy]).returncode not in (0, 1):
                raise SystemExit(f"shell_oracle: blanktidy failed on {path}")
            with open(copy, "rb") as fh:
                out = fh.read()
            if out != data:
                counts["tidied"] += 1
            want = stripped(before)
            after, _ = parse(shfmt, out, ln)
            if after is None or stripped(after) != want:
                counts["changed"] += 1
                changed.append(path)
            plain, _ = parse(shfmt, TRAILING.sub(b"", data), ln)
            if plain is None or stripped(plain) != want:
                counts["plain_changed"] += 1
            if after is None:
                continue
            ranges = literal_ranges(after, [])
            for m in TRAILING.finditer(out):
                if not any(a <= m.start() < b for a, b in ranges):
                    counts["missed"] += 1
                    line = out.count(b"\n", 0, m.start()) + 1
                    missed.append(f"{path}:{line}")
    for path in changed:
        print(f"shell_oracle: {path}: the program changed")
    if verbose:
        for place in missed:
            print(f"shell_oracle: {place}: blanks kept outside a literal")
    print("shell_oracle: " + ", ".join(f"{k.replace('_', ' ')} {v}" for k, v in counts.items()))
    return 1 if changed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
