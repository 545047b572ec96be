#!/usr/bin/env python3
"""blanktidy against the compilers themselves: what it writes must compile to
the same tokens as what it read.

Usage: fold_vs_compilers.py BLANKTIDY

Over a sample of the system's headers, the hard cases below and generated
ones (random strings of the pieces that C and C++ lexers read differently),
each text is tidied with --fold, --expand and plain trimming (the generated
texts also with --fold and --expand of the indentation alone) under a name
that makes it C (.c), either (.h) or C++ (.cpp), and both texts are read by
each compiler in a GNU mode and an ISO mode (with trigraphs) of each
language of the name, as compiler_support.py reads them (GCC's and Clang's
preprocessed output, Clang's tokens). Any difference is a fault. A text
that blanktidy leaves alone (or refuses) is skipped; compiler_diff.py goes
further with random programs.

Exits 77 (skipped) when gcc/g++ or clang is missing.
"""
import concurrent.futures
import glob
import os
import random
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compiler_support as cs  # noqa: E402

if cs.missing():
    print(cs.missing(), file=sys.stderr)
    sys.exit(77)
cs.USE_LIBCLANG = False  # large texts: Clang's raw token dump

C = [("c", ("-std=gnu17",)), ("c", ("-std=c2x",))]
CXX = [("c++", ("-std=gnu++20",)), ("c++", ("-std=c++14",))]
MODES = {"c": C, "cpp": CXX, "h": C + CXX}

# Texts that other readings than the main one's read otherwise: GNU C's raw
# strings, C23's digit separators, C++ with trigraphs (?\?' after a digit
# separator), an unmatched quote that a macro stringizes, a raw string
# across a directive's line end (to GCC the line end ends both).
CASES = [
    (b'const char *s = R"(a         b  \n)";\n', "c"),
    (b"int x = 1'2; const char *s = \"' abc         def '\";\n", "c"),
    (b"int v = 0x1'e??'2; const char *s = R\"x(a \n)x\";\n", "h"),
    (b"#define S(x) #x\n#define S2(x) S(x)\n#define X don't  \nconst char *s = S2(X);\n", "h"),
    (b"#define S(x) #x\n#define X R\"(a  \n)\"        S(x  \"  )\n", "cpp"),
]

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


def check(job):
    blanktidy, work, index, text, suffix, origin = job
    outputs = []
    modes = [["--fold"], ["--expand"], []]
    if origin is None:
        modes += [["--fold", "--indent-only"], ["--expand", "--indent-only"]]
    for mode in modes:
        try:
            out = cs.tidy(blanktidy, text, suffix, mode)
        except RuntimeError:
            continue  # refused
        if out is not None:
            outputs.append((" ".join(mode) or "trim", out, suffix))
    if not outputs:
        return None
    directory = os.path.join(work, str(index))
    os.makedirs(directory)
    include = os.path.dirname(origin) if origin else directory
    found = cs.differences(directory, include, text, outputs, MODES)
    if found:
        return f"{origin or repr(text[:200])} as x.{suffix}: " + \
            "; ".join(f"{option}: {', '.join(where)}" for option, where in found.items())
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
        for text, suffix in CASES:
            for name in ("c", "h", "cpp") if suffix == "h" else (suffix,):
                jobs.append((blanktidy, work, len(jobs), text, name, None))
        for i, text in enumerate(generated(450)):
            jobs.append((blanktidy, work, len(jobs), text.encode(), ("c", "h", "cpp")[i % 3], None))
        with concurrent.futures.ThreadPoolExecutor(min(8, os.cpu_count() or 1)) as pool:
            faults = [r for r in pool.map(check, jobs) if r]
    for fault in faults[:20]:
        print(fault)
    print(f"fold_vs_compilers: {len(c_headers)} C headers, {len(cxx_headers)} C++ headers, "
          f"{len(jobs) - len(c_headers) - len(cxx_headers)} hard cases and generated texts, "
          f"{len(faults)} faults")
    sys.exit(1 if faults else 0)


main()
