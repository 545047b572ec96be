#!/usr/bin/env python3
"""blanktidy on Rust against rustc's syntax tree.

    rust_oracle.py BLANKTIDY [DIR]...

Every .rs file that has a line ending in blanks or TABs below each DIR
(clones of other repositories), the crates cargo has fetched and rustc's
own library sources where they are installed, and a few hard cases written
here, is
copied, tidied in place, and read by rustc (-Zunpretty=ast-tree, the syntax
tree before expansion: every literal, every doc comment's text, each with
its place) before and after: the trees must be alike. The line ends left
with blanks are counted: inside a literal or a doc comment by rustc's
spans, or elsewhere (a missed trim, named). RUST_ORACLE_SAMPLE=N takes
every Nth file (else at most RUST_ORACLE_MAX, 400, of those the system
has). Exits 77 without rustc, 1 if a file's tree changed.
"""
import concurrent.futures
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

# Each line's end is marked with a pilcrow where its blanks matter.
CASES = {
    "strings.rs": """\
fn main() {¶
    let a = "x  ¶
  z\\¶
    ";  ¶
    let b = r##"q "#  ¶
    "##;  ¶
    let c = (b"b  ¶
", br#"\\"#, c"c  ¶
", cr"d  ¶
");  ¶
    let d = ('"', '\\'', b'\\\\', '/', "e  ¶
");  ¶
}  ¶
""",
    # A \ before a blank is an error that a trim would take away.
    "escape_blank.rs": """\
const A: &str = "a\\  ¶
  b";  ¶
""",
    "comments.rs": """\
//! inner  ¶
/// outer  ¶
//// plain "  ¶
/* a /* b */ "  ¶
   still */  ¶
/** block  ¶
 */  ¶
/**/ fn f<'a>(x: &'a str) -> &'a str {  ¶
    /*! inner block  ¶
    */  ¶
    x  ¶
}  ¶
""",
    "attributes.rs": """\
#![allow(dead_code)]  ¶
#[doc = "e  ¶
f"]  ¶
struct S<'a, 'b>(&'a u8, &'b u8);  ¶
macro_rules! m { ($x:expr) => { concat!($x, "g  ¶
") } }  ¶
fn r#type() -> &'static str { m!("h") }  ¶
""",
}


def find_rustc():
    for path in [shutil.which("rustc"), os.path.expanduser("~/.cargo/bin/rustc")]:
        if path and os.access(path, os.X_OK):
            return path
    return None


SPAN = re.compile(r"span: [^\n]*?:(\d+):(\d+): (\d+):(\d+) \(")
LITERAL = re.compile(r"\bLit \{|\bDocComment\(")


def tree(rustc, cwd, name, edition):
    env = dict(os.environ, RUSTC_BOOTSTRAP="1")
    p = subprocess.run([rustc, "--edition", edition, "-Zunpretty=ast-tree", name], cwd=cwd,
                       env=env, capture_output=True, text=True, errors="replace")
    # A message quotes the line it is about: its blanks at the end are not
    # the tree's.
    stderr = "\n".join(line.rstrip() for line in p.stderr.splitlines())
    return p.returncode, p.stdout, stderr


def literal_spans(ast):
    """The (line, column) spans of the literals and doc comments in a tree."""
    spans = []
    for m in LITERAL.finditer(ast):
        s = SPAN.search(ast, m.end())
        if s:
            a, b, c, d = map(int, s.groups())
            spans.append(((a, b), (c, d)))
    return spans


def line_end_runs(text):
    """(line, first column of the run, column of the line end) of each line
    ending in blanks or TABs, in rustc's columns (characters from 1)."""
    out = []
    for number, line in enumerate(text.replace("\r\n", "\n").split("\n"), 1):
        stripped = line.rstrip(" \t")
        if stripped != line:
            out.append((number, len(stripped) + 1, len(line) + 1))
    return out


def check(rustc, before, after, name):
    for edition in ("2021", "2018", "2015"):
        want = tree(rustc, before, name, edition)
        if want[0] == 0:
            break
    got = tree(rustc, after, name, edition)
    spans = literal_spans(got[1])
    kept, missed = 0, []
    text = (after / name).read_text(errors="replace")
    for line, start, end in line_end_runs(text):
        if any(lo <= (line, start) and hi >= (line, end) for lo, hi in spans):
            kept += 1
        else:
            missed.append(line)
    return name, want == got, want[0] == 0, kept, missed


def main():
    blanktidy, dirs = sys.argv[1], sys.argv[2:]
    rustc = find_rustc()
    if rustc is None:
        print("rust_oracle: no rustc", file=sys.stderr)
        return 77
    sample = int(os.environ.get("RUST_ORACLE_SAMPLE", "1"))
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        before, after = work / "before", work / "after"
        names = []
        for name, text in CASES.items():
            (before / "cases").mkdir(parents=True, exist_ok=True)
            (before / "cases" / name).write_text(text.replace("¶", ""))
            names.append("cases/" + name)
        files = []
        system = [pathlib.Path.home() / ".cargo" / "registry" / "src"]
        sysroot = subprocess.run([rustc, "--print", "sysroot"], capture_output=True, text=True)
        if sysroot.returncode == 0:
            system.append(pathlib.Path(sysroot.stdout.strip()) / "lib" / "rustlib" / "src")
        for d in [p for p in system if p.is_dir()] + dirs:
            for path in sorted(pathlib.Path(d).rglob("*.rs")):
                if path.is_file() and not path.is_symlink():
                    data = path.read_bytes()
                    if re.search(rb"[ \t]\r?\n|[ \t]\r?$", data):
                        files.append((path, data))
        files = files[::sample]
        limit = int(os.environ.get("RUST_ORACLE_MAX", "400"))
        if not dirs and len(files) > limit:
            files = files[::-(-len(files) // limit)]
        for i, (path, data) in enumerate(files):
            name = f"{i}/{path.name}"
            (before / str(i)).mkdir(parents=True)
            (before / name).write_bytes(data)
            names.append(name)
        shutil.copytree(before, after)
        r = subprocess.run([blanktidy, "--quiet", str(after)])
        if r.returncode not in (0, 1):
            print(f"rust_oracle: blanktidy exited with {r.returncode}", file=sys.stderr)
            return 2
        changed = unparsed = kept = missed = 0
        with concurrent.futures.ThreadPoolExecutor(min(6, os.cpu_count() or 1)) as pool:
            for name, same, parsed, k, m in pool.map(lambda n: check(rustc, before, after, n),
                                                     names):
                if not same:
                    changed += 1
                    print(f"{name}: its syntax tree changed")
                unparsed += not parsed
                kept += k
                missed += len(m)
                for line in m:
                    print(f"{name}:{line}: blanks kept outside a literal")
        print(f"rust_oracle: {len(names)} files ({unparsed} that rustc does not parse), "
              f"{changed} changed their tree; line ends left with blanks: {kept} in literals "
              f"and doc comments, {missed} elsewhere (missed trims)")
        return 1 if changed else 0


if __name__ == "__main__":
    sys.exit(main())
