#!/usr/bin/env python3
"""What blanktidy reports, read back by independent readers.

Usage: reports.py BLANKTIDY

- The formats of --check over a tree whose names hold blanks, ':', ',',
  '%', line feeds and bytes that are not UTF-8, with a CR LF file and
  findings at column 1 and past column 4096: --format=json through
  Python's json module (every line valid UTF-8, each name recovered from
  "file" or "file_bytes"), --format=github through the unescaping the
  GitHub Actions runner documents for workflow commands, and the text of
  --verbose -z.
- Under a pseudo-terminal: the summary on standard error, the progress of
  a run longer than a second (drawn in place, cleared at the end), none of
  either with --quiet or off a terminal; colour on a terminal, NO_COLOR;
  no FILE with a terminal on standard input.
"""
import json
import os
import pty
import select
import subprocess
import sys
import tempfile
import time

blanktidy = os.path.abspath(sys.argv[1])
failed = False


def check(label, ok, detail=""):
    global failed
    print(("ok: " if ok else "FAIL: ") + label + ("" if ok else " " + detail))
    failed |= not ok


# name -> (content, [(line, column, kinds)]); kinds as --format=json names them.
TREE = {
    b"a b.c": (b"int x; \r\n  \r\nok\r\n", [(1, 7, ["trailing-whitespace"]),
                                           (2, 1, ["trailing-whitespace"])]),
    b"colon:comma,percent%.txt": (b"x\t\n", [(1, 2, ["trailing-whitespace"])]),
    b"%25.txt": (b"x \n", [(1, 2, ["trailing-whitespace"])]),
    b"new\nline.txt": (b"ok\n \nok\n", [(2, 1, ["trailing-whitespace"])]),
    b"cr\rname.txt": (b"a  \n", [(1, 2, ["trailing-whitespace"])]),
    b"bad\xff\xfe utf8.txt": (b"  \n", [(1, 1, ["trailing-whitespace"])]),
    b"overlong\xc0\xaf.txt": (b"a \n", [(1, 2, ["trailing-whitespace"])]),
    b"caf\xc3\xa9.txt": (b"y  ", [(1, 2, ["trailing-whitespace"])]),
    b"long.txt": (b"x" * 5000 + b"  \nend\n", [(1, 5001, ["trailing-whitespace"])]),
    b"fold.c": (b"        x = 1;  \n", [(1, 1, ["indentation", "trailing-whitespace"])]),
    b"clean.txt": (b"ok\n", []),
}
WORDS = {"trailing-whitespace": "trailing whitespace", "indentation": "indentation"}
EXPECTED = {(name, line, column, tuple(kinds))
            for name, (_, found) in TREE.items() for line, column, kinds in found}

work = tempfile.mkdtemp()
tree = os.path.join(work, "tree").encode()
os.mkdir(tree)
for name, (content, _) in TREE.items():
    with open(os.path.join(tree, name), "wb") as f:
        f.write(content)
# The names as the walk of "." writes them.
tree_dir = tree.decode()


def run(*args, **kw):
    return subprocess.run([blanktidy, *args], cwd=tree_dir, capture_output=True, **kw)


def strip(name):
    return name[2:] if name.startswith(b"./") else name


# --format=json: one object a line, valid UTF-8, the name recovered.
r = run("--check", "--fold", "--format=json", ".")
check("json: status 1", r.returncode == 1, str(r.returncode))
check("json: nothing on standard error", r.stderr == b"", repr(r.stderr))
got = set()
valid = True
for raw in r.stdout.split(b"\n")[:-1]:
    try:
        obj = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        valid = False
        print("  not JSON in UTF-8:", raw, e)
        continue
    if "file_bytes" in obj:
        name = obj["file_bytes"].encode("latin-1")
        valid &= "\ufffd" in obj["file"]
    else:
        name = obj["file"].encode("utf-8")
    valid &= obj["message"] == ", ".join(WORDS[k] for k in obj["kind"])
    got.add((strip(name), obj["line"], obj["column"], tuple(obj["kind"])))
