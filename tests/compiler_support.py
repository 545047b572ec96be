"""What blanktidy's tests against the compilers share: the compilers, the
modes each kind of file is compiled in, and what GCC and Clang read in a
text, so that what blanktidy wrote can be held to what it read.

A text is read three ways, each of which shows every byte of a literal and
no white space between tokens but whether there is some:
- gcc_output: GCC's preprocessed output (gcc -E): white space between
  tokens is one blank, a literal (or a token that a line end cuts) is spelt
  as it is, line splices taken out, macros expanded and stringized, #if 0
  groups gone. The blanks that pad the first token of a line to its column
  go (a TAB folded or expanded moves it), and so do blank lines and the
  CRs and LFs at the end;
- clang_output: the same from Clang;
- clang_tokens: Clang's tokens of the file (libclang's, or without
  python3-clang the raw token dump: every token of the file but comments,
  with its spelling, a token that a line end cuts too; #if and #include
  left alone).
Clang starts slowly, so its preprocessed output is read in fewer modes
(CLANG_E_MODES): a GNU one of C and an ISO one of C++.
"""
import glob
import os
import re
import shutil
import subprocess
import threading

try:
    import clang.cindex as cindex
    # The library of the bindings' own version (python3-clang-14), else any.
    _libraries = sorted(glob.glob("/usr/lib/llvm-*/lib/libclang-*.so.1"),
                        key=lambda lib: "/llvm-14/" in lib)
    if _libraries:
        cindex.Config.set_library_file(_libraries[-1])
    cindex.Index.create()
except Exception:  # no bindings or no library: Clang's raw token dump instead
    cindex = None
# libclang reads a small text faster than a process starts, but Python walks
# its tokens one call at a time under one lock: for large texts (headers),
# the raw token dump in processes of their own is faster.
USE_LIBCLANG = cindex is not None

GCC = shutil.which("gcc")
GXX = shutil.which("g++")
CLANG = shutil.which("clang++-14") or shutil.which("clang++") or shutil.which("clang")


def missing():
    """The compilers that are missing, as a message, or None."""
    if GCC and GXX and CLANG:
        return None
    return "gcc, g++ or clang is missing"


# The modes a name's language is compiled in, as (language, flags): GCC's
# and Clang's GNU and ISO modes (the ISO modes read trigraphs up to C++14),
# and GNU modes with trigraphs.
C_MODES = [("c", ("-std=c17",)), ("c", ("-std=gnu17",)), ("c", ("-std=c2x",)),
           ("c", ("-std=gnu89",)), ("c", ("-std=gnu17", "-trigraphs")),
           ("c", ("-std=gnu89", "-trigraphs"))]
CXX_MODES = [("c++", ("-std=c++14",)), ("c++", ("-std=c++17",)), ("c++", ("-std=c++20",)),
             ("c++", ("-std=gnu++17", "-trigraphs")), ("c++", ("-std=c++20", "-trigraphs"))]
MODES = {"c": C_MODES, "cpp": CXX_MODES, "h": C_MODES + CXX_MODES}
CLANG_E_MODES = [("c", ("-std=gnu17",)), ("c++", ("-std=c++14",))]


def _run(args, cwd):
    return subprocess.run(args, capture_output=True, cwd=cwd, timeout=300)


# A line marker of the preprocessed output (without -P, which would not
# say where one file's output ends and the next one's begins).
MARKER = re.compile(rb'(?m)^# \d+ "[^"\n]*"(?: \d+)*\n?')


def _preprocessed(compiler, paths, include, language, flags, work):
    """Each file's preprocessed output: one run for all, split at the line
    markers that start each file; the markers, the padding of a line's first
    token and blank lines go."""
    r = _run([compiler, "-x", language, *flags, "-E", "-w", "-I", include, *paths], work)
    out = r.stdout
    starts = []
    for path in paths:
        m = re.search(rb'(?m)^# [01] "' + re.escape(path.encode()) + rb'"\n', out)
        starts.append(m.start() if m else None)
    results = {}
    for i, path in enumerate(paths):
        if starts[i] is None:
            results[path] = None
            continue
        following = [s for s in starts[i + 1:] if s is not None]
        # A fatal error ends a file's output without a line end: the next
        # marker may follow on the same line.
        if following:
            end = following[0]
        else:
            end = len(out)
        for later in paths[i + 1:]:
            k = out.find(b'# 0 "' + later.encode() + b'"', starts[i] + 1)
            if k > 0:
                end = min(end, k)
        text = MARKER.sub(b"", out[starts[i]:end])
        # __FILE__, the same on both sides.
        text = text.replace(b'"' + path.encode() + b'"', b'"x.txt"')
        text = re.sub(rb"(?m)^ +", b"", text)
        results[path] = re.sub(rb"\n+", b"\n", text).strip(b"\r\n")
    return results


def gcc_output(paths, include, language, flags, work):
    return _preprocessed(GCC if language == "c" else GXX, paths, include, language, flags, work)


