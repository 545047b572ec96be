#!/usr/bin/env bash
# blanktidy in place over the same files laid out two ways, beside its peers
# with the same flush, in one run:
#   100 directories of 100 files, and the same 10,000 files in one directory:
#   blanktidy FILE...           trim in place, each batch flushed before it is
#                               renamed and reported (its own --jobs)
#   blanktidy DIRECTORY         the same through the directory walk
#   xargs -P sed -i; sync -f    xargs -0 -P(nproc) -n100 sed -i 's/[ \t]*$//',
#                               then one flush of the file system
#   rewrite limit; sync -f      every file rewritten unchanged through a new
#                               file and a rename (bench/rewrite_limit.cpp,
#                               100 a run, xargs -P(nproc)), then one flush
#   blanktidy --check FILE...   on the trimmed tree (nothing to write)
# The creates and renames of a directory take its lock, so jobs that work in
# one directory at a time wait on each other; the one directory shows what
# that costs when nothing can spread.
# The files are the system's headers (TABs expanded, every tenth line given
# trailing blanks), copied again until there are 10,000. Before each timed
# run the tree is restored and synced (outside the timing).
#
# Usage: [BENCH_BASELINE=BLANKTIDY] bench/dirs_run.sh [--quick] [BUILD_DIR]
#   BUILD_DIR   where blanktidy was built (default: build)
#   --quick     300 files in 10 directories and one run, only to show that
#               the script works
#   BENCH_BASELINE  another blanktidy (an earlier build): each blanktidy row is
#               timed with it too, right after, in a column of its own
# blanktidy runs with --jobs set to the CPUs the script may use (nproc), so
# run it under taskset to choose them. The trees are made under $BENCH_DIR
# (default /var/tmp), on the disk, so that the flush costs what it costs.
set -euo pipefail
export LC_ALL=C

. "$(dirname "$0")/common.sh"
bench_args "$@"
blanktidy=$(realpath "$build/blanktidy")
rewrite_limit=$(realpath "$build/objects/bench/rewrite_limit")
need_tools hyperfine expand sed awk xargs sync
if [ $quick = 1 ]; then
  want=300 per=30 runs=1 warmup=0
else
  want=10000 per=100 runs=5 warmup=1
fi
baseline=${BENCH_BASELINE:+$(realpath "$BENCH_BASELINE")}
jobs=$(nproc)

dir=$(mktemp -d "${BENCH_DIR:-/var/tmp}/blanktidy-dirs.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# The files, then the two layouts: file k is dirs/(k / per)/k and one/k,
# numbered so that the list's order is the walk's.
header_tree "$dir" "$want"
k=0
: > "$dir/dirs.list"
: > "$dir/one.list"
mkdir -p "$dir/orig-one"
while IFS= read -r f; do
  d=$(printf '%03d' $((k / per)))
  name=$(printf '%05d.%s' "$k" "${f##*.}")
  mkdir -p "$dir/orig-dirs/$d"
  cp "$dir/orig/$f" "$dir/orig-dirs/$d/$name"
  ln "$dir/orig-dirs/$d/$name" "$dir/orig-one/$name"
  echo "$d/$name" >> "$dir/dirs.list"
  echo "$name" >> "$dir/one.list"
  k=$((k + 1))
done < "$dir/list"
rm -rf "$dir/orig"
bytes=$(cd "$dir/orig-dirs" && cat $(cat "$dir/dirs.list") | wc -c)
for layout in dirs one; do
  tr '\n' '\0' < "$dir/$layout.list" > "$dir/$layout.list0"
  cp -a "$dir/orig-$layout" "$dir/clean-$layout"
  (cd "$dir/clean-$layout" && "$blanktidy" --jobs="$jobs" $(cat "$dir/$layout.list")) || [ $? -eq 1 ]
done
sync

: > "$dir/results"
for layout in dirs one; do
  tree=$dir/tree-$layout
  files='$(cat '"$dir/$layout.list"')'
  restore=$(script "restore-$layout" "rm -rf $tree && cp -a $dir/orig-$layout $tree && sync")
  trim=$(script "trim-$layout" "cd $tree && $blanktidy --jobs=$jobs $files; [ \$? -eq 1 ]")
  walk=$(script "walk-$layout" "$blanktidy --jobs=$jobs $tree; [ \$? -eq 1 ]")
  xsed=$(script "xsed-$layout" \
    "cd $tree && xargs -0 -P$jobs -n 100 sed -i 's/[ \t]*\$//' < $dir/$layout.list0 && sync -f .")
  limit=$(script "limit-$layout" \
    "cd $tree && xargs -0 -P$jobs -n 100 $rewrite_limit < $dir/$layout.list0 && sync -f .")
  check=$(script "check-$layout" "cd $dir/clean-$layout && $blanktidy --check --jobs=$jobs $files")
  rows=(
    "blanktidy FILE...|$trim|$restore"
    "blanktidy DIRECTORY|$walk|$restore"
    "xargs -P sed -i; sync -f|$xsed|$restore"
    "rewrite limit; sync -f|$limit|$restore"
    "blanktidy --check FILE...|$check|true"
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r name cmd prepare <<< "$row"
    times=$(time_row "$name" "$cmd" "$prepare") || exit 1
    echo "$layout|$name|$times" >> "$dir/results"
  done
done

echo "Machine: $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $jobs CPUs" \
  "for the run (blanktidy --jobs=$jobs); $(uname -sr); $(date -u +%Y-%m-%d)"
echo "Files: $want, $((bytes / 1000000)) MB, in $((want / per)) directories and in one;" \
  "median of $runs runs (hyperfine)"
echo
awk -F'|' -v base="${baseline:+1}" -v dirs="$((want / per)) directories" '
  { t[$1, $2] = $3; b[$1, $2] = $4; if (!seen[$2]++) name[++n] = $2 }
  function cell(x) { return x == "-" ? "-" : sprintf("%.3f", x) }
  function ratio(x, y) { return sprintf("%.2fx", x / y) }
  END {
    printf "| command | %s s |%s one directory s |%s\n", dirs, base ? " baseline |" : "",
      base ? " baseline |" : ""
    printf "|---|---:|%s---:|%s\n", base ? "---:|" : "", base ? "---:|" : ""
    for (i = 1; i <= n; i++) {
      k = name[i]
      printf "| %s | %s |", k, cell(t["dirs", k])
      if (base) printf " %s |", cell(b["dirs", k])
      printf " %s |", cell(t["one", k])
      if (base) printf " %s |", cell(b["one", k])
      printf "\n"
    }
    printf "\n| target | %s | one directory |\n|---|---:|---:|\n", dirs
    split("xargs -P sed -i; sync -f|rewrite limit; sync -f", peer, "|")
    split("no slower|within 1.3x", want, "|")
    split("1|1.3", most, "|")
    for (p = 1; p <= 2; p++) {
      for (r = 1; r <= 2; r++) {
        k = r == 1 ? "blanktidy FILE..." : "blanktidy DIRECTORY"
        printf "| %s vs %s: %s |", k, peer[p], want[p]
        for (l = 1; l <= 2; l++) {
          lay = l == 1 ? "dirs" : "one"
          x = t[lay, k] / t[lay, peer[p]]
          printf " %s %s |", ratio(t[lay, k], t[lay, peer[p]]), x <= most[p] ? "yes" : "NO"
        }
        printf "\n"
      }
    }
  }' "$dir/results"
