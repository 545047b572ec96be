#!/usr/bin/env bash
# blanktidy over a tree of C and C++ files beside its peers, in one run:
#   trim in place            blanktidy        vs  one sed -i 's/[ \t]*$//' over the files,
#                                                 and xargs -0 -P(nproc) sed -i (100 a run)
#                            and the limit: every file rewritten unchanged through a new
#                            file and a rename (bench/rewrite_limit.cpp, as sed -i does it,
#                            100 a run, xargs -P(nproc)), without a flush and with a
#                            syncfs at the end of each run
#   check of a clean tree    blanktidy --check vs  cat of every file, one cat and
#                                                 xargs -0 -P(nproc) cat
#   check of 100,000 tiny    blanktidy --check vs  xargs -P(nproc) grep -rlE '[ \t]+$' over
#   files (100 directories)                       its directories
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
# Usage: [BENCH_BASELINE=BLANKTIDY] bench/tidy_run.sh [--quick] [BUILD_DIR]
#   BUILD_DIR   where blanktidy was built (default: build)
#   --quick     300 files and one run, only to show that the script works
#   BENCH_BASELINE  another blanktidy (an earlier build): each blanktidy row is
#               timed with it too, right after, in a column of its own
# blanktidy runs with --jobs set to the CPUs the script may use (nproc), so
# run it under taskset to choose them.
set -euo pipefail
export LC_ALL=C

. "$(dirname "$0")/common.sh"
bench_args "$@"
blanktidy=$(realpath "$build/blanktidy")
rewrite_limit=$(realpath "$build/objects/bench/rewrite_limit")
need_tools hyperfine expand sed cat awk xargs grep tr /usr/bin/time
if [ $quick = 1 ]; then
  want=300 tiny=1000 runs=1 warmup=0
else
  want=10000 tiny=100000 runs=5 warmup=1
fi
baseline=${BENCH_BASELINE:+$(realpath "$BENCH_BASELINE")}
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
tr '\n' '\0' < "$dir/list" > "$dir/list0"
# The tiny files: a line or two each, clean, in 100 directories.
for ((d = 0; d < 100; d++)); do
  mkdir -p "$dir/tiny/$d"
  for ((f = d; f < tiny; f += 100)); do
    printf 'int v%d;\n' "$f" > "$dir/tiny/$d/$f.c"
  done
done
sync

# Each timed command is a small script: every file of the tree as arguments
# of one command. A blanktidy that changes files must exit with 1, one that
# checks a clean tree with 0: any other status fails the benchmark.
files='$(cat '"$dir"'/list)'
restore=$(script restore "rm -rf $dir/tree && cp -a $dir/orig $dir/tree && sync")
trim=$(script trim "cd $dir/tree && $blanktidy --jobs=$jobs $files; [ \$? -eq 1 ]")
sed=$(script sed "cd $dir/tree && sed -i 's/[ \t]*\$//' $files")
check=$(script check "cd $dir/clean && $blanktidy --check --jobs=$jobs $files")
diff=$(script diff "cd $dir/clean && $blanktidy --diff --jobs=$jobs $files")
cat=$(script cat "cd $dir/clean && cat $files > /dev/null")
xsed=$(script xsed "cd $dir/tree && xargs -0 -P$jobs -n 100 sed -i 's/[ \t]*\$//' < $dir/list0")
xlimit=$(script xlimit "cd $dir/tree && xargs -0 -P$jobs -n 100 $rewrite_limit < $dir/list0")
xlimit_flush=$(script xlimit_flush \
  "cd $dir/tree && xargs -0 -P$jobs -n 100 $rewrite_limit --flush < $dir/list0")
xcat=$(script xcat "cd $dir/clean && xargs -0 -P$jobs -n 100 cat < $dir/list0 > /dev/null")
tiny_check=$(script tiny_check "$blanktidy --check --jobs=$jobs $dir/tiny")
tiny_grep=$(script tiny_grep "cd $dir/tiny && ls | xargs -P$jobs -n 1 grep -rlE '[ \t]+\$'; [ \$? -eq 123 ]")
fold=$(script fold "cd $dir/tree && $blanktidy --fold --jobs=$jobs $files; [ \$? -eq 1 ]")
first=$(head -n 1 "$dir/list")
one=$(script one "cd $dir/tree && $blanktidy --jobs=$jobs $first; [ \$? -eq 1 ]")
restore_one=$(script restore_one "cp $dir/orig/$first $dir/tree/$first && sync")
pending="dd if=/dev/zero of=$dir/unrelated bs=1M count=1024 2>/dev/null"
restore_one_pending=$(script restore_one_pending "cp $dir/orig/$first $dir/tree/$first && sync && $pending")
restore_pending=$(script restore_pending "rm -rf $dir/tree && cp -a $dir/orig $dir/tree && sync && $pending")

