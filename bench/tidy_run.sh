#!/usr/bin/env bash
# blanktidy over a tree of C and C++ files beside its peers, in one run:
#   trim in place            blanktidy        vs  one sed -i 's/[ \t]*$//' over the files
#   check of a clean tree    blanktidy --check vs  cat of every file
#   diff of a clean tree     blanktidy --diff  vs  blanktidy --check
#   fold in place            blanktidy --fold vs  blanktidy (trim alone)
#   one file, and the tree, in place with 1 GB of unrelated data waiting to be
#   written (a dd to another file without a sync) vs  the same without it:
#   the flush must not wait for other programs' data.
# The tree is the system's headers (TABs expanded, every tenth line given
# trailing blanks so that trim has work), copied again until it holds 10,000
# files. Before each timed run the tree is restored and synced (outside the
# timing), so a run starts with the files cached and nothing to write back.
#
# Usage: bench/tidy_run.sh [--quick] [BUILD_DIR]
#   BUILD_DIR   where blanktidy was built (default: build)
#   --quick     300 files and one run, only to show that the script works
# blanktidy runs with --jobs set to the CPUs the script may use (nproc), so
# run it under taskset to choose them.
set -euo pipefail
export LC_ALL=C

. "$(dirname "$0")/common.sh"
bench_args "$@"
blanktidy=$(realpath "$build/blanktidy")
need_tools hyperfine expand sed cat awk xargs /usr/bin/time
if [ $quick = 1 ]; then
  want=300 runs=1 warmup=0
else
  want=10000 runs=5 warmup=1
fi
jobs=$(nproc)

# On the disk (not in a tmpfs), so that the flush of blanktidy costs what it
# costs on a work tree.
dir=$(mktemp -d "${BENCH_DIR:-/var/tmp}/blanktidy-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# The tree: the system's headers.
header_tree "$dir" "$want"
count=$want
(cd "$dir/orig" && xargs cat < "$dir/list") > "$dir/all"
bytes=$(stat -c %s "$dir/all")
[ "$bytes" -gt 0 ] || { echo "bench: the headers are empty" >&2; exit 1; }
# The same tree already trimmed, for --check.
cp -a "$dir/orig" "$dir/clean"
(cd "$dir/clean" && "$blanktidy" $(cat "$dir/list")) || [ $? -eq 1 ]
sync

# Each timed command is a small script: every file of the tree as arguments
# of one command. A blanktidy that changes files must exit with 1, one that
# checks a clean tree with 0: any other status fails the benchmark.
script() {  # name body -> the command that runs it
  printf '%s\n' "$2" > "$dir/$1.sh"
  echo "sh $dir/$1.sh"
}
files='$(cat '"$dir"'/list)'
restore=$(script restore "rm -rf $dir/tree && cp -a $dir/orig $dir/tree && sync")
trim=$(script trim "cd $dir/tree && $blanktidy --jobs=$jobs $files; [ \$? -eq 1 ]")
sed=$(script sed "cd $dir/tree && sed -i 's/[ \t]*\$//' $files")
check=$(script check "cd $dir/clean && $blanktidy --check --jobs=$jobs $files")
diff=$(script diff "cd $dir/clean && $blanktidy --diff --jobs=$jobs $files")
cat=$(script cat "cd $dir/clean && cat $files > /dev/null")
fold=$(script fold "cd $dir/tree && $blanktidy --fold --jobs=$jobs $files; [ \$? -eq 1 ]")
first=$(head -n 1 "$dir/list")
one=$(script one "cd $dir/tree && $blanktidy --jobs=$jobs $first; [ \$? -eq 1 ]")
restore_one=$(script restore_one "cp $dir/orig/$first $dir/tree/$first && sync")
pending="dd if=/dev/zero of=$dir/unrelated bs=1M count=1024 2>/dev/null"
restore_one_pending=$(script restore_one_pending "cp $dir/orig/$first $dir/tree/$first && sync && $pending")
restore_pending=$(script restore_pending "rm -rf $dir/tree && cp -a $dir/orig $dir/tree && sync && $pending")

median() {  # command, prepare command
  hyperfine -N --style none --warmup "$warmup" --runs "$runs" --export-csv "$dir/h.csv" \
    --prepare "$2" "$1" > /dev/null 2> "$dir/h.err" || { cat "$dir/h.err" >&2; return 1; }
  awk -F, 'NR == 2 { print $4 }' "$dir/h.csv"
}

# name|command|prepare|the row it is measured against|target
rows=(
  "blanktidy (trim)|$trim|$restore|sed -i|3x faster"
  "sed -i|$sed|$restore||"
  "blanktidy --check (clean tree)|$check|true|cat|within 2x"
  "cat|$cat|true||"
  "blanktidy --diff (clean tree)|$diff|true|blanktidy --check (clean tree)|within 1.1x"
  "blanktidy --fold|$fold|$restore|blanktidy (trim)|within 2x"
  "blanktidy (1 file)|$one|$restore_one||"
  "blanktidy (1 file, 1 GB pending)|$one|$restore_one_pending|blanktidy (1 file)|within 2x"
  "blanktidy (trim, 1 GB pending)|$trim|$restore_pending|blanktidy (trim)|within 2x"
)
: > "$dir/results"
for row in "${rows[@]}"; do
  IFS='|' read -r name cmd prepare peer target <<< "$row"
  seconds=$(median "$cmd" "$prepare") || { echo "bench: $name failed" >&2; exit 1; }
  echo "$name|$seconds|$peer|$target" >> "$dir/results"
done

# Memory of one job: peak RSS on a small file and on a large one.
head -c 4096 "$dir/all" > "$dir/small.c"
: > "$dir/big.c"
while [ "$(stat -c %s "$dir/big.c")" -lt $((quick ? 8 << 20 : 64 << 20)) ]; do
  cat "$dir/all" >> "$dir/big.c"
done
rss() { /usr/bin/time -f %M "$blanktidy" --jobs=1 "$@" 2>&1 >/dev/null | tail -n 1; }

echo "Machine: $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $jobs CPUs" \
  "for the run (blanktidy --jobs=$jobs); $(uname -sr); $(date -u +%Y-%m-%d)"
echo "Tree: $count files, $((bytes / 1000000)) MB; median of $runs runs (hyperfine)"
echo
awk -F'|' -v bytes="$bytes" '
  { name[++n] = $1; t[$1] = $2; peer[$1] = $3; target[$1] = $4 }
  END {
    printf "| command | median s | MB/s | vs | ratio | target |\n|---|---:|---:|---|---:|---|\n"
    for (i = 1; i <= n; i++) {
      k = name[i]; p = peer[k]; r = "-"
      if (p != "") r = target[k] ~ /faster/ ? sprintf("%.2fx faster", t[p] / t[k]) \
                                            : sprintf("%.2fx the time", t[k] / t[p])
      printf "| %s | %.3f | %.0f | %s | %s | %s |\n", k, t[k], bytes / 1e6 / t[k],
        p == "" ? "-" : p, r, target[k] == "" ? "-" : target[k]
    }
  }' "$dir/results"
echo
echo "Peak RSS KiB of one job: $(rss --check "$dir/small.c") on 4 KiB," \
  "$(rss --check "$dir/big.c") on $(($(stat -c %s "$dir/big.c") >> 20)) MiB (--check)," \
  "$(rss --fold "$dir/big.c") on the same with --fold, in place"
