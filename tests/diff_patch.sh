#!/bin/sh
# blanktidy --diff against what an in-place run makes: patch -p1 with the diff
# turns a copy of the tree into the in-place result byte for byte, and the
# hunks are those of GNU diff -u --minimal between the tree and the in-place
# result (or as short).
# First a table of small files, then 500 system headers given trailing
# blanks at random lines (trim, and --fold); a tidy tree gives no diff.
# Usage: diff_patch.sh BLANKTIDY
set -eu
blanktidy=$(realpath "$1")
export LC_ALL=C
command -v patch >/dev/null || { echo "patch is not installed" >&2; exit 77; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed" >&2; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0

mkdir "$dir/small"
cd "$dir/small"
printf 'a  \nb\t\nc\n' > trailing.c
printf 'a \r\nb\r\nc\t \r\n' > crlf.c
printf 'a\nb\nc' > no_newline_kept.c
printf 'a\nb\nc  ' > last_changes_no_newline.c
printf 'x \n' > one_line.c
printf 'only  ' > one_line_no_newline.c
printf '   \n' > becomes_empty.c
awk 'BEGIN { for (i = 1; i <= 60; i++) print "line " i ((i == 5 || i == 9 || i == 30 || i == 37 || i == 45 || i == 53) ? "  " : "") }' > hunks.c
awk 'BEGIN { for (i = 1; i <= 20; i++) print "line " i ((i == 1 || i == 20) ? " \t" : "") }' > first_last.c
awk 'BEGIN { for (i = 1; i <= 20; i++) print "line " i ((i == 4 || i == 11 || i == 18) ? " " : "") }' > gap_of_six.c
printf 'int a;        \nint  b;          // c\n\tint c;\n' > fold.cpp
cd "$dir"

# check NAME DIR OPTIONS...: the diff of a copy of DIR against the in-place run
check() {
  name=$1 tree=$2
  shift 2
  rm -rf "$dir/old" "$dir/new" "$dir/patched"
  cp -a "$tree" "$dir/old"
  cp -a "$tree" "$dir/new"
  cp -a "$tree" "$dir/patched"
  files=$(cd "$dir/old" && find . -type f | sed 's|^\./||' | sort)
  status=0 slid=0
  (cd "$dir/new" && "$blanktidy" "$@" $files) || status=$?
  dstatus=0
  (cd "$dir/old" && "$blanktidy" --diff "$@" $files > "$dir/diff") || dstatus=$?
  if [ "$status" -gt 1 ] || [ "$dstatus" != "$status" ]; then
    echo "FAIL: $name: --diff exits with $dstatus, the in-place run with $status"; fail=1
  fi
  if ! diff -r "$tree" "$dir/old" > /dev/null; then
    echo "FAIL: $name: --diff changed the tree"; fail=1
  fi
  if ! (cd "$dir/patched" && patch -s -p1 < "$dir/diff") || ! diff -r "$dir/new" "$dir/patched"; then
    echo "FAIL: $name: patch -p1 does not give the in-place result"; fail=1
  fi
  # File by file, the body (no ---/+++ lines) of GNU diff -u --minimal. Where
  # two alignments are equally short, GNU diff may slide a change past an
  # equal line (a blank line next to one that lost its blanks): then the
  # hunks (their @@ lines) and the numbers of lines taken out and put in
  # must be those of GNU diff.
  for f in $files; do
    (cd "$dir" && diff -u --minimal "old/$f" "new/$f" | sed 1,2d) > "$dir/want" || true
    (cd "$dir/old" && "$blanktidy" --diff "$@" "$f" | sed 1,2d) > "$dir/got" || true
    cmp -s "$dir/want" "$dir/got" && continue
    if [ "$(grep -c '^-' "$dir/want")/$(grep -c '^+' "$dir/want")" != \
         "$(grep -c '^-' "$dir/got")/$(grep -c '^+' "$dir/got")" ] ||
       [ "$(grep '^@@' "$dir/want")" != "$(grep '^@@' "$dir/got")" ]; then
      echo "FAIL: $name: $f: the hunks are not those of diff -u"
      diff "$dir/want" "$dir/got" | head -20
      fail=1
    fi
    slid=$((slid + 1))
  done
  headers=$(grep -c '^--- a/' "$dir/diff" || true)
  changed=$(cd "$dir" && diff -rq old new | wc -l)
  if [ "$headers" != "$changed" ]; then
    echo "FAIL: $name: $headers files in the diff, $changed changed"; fail=1
  fi
  echo "ok: $name ($changed files changed, $(wc -l < "$dir/diff") diff lines, $slid aligned otherwise)"
}

check "table, trim" "$dir/small"
check "table, --fold" "$dir/small" --fold

# 500 headers, trailing blanks at random lines (the same lines every run).
mkdir "$dir/headers"
find /usr/include -name '*.h' -type f | sort | head -n 500 > "$dir/list"
[ -s "$dir/list" ] || { echo "no headers found under /usr/include" >&2; exit 1; }
i=0
while read -r h; do
  i=$((i + 1))
  awk -v seed="$i" 'BEGIN { srand(seed) } { r = rand(); print $0 (r < 0.02 ? "  " : r < 0.03 ? "\t" : "") }' "$h" > "$dir/headers/h$i.h"
done < "$dir/list"
check "headers, trim" "$dir/headers"
check "headers, --fold" "$dir/headers" --fold

# A tidy tree: no diff, status 0.
(cd "$dir/new" && "$blanktidy" --diff --fold $(find . -type f) > "$dir/diff") || {
  echo "FAIL: --diff on a tidy tree exits with $?"; fail=1
}
if [ -s "$dir/diff" ]; then echo "FAIL: --diff on a tidy tree writes a diff"; fail=1; else echo "ok: tidy tree"; fi
# Names that an unquoted header would cut or misread (blanks at the end, a
# TAB, a line feed, a quote, a backslash, control bytes), beside the names
# they would be cut to, which hold the same text but are not tidied: patch
# -p1 and git apply change exactly the named files, as the in-place run.
mkdir "$dir/names" && cd "$dir/names"
tab=$(printf '\t')
set -- "with blank.c" " lead.c" "x " "x y  " "x$tab" "with${tab}tab.c" 'quote".c' 'back\slash.c' \
  "$(printf 'line\nfeed.c')" "$(printf 'ctl\001\033\177.c')" "$(printf 'caf\303\251.c')"
for name in "$@" x "x y" with line feed.c; do printf 'x \n' > "$name"; done
"$blanktidy" --diff -- "$@" > "$dir/diff" || [ $? -eq 1 ]
rm -rf "$dir/names.new" "$dir/names.patch" "$dir/names.git"
for copy in new patch git; do cp -a "$dir/names" "$dir/names.$copy"; done
(cd "$dir/names.new" && "$blanktidy" -- "$@") || [ $? -eq 1 ]
(cd "$dir/names.patch" && patch -s -p1 < "$dir/diff") > "$dir/patch.log" 2>&1 || cat "$dir/patch.log"
if command -v git >/dev/null; then
  (cd "$dir/names.git" && GIT_CEILING_DIRECTORIES=$dir git apply "$dir/diff") 2>&1 || true
else
  echo "git is not installed: names under git apply not checked"
  rm -rf "$dir/names.git" && cp -a "$dir/names.new" "$dir/names.git"
fi
for tool in patch git; do
  if diff -r "$dir/names.new" "$dir/names.$tool" > "$dir/names.log" 2>&1; then
    echo "ok: names under $tool"
  else
    echo "FAIL: names under $tool: not the in-place result"; cat "$dir/names.log"; fail=1
  fi
done
cd "$dir"

# One line of 32 MiB that loses its trailing blanks, and 32 MiB of short
# lines: the diff is right, and its memory stays far below the file's size:
# at most 8 MiB above that of the diff of a small file (the program's own,
# which a sanitizer build makes large).
mkdir "$dir/long"
head -c $((32 << 20)) /dev/zero | tr '\0' x > "$dir/long/line.c"
printf '  \n' >> "$dir/long/line.c"
awk 'BEGIN { for (i = 0; i < 524288; i++) print sprintf("%58d", i) (i % 1000 ? "" : "  ") }' \
  > "$dir/long/lines.c"
check "32 MiB" "$dir/long"
printf 'x  \n' > "$dir/long/small.c"
peak() { (cd "$dir/long" && /usr/bin/time -f %M "$blanktidy" --diff --jobs=1 "$1" 2>&1 >/dev/null | tail -n 1); }
small=$(peak small.c)
for f in line.c lines.c; do
  kib=$(peak $f)
  if [ "$kib" -gt $((small + 8192)) ]; then
    echo "FAIL: --diff of the 32 MiB $f takes $kib KiB ($small KiB for a small file)"; fail=1
  else
    echo "ok: --diff of the 32 MiB $f in $kib KiB ($small KiB for a small file)"
  fi
done
exit $fail
