#!/usr/bin/env bash
# Throughput of blankfold and edgetrim beside cat, tr, GNU unexpand and GNU
# sed, on a corpus built here from the system's C and C++ headers (TABs
# expanded): the headers as they are, a blank-heavy variant (every line
# indented 24 more columns) and a variant with single blanks only.
#
# Usage: bench/run.sh [--quick] [BUILD_DIR]
#   BUILD_DIR   where blankfold and edgetrim were built (default: build)
#   --quick     a small corpus and one run, only to show that the script works
#
# Prints one table: median MB/s of hyperfine runs, file to file (also pinned
# to one CPU, the first this script may run on) and in the middle of a
# pipeline (cat corpus | program | cat), the ratio of each program to the
# limit row (a bare read/write loop with the filters' buffers,
# bench/copy_limit.cpp), to cat and to its peer, instructions per byte
# (callgrind on a slice of the corpus), peak RSS, and instructions on empty
# input beside cat. Then the targets, each as a ratio: the filter cores in
# memory (build/objects/bench/core_bench, when built), file to file against
# the limit, the pipeline against cat | cat | cat, the peers, start-up
# instructions and peak RSS on one long line.
set -euo pipefail
export LC_ALL=C

. "$(dirname "$0")/common.sh"
bench_args "$@"
blankfold=$(realpath "$build/blankfold")
edgetrim=$(realpath "$build/edgetrim")
limit=$(realpath "$build/objects/bench/copy_limit")
core_bench=$build/objects/bench/core_bench
need_tools hyperfine valgrind expand unexpand sed tr taskset /usr/bin/time

if [ $quick = 1 ]; then
  size=$((4 * 1024 * 1024)) slice=$((1024 * 1024)) runs=1 warmup=0
else
  size=$((100 * 1024 * 1024)) slice=$((10 * 1024 * 1024)) runs=7 warmup=2
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# The corpus: headers concatenated in a fixed order, repeated up to size.
find /usr/include -type f \( -name '*.h' -o -path '*/c++/*' \) | sort | xargs cat | expand \
  > "$dir/one"
[ -s "$dir/one" ] || { echo "bench: no headers under /usr/include" >&2; exit 1; }
while [ "$(stat -c %s "$dir/all" 2>/dev/null || echo 0)" -lt "$size" ]; do
  cat "$dir/one" >> "$dir/all"
done
head -c "$size" "$dir/all" > "$dir/headers"
# The variants are cut to the same size (no pipes into head, which would
# stop their writers early).
sed 's/^/                        /' "$dir/headers" > "$dir/all"
head -c "$size" "$dir/all" > "$dir/deep"
tr -s ' ' < "$dir/all" > "$dir/one"
cat "$dir/one" "$dir/one" > "$dir/all"
head -c "$size" "$dir/all" > "$dir/few"
rm "$dir/one" "$dir/all"

# The one CPU for the pinned runs: the first of this script's own.
cpu=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')

# name|command reading standard input and writing standard output
programs=(
  "limit|$limit"
  "blankfold|$blankfold"
  "edgetrim|$edgetrim"
  "edgetrim s|$edgetrim s"
  "cat|cat"
  "tr -s ' '|tr -s ' '"
  "unexpand -a|unexpand -a"
  "sed 's/ *\$//'|sed 's/ *\$//'"
)

# Median seconds of a shell command line, from hyperfine's CSV. The output
# file of the run before is removed outside the timing: truncating 100 MB of
# cached file costs about as much as writing it, and is no part of a filter.
median() {
  hyperfine -N --style none --warmup "$warmup" --runs "$runs" --export-csv "$dir/h.csv" \
    --prepare "rm -f $dir/out" "sh -c \"$1\"" >/dev/null 2>"$dir/h.err" ||
    { cat "$dir/h.err" >&2; exit 1; }
  awk -F, 'NR == 2 { print $4 }' "$dir/h.csv"
}

