#!/bin/sh
# The programs as filter commands of a vi-like editor, as the README says:
# ":%!edgetrim", ":%!blankfold 4" and ":%!blanktidy" in ex replace the
# buffer with the program's output. Where blanktidy cannot make the tidied
# text its output is the input as it was, so that the buffer stays whole.
# Usage: editor_filter.sh BLANKFOLD EDGETRIM BLANKTIDY
set -u
command -v ex >/dev/null || { echo "ex not found: skipped"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/bin"
ln -s "$1" "$dir/bin/blankfold"
ln -s "$2" "$dir/bin/edgetrim"
ln -s "$3" "$dir/bin/blanktidy"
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

# blanktidy without a usable $TMPDIR: its temporary files go to /tmp, from
# an editor (standard input a file) and from a pipe.
filter ":%!blanktidy, TMPDIR missing" "%!TMPDIR=$dir/missing blanktidy --assume-filename=x.c" \
  'int x;   \n' 'int x;\n'
out=$(printf 'int y;  \n' | TMPDIR=$dir/missing blanktidy 2>&1; echo "status $?")
if [ "$out" = "$(printf 'int y;\nstatus 1')" ]; then echo "ok: a pipe, TMPDIR missing"; else
  echo "FAIL: a pipe, TMPDIR missing: $out"; fail=1
fi

# Nor a usable /tmp (made read-only in a mount namespace of its own, as
# root; what is written goes to a tmpfs of its own, $dir/work):
# the temporary files go to memory up to 32 MiB; past that, and where the
# Tidier cannot spill a long run (tmpfile(3) in /tmp), the output is the
# input as it was, with status 2 and a message that names the temporary
# file.
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
  echo "skipped: no /tmp (needs root and unshare -m)"
  exit $fail
fi
head -c 34000000 /dev/zero | tr '\0' 'a' > "$dir/big.c" && printf '  \n' >> "$dir/big.c"
awk 'BEGIN { printf "a"; for (i = 0; i < 300000; i++) printf " \t"; print "b " }' > "$dir/run.md"
mkdir "$dir/work"
cat > "$dir/no_tmp.sh" <<'EOS'
# Runs under unshare -m: /tmp read-only, $TMPDIR missing.
set -u
in=$1 fail=0
mount --bind /tmp /tmp && mount -o remount,bind,ro /tmp && mount -t tmpfs none "$in/work" || exit 1
dir=$in/work
cd "$dir" || exit 1
export TMPDIR=$in/missing
# row LABEL HOW STATUS MESSAGE EXPECTED: HOW is "pipe" or "file"; the input
# is $dir/in.
row() {
  status=0
  if [ "$2" = pipe ]; then
    cat "$dir/in" | blanktidy --assume-filename=x.c > "$dir/out" 2> "$dir/err" || status=$?
  else
    blanktidy --assume-filename=x.c < "$dir/in" > "$dir/out" 2> "$dir/err" || status=$?
  fi
  if [ "$status" = "$3" ] && [ "$(cat "$dir/err")" = "$4" ] && cmp -s "$dir/out" "$5"; then
    echo "ok: no /tmp: $1"
  else
    echo "FAIL: no /tmp: $1: status $status, $(head -c 200 "$dir/err")"; fail=1
  fi
}
printf 'int z;  \n' > "$dir/in" && printf 'int z;\n' > "$dir/want"
row "a pipe, in memory" pipe 1 "" "$dir/want"
row "a file, in memory" file 1 "" "$dir/want"
cp "$in/big.c" "$dir/in"
row "a pipe past 32 MiB, as it was" pipe 2 "-: temporary file in memory: more than 32 MiB" "$dir/in"
row "a file past 32 MiB, as it was" file 2 "-: temporary file in memory: more than 32 MiB" "$dir/in"
cp "$in/run.md" "$dir/buffer"
printf '%%!blanktidy --assume-filename=x.md 2>/dev/null\nwq\n' | ex -s "$dir/buffer" > /dev/null 2>&1
if cmp -s "$dir/buffer" "$in/run.md"; then echo "ok: no /tmp: a long run in ex, as it was"; else
  echo "FAIL: no /tmp: a long run in ex: the buffer changed"; fail=1
fi
blanktidy --assume-filename=x.md < "$in/run.md" 2> "$dir/err" > /dev/null
if [ "$(cat "$dir/err")" = "-: temporary file in /tmp: Read-only file system" ]; then
  echo "ok: no /tmp: a long run's message"
else
  echo "FAIL: no /tmp: a long run's message: $(cat "$dir/err")"; fail=1
fi
exit $fail
EOS
unshare -m sh "$dir/no_tmp.sh" "$dir" || fail=1
exit $fail