check("json: every line an object in valid UTF-8", valid)
check("json: the findings, names recovered", got == EXPECTED,
      "\n  missing %s\n  extra %s" % (EXPECTED - got, got - EXPECTED))
check("json: file_bytes only where the name is not UTF-8",
      r.stdout.count(b'"file_bytes"') == 2, str(r.stdout.count(b'"file_bytes"')))


# --format=github, unescaped as the runner unescapes a workflow command:
# a property's %0D %0A %3A %2C first, %25 last; the message's %0D %0A, %25.
def unescape(value, mappings):
    for escaped, byte in mappings:
        value = value.replace(escaped, byte)
    return value


PROPERTY = [(b"%0D", b"\r"), (b"%0A", b"\n"), (b"%3A", b":"), (b"%2C", b","), (b"%25", b"%")]
DATA = [(b"%0D", b"\r"), (b"%0A", b"\n"), (b"%25", b"%")]
r = run("--check", "--fold", "--format=github", ".")
check("github: status 1", r.returncode == 1, str(r.returncode))
lines = r.stdout.split(b"\n")
check("github: one command a line, ends in a line feed", lines[-1] == b"")
got = set()
notices = []
for line in lines[:-1]:
    if line.startswith(b"::notice "):
        notices.append(line)
        continue
    head, sep, message = line[2:].partition(b"::")
    command, _, props = head.partition(b" ")
    fields = dict(p.split(b"=", 1) for p in props.split(b","))
    if command != b"error" or not sep or fields.get(b"title") != b"blanktidy":
        print("  not an error annotation:", line)
        got.add(None)
        continue
    words = unescape(message, DATA).decode()
    kinds = tuple(k for k, w in WORDS.items() if w in words.split(", "))
    kinds = tuple(sorted(kinds, key=["indentation", "trailing-whitespace"].index))
    got.add((strip(unescape(fields[b"file"], PROPERTY)), int(fields[b"line"]),
             int(fields[b"col"]), kinds))
check("github: the findings, names unescaped", got == EXPECTED,
      "\n  missing %s\n  extra %s" % (EXPECTED - got, got - EXPECTED))
check("github: a closing notice with the counts",
      notices == [b"::notice title=blanktidy::11 files looked at, 10 would change (11 lines)"],
      repr(notices))

# The text of --verbose -z: NAME NUL LINE:COLUMN: what.
r = run("--check", "--fold", "--verbose", "-z", ".")
got = set()
rest = r.stdout
while rest:
    name, _, rest = rest.partition(b"\0")
    place, _, rest = rest.partition(b"\n")
    at, _, words = place.partition(b": ")
    line, column = at.split(b":")
    kinds = tuple(k for k, w in WORDS.items() if w.encode() in words.split(b", "))
    kinds = tuple(sorted(kinds, key=["indentation", "trailing-whitespace"].index))
    got.add((strip(name), int(line), int(column), kinds))
check("text -z: the findings", got == EXPECTED,
      "\n  missing %s\n  extra %s" % (EXPECTED - got, got - EXPECTED))


# Under a pseudo-terminal: the program's standard error (and with
# stdout_tty its standard output) a terminal; returns what the terminal
# got, the standard output otherwise, and the status.
def on_terminal(args, stdout_tty=False, env=None, stdin=None, feed_slowly=None):
    master, slave = pty.openpty()
    proc = subprocess.Popen([blanktidy, *args], cwd=tree_dir, stderr=slave,
                            stdout=slave if stdout_tty else subprocess.PIPE,
                            stdin=slave if stdin == "tty" else subprocess.PIPE,
                            env=env)
    os.close(slave)
    if stdin != "tty":
        if feed_slowly:
            for piece in feed_slowly:
                proc.stdin.write(piece)
                proc.stdin.flush()
                time.sleep(0.25)
        proc.stdin.close()
    seen = b""
    while True:
        ready, _, _ = select.select([master], [], [], 10)
        if not ready:
            break
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the last process on the terminal closed it
            break
        if not chunk:
            break
        seen += chunk
    out = b"" if stdout_tty else proc.stdout.read()
    status = proc.wait()
    os.close(master)
    return seen.replace(b"\r\n", b"\n"), out, status


