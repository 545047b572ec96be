#!/usr/bin/env bash
# Command-line tests of the Windows build, run under wine: messages, statuses
# and the filters, with the CR LF line ends and the Ctrl-Z (byte 26) end of
# text input. Every case runs with standard input from a file and from a
# pipe; standard output and standard error are compared byte for byte.
# Usage: run.sh BUILD_DIR   (the directory holding blankfold.exe and edgetrim.exe)
set -euo pipefail
build=$(cd "$1" && pwd)
# A prefix of its own in the build directory, no debug output, no window,
# and no offer to install the .NET and HTML engines when the prefix is made.
export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C
unset DISPLAY WAYLAND_DISPLAY
dir=$(mktemp -d)
fail=0

# The first start makes the wine prefix and talks about it on standard error.
if [ ! -d "$WINEPREFIX" ]; then
  echo "making the wine prefix in $WINEPREFIX"
  wine "$build/edgetrim.exe" < /dev/null > /dev/null 2>&1 || true
fi
# One wine server for the whole run: left to itself, it quits when idle, and
# a program started just then fails with "wine client error". A server still
# running from before (making the prefix, say) is let quit first.
wineserver -w
wineserver -p
trap 'wineserver -k; rm -rf "$dir"' EXIT

run() {  # how program args...: status in $status, output in $dir/out, $dir/err
  local how=$1 program=$2
  shift 2
  status=0
  if [ "$how" = file ]; then
    wine "$build/$program.exe" "$@" < "$dir/in" > "$dir/out" 2> "$dir/err" || status=$?
  else
    # The pipe is fed by a process of its own, so that the status is the
    # program's alone.
    wine "$build/$program.exe" "$@" < <(cat "$dir/in") > "$dir/out" 2> "$dir/err" || status=$?
  fi
}

# check name program input output status error [args...]
check() {
  local name=$1 program=$2 input=$3 output=$4 want_status=$5 error=$6
  shift 6
  printf '%s' "$input" > "$dir/in"
  printf '%s' "$output" > "$dir/want_out"
  printf '%s' "$error" > "$dir/want_err"
  for how in file pipe; do
    run "$how" "$program" "$@"
    # The programs never fail without a message. A failure with nothing on
    # standard error is wine's (rarely, under load, a start that goes wrong),
    # so that case is run once more, and said so.
    if [ "$status" != "$want_status" ] && [ ! -s "$dir/err" ]; then
      echo "note: $program $name ($how): status $status and no message, run again"
      od -c "$dir/out" | head -n 4
      run "$how" "$program" "$@"
    fi
    if [ "$status" != "$want_status" ]; then
      echo "FAIL: $program $name ($how): status $status, expected $want_status"; fail=1
      od -c "$dir/err" | head -n 8; od -c "$dir/out" | head -n 8
    elif ! cmp -s "$dir/out" "$dir/want_out"; then
      echo "FAIL: $program $name ($how): standard output"; od -c "$dir/out" | head -n 8; fail=1
    elif ! cmp -s "$dir/err" "$dir/want_err"; then
      echo "FAIL: $program $name ($how): standard error"; od -c "$dir/err" | head -n 8; fail=1
    else
      echo "ok: $program $name ($how)"
    fi
  done
}

invalid=$'Invalid parameter\r\n'
tab=$'Tab encountered\r\n'
too_many=$'Too many arguments\r\n'
option=$'Invalid option\r\n'

