#!/usr/bin/env python3
"""blanktidy against GCC and Clang on random programs of the hard forms.

Usage: compiler_diff.py [--seed N] [--count N | --seconds S] [--jobs N]
                        [--keep DIR] BLANKTIDY

Each program is drawn from a grammar of what C and C++ lexers read in more
than one way: line splices (also by ??/, with blanks after the backslash,
ended by CR LF or a CR), trigraphs, digraphs, raw strings with delimiters
(some invalid), encoding prefixes, digit separators, header names (of
headers that exist, with blanks and TABs in their names), #if 0 groups,
stringizing and token pasting, character literals with quotes, unmatched
quotes, comments of both kinds, LF, CR LF and CR line ends, and blanks and
TABs at line ends and inside literals. It is tidied as x.c, x.h and x.cpp
in each mode (trim, --fold, --expand, --line-ends, --final-newline, and
all of them at once), and what blanktidy wrote must read as what it read
to each compiler in each mode of the name's language (compiler_support.py:
the preprocessed output of gcc -E and clang -E, and Clang's raw tokens). A
refusal (a literal that would change) is a finding too.

Program I of seed S is the same on every run: a finding prints the seed and
the index, and --keep DIR writes each finding's program there.

Exits 77 (skipped) when gcc/g++ or clang is missing, 1 on a finding.
"""
import argparse
import concurrent.futures
import os
import random
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compiler_support as cs  # noqa: E402

OPTIONS = [(), ("--fold",), ("--expand",), ("--line-ends=lf",), ("--line-ends=crlf",),
           ("--final-newline",), ("--fold=4", "--final-newline", "--line-ends=crlf")]

# Headers that exist, named with blanks and TABs: a name changed fails.
HEADERS = {"h  1.h": "int h1;\n", "h\t2.h": "int h2;\n", "h3  .h": "int h3;\n"}


class Program:
    """One random program: lines of forms, with the line ends of the draw."""

    def __init__(self, rng):
        self.rng = rng
        self.macros = 0
        kind = rng.random()
        self.eols = ["\n"] if kind < 0.5 else ["\r\n"] if kind < 0.7 else ["\n", "\r\n", "\r"]

    def pick(self, items):
        return self.rng.choice(items)

    def eol(self):
        return self.pick(self.eols)

    def ws(self):
        return self.pick(["", " ", " ", "  ", "\t", " \t ", "        ", "\t\t", "   "])

    def trailing(self):
        return self.pick(["", "", " ", "  ", "\t", " \t", "        "])

    def splice(self):
        return self.pick(["\\", "\\", "\\ ", "\\\t", "??/", "??/ "]) + self.eol()

    def prefix(self):
        return self.pick(["", "", "L", "u", "U", "u8"])

    def blanks(self):
        return self.pick([" ", "  ", "\t", "        ", " \t", "\t ", "   \t  "])

    def string(self):
        parts = [self.pick(["a", "b c", "'", "\\\"", "\\\\", "??/", "??'", "??=", "??)", "\\n",
                            "/*", "//", "%:", "<:"]) if self.rng.random() < 0.6 else self.blanks()
                 for _ in range(self.rng.randint(0, 4))]
        if self.rng.random() < 0.15:
            parts.insert(self.rng.randint(0, len(parts)), self.splice())
        body = "".join(parts)
        if self.rng.random() < 0.1:  # unmatched: the line end cuts it
            return self.prefix() + '"' + body + self.trailing() + self.eol()
        return self.prefix() + '"' + body + '"'

    def character(self):
        c = self.pick(["a", " ", "  ", "\t", "\\'", '"', "ab", "??'", "??/'", "\\\\", "??-",
                       "\\t", "' '"])
        if self.rng.random() < 0.1:
            return self.prefix() + "'" + c + self.trailing() + self.eol()
        return self.prefix() + "'" + c + "'"

    def raw(self):
        delimiter = self.pick(["", "", "x", "ab", "a b", "\\", "x(y", "0123456789abcdefg"])
        parts = [self.pick(["a", ")", ")\"", ")x\"", "\\", "??/", "??=", '"', "'", "/*", "//",
                            "R\"(", "\\u0041"]) if self.rng.random() < 0.5 else
                 self.pick([self.blanks(), self.blanks() + self.eol(), self.eol(),
                            self.splice()]) for _ in range(self.rng.randint(0, 5))]
        end = ")" + delimiter + '"' if self.rng.random() < 0.9 else ""
        return self.pick(["R", "R", "LR", "u8R", "uR", "UR"]) + '"' + delimiter + "(" + \
            "".join(parts) + end

    def number(self):
        return self.pick(["1'2", "0x1'e", "1'2'3", "1'e+5", "0b1'0", "1'", "12", "1e+5",
                          "0x1'e??'2", "1'0'", "1'a'", "0x1'F'", "1.2'3", "1'\\u0041"])

    def word(self):
        return self.pick(["a", "x1", "R", "u8", "L", "u", "import", "export", "\\u0041", "int",
                          "S", "M0", "M1"])

    def punctuator(self):
        return self.pick([";", "+", "<", ">", "(", ")", ",", "#", "##", "%:", "%:%:", "<:", ":>",
                          "<%", "%>", "?", "??", "??)", "??(", "??<", "??>", "??!", "??-", "/",
                          "*", "=", "\\", "'", '"', "?\\" + "\n" + "?/"])

    def comment(self):
        inside = "".join(self.pick(["a", " ", "  ", "\t", "'", '"', "*", "/", "R\"(", "\\",
                                    self.eol(), self.trailing() + self.eol(), "??/"])
                         for _ in range(self.rng.randint(0, 5)))
        if self.rng.random() < 0.5:
            return "/*" + inside + "*/"
        text = inside.replace("\n", "").replace("\r", "")
        if self.rng.random() < 0.3:
            text += self.splice() + self.pick(["a", "\"s  t\"", "'x  "])
        return "//" + text + self.trailing() + self.eol()

    def token(self):
        r = self.rng.random()
        if r < 0.16:
            return self.string()
        if r < 0.28:
            return self.character()
        if r < 0.40:
            return self.raw()
        if r < 0.50:
            return self.number()
        if r < 0.65:
            return self.word()
        if r < 0.80:
            return self.punctuator()
        if r < 0.87:
            return self.comment()
        if r < 0.93:
            return self.splice()
        return self.use()

    def tokens(self, n=None):
        n = self.rng.randint(1, 6) if n is None else n
        return "".join(self.token() + self.ws() for _ in range(n))

    def use(self):
        r = self.rng.random()
        if r < 0.4 and self.macros:
            return f"S2(M{self.rng.randrange(self.macros)})"
        if r < 0.7:
            return "S(" + self.tokens(self.rng.randint(1, 3)).replace(",", "") + ")"
        return "CAT(" + self.pick(["u8", "L", "R", "x", "1", "u"]) + ", " + \
            self.pick(['"a  b"', "'c'", "1'2", "y", '"(x)"']) + ")"

    def header(self):
        name = self.pick(sorted(HEADERS))
        return self.pick(["<" + name + ">", '"' + name + '"'])

    def line(self):
        r = self.rng.random()
        if r < 0.12:
            self.macros += 1
            return f"#define M{self.macros - 1} " + self.tokens() + self.trailing() + self.eol()
        if r < 0.18:
            return self.pick(["#", "%:", "??=", "# /**/ "]) + "include" + self.ws() + \
                self.header() + self.trailing() + self.eol()
        if r < 0.22:
            return "#if __has_include(" + self.header() + ")" + self.trailing() + self.eol() + \
                self.line() + "#endif" + self.eol()
        if r < 0.28:
            return "#if 0" + self.eol() + "".join(self.line() for _ in range(2)) + "#endif" + \
                self.trailing() + self.eol()
        if r < 0.31:
            return self.pick(["", "export "]) + "import " + self.header() + ";" + \
                self.trailing() + self.eol()
        return self.ws() + self.tokens() + self.trailing() + self.eol()

    def text(self):
        out = ""
        if self.rng.random() < 0.9:
            out += "#define S(x) #x\n#define S2(x) S(x)\n#define CAT(a, b) a ## b\n"
        out += "".join(self.line() for _ in range(self.rng.randint(1, 10)))
        if self.rng.random() < 0.3:  # an end without a line end, or with blank lines
            out = out.rstrip("\r\n") + self.pick(["", "  ", "\t", "\n\n  \n", "\r\n\r\n"])
        return out.encode("latin-1")


