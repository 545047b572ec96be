#!/usr/bin/env python3
"""Writes the seed corpus: a few inputs per target that reach each state of the
filters, with cut points placed inside a run of blanks, after a backslash,
between "/" and "*", and inside a string literal."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def chunking(sink_size, cuts):
    return bytes([(len(cuts) << 4) | (sink_size - 1)]) + b"".join(struct.pack("<H", c) for c in cuts)


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


# blankfold_core: mode (0 default stops, 1 interval, 2 list), its numbers, chunking, text.
DEFAULT, INTERVAL, LIST = b"\x00", b"\x01", b"\x02"
write("blankfold_core", "blank_run", DEFAULT + chunking(1, [3, 9]) + b"x       y        z\n")
write("blankfold_core", "pending_at_end", INTERVAL + bytes([3]) + chunking(2, [5]) + b"ab          ")
write("blankfold_core", "string", DEFAULT + chunking(3, [4, 12]) + b'"a        b"          c\n"open\n        x"\n')
write("blankfold_core", "backslash", DEFAULT + chunking(1, [2, 3, 14]) + b'\\        \\"        "\\\\"        x\n')
write("blankfold_core", "comment", DEFAULT + chunking(4, [1, 7]) + b'/* "  */        x */        "  y  "/*/        z\n')
write("blankfold_core", "stop_list", LIST + bytes([1, 3, 4]) + chunking(1, [2]) + b"a   b\n      c\n")
write("blankfold_core", "tab", DEFAULT + chunking(2, [3]) + b"ab  \tcd\n")
write("blankfold_core", "long_line", DEFAULT + chunking(16, [250, 260]) + b"x" * 240 + b" " * 20 + b"y\n")
write("blankfold_core", "eight_bit", INTERVAL + bytes([254]) + chunking(5, [1]) + bytes(range(10, 256)) + b" " * 12 + b"\xff\n")

# edgetrim_core: option byte (odd: "s" or "/s"), chunking, text.
NONE, OPT = b"\x00", b"\x01"
write("edgetrim_core", "trailing", NONE + chunking(1, [3, 4]) + b"ab  \n   \n\n  a   b\nab  ")
write("edgetrim_core", "tab_cr", NONE + chunking(2, [2]) + b"a \t \nb  \r  \n")
write("edgetrim_core", "bit7", OPT + chunking(3, [2, 6]) + b"a  \xa0\na\xa0b\na  \x8ab\x80\xc1\xff  ")
write("edgetrim_core", "eight_bit_kept", NONE + chunking(1, [5]) + b"a  \xa0\n\xff \x8a  \n")

# blankfold_args: word count, then words as length byte and bytes.
def words(*ws):
    return bytes([len(ws)]) + b"".join(bytes([len(w)]) + w for w in ws)


write("blankfold_args", "none", words())
write("blankfold_args", "interval", words(b" +8x"))
write("blankfold_args", "refused", words(b"65536"))
write("blankfold_args", "wrap", words(b"65791"))
write("blankfold_args", "list", words(b"4", b"\t-65532", b"9"))
write("blankfold_args", "list_refused", words(b"8", b"300", b"abc"))

# edgetrim_args: the same layout.
write("edgetrim_args", "none", words())
write("edgetrim_args", "s", words(b"/S"))
write("edgetrim_args", "refused", words(b"-s"))
write("edgetrim_args", "two", words(b"s", b"s"))

# tidy: rules byte (mode % 3, language / 3 % 5: 0 C, 1 C++, 2 either, 3
# Markdown, 4 other; bit 7 strips bit 7; the rest / 9: the rules for line
# ends), stops byte (interval % 16 + 1; bit 7: a list of (byte >> 4 & 7)
# columns follows; bit 6 without it: the indentation alone), chunking, text.
FOLD_C, EXPAND_C, TRIM_MD = b"\x01", b"\x02", b"\x54"
write("tidy", "literals", FOLD_C + b"\x07" + chunking(1, [5, 20, 33]) +
      b"c = '\"';        \"a        b\";  // see src/*.c\n\"x\ty\"\t  z  \r\n")
write("tidy", "raw_and_splices", FOLD_C + b"\x03" + chunking(1, [4, 9, 17]) +
      b'R"d(  )"    )d"  x  u\\\n8"a  b"  /\\\n*  *\\  \n/    1\'000\'  \'\n')
write("tidy", "headers", EXPAND_C + b"\xa0\x05\x0c\x14" + chunking(1, [3, 11]) +
      b"#  include <a  b.h>\t\n#if __has_include( <c\td> )\n\tx\t\ty\n")
write("tidy", "markdown", TRIM_MD + b"\x00" + chunking(2, [2, 6]) + b"a   \n  \nb  \r\nc\t  ")
write("tidy", "markdown_blocks", TRIM_MD + b"\x00" + chunking(1, [3, 40]) +
      b"# h  \na  \nb  \n===\n- c  \n  d  \n> e  \nf  \n\n```  \ng  \n```\n    h  \n\n<pre>\ni  \n</pre>\n"
      b"<div>  \nj  \n\n1. k  \n2. l\\ \n   m\n* * *  \n")
write("tidy", "markdown_inline", TRIM_MD + b"\x00" + chunking(2, [5, 17]) +
      b"`a  \nb` <c\n d='e  \n'> [f](/g 'h  \ni') <!-- j  \n--> \\`k  \nl\n\n[m]: /n \"o  \np\"\t\n")
write("tidy", "markdown_front", TRIM_MD + b"\x00" + chunking(1, [4]) +
      b"---\na: b  \nc: |  \n  d  \n...\ne  \nf\r\ng \rh  \n")
write("tidy", "indentation", FOLD_C + b"\x47" + chunking(1, [3, 12, 40]) +
      b"        a       b\n/*\n         *  c\t  d */\n\"s\\\n        t\"\n    \r        x\n")

# binary_probe: where byte (bit 0: across the end of the probe, the rest a
# shift), text.
write("binary_probe", "text_controls", b"\x06" + b"a\tb\r\n\x1b[0m\x07\x08\x0b\x0c\x7f\x80\xff" * 5)
write("binary_probe", "zlib_object", b"\x00" + b"x\x01+)JMU04f040031Q\xc8\x1a")
write("binary_probe", "probe_end", b"\x01" + b" " * 63 + b"\x02" + b" " * 40)
write("binary_probe", "wide_mark", b"\x00\xff\xfea\x00")

# git_index: a byte (bit 0: SHA-256 object names), the index's length (two
# bytes, little-endian), the index, then the shared index of a split index.
# The indexes are written by git itself, one of each form it writes.
def git_indexes():
    import glob
    import subprocess
    import tempfile

    def git(repo, *args):
        env = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", HOME=repo, GIT_AUTHOR_NAME="t",
                   GIT_AUTHOR_EMAIL="t@t", GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@t")
        subprocess.run(["git", "-C", repo, *args], env=env, check=True, capture_output=True)

    def files(repo, *names):
        for name in names:
            os.makedirs(os.path.join(repo, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(repo, name), "w") as f:
                f.write(name + "\n")

    ways = {
        "v2": [["update-index", "--index-version", "2"]],
        "v4_intent": [["update-index", "--index-version", "4"], ["add", "-N", "new.c"]],
        "split": [["update-index", "--split-index"], ["add", "new.c"], ["rm", "-q", "--cached", "b.c"],
                  ["update-index", "--chmod=+x", "a.c"]],
        "untracked_cache": [["update-index", "--untracked-cache"], ["status"]],
        "sparse_index": [["sparse-checkout", "set", "--cone", "--sparse-index", "one"]],
        "threaded": [["config", "index.threads", "2"], ["update-index", "--index-version", "4"]],
        "conflict": [["checkout", "-qb", "side"], ["rm", "-q", "a.c"], ["commit", "-qm", "side"],
                     ["checkout", "-q", "-"], ["update-index", "--chmod=+x", "a.c"],
                     ["commit", "-qm", "mode"], ["merge", "side"]],
    }
    for fmt in ("sha1", "sha256"):
        for name, steps in ways.items():
            with tempfile.TemporaryDirectory() as repo:
                git(repo, "init", "-q", "--object-format=" + fmt)
                files(repo, "a.c", "b.c", "one/a.c", "two/b.c", "two/deep/c.c")
                git(repo, "add", ".")
                git(repo, "commit", "-qm", "one")
                files(repo, "new.c")
                for step in steps:
                    try:
                        git(repo, *step)
                    except subprocess.CalledProcessError:
                        pass  # the merge's conflict
                with open(os.path.join(repo, ".git", "index"), "rb") as f:
                    index = f.read()
                shared = b""
                for path in glob.glob(os.path.join(repo, ".git", "sharedindex.*")):
                    with open(path, "rb") as f:
                        shared = f.read()
                write("git_index", name + "_" + fmt,
                      bytes([fmt == "sha256"]) + struct.pack("<H", len(index)) + index + shared)


git_indexes()

# gitattributes: a path (its length first), then the text of a top-level
# .gitattributes.
def gitattributes(name, path, text):
    write("gitattributes", name, bytes([len(path)]) + path + text)


gitattributes("macros", b"sub/x.c",
              b"[attr]m text eol=crlf\n[attr]n m -diff\n*.c n whitespace=-trail\nsub/*.c !text\n")
gitattributes("patterns", b"a/b/c.txt",
              b"a/**/c.txt x\n**/b/* y\n/a/b/ dir\n\"a/b/\\143.txt\" q\n\\!c.txt z\n!neg w\n")
gitattributes("values", b"c.txt", b"* a=b=c -u=v !w=x in%valid\n*.txt binary text\r\n#c\n  \n")
gitattributes("classes", b"x9.h", b"[a-z][[:digit:]].[ch] k\n[!x]* no\n*[] bad\n")

# languages: the language's enumerator (blanktidy/languages/languages.h), the
# rules for line ends and the final line end (0: kept), chunking, text.
LANGUAGES = {"markdown": 3, "python": 5, "javascript": 6, "typescript": 7, "tsx": 8, "go": 9,
             "rust": 10, "shell": 11, "yaml": 12, "makefile": 13}
SEEDS = {
    "markdown": b"a  \nb  \n```\nc  \n```\n",
    "python": b"x = '''a  \nb  '''  \ny = f\"{'''c  \n'''}\"  \n",
    "javascript": b"let a = `x  \n${b + `c  \n`}`;  \nd = / re  / ;  \n",
    "go": b"s := `a  \nb`  \n// c  \n",
    "rust": b"let s = r#\"a  \n\"#;  \n/* /* x  \n */ */\n",
    "shell": b"IFS=' \t\n'  \ncat <<-EOF  \n\tx  \nEOF\necho a\\  \n",
    "yaml": b"a: |  \n  x  \n  y\nb: c  \n",
    "makefile": b"X = a   \nall:  \n\techo 'a  \n",
}
for name, text in SEEDS.items():
    write("languages", name, bytes([LANGUAGES[name], 0]) + chunking(2, [5]) + text)