check default_stops blankfold $'x       y\n        z\n' $'x\ty\r\n\tz\r\n' 0 ''
check crlf_lines blankfold $'x       y\r\n        z\r\n' $'x\ty\r\n\tz\r\n' 0 ''
check blanks_before_crlf blankfold $'ab              \r\nab   \r\n' $'ab\t\t\r\nab   \r\n' 0 ''
check lone_cr_takes_a_column blankfold $'a\r      b\r\n' $'a\r\tb\r\n' 0 ''
check cr_last_byte blankfold $'x       \r' $'x\t\r' 0 ''
check empty_input blankfold '' '' 0 ''
check pending_blanks_at_end blankfold 'x          ' $'x\t   ' 0 ''
check ctrl_z_ends_input blankfold $'x         \x1a       \tz\r\n' $'x\t  ' 0 ''
check interval blankfold $'a   b\r\n' $'a\tb\r\n' 0 '' 4
check list blankfold $'            x\r\n' $'\t\t     x\r\n' 0 '' 4 8
check string_kept blankfold $'"        "\r\n' $'"        "\r\n' 0 ''
check byte_255_is_not_end blankfold $'\xff       \xff' $'\xff\t\xff' 0 ''
check tab_after_blanks blankfold $'ab\r\nab  \tcd\r\n' $'ab\r\nab  ' 1 "$tab"
check zero blankfold $'x\r\n' '' 1 "$invalid" 0
check too_big blankfold $'x\r\n' '' 1 "$invalid" 256
check letters blankfold $'x\r\n' '' 1 "$invalid" abc
check list_bad_second blankfold $'x\r\n' '' 1 "$invalid" 8 300 abc

check crlf_line edgetrim $'ab  \r\n' $'ab\r\n' 0 ''
check trims_lines edgetrim $'ab  \r\n  c d  \r\n   \r\n\n' $'ab\r\n  c d\r\n\r\n\r\n' 0 ''
check lone_cr_releases edgetrim $'a  \r  \r\n' $'a  \r\r\n' 0 ''
check cr_last_byte edgetrim $'ab  \r' $'ab  \r' 0 ''
check trims_end_of_input edgetrim 'ab  ' 'ab' 0 ''
check ctrl_z_drops_held_blanks edgetrim $'ab\r\ncd  \x1a  ef\r\n' $'ab\r\ncd' 0 ''
check ctrl_z_first edgetrim $'\x1aab\r\n' '' 0 ''
check empty_input edgetrim '' '' 0 ''
check high_bytes_kept edgetrim $'a  \xa0\r\n\xff\x8d\x9a' $'a  \xa0\r\n\xff\x8d\x9a' 0 ''
check option_s edgetrim $'a  \xa0\r\n\xc1\x8a' $'a\r\nA\r\n' 0 '' s
# With the option, the translation comes first: 141 becomes a CR and 154 a 26
# only after it, so they neither join a line end nor end the input.
check option_s_cr_and_ctrl_z edgetrim $'a\x8d\nb\x9a c' $'a\r\r\nb\x1a c' 0 '' /S
check too_many edgetrim $'x\r\n' '' 1 "$too_many" s s
check dash_s edgetrim $'x\r\n' '' 1 "$option" -s
check s_slash edgetrim $'x\r\n' '' 1 "$option" s/

# A bad command line reads nothing: standard input, a file, is left where it
# was, so what follows the program reads all of it.
unread() {  # program args...
  printf 'some input\r\n' > "$dir/in"
  { wine "$build/$1.exe" "${@:2}" > /dev/null 2>&1 || true; cat > "$dir/out"; } < "$dir/in"
  if cmp -s "$dir/in" "$dir/out"; then
    echo "ok: $* leaves input unread"
  else
    echo "FAIL: $* reads its input"; fail=1
  fi
}
unread blankfold 0
unread blankfold 8 x
unread edgetrim x
unread edgetrim s s

# A failed write or read: status 1 and the message on standard error, its
# line feed translated too (the reason for a failed read is wine's own).
printf 'ab  \n' > "$dir/in"
status=0
wine "$build/edgetrim.exe" < "$dir/in" > /dev/full 2> "$dir/err" || status=$?
printf 'Write error: No space left on device\r\n' > "$dir/want_err"
if [ "$status" = 1 ] && cmp -s "$dir/err" "$dir/want_err"; then
  echo "ok: write error"
