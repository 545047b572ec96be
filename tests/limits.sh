#!/bin/bash
# blanktidy under the limits of the process, with the default jobs:
# - the address space (prlimit --as at 20 to 200 MB) over 200 files of
#   360 KB: no abort or other signal, status 1 or 2 (with a message for each
#   file left alone), every file tidied as without the limit or byte for
#   byte as it was, no temporary file left;
# - the descriptors (ulimit -n 12, 20 and 64) over 3,000 files in 30
#   directories: every file handled (tidied, or named by --check), no
#   message.
# Usage: limits.sh BLANKTIDY
set -u
blanktidy=$(realpath "$1")
command -v prlimit >/dev/null || { echo "prlimit not found: skipped"; exit 77; }
. "$(dirname "$0")/checks.sh"

# Every file of the tree $1 is the file $2 or the file $3.
each_is() {
  local want=$(md5sum < "$2") other=$(md5sum < "$3") f
  for f in "$1"/*; do
    case $(md5sum < "$f") in "$want" | "$other") ;; *) echo "$f differs"; return 1 ;; esac
  done
}
no_temporary() { [ -z "$(find "$1" -name '.blanktidy*')" ]; }

# The sanitizers' shadow memory does not fit a limited address space.
asan=false
ldd "$blanktidy" 2>/dev/null | grep -q libasan && asan=true
$asan && echo "skipped: the address space (built with AddressSanitizer)"
mkdir "$dir/big"
line='int  x   =  1;   /* a   b */  "s   t"   	  y;    '
for i in $(seq 5400); do printf '%s\n' "$line"; done > "$dir/original"
for i in $(seq -w 200); do cp "$dir/original" "$dir/big/f$i.c"; done
cp "$dir/original" "$dir/tidied.c" && "$blanktidy" --fold "$dir/tidied.c"
for mb in 20 50 100 150 200; do
  $asan && break
  rm -rf "$dir/run" && cp -r "$dir/big" "$dir/run"
  (cd "$dir/run" && exec prlimit --as=$((mb * 1000000)) "$blanktidy" --fold .) 2> "$dir/err"
  status=$?
  check "$mb MB of address space: status 1 or 2 ($status)" [ $status -eq 1 -o $status -eq 2 ]
  check "$mb MB: a message for each file left alone" \
    sh -c '[ "$1" -eq 1 ] && [ ! -s "$2" ] || grep -q ": out of memory" "$2"' sh $status "$dir/err"
  check "$mb MB: each file tidied or as it was" each_is "$dir/run" "$dir/tidied.c" "$dir/original"
  check "$mb MB: no temporary file" no_temporary "$dir/run"
done

mkdir "$dir/many"
for d in $(seq 30); do
  mkdir "$dir/many/d$d"
  for f in $(seq 100); do printf 'x \n' > "$dir/many/d$d/f$f.c"; done
done
for n in 12 20 64; do
  rm -rf "$dir/run" && cp -r "$dir/many" "$dir/run"
  (cd "$dir/run" && ulimit -n $n && exec "$blanktidy" --check .) > "$dir/out" 2> "$dir/err"
  check "ulimit -n $n, --check: status 1, no message" [ $? -eq 1 -a ! -s "$dir/err" ]
  check "ulimit -n $n, --check: every file named" [ "$(wc -l < "$dir/out")" -eq 3000 ]
  (cd "$dir/run" && ulimit -n $n && exec "$blanktidy" .) 2> "$dir/err"
  check "ulimit -n $n: status 1, no message" [ $? -eq 1 -a ! -s "$dir/err" ]
  check "ulimit -n $n: every file tidied" [ -z "$(grep -rl ' $' "$dir/run")" ]
done
exit $fail