# Instructions of one run, counted by callgrind.
instructions() {  # command input
  eval "valgrind --tool=callgrind --callgrind-out-file=/dev/null $1" < "$2" 2>&1 >/dev/null |
    awk '/refs:/ { gsub(",", "", $NF); print $NF }'
}

peak_rss() {  # command input -> KiB
  /usr/bin/time -f %M sh -c "exec $1 < $2 > /dev/null" 2>&1 >/dev/null | tail -n 1
}

head -c "$slice" "$dir/headers" > "$dir/slice"
: > "$dir/empty"
results=$dir/results  # corpus|name|file s|pipe s|instr|rss|startup|file s on one CPU
for corpus in headers deep few; do
  for entry in "${programs[@]}"; do
    name=${entry%%|*} cmd=${entry#*|}
    file=$(median "$cmd < $dir/$corpus > $dir/out")
    pipe=$(median "cat $dir/$corpus | $cmd | cat > /dev/null")
    one=-
    case $name in
      limit | blankfold | edgetrim) one=$(median "taskset -c $cpu $cmd < $dir/$corpus > $dir/out") ;;
    esac
    instr=- rss=- start=-
    if [ "$corpus" = headers ]; then
      case $name in
        blankfold | edgetrim* | cat) instr=$(instructions "$cmd" "$dir/slice")
          start=$(instructions "$cmd" "$dir/empty") ;;
      esac
      rss=$(peak_rss "$cmd" "$dir/$corpus")
    fi
    echo "$corpus|$name|$file|$pipe|$instr|$rss|$start|$one" >> "$results"
  done
done
# Peak RSS on one line of 100 MB holding a run of blanks, for the two filters.
awk -v n="$size" 'BEGIN { s = sprintf("%*s", 4096, ""); for (i = 0; i < n; i += 4096) printf "%s", s; print "x" }' \
  > "$dir/oneline"

oneline_rss() { peak_rss "$1" "$dir/oneline"; }
echo "rss|blankfold|$(oneline_rss "$blankfold")" >> "$results.extra"
echo "rss|edgetrim|$(oneline_rss "$edgetrim")" >> "$results.extra"
# The cores in memory, median MB/s of Google Benchmark repetitions.
if [ -x "$core_bench" ]; then
  if [ $quick = 1 ]; then reps=2 min_time=0.05; else reps=5 min_time=0.5; fi
  taskset -c "$cpu" "$core_bench" --benchmark_filter='compress_blanks_fast|trim_blanks_fast/0' \
    --benchmark_repetitions=$reps --benchmark_report_aggregates_only=true \
    --benchmark_format=csv --benchmark_min_time=$min_time 2>/dev/null |
    awk -F, '/_median"/ { n = $1; gsub(/"|_median/, "", n); print "core|" n "|" $6 / 1e6 }' \
    >> "$results.extra"
fi

echo "Machine: $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) CPUs;" \
  "$(uname -sr); $(date -u +%Y-%m-%d)"
echo "Corpus: $((size / 1024 / 1024)) MiB per variant; median of $runs runs;" \
  "instructions per byte on the first $((slice / 1024 / 1024)) MiB of headers; one CPU: $cpu"
