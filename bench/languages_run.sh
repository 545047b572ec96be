#!/usr/bin/env bash
# What the languages' readers cost: blanktidy over a mixed tree of source
# text (shell, Python, JavaScript, YAML, Makefiles, C, Markdown, ...),
# beside an earlier build without them, in one run, on all CPUs and on one:
#   blanktidy --check TREE...   nothing written
#   blanktidy TREE...           trim in place (restored before each run,
#                               outside the timing)
# and the ratio of the two builds for each. The trees are copied under
# $BENCH_DIR (default /var/tmp) first (a git work tree's tracked files).
#
# Usage: BENCH_BASELINE=BLANKTIDY bench/languages_run.sh [--quick] [BUILD_DIR] [TREE...]
#   BUILD_DIR   where blanktidy was built (default: build)
#   TREE...     the trees (default: the repository itself, this system's
#               Python library, node modules and git's scripts)
#   --quick     the first tree alone, one run each, only to show that the
#               script works
#   BENCH_BASELINE  the earlier blanktidy; without it only the new build is timed
set -euo pipefail
export LC_ALL=C

. "$(dirname "$0")/common.sh"
bench_args "${1:-}" "${2:-}"
[ "${1:-}" = --quick ] && shift
[ $# -gt 0 ] && shift
blanktidy=$(realpath "$build/blanktidy")
baseline=${BENCH_BASELINE:+$(realpath "$BENCH_BASELINE")}
need_tools hyperfine taskset
if [ $quick = 1 ]; then runs=1 warmup=0; else runs=5 warmup=1; fi

trees=("$@")
if [ ${#trees[@]} = 0 ]; then
  for t in "$(dirname "$0")/.." /usr/lib/python3 /usr/lib/node_modules /usr/lib/git-core; do
    [ -d "$t" ] && trees+=("$t")
  done
fi
[ $quick = 1 ] && trees=("${trees[0]}")
dir=$(mktemp -d "${BENCH_DIR:-/var/tmp}/languages_run.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/orig"
names=()
for t in "${trees[@]}"; do
  name=$(basename "$(realpath "$t")")
  if git -C "$t" rev-parse --show-toplevel > /dev/null 2>&1 &&
    [ "$(realpath "$(git -C "$t" rev-parse --show-toplevel)")" = "$(realpath "$t")" ]; then
    # A work tree: its tracked files (not its build directories).
    mkdir "$dir/orig/$name"
    git -C "$t" archive HEAD | tar -x -C "$dir/orig/$name"
  else
    cp -a "$(realpath "$t")" "$dir/orig/$name"
  fi
  names+=("$name")
done
echo "trees: ${names[*]} ($(du -sh "$dir/orig" | cut -f1))"

restore=$(script restore "rm -rf $dir/work && cp -a $dir/orig $dir/work")
$restore
printf '| run | CPUs | this build (s) | earlier build (s) | ratio |\n|---|---|---:|---:|---:|\n'
for cpus in all one; do
  pin=""
  [ $cpus = one ] && pin="taskset -c 0"
  check=$(script check "cd $dir/work && $pin $blanktidy --check ${names[*]} > /dev/null; [ \$? -le 1 ]")
  trim=$(script trim "cd $dir/work && $pin $blanktidy ${names[*]}; [ \$? -le 1 ]")
  for row in check trim; do
    if [ $row = check ]; then cmd=$check prep="true"; else cmd=$trim prep=$restore; fi
    $restore
    IFS='|' read -r now before < <(time_row "$row" "$cmd" "$prep")
    ratio=-
    if [ "$before" != - ]; then
      ratio=$(awk -v a="$now" -v b="$before" 'BEGIN { printf "%.2f", a / b }')
      before=$(printf '%.3f' "$before")
    fi
    printf '| %s | %s | %.3f | %s | %s |\n' "$row" "$cpus" "$now" "$before" "$ratio"
  done
done