# name|command|prepare
rows=(
  "blanktidy (trim)|$trim|$restore"
  "sed -i|$sed|$restore"
  "xargs -P sed -i|$xsed|$restore"
  "rewrite limit|$xlimit|$restore"
  "rewrite limit, flushed|$xlimit_flush|$restore"
  "blanktidy --check (clean tree)|$check|true"
  "cat|$cat|true"
  "xargs -P cat|$xcat|true"
  "blanktidy --check (tiny files)|$tiny_check|true"
  "xargs -P grep -rlE (tiny files)|$tiny_grep|true"
  "blanktidy --diff (clean tree)|$diff|true"
  "blanktidy --fold|$fold|$restore"
  "blanktidy (1 file)|$one|$restore_one"
  "blanktidy (1 file, 1 GB pending)|$one|$restore_one_pending"
  "blanktidy (trim, 1 GB pending)|$trim|$restore_pending"
)
# row|the row it is measured against|target
targets=(
  "blanktidy (trim)|sed -i|3x faster"
  "blanktidy (trim)|xargs -P sed -i|1.3x faster"
  "xargs -P sed -i|rewrite limit|(the limit)"
  "blanktidy (trim)|rewrite limit, flushed|(the limit)"
  "blanktidy --check (clean tree)|cat|within 2x"
  "blanktidy --check (clean tree)|xargs -P cat|within 1.2x"
  "blanktidy --check (tiny files)|xargs -P grep -rlE (tiny files)|within 1.5x"
  "blanktidy --diff (clean tree)|blanktidy --check (clean tree)|within 1.1x"
  "blanktidy --fold|blanktidy (trim)|within 2x"
  "blanktidy (1 file, 1 GB pending)|blanktidy (1 file)|within 2x"
  "blanktidy (trim, 1 GB pending)|blanktidy (trim)|within 2x"
)
: > "$dir/results"
for row in "${rows[@]}"; do
  IFS='|' read -r name cmd prepare <<< "$row"
  times=$(time_row "$name" "$cmd" "$prepare") || exit 1
  echo "$name|$times" >> "$dir/results"
done
for t in "${targets[@]}"; do echo "target|$t" >> "$dir/results"; done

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
awk -F'|' -v bytes="$bytes" -v base="${baseline:+1}" '
  $1 == "target" { row[++m] = $2; peer[m] = $3; target[m] = $4; next }
  { name[++n] = $1; t[$1] = $2; b[$1] = $3 }
  function ratio(x, y, kind) {
    return kind ~ /faster/ ? sprintf("%.2fx faster", t[y] / x) : sprintf("%.2fx the time", x / t[y])
  }
  END {
    printf "| command | median s | MB/s |%s\n|---|---:|---:|%s\n",
      base ? " baseline s |" : "", base ? "---:|" : ""
    for (i = 1; i <= n; i++) {
      k = name[i]
      printf "| %s | %.3f | %.0f |", k, t[k], bytes / 1e6 / t[k]
      if (base) printf " %s |", b[k] == "-" ? "-" : sprintf("%.3f", b[k])
      printf "\n"
    }
    printf "\n| command | vs | ratio |%s target |\n|---|---|---:|%s---|\n",
      base ? " baseline ratio |" : "", base ? "---:|" : ""
    for (i = 1; i <= m; i++) {
      k = row[i]
      printf "| %s | %s | %s |", k, peer[i], ratio(t[k], peer[i], target[i])
      if (base) printf " %s |", b[k] == "-" ? "-" : ratio(b[k], peer[i], target[i])
      printf " %s |\n", target[i]
    }
  }' "$dir/results"
echo
echo "Peak RSS KiB of one job: $(rss --check "$dir/small.c") on 4 KiB," \
  "$(rss --check "$dir/big.c") on $(($(stat -c %s "$dir/big.c") >> 20)) MiB (--check)," \
  "$(rss --fold "$dir/big.c") on the same with --fold, in place"