else
  echo "FAIL: write error: status $status"; od -c "$dir/err" | head -n 4; fail=1
fi
status=0
wine "$build/edgetrim.exe" < / > "$dir/out" 2> "$dir/err" || status=$?
if [ "$status" = 1 ] && grep -q $'^Read error: .*[^\r]\r$' "$dir/err" &&
  [ "$(wc -l < "$dir/err")" = 1 ] && [ ! -s "$dir/out" ]; then
  echo "ok: read error ($(tr -d '\r\n' < "$dir/err"))"
else
  echo "FAIL: read error: status $status"; od -c "$dir/err" | head -n 4; fail=1
fi

# With standard output on the console (a terminal under wine), a line and a
# partial line show up while standard input, a pipe, is still open.
waits_for() {  # text: until it is on the terminal, at most 10 seconds
  for _ in $(seq 100); do
    grep -qs "$1" "$dir/terminal" && return 0
    sleep 0.1
  done
  return 1
}
terminal() {  # program
  rm -f "$dir/fifo" "$dir/terminal"
  mkfifo "$dir/fifo"
  script -qfec "wine '$build/$1.exe' < '$dir/fifo' 2> '$dir/terminal_err'" "$dir/terminal" \
    < /dev/null > /dev/null &
  exec 3<> "$dir/fifo"  # read and write, so that the open does not wait
  printf 'line1  \r\n' >&3
  if ! waits_for line1; then
    echo "FAIL: $1 holds a line back from the terminal"; fail=1
    od -c "$dir/terminal" | tail -n 6; od -c "$dir/terminal_err" | head -n 6
  elif printf 'part2' >&3 && ! waits_for part2; then
    echo "FAIL: $1 holds a partial line back from the terminal"; fail=1
    od -c "$dir/terminal" | tail -n 6; od -c "$dir/terminal_err" | head -n 6
  else
    echo "ok: $1 output on a terminal before end of input"
  fi
  exec 3>&-
  wait
}
if command -v script > /dev/null; then
  terminal blankfold
  terminal edgetrim
else
  echo "skipped: terminal tests (no script command)"
fi

# Real text, many buffers long (so that CR LF pairs also meet read
# boundaries), with CR LF line ends: blankfold gives back the text when its
# TABs are expanded and keeps one CR before each LF; edgetrim agrees with sed.
find /usr/include -name '*.h' -type f | sort > "$dir/list"
head -n 1000 "$dir/list" | xargs cat | tr -d '\r\032' > "$dir/all"
head -c 4000000 "$dir/all" > "$dir/raw"
[ -s "$dir/raw" ] || { echo "FAIL: no headers found under /usr/include"; exit 1; }
expand "$dir/raw" > "$dir/plain"
sed 's/$/\r/' "$dir/plain" > "$dir/in"
for how in file pipe; do
  run "$how" blankfold
  if [ "$status" = 0 ] && tr -d '\r' < "$dir/out" | expand | cmp -s - "$dir/plain" &&
    tr -d '\r' < "$dir/out" | sed 's/$/\r/' | cmp -s - "$dir/out" && grep -q $'\t' "$dir/out"; then
    echo "ok: blankfold real text ($how, $(wc -c < "$dir/in") bytes)"
  else
    echo "FAIL: blankfold real text ($how): status $status"; fail=1
  fi
done
sed 's/$/\r/' "$dir/raw" > "$dir/in"
sed 's/ *$//; s/$/\r/' "$dir/raw" > "$dir/want_out"
for how in file pipe; do
  run "$how" edgetrim
  if [ "$status" = 0 ] && cmp -s "$dir/out" "$dir/want_out"; then
    echo "ok: edgetrim real text ($how, $(wc -c < "$dir/in") bytes)"
  else
    echo "FAIL: edgetrim real text ($how): status $status"; fail=1
  fi
done

exit $fail
