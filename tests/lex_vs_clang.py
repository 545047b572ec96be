#!/usr/bin/env python3
"""The lexer against clang's own tokenizer (libclang through python3-clang).

Usage: lex_vs_clang.py LEX_LITERALS

Over a sample of the system's C and C++ headers and the hard cases of
lex_cases.h, the string, character and raw string literals and the header
names found by LEX_LITERALS must be those clang finds, at the same byte
offsets. clang's tokenizer splits a header name <...> into punctuation, so
header names are taken from its tokens: '<' after '#' (first on its line,
where a line end inside a comment does not count) and include,
include_next or import, or after __has_include( and
__has_include_next(, or after import first on its line (export import
too), up to the first '>' on that line.

Exits 77 (skipped) when python3-clang or libclang is missing.
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

try:
    import clang.cindex as ci
except ImportError:
    print("python3-clang is not installed", file=sys.stderr)
    sys.exit(77)

# The library of the bindings' own version (python3-clang-14), else any.
libraries = sorted(glob.glob("/usr/lib/llvm-*/lib/libclang-*.so.1"),
                   key=lambda lib: "/llvm-14/" in lib)
if libraries:
    ci.Config.set_library_file(libraries[-1])
try:
    index = ci.Index.create()
except Exception as e:  # libclang not found
    print(f"libclang: {e}", file=sys.stderr)
    sys.exit(77)

# The start of a string or character literal, line splices taken out. A
# ud-suffix after the closing quote (""s, 'x'_c) counts as the identifier it
# is spelt like; an empty character '' (an invalid token to clang) counts as
# a literal.
LITERAL = re.compile(r"""(u8|u|U|L)?R?["']""")
EMPTY_CHARACTER = re.compile(r"(u8|u|U|L)?''")
SPLICE = re.compile(r"\\[ \t]*(\r\n|\r|\n)")
SPLICE_BYTES = re.compile(SPLICE.pattern.encode())
DIRECTIVES = {"include", "include_next", "import"}
HAS_INCLUDE = {"__has_include", "__has_include_next"}


def clang_literals(path):
    data = open(path, "rb").read()
    tu = index.parse(path, args=["-x", "c++", "-std=c++20", "-nostdinc", "-nostdinc++"])
    f = tu.get_file(path)
    extent = ci.SourceRange.from_locations(
        ci.SourceLocation.from_offset(tu, f, 0), ci.SourceLocation.from_offset(tu, f, len(data)))
    # Token attributes are slow to fetch: spellings for all, places only
    # where needed.
    tokens = [t for t in tu.get_tokens(extent=extent)]
    spelling = [t.spelling for t in tokens]
    keep = [i for i, s in enumerate(spelling) if not s.startswith(("//", "/*"))]
    every = tokens
    tokens = [tokens[i] for i in keep]
    spelling = [spelling[i] for i in keep]

    # Whether a line ends between the token before i (comments aside) and i:
    # outside comments, line splices taken out.
    def first_on_line(i):
        if i == 0:
            return True
        gaps = [every[k].extent.end.offset for k in range(keep[i - 1], keep[i])]
        starts = [every[k].extent.start.offset for k in range(keep[i - 1] + 1, keep[i] + 1)]
        return any(re.search(rb"[\r\n]", SPLICE_BYTES.sub(b"", data[a:b]))
                   for a, b in zip(gaps, starts))

    headers = []
    for i, s in enumerate(spelling):
        opener = None
        if (s in ("#", "%:") and i + 2 < len(tokens) and spelling[i + 1] in DIRECTIVES and
                first_on_line(i)):
            opener = i + 2
        elif s in HAS_INCLUDE and i + 2 < len(tokens) and spelling[i + 1] == "(":
            opener = i + 2
        elif (s == "import" and i + 1 < len(tokens) and
              (first_on_line(i) or (i > 0 and spelling[i - 1] == "export" and
                                    first_on_line(i - 1)))):
            opener = i + 1
        if opener is not None and spelling[opener] == "<":
            begin = tokens[opener].extent.start.offset
            line_end = data.find(b"\n", begin)
            close = data.find(b">", begin, len(data) if line_end < 0 else line_end)
            if close >= 0:
                headers.append((begin, close + 1))
    found = set(headers)
    for i, s in enumerate(spelling):
        if "'" not in s and '"' not in s:
            continue
        begin = tokens[i].extent.start.offset
        end = tokens[i].extent.end.offset
        if any(h[0] <= begin < h[1] for h in headers):
            continue
        clean = SPLICE.sub("", s)
        if LITERAL.match(clean) and (tokens[i].kind == ci.TokenKind.LITERAL or
                                     EMPTY_CHARACTER.fullmatch(clean)):
            close = max(data.rfind(b'"', begin, end), data.rfind(b"'", begin, end))
            found.add((begin, close + 1))
    return data, found


def main():
    lex_literals = sys.argv[1]
    files = sorted(glob.glob("/usr/include/*.h"))[:250]
    files += sorted(glob.glob("/usr/include/*/sys/*.h"))[:100]
    for cxx in sorted(glob.glob("/usr/include/c++/*"))[-1:]:
        files += sorted(p for p in glob.glob(cxx + "/*") + glob.glob(cxx + "/bits/*")
                        if os.path.isfile(p))
    with tempfile.TemporaryDirectory() as cases:
        subprocess.run([lex_literals, "--cases", cases], check=True)
        files += sorted(glob.glob(cases + "/*.cpp"))
        out = subprocess.run([lex_literals] + files, check=True, capture_output=True).stdout
        ours = {}
        for line in out.decode().splitlines():
            if line.startswith("= "):
                current = ours.setdefault(line[2:], set())
            else:
                begin, end = line.split()
                current.add((int(begin), int(end)))
        differences = 0
        literals = 0
        for path in files:
            data, theirs = clang_literals(path)
            literals += len(theirs)
            for begin, end in sorted(theirs ^ ours.get(path, set())):
                differences += 1
                if differences <= 20:
                    who = "clang only" if (begin, end) in theirs else "lexer only"
                    line = data.count(b"\n", 0, begin) + 1
                    print(f"{path}:{line}: {who}: {data[begin:end][:80]!r}")
    print(f"lex_vs_clang: {len(files)} files, {literals} literals from clang, "
          f"{differences} differences")
    sys.exit(1 if differences else 0)


main()
