#!/usr/bin/env python3
"""Makefiles before and after blanktidy, as GNU make reads them.

usage: makefile_oracle.py BLANKTIDY DIR...

For each Makefile under the directories (Makefile, makefile, GNUmakefile,
*.mk, *.mak) a copy is tidied in place and make's data base of both
(make -pnq: every variable with its value to the last blank, every rule and
its recipe) is compared. Recipes are shell text: each is compared as the
words a POSIX shell's quoting makes of it (shlex), so a blank that a trim
takes from outside quotes at a recipe line's end changes nothing, one taken
from inside quotes does.

Two kinds of input: the files that have a line ending in blanks, as they
are; and every file with two blanks planted at the end of each line that
does not end in a backslash. A change of make's reading fails the test. For
the files as they are, each line end left in blanks is trimmed alone and
make asked again: where nothing changes it is a missed trim, counted and
named, not a failure.

make runs in an empty scratch directory (the file's own directory is searched
for what it includes), with a clean environment, a time limit, and, when run
as root, as nobody: a $(shell ...) in a makefile runs there. A file make
cannot read in time, or at all, is skipped. Exits 77 without make.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

NAMES = {"Makefile", "makefile", "GNUmakefile"}
SUFFIXES = (".mk", ".mak")
PLANT = "  "
MAX_FILES = 400  # of each kind, taken evenly from the sorted list
MAX_MISSED_TRIES = 30  # lines tried alone in one file
TIMEOUT = 10
NO_TARGET = "makefile-oracle-no-such-target"
VOLATILE = re.compile(r"printed on|\(device \d+, inode \d+\)|Finished Make data base|Last modified|seconds|"
                      r"# Make data base|^# GNU Make|^# Copyright|^# This is free|"
                      r"^# There is NO|^# Built for")


def makefiles(dirs):
    found = []
    for top in dirs:
        for root, subdirs, files in os.walk(top):
            subdirs[:] = sorted(d for d in subdirs if d not in (".git", "node_modules"))
            for name in sorted(files):
                if name in NAMES or name.endswith(SUFFIXES):
                    path = os.path.join(root, name)
                    if os.path.isfile(path) and not os.path.islink(path):
                        found.append(path)
    return found


def sample(items, n):
    if len(items) <= n:
        return items
    step = len(items) / n
    return [items[int(i * step)] for i in range(n)]


def ends_in_blanks(data):
    return re.search(rb"[ \t]\r?(\n|$)", data) is not None


def drop_privileges():
    if os.geteuid() == 0:
        os.setgroups([])
        os.setgid(65534)
        os.setuid(65534)


def recipe_words(lines):
    text = "\n".join(lines)
    try:
        lexer = shlex.shlex(text, posix=True)
        lexer.whitespace_split = True
        return "\t" + repr(list(lexer))
    except ValueError as e:
        return "\t" + repr(("unreadable", str(e)))


def normalise(out, prefix):
    """make's data base with each recipe as its shell words."""
    lines = out.split("\n")
    result, recipe = [], []
    in_files = False
    for line in lines:
        if line.startswith("# Files") or line.startswith("# Implicit Rules"):
            in_files = True
        elif re.match(r"# (files hash-table stats|VPATH|Variables|Directories|Pattern-specific|"
                      r"\d+ implicit rules)", line):
            in_files = False
        if VOLATILE.search(line):
            continue
        if in_files and (line.startswith(prefix) or (recipe and recipe[-1].endswith("\\"))):
            recipe.append(line[1:] if line.startswith(prefix) else line)
            continue
        if recipe:
            result.append(recipe_words(recipe))
            recipe = []
        result.append(line)
    if recipe:
        result.append(recipe_words(recipe))
    return "\n".join(result)