def generate(seed, index):
    return Program(random.Random(seed * 1_000_003 + index)).text()


def check(blanktidy, work, seed, index):
    """The findings of one program, as lines."""
    text = generate(seed, index)
    with tempfile.TemporaryDirectory(dir=work) as scratch:
        include = os.path.join(scratch, "include")
        os.makedirs(include)
        for name, body in HEADERS.items():
            with open(os.path.join(include, name), "w") as f:
                f.write(body)
        findings = []
        outputs = []
        for suffix in ("c", "h", "cpp"):
            for options in OPTIONS:
                name = f"x.{suffix} {' '.join(options) or 'trim'}"
                try:
                    out = cs.tidy(blanktidy, text, suffix, options)
                except RuntimeError as e:
                    findings.append(f"{name}: refused: {e}")
                    continue
                if out is not None:
                    outputs.append((name, out, suffix))
        for name, found in cs.differences(scratch, include, text, outputs).items():
            findings.append(f"{name}: " + ", ".join(found))
        return text, findings


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int)
    parser.add_argument("--seconds", type=float)
    parser.add_argument("--first", type=int, default=0, help="the index of the first program")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("--keep", help="a directory for the programs of the findings")
    parser.add_argument("blanktidy")
    args = parser.parse_args()
    message = cs.missing()
    if message:
        print(message, file=sys.stderr)
        sys.exit(77)
    if args.count is None and args.seconds is None:
        args.count = 100
    deadline = time.monotonic() + args.seconds if args.seconds is not None else None
    last = args.first + args.count if args.count is not None else None
    programs = faults = 0
    with tempfile.TemporaryDirectory() as work, \
            concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        index = args.first
        running = set()
        while True:
            while len(running) < 2 * args.jobs and (last is None or index < last) and \
                    (deadline is None or time.monotonic() < deadline):
                future = pool.submit(check, args.blanktidy, work, args.seed, index)
                future.index = index
                running.add(future)
                index += 1
            if not running:
                break
            done, running = concurrent.futures.wait(
                running, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in sorted(done, key=lambda f: f.index):
                text, findings = future.result()
                programs += 1
                if not findings:
                    continue
                faults += 1
                print(f"seed {args.seed} program {future.index}: {text!r}")
                for finding in findings:
                    print("  " + finding)
                if args.keep:
                    os.makedirs(args.keep, exist_ok=True)
                    with open(os.path.join(args.keep, f"{args.seed}_{future.index}"), "wb") as f:
                        f.write(text)
                sys.stdout.flush()
    print(f"compiler_diff: seed {args.seed}, programs {args.first} to {args.first + programs - 1}"
          f" ({programs}), {faults} with findings")
    sys.exit(1 if faults else 0)


main()
