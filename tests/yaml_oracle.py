#!/usr/bin/env python3
"""blanktidy on YAML against PyYAML's composer.

  yaml_oracle.py BLANKTIDY DIR...

Every YAML file under each DIR (.yml, .yaml, .clang-format, .clang-tidy;
links are not followed) is read twice: as it is, where a line of it ends in
blanks, and with blanks planted at the end of every line (with its line ends
as they are, and made CR LF). Each is tidied by
BLANKTIDY in a copy, and PyYAML's node trees of every document (tag, kind
and value of each node, keys in order) must be the same before and after;
a file PyYAML cannot read before is left out. Blanks left at a line end
that PyYAML reads outside a block scalar and outside a double-quoted scalar
are counted as missed trims (printed, not a failure). A corpus larger than
YAML_ORACLE_FILES files (default 2000) is sampled evenly for the planted
reading. Exits 77 without PyYAML.
"""
import os
import re
import subprocess
import sys
import tempfile

try:
    import yaml
except ImportError:
    print("yaml_oracle: no PyYAML", file=sys.stderr)
    sys.exit(77)

NAMES = (".clang-format", ".clang-tidy")
SUFFIXES = (".yml", ".yaml")
LINE_END_BLANK = re.compile(rb"[ \t]+(?=\r?\n|\r?$)")
# Blanks planted before each line end, in turn.
PLANTS = (b"  ", b" ", b"   ")


def yaml_files(dirs):
    out = []
    for top in dirs:
        for root, subdirs, files in os.walk(top):
            subdirs[:] = sorted(d for d in subdirs if d != ".git")
            for name in sorted(files):
                if name in NAMES or name.endswith(SUFFIXES):
                    path = os.path.join(root, name)
                    if os.path.isfile(path) and not os.path.islink(path):
                        out.append(path)
    return out


def tree(node):
    if isinstance(node, yaml.ScalarNode):
        return ("scalar", node.tag, node.value)
    if isinstance(node, yaml.SequenceNode):
        return ("sequence", node.tag, [tree(n) for n in node.value])
    return ("mapping", node.tag, [(tree(k), tree(v)) for k, v in node.value])


def view(data):
    try:
        return [tree(n) for n in yaml.compose_all(data, Loader=yaml.SafeLoader)]
    except (yaml.YAMLError, UnicodeDecodeError, RecursionError, ValueError):
        return None


def literal_lines(data):
    """The lines (from 0) that PyYAML reads inside a block scalar, or inside
    a double-quoted scalar; None where it cannot scan."""
    lines = set()
    try:
        for token in yaml.scan(data, Loader=yaml.SafeLoader):
            if isinstance(token, yaml.ScalarToken) and token.style in ("|", ">", '"'):
                first = token.start_mark.line + (0 if token.style == '"' else 1)
                lines.update(range(first, token.end_mark.line + 1))
    except (yaml.YAMLError, UnicodeDecodeError, RecursionError, ValueError):
        return None
    return lines


def plant(data):
    lines = data.split(b"\n")
    out = []
    for i, line in enumerate(lines):
        if i == len(lines) - 1 and line == b"":
            out.append(line)
            break
        cr = line.endswith(b"\r")
        body = line[:-1] if cr else line
        out.append(body + PLANTS[i % len(PLANTS)] + (b"\r" if cr else b""))
    return b"\n".join(out)


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: yaml_oracle.py BLANKTIDY DIR...")
    blanktidy, dirs = sys.argv[1], [d for d in sys.argv[2:] if os.path.isdir(d)]
    files = yaml_files(dirs)
    limit = int(os.environ.get("YAML_ORACLE_FILES", "2000"))
    planted = set(files)
    if len(files) > limit:
        step = len(files) / limit
        planted = {files[int(i * step)] for i in range(limit)}

    cases = []  # (what, path, before, its view)
    unreadable = 0
    for path in files:
        try:
            with open(path, "rb") as f:
                data = f.read(1 << 20)
        except OSError:
            continue
        if b"\0" in data:
            continue
        crlf = plant(data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"))
        for what, before in (("as it is", data), ("planted", plant(data)), ("planted", crlf)):
            if what == "as it is" and not LINE_END_BLANK.search(data):
                continue
            if what == "planted" and path not in planted:
                continue
            v = view(before)
            if v is None:
                unreadable += 1
                continue
            cases.append((what, path, before, v))

    changed, missed, tidied = [], [], {"as it is": 0, "planted": 0}
    with tempfile.TemporaryDirectory() as tmp:
        copies = []
        for i, (what, path, before, _) in enumerate(cases):
            d = os.path.join(tmp, str(i))
            os.mkdir(d)
            copy = os.path.join(d, os.path.basename(path))
            with open(copy, "wb") as f:
                f.write(before)
            copies.append(copy)
        if copies:
            r = subprocess.run([blanktidy, "--quiet", "--no-editorconfig", "--no-gitattributes",
                                tmp], stdout=subprocess.DEVNULL)
            if r.returncode not in (0, 1):
                sys.exit(f"yaml_oracle: blanktidy exited {r.returncode}")
        for (what, path, before, v), copy in zip(cases, copies):
            with open(copy, "rb") as f:
                after = f.read()
            if after != before:
                tidied[what] += 1
            if view(after) != v:
                changed.append(f"{what}: {path}")
                continue
            kept = [n for n, line in enumerate(after.split(b"\n")) if LINE_END_BLANK.search(line)]
            if kept:
                inside = literal_lines(after)
                if inside is not None:
                    missed += [f"{what}: {path}:{n + 1}" for n in kept if n not in inside]

    print(f"yaml_oracle: {len(files)} YAML files ({len(planted)} planted), {len(cases)} read by PyYAML "
          f"({unreadable} unreadable left out); tidied {tidied['as it is']} as they are, "
          f"{tidied['planted']} planted; {len(changed)} changed, {len(missed)} missed trims")
    for line in missed[:20]:
        print(f"  missed: {line}")
    for line in changed:
        print(f"  CHANGED: {line}")
    return 1 if changed else 0


if __name__ == "__main__":
    sys.exit(main())
