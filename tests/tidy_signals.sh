#!/bin/sh
# blanktidy over many small untidy files, ended by SIGTERM, SIGINT or SIGHUP
# at moments spread over the run, again and again: no temporary file may be
# left, and each original is either as it was or tidied.
# Usage: tidy_signals.sh BLANKTIDY
set -eu
blanktidy=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/tidy-signals.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# 2000 files of two lines, each with a trailing blank, in 20 directories.
mkdir orig
i=0
while [ $i -lt 20 ]; do mkdir orig/d$i; i=$((i + 1)); done
awk 'BEGIN { for (i = 0; i < 2000; i++) {
  f = sprintf("orig/d%d/f%d.c", i % 20, i); print "int x; \nint y;\t" > f; close(f) } }'
(cd orig && find . -name '*.c' | sort) > list

# How long a whole run takes, to spread the signals over it.
cp -a orig tree
start=$(date +%s%N)
(cd tree && "$blanktidy" $(cat ../list)) || [ $? -eq 1 ]
took=$(( ($(date +%s%N) - start) / 1000 ))  # microseconds

failed=0
run=0
for sig in TERM INT HUP TERM INT HUP; do
  for part in 1 2 3 4 5 6; do
    run=$((run + 1))
    rm -rf tree && cp -a orig tree
    (cd tree && exec "$blanktidy" $(cat ../list)) &
    pid=$!
    # A moment between 0 and the whole run, different in each round.
    wait_us=$(( took * ((part * 7 + run * 3) % 12) / 12 ))
    sleep "$(printf '0.%06d' "$wait_us")"
    kill -"$sig" "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    left=$(find tree -name '.blanktidy*' | wc -l)
    if [ "$left" -ne 0 ]; then
      echo "SIG$sig after ${wait_us} us: $left temporary files left" >&2
      failed=1
    fi
    bad=$(find tree -name '*.c' -exec grep -L -x -e 'int x; ' -e 'int x;' {} + | wc -l)
    if [ "$bad" -ne 0 ]; then
      echo "SIG$sig after ${wait_us} us: $bad files neither as they were nor tidied" >&2
      failed=1
    fi
  done
done
exit $failed
