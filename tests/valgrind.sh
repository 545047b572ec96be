#!/bin/sh
# Runs both programs under valgrind over real text (system headers, TABs
# expanded) and through their error paths; any memory error fails.
# Usage: valgrind.sh BLANKFOLD EDGETRIM
set -eu
blankfold=$1
edgetrim=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

find /usr/include -maxdepth 1 -name '*.h' -type f | sort | xargs cat | expand > "$dir/text"
[ -s "$dir/text" ] || { echo "no headers found under /usr/include" >&2; exit 1; }
printf 'ab  \tcd\n' > "$dir/tab"
fail=0

clean() {  # a run that must end normally
  if ! valgrind -q --error-exitcode=1 "$@" < "$dir/text" > /dev/null; then
    echo "valgrind: $* failed" >&2
    fail=1
  fi
}
refused() {  # input, output, then a run that must end with status 1 and no memory error
  input=$1
  output=$2
  shift 2
  status=0
  valgrind -q --error-exitcode=99 "$@" < "$input" > "$output" 2>"$dir/err" || status=$?
  if [ "$status" != 1 ]; then
    echo "valgrind: $* ended with status $status" >&2
    cat "$dir/err" >&2
    fail=1
  fi
}

clean "$blankfold"
clean "$blankfold" 4
clean "$blankfold" 5 9 17
clean "$edgetrim"
clean "$edgetrim" s
refused "$dir/tab" /dev/null "$blankfold"
refused "$dir/text" /dev/null "$blankfold" 0
refused "$dir/text" /dev/full "$blankfold"
refused "$dir/text" /dev/null "$edgetrim" x
refused "$dir/text" /dev/null "$edgetrim" s s
refused "$dir/text" /dev/full "$edgetrim"
refused / /dev/null "$edgetrim"
exit $fail