def read_by_make(path, includes, scratch):
    """make's reading of the file, or None where make cannot read it."""
    # A makefile may make what it includes: each run starts from nothing.
    shutil.rmtree(scratch, ignore_errors=True)
    os.mkdir(scratch)
    os.chmod(scratch, 0o777)
    env = {"PATH": "/usr/bin:/bin", "HOME": scratch, "LC_ALL": "C"}
    try:
        # A target that no rule makes: the data base is printed and no
        # recipe runs.
        run = subprocess.run(["make", "-pq", "-r", "-R", "-f", path, "-I", includes, NO_TARGET,
                              "MAKE=true"],
                             cwd=scratch, env=env, capture_output=True, timeout=TIMEOUT,
                             preexec_fn=drop_privileges, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return None
    out = run.stdout.decode("utf-8", "surrogateescape")
    # The data base is the last one printed (a sub-make prints its own).
    start = out.rfind("\n# Make data base")
    if start < 0 or "# Variables" not in out[start:]:
        return None
    out = out[start:]
    prefix = "\t"
    m = re.search(r"^\.RECIPEPREFIX :?= (.)", out, re.M)
    if m:
        prefix = m.group(1)
    err = run.stderr.decode("utf-8", "surrogateescape").replace(path, "FILE")
    return normalise(out, prefix) + "\n--- status %d\n%s" % (run.returncode, err)


class Scratch:
    def __init__(self, name):
        self.dir = tempfile.mkdtemp(prefix="makefile-oracle.")
        os.chmod(self.dir, 0o755)
        self.work = os.path.join(self.dir, "work")
        os.mkdir(self.work)
        os.chmod(self.work, 0o777)
        self.path = os.path.join(self.dir, name)

    def write(self, data):
        with open(self.path, "wb") as f:
            f.write(data)
        os.chmod(self.path, 0o644)

    def read(self):
        with open(self.path, "rb") as f:
            return f.read()

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def tidy(blanktidy, scratch, data):
    scratch.write(data)
    run = subprocess.run([blanktidy, "--", scratch.path], capture_output=True)
    if run.returncode not in (0, 1):
        raise RuntimeError("blanktidy failed on %s: %s" % (scratch.path, run.stderr))
    return scratch.read()


def plant(data):
    out = []
    for line in data.split(b"\n")[:-1] if data.endswith(b"\n") else data.split(b"\n"):
        body = line[:-1] if line.endswith(b"\r") else line
        cr = line[len(body):]
        out.append(body if body.endswith(b"\\") else body + PLANT.encode() + cr)
    return b"\n".join(out) + b"\n"


def check(blanktidy, source, data, stats, kind, missed):
    scratch = Scratch(os.path.basename(source))
    try:
        includes = os.path.dirname(source)
        scratch.write(data)
        before = read_by_make(scratch.path, includes, scratch.work)
        if before is None:
            stats[kind + " unreadable"] += 1
            return True
        tidied = tidy(blanktidy, scratch, data)
        after = read_by_make(scratch.path, includes, scratch.work)
        stats[kind + " read"] += 1
        if tidied != data:
            stats[kind + " changed"] += 1
        if after != before:
            print("CHANGED: %s (%s): make reads it differently after the tidy" % (source, kind))
            for a, b in zip(before.split("\n"), (after or "").split("\n")):
                if a != b:
                    print("  before: %r\n  after:  %r" % (a, b))
                    break
            return False
        lines = tidied.split(b"\n")
        kept = [i for i, line in enumerate(lines) if re.search(rb"[ \t]\r?$", line)]
        stats[kind + " kept line ends"] += len(kept)
        if not missed:
            return True
        for i in kept[:MAX_MISSED_TRIES]:
            trial = list(lines)
            body = trial[i].rstrip(b"\r")
            trial[i] = body.rstrip(b" \t") + trial[i][len(body):]
            scratch.write(b"\n".join(trial))
            if read_by_make(scratch.path, includes, scratch.work) == after:
                stats["missed trims"] += 1
                print("missed trim: %s:%d: %r" % (source, i + 1, lines[i][-60:]))
        return True
    finally:
        scratch.remove()


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    if shutil.which("make") is None:
        print("make is missing: skipped")
        return 77
    blanktidy = os.path.abspath(sys.argv[1])
    files = makefiles(sys.argv[2:])
    contents = {}
    for path in files:
        try:
            with open(path, "rb") as f:
                contents[path] = f.read()
        except OSError:
            pass
    natural = sample([p for p in files if p in contents and ends_in_blanks(contents[p])],
                     MAX_FILES)
    planted = sample([p for p in files if p in contents], MAX_FILES)
    stats = {k: 0 for k in ("as they are read", "as they are unreadable", "as they are changed",
                            "as they are kept line ends", "planted read", "planted unreadable",
                            "planted changed", "planted kept line ends", "missed trims")}
    ok = True
    for path in natural:
        ok = check(blanktidy, path, contents[path], stats, "as they are", True) and ok
    for path in planted:
        ok = check(blanktidy, path, plant(contents[path]), stats, "planted", False) and ok
    print("%d makefiles, %d with a line ending in blanks" % (len(files), len(natural)))
    for k, v in stats.items():
        print("  %s: %d" % (k, v))
    print("make's reading changed: %s" % ("none" if ok else "SOME (see above)"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
