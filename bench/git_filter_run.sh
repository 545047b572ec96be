#!/usr/bin/env bash
# git add of a tree of C and C++ files through blanktidy, in one run:
#   no filter                 git add alone
#   filter.tidy.process       blanktidy --git-filter --fold: one process for the git add
#   filter.tidy.clean         blanktidy --fold, one process for each file
# The tree is the system's headers (TABs expanded, every tenth line given
# trailing blanks), 2,000 files. Before each timed run the index and the
# objects are removed (outside the timing), so each git add hashes,
# filters, compresses and writes every file, as the first git add of a tree
# does.
#
# Usage: bench/git_filter_run.sh [--quick] [BUILD_DIR]
#   BUILD_DIR   where blanktidy was built (default: build)
#   --quick     100 files and one run, only to show that the script works
# Run it under taskset to choose the CPUs.
set -euo pipefail
export LC_ALL=C

. "$(dirname "$0")/common.sh"
bench_args "$@"
blanktidy=$(realpath "$build/blanktidy")
need_tools hyperfine git expand awk
if [ $quick = 1 ]; then
  want=100 runs=1 warmup=0
else
  want=2000 runs=5 warmup=1
fi

dir=$(mktemp -d "${BENCH_DIR:-/var/tmp}/blanktidy-git-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
header_tree "$dir" "$want"
bytes=$(cd "$dir/orig" && xargs cat < "$dir/list" | wc -c)

export GIT_CONFIG_NOSYSTEM=1 HOME="$dir"  # no user or system settings
repo=$dir/orig
git init -q "$repo"
echo '* filter=tidy' > "$repo/.gitattributes"

# Each variant is git add with the filter given on its command line; the
# filter is required, so that a failing one fails the benchmark. The
# per-file command exits with 1 when it changed the text, which git takes
# for a failure: the shell makes it 0.
add() { echo "git -C $repo $1 add ."; }
process="-c filter.tidy.process='$blanktidy --git-filter --fold' -c filter.tidy.required=true"
clean="-c filter.tidy.clean='$blanktidy --fold --assume-filename=%f || [ \$? -eq 1 ]'"
clean="$clean -c filter.tidy.required=true"
reset="rm -rf $repo/.git/index $repo/.git/objects && mkdir $repo/.git/objects"

# The two filters store the same blobs: the same tree.
sh -c "$reset"
sh -c "$(add "$process")"
process_tree=$(git -C "$repo" write-tree)
sh -c "$reset"
sh -c "$(add "$clean")"
[ "$(git -C "$repo" write-tree)" = "$process_tree" ] ||
  { echo "bench: the two filters stored different trees" >&2; exit 1; }

median() {  # command
  hyperfine --style none --warmup "$warmup" --runs "$runs" --export-csv "$dir/h.csv" \
    --prepare "$reset" "$1" > /dev/null 2> "$dir/h.err" || { cat "$dir/h.err" >&2; return 1; }
  awk -F, 'NR == 2 { print $4 }' "$dir/h.csv"
}
none_s=$(median "$(add "")")
process_s=$(median "$(add "$process")")
clean_s=$(median "$(add "$clean")")

echo "Machine: $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) CPUs" \
  "for the run; $(uname -sr); $(git --version); $(date -u +%Y-%m-%d)"
echo "Tree: $want files, $((bytes / 1000000)) MB; git add after removing the index and the" \
  "objects; median of $runs runs (hyperfine)"
echo
awk -v none="$none_s" -v process="$process_s" -v clean="$clean_s" '
  function met(ok) { return ok ? "met" : "NOT met" }
  BEGIN {
  printf "| git add | median s | vs no filter | vs per-file filter |\n|---|---:|---:|---:|\n"
  printf "| no filter | %.3f | 1.00x | - |\n", none
  printf "| filter.tidy.process (blanktidy --git-filter --fold) | %.3f | %.2fx the time (target: within 1.5x, %s) | %.1fx faster (target: 5x, %s) |\n", \
    process, process / none, met(process <= 1.5 * none), clean / process, met(clean >= 5 * process)
  printf "| filter.tidy.clean (blanktidy --fold, per file) | %.3f | %.2fx the time | 1.00x |\n", \
    clean, clean / none
}'
