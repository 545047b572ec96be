#!/usr/bin/env bash
# git through blanktidy's filter process, in one run, each case on all CPUs
# and pinned to one (taskset -c 0):
#   git add of a tree of C and C++ files, with
#     no filter                 git add alone
#     no-work filter process    bench/noop_filter.cpp: answers every blob with
#                               its own bytes (the limit: git's side of the
#                               protocol and nothing else)
#     filter.tidy.process       blanktidy --git-filter --fold: one process
#     filter.tidy.clean         blanktidy --fold, one process for each file
#   checkout of the same tree (the smudge: blanktidy expands), with no filter,
#     the no-work filter and filter.tidy.process
#   git add of a tree of tiny files (four lines each), where git's own cost
#     for each blob is all there is, with the same three
# The tree is the system's headers (TABs expanded, every tenth line given
# trailing blanks), 2,000 files. Before each timed git add the index and the
# objects are removed (outside the timing), so each git add hashes,
# filters, compresses and writes every file, as the first git add of a tree
# does; before each checkout the working files are removed.
#
# Usage: bench/git_filter_run.sh [--quick] [BUILD_DIR]
#   BUILD_DIR   where blanktidy was built (default: build)
#   --quick     100 files and one run, only to show that the script works
set -euo pipefail
export LC_ALL=C

. "$(dirname "$0")/common.sh"
bench_args "$@"
blanktidy=$(realpath "$build/blanktidy")
noop=$(realpath "$build/objects/bench/noop_filter")
need_tools hyperfine git expand awk taskset
if [ $quick = 1 ]; then
  want=100 runs=1 warmup=0
else
  want=2000 runs=5 warmup=1
fi

dir=$(mktemp -d "${BENCH_DIR:-/var/tmp}/blanktidy-git-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
header_tree "$dir" "$want"
bytes=$(cd "$dir/orig" && xargs cat < "$dir/list" | wc -c)
# The tiny files: four lines of C each, with blanks to fold and to trim.
mkdir "$dir/tiny"
awk -v n="$want" -v d="$dir/tiny" 'BEGIN {
  for (i = 0; i < n; i++) {
    f = sprintf("%s/t%04d.c", d, i)
    printf "int f%d(void)  \n{\n        return %d;        /* x */\n}\n", i, i > f
    close(f)
  }
}'

export GIT_CONFIG_NOSYSTEM=1 HOME="$dir"  # no user or system settings
for repo in "$dir/orig" "$dir/tiny"; do
  git init -q "$repo"
  echo '* filter=tidy' > "$repo/.gitattributes"
done

# Each variant is git with the filter given on its command line; the filter
# is required, so that a failing one fails the benchmark. The per-file
# command exits with 1 when it changed the text, which git takes for a
# failure: the shell makes it 0.
required="-c filter.tidy.required=true"
noop_filter="-c filter.tidy.process='$noop' $required"
process="-c filter.tidy.process='$blanktidy --git-filter --fold' $required"
clean="-c filter.tidy.clean='$blanktidy --fold --assume-filename=%f || [ \$? -eq 1 ]' $required"
add() { echo "git -C $1 $2 add ."; }              # repo filter
checkout() { echo "git -C $1 $2 checkout -- ."; } # repo filter
reset() { echo "rm -rf $1/.git/index $1/.git/objects && mkdir $1/.git/objects"; }
# The working files, not .git and .gitattributes.
unpack() { echo "find $1 -mindepth 1 -maxdepth 1 ! -name .git ! -name .gitattributes -exec rm -rf {} +"; }

# The two blanktidy filters store the same blobs: the same tree.
repo=$dir/orig
sh -c "$(reset "$repo")"
sh -c "$(add "$repo" "$process")"
process_tree=$(git -C "$repo" write-tree)
sh -c "$(reset "$repo")"
sh -c "$(add "$repo" "$clean")"
[ "$(git -C "$repo" write-tree)" = "$process_tree" ] ||
  { echo "bench: the two filters stored different trees" >&2; exit 1; }

# The cases: name, command, what comes before each run (untimed).
cases=()
case_() { cases+=("$1"); eval "cmd_$1=\$2 prep_$1=\$3"; }
case_ add_none "$(add "$repo" "")" "$(reset "$repo")"
case_ add_noop "$(add "$repo" "$noop_filter")" "$(reset "$repo")"
case_ add_process "$(add "$repo" "$process")" "$(reset "$repo")"
case_ add_clean "$(add "$repo" "$clean")" "$(reset "$repo")"
# The checkouts read the blobs the filter stored, after the git adds.
case_ checkout_none "$(checkout "$repo" "")" "$(unpack "$repo")"
case_ checkout_noop "$(checkout "$repo" "$noop_filter")" "$(unpack "$repo")"
case_ checkout_process "$(checkout "$repo" "$process")" "$(unpack "$repo")"
repo=$dir/tiny
case_ tiny_none "$(add "$repo" "")" "$(reset "$repo")"
case_ tiny_noop "$(add "$repo" "$noop_filter")" "$(reset "$repo")"
case_ tiny_process "$(add "$repo" "$process")" "$(reset "$repo")"