echo
awk -F'|' -v bytes="$size" -v slice="$slice" '
  FILENAME != ARGV[1] { extra[$1 "|" $2] = $3; next }
  { key = $1 "|" $2; file[key] = $3; pipe[key] = $4; instr[key] = $5; rss[key] = $6
    start[key] = $7; one[key] = $8; if (!($2 in seen)) { seen[$2] = 1; names[++n] = $2 }
    if (!($1 in cseen)) { cseen[$1] = 1; corpora[++m] = $1 } }
  function mbs(t) { return t > 0 ? sprintf("%.0f", bytes / 1e6 / t) : "-" }
  function times(a, b) { return (a > 0 && b > 0) ? b / a : -1 }
  function ratio(a, b) { return times(a, b) >= 0 ? sprintf("%.2fx", times(a, b)) : "-" }
  function target(what, r, want, op) {
    if (r < 0) { printf "| %s | - | %s %s | - |\n", what, op, want; return }
    ok = op == ">=" ? r >= want : r < want
    printf "| %s | %.2f | %s %s | %s |\n", what, r, op, want, ok ? "yes" : "NO"
  }
  END {
    sed = "sed '\''s/ *$//'\''"
    printf "| corpus | program | file MB/s | file MB/s, 1 CPU | pipeline MB/s | file vs limit (all / 1 CPU) | pipeline vs cat | vs peer (file) | instr/byte | peak RSS KiB | instr on empty input |\n"
    printf "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n"
    for (c = 1; c <= m; c++) for (i = 1; i <= n; i++) {
      k = corpora[c] "|" names[i]; lim = corpora[c] "|limit"; cat = corpora[c] "|cat"; peer = "-"
      if (names[i] == "blankfold") peer = ratio(file[k], file[corpora[c] "|unexpand -a"]) " unexpand -a"
      if (names[i] ~ /^edgetrim/) peer = ratio(file[k], file[corpora[c] "|" sed]) " sed"
      ipb = instr[k] == "-" ? "-" : sprintf("%.2f", instr[k] / slice)
      vs = ratio(file[k], file[lim]) " / " (one[k] == "-" ? "-" : ratio(one[k], one[lim]))
      printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", corpora[c], names[i],
        mbs(file[k]), one[k] == "-" ? "-" : mbs(one[k]), mbs(pipe[k]), vs,
        ratio(pipe[k], pipe[cat]), peer, ipb, rss[k], start[k]
    }
    print ""
    print "| target | ratio | wanted | met |"
    print "|---|---:|---:|---|"
    tc = extra["core|trim_blanks_fast/0"]
    target("blankfold core vs edgetrim core, in memory", tc > 0 ? extra["core|compress_blanks_fast"] / tc : -1, 0.5, ">=")
    for (c = 1; c <= m; c++) {
      co = corpora[c]; lim = co "|limit"
      target(co ": blankfold vs limit, file to file", times(file[co "|blankfold"], file[lim]), 0.7, ">=")
      target(co ": blankfold vs limit, file to file, 1 CPU", times(one[co "|blankfold"], one[lim]), 0.7, ">=")
      target(co ": edgetrim vs limit, file to file", times(file[co "|edgetrim"], file[lim]), 0.85, ">=")
      target(co ": edgetrim vs limit, file to file, 1 CPU", times(one[co "|edgetrim"], one[lim]), 0.85, ">=")
      target(co ": blankfold vs cat, between two cats", times(pipe[co "|blankfold"], pipe[co "|cat"]), 0.9, ">=")
      target(co ": blankfold vs unexpand -a, file to file", times(file[co "|blankfold"], file[co "|unexpand -a"]), 10, ">=")
      target(co ": edgetrim vs sed, file to file", times(file[co "|edgetrim"], file[co "|" sed]), 50, ">=")
    }
    cs = start["headers|cat"]
    target("blankfold vs cat, instructions on empty input", cs > 0 ? start["headers|blankfold"] / cs : -1, 1, "<")
    target("edgetrim vs cat, instructions on empty input", cs > 0 ? start["headers|edgetrim"] / cs : -1, 1, "<")
    # Flat: within a tenth of the peak RSS on the headers.
    target("blankfold peak RSS, one line vs headers", extra["rss|blankfold"] / rss["headers|blankfold"], 1.1, "<")
    target("edgetrim peak RSS, one line vs headers", extra["rss|edgetrim"] / rss["headers|edgetrim"], 1.1, "<")
    if (extra["core|trim_blanks_fast/0"] > 0)
      printf "\nCores in memory (core_bench, 1 CPU, median): compress_blanks_fast %.0f MB/s, trim_blanks_fast %.0f MB/s\n", extra["core|compress_blanks_fast"], tc
    printf "Peak RSS on one %d-byte line of blanks: blankfold %s KiB, edgetrim %s KiB\n", bytes, extra["rss|blankfold"], extra["rss|edgetrim"]
  }' "$results" "$results.extra"
