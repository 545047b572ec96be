#!/usr/bin/env python3
"""blanktidy against the compilers themselves: what it writes must compile to
the same tokens as what it read.

Usage: fold_vs_compilers.py BLANKTIDY

Over a sample of the system's headers and generated hard cases (random
strings of the pieces that C and C++ lexers read differently), each text is
tidied with --fold, --expand and plain trimming (the generated texts also
with --fold and --expand of the indentation alone) under a name that makes it C
(.c), either (.h) or C++ (.cpp), and both texts go through each compiler in
each dialect of the name, in a GNU mode and in an ISO mode with trigraphs:
GCC's preprocessed output (gcc -E -P: white space between tokens is one
blank, a literal is spelt as it is, line splices taken out; a line's
indentation aside) and Clang's raw tokens (-dump-raw-tokens: every token of
the file but comments, with its spelling, #if and #include left alone).
An unterminated literal (no token to the compilers) may lose the blanks
before its line ends, as any line. Any difference is a fault. A text that blanktidy
leaves alone (or refuses) is skipped.

Exits 77 (skipped) when gcc/g++ or clang is missing.
"""
import concurrent.futures
import glob
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

GCC = shutil.which("gcc")
GXX = shutil.which("g++")
CLANG = shutil.which("clang++-14") or shutil.which("clang++") or shutil.which("clang")
if not (GCC and GXX and CLANG):
    print("gcc, g++ or clang is missing", file=sys.stderr)
    sys.exit(77)

DIALECTS = {
    "c": [("c", "gnu17"), ("c", "c11")],
    "cpp": [("c++", "gnu++20"), ("c++", "c++14")],
}
DIALECTS["h"] = DIALECTS["c"] + DIALECTS["cpp"]

# The pieces of the generated texts.
PIECES = [
    "'", '"', "1'2", "0x1'F", "1'", "R\"(", ")\"", "R\"x(", ")x\"", "u8", "L", "R", "//", "/*",
    "*/", "\\\n", "\\ \n", "\\\f\n", "\\\v \n", "\\\r\n", "\\\n\r", "\\\r", "??/\n", "??/ \n",
    "??/", "??=", "??'", "??(", "import", "export", "#include", "#", "<", ">", "%:", "\n", "\n",
    "\r\n", "\r", "        ", "  \t", "\t", " ", " ", "a", "x1", "\\", "\\u0041", "__has_include(",
    ";", "'a'", "\"s  t\"", "\f", "?",
]


def generated(count):
    rng = random.Random(1)
    return ["".join(rng.choice(PIECES) for _ in range(rng.randint(4, 24))) for _ in range(count)]


def headers():
    """About 330 headers: C headers, and some of the C++ library's."""
    c = sorted(glob.glob("/usr/include/*.h") + glob.glob("/usr/include/*/*.h") +
               glob.glob("/usr/include/*/*/*.h"))
    c = [p for p in c if "/c++/" not in p and os.path.getsize(p) < (1 << 17)]
    cxx = []
    for root in sorted(glob.glob("/usr/include/c++/*"))[-1:]:
        cxx = sorted(p for p in glob.glob(root + "/*") + glob.glob(root + "/bits/*")
                     if os.path.isfile(p) and os.path.getsize(p) < (1 << 17))
    return c[::max(1, len(c) // 250)][:250], cxx[::max(1, len(cxx) // 80)][:80]


TOKEN = re.compile(r"(\w+) '(.*)'\t((?: \[\w+\])*(?: \[UnClean='.*'\])?)$", re.S)


def clang_tokens(path, language, std):
    r = subprocess.run([CLANG, "-x", language, "-std=" + std, "-fsyntax-only", "-w",
                        "-Xclang", "-dump-raw-tokens", path], capture_output=True)
    out = []
    for chunk in re.split(rb"\tLoc=<[^>\n]*>\n", r.stderr):
        text = chunk.decode("latin-1")
        m = TOKEN.match(text)
        if m is None:
            if text.strip():
                out.append(("?", text))
            continue
        kind, spelling = m.group(1), m.group(2)
        if kind == "unknown" and spelling.startswith("/*"):
            kind = "comment"  # unterminated
        if kind == "comment" or (kind == "unknown" and not spelling.strip(" \t\f\v\r\n")):
            continue
        if kind == "unknown":  # an unterminated literal: the trim may take its blanks
            spelling = re.sub(r"[ \t]+(?=[\r\n])|[ \t\r\0]+$", "", spelling)
        out.append((kind, spelling))
    return out


def gcc_output(path, directory, language, std):
    compiler = GCC if language == "c" else GXX
    # Run where the file is, so that __FILE__ is the same on both sides.
    r = subprocess.run([compiler, "-x", language, "-std=" + std, "-E", "-P", "-w", "-I", directory,
                        os.path.basename(path)], capture_output=True, cwd=os.path.dirname(path))
    # A line's indentation is kept (as blanks), which --fold may change;
    # the trim may end an unterminated literal sooner.
    return re.sub(rb"(?m)^[ \t]+|[ \t]+$", b"", r.stdout)


def check(job):
    blanktidy, work, index, text, suffix, origin = job
    results = []
    modes = [["--fold"], ["--expand"], []]
    if origin is None:
        modes += [["--fold", "--indent-only"], ["--expand", "--indent-only"]]
    for number, mode in enumerate(modes):
        option = " ".join(mode)
        args = [blanktidy, "--assume-filename=x." + suffix] + mode + ["-"]
        r = subprocess.run(args, input=text, capture_output=True)
        if r.returncode != 1 or r.stdout == text:
            continue  # left alone
        pair = []
        for side, data in (("in", text), ("out", r.stdout)):
            d = os.path.join(work, f"{index}_{number}_{side}")
            os.makedirs(d)
            path = os.path.join(d, "x." + suffix)
            with open(path, "wb") as f:
                f.write(data)
            pair.append(path)
        directory = os.path.dirname(origin) if origin else work
        # A difference is asked again once, so that a compiler that failed for
        # want of a resource on a loaded machine is not taken for a fault.
        def differs(tokens):
            return tokens(pair[0]) != tokens(pair[1]) and tokens(pair[0]) != tokens(pair[1])
        for language, std in DIALECTS[suffix]:
            if differs(lambda path: gcc_output(path, directory, language, std)):
                results.append(f"gcc -x {language} -std={std}")
            if differs(lambda path: clang_tokens(path, language, std)):
                results.append(f"clang -x {language} -std={std}")
        if results:
            return f"{origin or repr(text[:200])} as x.{suffix}, {option or 'trim'}: " + \
                ", ".join(results)
    return None


def main():
    blanktidy = sys.argv[1]
    c_headers, cxx_headers = headers()
    jobs = []
    with tempfile.TemporaryDirectory() as work:
        for path in c_headers + cxx_headers:
            with open(path, "rb") as f:
                text = f.read()
            jobs.append((blanktidy, work, len(jobs), text, "h" if path in c_headers else "cpp", path))
        for i, text in enumerate(generated(450)):
            jobs.append((blanktidy, work, len(jobs), text.encode(), ("c", "h", "cpp")[i % 3], None))
        with concurrent.futures.ThreadPoolExecutor(min(8, os.cpu_count() or 1)) as pool:
            faults = [r for r in pool.map(check, jobs) if r]
    for fault in faults[:20]:
        print(fault)
    print(f"fold_vs_compilers: {len(c_headers)} C headers, {len(cxx_headers)} C++ headers, "
          f"{len(jobs) - len(c_headers) - len(cxx_headers)} generated texts, {len(faults)} faults")
    sys.exit(1 if faults else 0)


main()
