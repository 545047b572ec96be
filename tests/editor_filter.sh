#!/bin/sh
# The programs as filter commands of a vi-like editor, as the README says:
# ":%!edgetrim" and ":%!blankfold 4" in ex replace the buffer with the
# program's output.
# Usage: editor_filter.sh BLANKFOLD EDGETRIM
set -u
command -v ex >/dev/null || { echo "ex not found: skipped"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/bin"
ln -s "$1" "$dir/bin/blankfold"
ln -s "$2" "$dir/bin/edgetrim"
export PATH="$dir/bin:$PATH" HOME="$dir"  # the programs by name; no user settings
fail=0

filter() {  # label, ex command, input, expected output
  printf "$3" > "$dir/buffer"
  printf "$4" > "$dir/want"
  printf '%s\nwq\n' "$2" | ex -s "$dir/buffer" > /dev/null 2>&1
  if cmp -s "$dir/want" "$dir/buffer"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi
}
filter ":%!edgetrim" "%!edgetrim" 'int x;   \n   \n  y;  \n' 'int x;\n\n  y;\n'
filter ":%!blankfold 4" "%!blankfold 4" 'a       b\n        c\n' 'a\t\tb\n\t\tc\n'
exit $fail
