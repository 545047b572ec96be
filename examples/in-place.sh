#!/bin/sh
# in-place.sh FILE PROGRAM [WORD...]
#
# Runs PROGRAM [WORD...] with FILE as standard input and puts the output in
# place of FILE, only when the program ends with status 0. On any failure
# FILE is left exactly as it was and the program's status is passed on.
#
#   sh examples/in-place.sh main.c edgetrim
#   find src -name '*.c' -exec sh examples/in-place.sh {} blankfold 4 \;
#
# The output goes to a temporary file beside FILE, which then replaces FILE
# by rename: FILE is never truncated, and a reader sees either the old or the
# new text. The temporary file starts as a copy of FILE (cp -p), so the new
# text keeps FILE's mode and, where allowed, its owner; a FILE that its user
# may not write stays as it is. FILE gets a new inode, so other hard links to
# it keep the old text. A FILE that the program leaves unchanged is not
# touched.
set -u

if [ $# -lt 2 ]; then
  echo "usage: in-place.sh FILE PROGRAM [WORD...]" >&2
  exit 2
fi
file=$1
shift
if [ -L "$file" ] || [ ! -f "$file" ]; then
  echo "in-place.sh: $file: not a regular file" >&2
  exit 2
fi

dir=$(dirname -- "$file")
tmp=$(mktemp "$dir/.in-place.XXXXXX") || exit 2
trap 'rm -f -- "$tmp"' EXIT
trap 'exit 2' HUP INT TERM

cp -p -- "$file" "$tmp" || exit 2
"$@" < "$file" > "$tmp"
status=$?
if [ $status -ne 0 ]; then
  echo "in-place.sh: $file left unchanged (status $status)" >&2
  exit $status
fi
cmp -s -- "$file" "$tmp" && exit 0
mv -f -- "$tmp" "$file" || exit 2