def clang_output(paths, include, language, flags, work):
    return _preprocessed(CLANG, paths, include, language, flags, work)


TOKEN = re.compile(r"(\w+) '(.*)'\t((?: \[\w+\])*(?: \[UnClean='.*'\])?)$", re.S)


_indexes = threading.local()
# A line splice, which libclang leaves in a token's spelling (the token dump
# takes it out); in a raw string it is part of the literal.
_SPLICE = re.compile(r"\\[ \t\f\v]*(?:\r\n|\r|\n)")
_TRIGRAPH_SPLICE = re.compile(r"(?:\\|\?\?/)[ \t\f\v]*(?:\r\n|\r|\n)")
_RAW = re.compile(r'(?:u8|u|U|L)?R"')


def _libclang_tokens(paths, include, language, flags, work):
    if not hasattr(_indexes, "index"):
        _indexes.index = cindex.Index.create()
    results = {}
    iso = any(f in flags for f in ("-std=c17", "-std=c2x", "-std=c++14"))
    trigraphs = iso or "-trigraphs" in flags
    for path in paths:
        full = os.path.join(work, path)
        with open(full, "rb") as f:
            size = len(f.read())
        # The tokens of the file alone: nothing it includes is read.
        tu = _indexes.index.parse(full, args=["-x", language, *flags, "-w", "-nostdinc",
                                              "-nostdinc++"])
        f = tu.get_file(full)
        extent = cindex.SourceRange.from_locations(cindex.SourceLocation.from_offset(tu, f, 0),
                                                   cindex.SourceLocation.from_offset(tu, f, size))
        splice = _TRIGRAPH_SPLICE if trigraphs else _SPLICE
        results[path] = [(t.kind.name, t.spelling if _RAW.match(t.spelling) else
                          splice.sub("", t.spelling))
                         for t in tu.get_tokens(extent=extent)
                         if t.kind != cindex.TokenKind.COMMENT]
    return results


def clang_tokens(paths, include, language, flags, work):
    if USE_LIBCLANG:
        return _libclang_tokens(paths, include, language, flags, work)
    r = _run([CLANG, "-x", language, *flags, "-fsyntax-only", "-w", "-Xclang", "-dump-raw-tokens",
              *paths], work)
    results = {path: [] for path in paths}
    pieces = re.split(rb"\tLoc=<([^>\n]*)>\n", r.stderr)
    for chunk, loc in zip(pieces[0::2], pieces[1::2]):
        path = loc.decode("latin-1").rsplit(":", 2)[0]
        out = results.setdefault(path, [])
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
        out.append((kind, spelling))
    return results


READERS = {"gcc -E": gcc_output, "clang -E": clang_output, "clang tokens": clang_tokens}


def tidy(blanktidy, text, suffix, options):
    """What blanktidy writes for text named x.SUFFIX with the options, or
    None where it leaves the text alone; raises on a refusal (status 2: a
    literal that would change)."""
    r = subprocess.run([blanktidy, "--assume-filename=x." + suffix, *options, "-"], input=text,
                       capture_output=True, timeout=60)
    if r.returncode == 2:
        raise RuntimeError(r.stderr.decode(errors="replace").strip())
    if r.returncode != 1 or r.stdout == text:
        return None
    return r.stdout


def differences(work, include, before, outputs, modes=None):
    """Which of the outputs (label, text, suffix) read otherwise than before
    to some reader in some mode of the suffix's language: a dict from label
    to "reader -x language flags" strings. Each reader runs once per mode
    over all the texts. A difference is asked again on its own, so that a
    compiler that failed for want of a resource on a loaded machine is not
    taken for a fault."""
    modes = modes or MODES
    paths = {}

    def path(text):
        if text not in paths:
            name = f"{len(paths)}/x.txt"  # __FILE__ differs: keep it out of the texts
            os.makedirs(os.path.join(work, str(len(paths))))
            with open(os.path.join(work, name), "wb") as f:
                f.write(text)
            paths[text] = name
        return paths[text]

    path(before)
    for _, text, _ in outputs:
        path(text)
    found = {}
    every = []
    for _, _, suffix in outputs:
        every += [m for m in modes[suffix] if m not in every]
    for language, flags in every:
        texts = [before] + [t for _, t, s in outputs if (language, flags) in modes[s]]
        names = list(dict.fromkeys(path(t) for t in texts))
        for reader, read in READERS.items():
            if reader == "clang -E" and (language, flags) not in CLANG_E_MODES:
                continue
            seen = read(names, include, language, flags, work)
            want = seen[path(before)]
            for label, text, suffix in outputs:
                if (language, flags) not in modes[suffix] or seen[path(text)] == want:
                    continue
                again = read([path(before), path(text)], include, language, flags, work)
                if again[path(text)] != again[path(before)]:
                    found.setdefault(label, []).append(f"{reader} -x {language} {' '.join(flags)}")
    return found