# Each case once in each round, on all CPUs and then on CPU 0, so that a
# slower spell of the machine falls on all of them alike; the first rounds
# are the warmup. Then the median of each: "add_none=s s" and so on.
: > "$dir/times"
for ((round = 0; round < warmup + runs; round++)); do
  for c in "${cases[@]}"; do
    for pin in all 0; do
      cmd=cmd_$c prep=prep_$c
      [ $pin = all ] && run=${!cmd} || run="taskset -c $pin ${!cmd}"
      hyperfine --style none --runs 1 --export-csv "$dir/h.csv" --prepare "${!prep}" "$run" \
        > /dev/null 2> "$dir/h.err" || { cat "$dir/h.err" >&2; exit 1; }
      [ $round -lt $warmup ] || awk -F, -v c="$c" -v p="$pin" 'NR == 2 { print c, p, $2 }' \
        "$dir/h.csv" >> "$dir/times"
    done
  done
done
medians=$(sort -k1,1 -k2,2 -k3,3g "$dir/times" | awk '
  { t[$1 " " $2, ++n[$1 " " $2]] = $3 }
  END {
    for (k in n) { m = n[k]; med[k] = m % 2 ? t[k, (m + 1) / 2] : (t[k, m / 2] + t[k, m / 2 + 1]) / 2 }
    for (k in n) { split(k, a, " "); if (a[2] == "all") printf "%s=\"%s %s\"\n", a[1], med[k], med[a[1] " 0"] }
  }')
eval "$medians"

echo "Machine: $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) CPUs" \
  "for the run; $(uname -sr); $(git --version); $(date -u +%Y-%m-%d)"
echo "Trees: $want headers, $((bytes / 1000000)) MB; $want tiny files of four lines; git add" \
  "after removing the index and the objects, checkout after removing the working files;" \
  "median of $runs rounds, each case once in each (hyperfine); all CPUs / taskset -c 0"
echo
awk -v add_none="$add_none" -v add_noop="$add_noop" -v add_process="$add_process" \
  -v add_clean="$add_clean" -v checkout_none="$checkout_none" -v checkout_noop="$checkout_noop" \
  -v checkout_process="$checkout_process" -v tiny_none="$tiny_none" -v tiny_noop="$tiny_noop" \
  -v tiny_process="$tiny_process" '
  function met(ok) { return ok ? "met" : "NOT met" }
  # A row: name, the times and each against the base; then the note.
  function row(name, t, base, note,   a, b) {
    split(t, a, " "); split(base, b, " ")
    printf "| %s | %.3f / %.3f | %.2fx / %.2fx | %s |\n", name, a[1], a[2], a[1] / b[1], a[2] / b[2], note
  }
  function ratio(t, base, i,   a, b) { split(t, a, " "); split(base, b, " "); return a[i] / b[i] }
  BEGIN {
  print "| case | median s | vs no filter | target |\n|---|---:|---:|---|"
  row("git add, no filter", add_none, add_none, "")
  row("git add, no-work filter process (the limit)", add_noop, add_none, "")
  row("git add, filter.tidy.process (blanktidy --git-filter --fold)", add_process, add_none, \
    sprintf("<= 1.4x / 1.15x: %s / %s; %.1fx / %.1fx faster than per file (5x: %s)", \
      met(ratio(add_process, add_none, 1) <= 1.4), met(ratio(add_process, add_none, 2) <= 1.15), \
      ratio(add_clean, add_process, 1), ratio(add_clean, add_process, 2), \
      met(ratio(add_clean, add_process, 1) >= 5 && ratio(add_clean, add_process, 2) >= 5)))
  row("git add, filter.tidy.clean (blanktidy --fold, per file)", add_clean, add_none, "")
  row("checkout, no filter", checkout_none, checkout_none, "")
  row("checkout, no-work filter process (the limit)", checkout_noop, checkout_none, "")
  row("checkout, filter.tidy.process (expands)", checkout_process, checkout_none, \
    sprintf("<= 1.6x: %s / %s", met(ratio(checkout_process, checkout_none, 1) <= 1.6), \
      met(ratio(checkout_process, checkout_none, 2) <= 1.6)))
  row("tiny files: git add, no filter", tiny_none, tiny_none, "")
  row("tiny files: git add, no-work filter process (the limit)", tiny_noop, tiny_none, "")
  row("tiny files: git add, filter.tidy.process", tiny_process, tiny_none, \
    sprintf("%.2fx / %.2fx the no-work filter (<= 1.2x: %s / %s)", \
      ratio(tiny_process, tiny_noop, 1), ratio(tiny_process, tiny_noop, 2), \
      met(ratio(tiny_process, tiny_noop, 1) <= 1.2), met(ratio(tiny_process, tiny_noop, 2) <= 1.2)))
}'