SUMMARY = b"blanktidy: 11 files looked at, 10 would change (11 lines)\n"
term, out, status = on_terminal(["--check", "--fold", "."])
check("terminal: the summary on standard error", term == SUMMARY, repr(term))
term, _, _ = on_terminal(["--check", "--quiet", "--fold", "."])
check("terminal, --quiet: no summary", term == b"", repr(term))
r = run("--check", "--fold", ".")
check("not a terminal: no summary", r.stderr == b"", repr(r.stderr))
r = run("--check", "--verbose", "--fold", ".")
check("not a terminal, --verbose: the summary, with the lines",
      r.stderr == b"blanktidy: 11 files looked at, 10 would change (11 lines)\n", repr(r.stderr))

# In place: changed, and what was left alone and why (a walk does not
# list links; one named is left alone). The tree is written again after.
os.symlink("clean.txt", os.path.join(tree_dir, "link.txt"))
r = subprocess.run([blanktidy, "--verbose", "--fold", ".", "link.txt"], cwd=tree_dir,
                   capture_output=True)
tail = r.stderr.split(b"\n")[-2]
check("in place, --verbose: the summary last",
      tail == b"blanktidy: 12 files looked at, 10 changed (11 lines), 1 left alone (1 link)", repr(tail))
for name, (content, _) in TREE.items():
    with open(os.path.join(tree, name), "wb") as f:
        f.write(content)
os.unlink(os.path.join(tree_dir, "link.txt"))

# Progress: standard input first, fed for more than a second, so that the
# run takes longer; the line is drawn in place and cleared before the
# summary.
slow = [b"a \n"] * 6
term, out, status = on_terminal(["--check", "-", "."], feed_slowly=slow)
progress = b"\r\x1b[Kblanktidy: "
at = term.find(progress)
check("progress: drawn in place after a second", at >= 0 and b" files/s" in term, repr(term))
check("progress: cleared before the summary",
      term.endswith(b"\r\x1b[K" + b"blanktidy: 12 files looked at, 11 would change (17 lines)\n"), repr(term))
term, _, _ = on_terminal(["--check", "--quiet", "-", "."], feed_slowly=slow)
check("progress, --quiet: none", term == b"", repr(term))
r = subprocess.run([blanktidy, "--check", "-", "."], cwd=tree_dir, capture_output=True,
                   input=b"a \n")
check("progress off a terminal: none", r.stderr == b"", repr(r.stderr))

# Colour on a terminal, NO_COLOR, --color=always over it.
env = dict(os.environ)
env.pop("NO_COLOR", None)
term, _, _ = on_terminal(["--check", "--verbose", "--quiet", "clean.txt", "%25.txt"],
                         stdout_tty=True, env=env)
check("colour on a terminal", term == b"\x1b[1m%25.txt:1:2:\x1b[m trailing whitespace\n",
      repr(term))
env["NO_COLOR"] = "1"
term, _, _ = on_terminal(["--check", "--verbose", "--quiet", "%25.txt"], stdout_tty=True, env=env)
check("NO_COLOR: none", term == b"%25.txt:1:2: trailing whitespace\n", repr(term))
term, _, _ = on_terminal(["--check", "--verbose", "--quiet", "--color=always", "%25.txt"],
                         stdout_tty=True, env=env)
check("NO_COLOR, --color=always: colour", term.startswith(b"\x1b[1m"), repr(term))

# No FILE with a terminal on standard input: a hint, status 2; a pipe is
# read as before.
term, _, status = on_terminal(["--check"], stdin="tty")
check("no FILE at a terminal: status 2", status == 2, str(status))
check("no FILE at a terminal: the hint",
      term == b"blanktidy: no FILE, and standard input is a terminal: give a path, . for the "
              b"tree, or - for standard input\nTry 'blanktidy --help' for more information.\n",
      repr(term))
r = subprocess.run([blanktidy, "--check"], input=b"a \n", capture_output=True)
check("no FILE, a pipe: read", (r.returncode, r.stdout) == (1, b"-\n"), repr(r))

subprocess.run(["rm", "-rf", work])
sys.exit(1 if failed else 0)
