#!/bin/sh
# Real text from the system's include directory:
# - blankfold round trip: for text without TABs and backspaces, expanding blankfold's output with
#   the same stops gives back the text exactly (default, interval and list);
# - edgetrim agrees with sed 's/ *$//', and with option s with tr then sed.
# Usage: real_text.sh BLANKFOLD EDGETRIM
set -eu
blankfold=$1
edgetrim=$2
export LC_ALL=C
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

find /usr/include -name '*.h' -type f | sort | head -n 3000 | xargs cat > "$dir/raw"
[ -s "$dir/raw" ] || { echo "no headers found under /usr/include" >&2; exit 1; }
# Without backspaces on purpose: blankfold counts a backspace as one column,
# as it counts every control byte, while expand moves back one, so the round
# trip holds only for text without them.
expand "$dir/raw" | tr -d '\010' > "$dir/plain"
fail=0

roundtrip() {  # blankfold words, expand words
  "$blankfold" $1 < "$dir/plain" > "$dir/folded"
  expand $2 < "$dir/folded" > "$dir/back"
  if ! cmp -s "$dir/plain" "$dir/back"; then
    echo "FAIL: blankfold $1 | expand $2 does not give back the input"; fail=1
  elif ! grep -q "$(printf '\t')" "$dir/folded"; then
    echo "FAIL: blankfold $1 wrote no TAB"; fail=1
  else
    echo "ok: blankfold $1 | expand $2 ($(wc -c < "$dir/plain") -> $(wc -c < "$dir/folded") bytes)"
  fi
}
roundtrip "" ""
roundtrip "4" "-t 4"
roundtrip "3" "-t 3"
roundtrip "5 9 17 33" "-t 4,8,16,32"

piped() {  # label, program and words: input from a pipe gives what input from a file gives
  label=$1
  shift
  "$@" < "$dir/plain" > "$dir/from_file"
  cat "$dir/plain" | "$@" > "$dir/from_pipe"
  if cmp -s "$dir/from_file" "$dir/from_pipe"; then echo "ok: $label"; else echo "FAIL: $label"; fail=1; fi
}
piped "blankfold from a pipe" "$blankfold"
piped "edgetrim s from a pipe" "$edgetrim" s

trimmed() {  # label, expected file, edgetrim words
  "$edgetrim" $3 < "$dir/raw" > "$dir/got"
  if cmp -s "$2" "$dir/got"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi
}
sed 's/ *$//' "$dir/raw" > "$dir/want"
trimmed "edgetrim = sed" "$dir/want" ""
tr '\200-\377' '\000-\177' < "$dir/raw" | sed 's/ *$//' > "$dir/want_s"
trimmed "edgetrim s = tr | sed" "$dir/want_s" "s"
exit $fail
