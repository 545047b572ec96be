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
# Prints one table: median MB/s of hyperfine runs, file to file and through a
# pipe, the ratio of each program to each peer, instructions per byte
# (callgrind on a slice of the corpus), peak RSS, and instructions on empty
# input beside cat.
set -euo pipefail
export LC_ALL=C

quick=0
if [ "${1:-}" = --quick ]; then
  quick=1
  shift
fi
build=${1:-build}
blankfold=$(realpath "$build/blankfold")
edgetrim=$(realpath "$build/edgetrim")
for tool in hyperfine valgrind expand unexpand sed tr /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done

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

# name|command reading standard input and writing standard output
programs=(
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
results=$dir/results  # corpus|name|file s|pipe s|instr|rss|startup
for corpus in headers deep few; do
  for entry in "${programs[@]}"; do
    name=${entry%%|*} cmd=${entry#*|}
    file=$(median "$cmd < $dir/$corpus > $dir/out")
    pipe=$(median "cat $dir/$corpus | $cmd > /dev/null")
    instr=- rss=- start=-
    if [ "$corpus" = headers ]; then
      case $name in
        blankfold | edgetrim* | cat) instr=$(instructions "$cmd" "$dir/slice")
          start=$(instructions "$cmd" "$dir/empty") ;;
      esac
      rss=$(peak_rss "$cmd" "$dir/$corpus")
    fi
    echo "$corpus|$name|$file|$pipe|$instr|$rss|$start" >> "$results"
  done
done
# Peak RSS on one line of 100 MB holding a run of blanks, for the two filters.
awk -v n="$size" 'BEGIN { s = sprintf("%*s", 4096, ""); for (i = 0; i < n; i += 4096) printf "%s", s; print "x" }' \
  > "$dir/oneline"

echo "Machine: $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) CPUs;" \
  "$(uname -sr); $(date -u +%Y-%m-%d)"
echo "Corpus: $((size / 1024 / 1024)) MiB per variant; median of $runs runs;" \
  "instructions per byte on the first $((slice / 1024 / 1024)) MiB of headers"
echo
awk -F'|' -v bytes="$size" -v slice="$slice" '
  { key = $1 "|" $2; file[key] = $3; pipe[key] = $4; instr[key] = $5; rss[key] = $6
    start[key] = $7; if (!($2 in seen)) { seen[$2] = 1; names[++n] = $2 }
    if (!($1 in cseen)) { cseen[$1] = 1; corpora[++m] = $1 } }
  function mbs(t) { return t > 0 ? sprintf("%.0f", bytes / 1e6 / t) : "-" }
  function ratio(a, b) { return (a > 0 && b > 0) ? sprintf("%.1fx", b / a) : "-" }
  END {
    printf "| corpus | program | file MB/s | pipe MB/s | vs cat (file/pipe) | vs peer (file) | instr/byte | peak RSS KiB | instr on empty input |\n"
    printf "|---|---|---:|---:|---:|---:|---:|---:|---:|\n"
    for (c = 1; c <= m; c++) for (i = 1; i <= n; i++) {
      k = corpora[c] "|" names[i]; cat = corpora[c] "|cat"; peer = "-"
      if (names[i] == "blankfold") peer = ratio(file[k], file[corpora[c] "|unexpand -a"]) " unexpand -a"
      if (names[i] ~ /^edgetrim/) peer = ratio(file[k], file[corpora[c] "|sed '\''s/ *$//'\''"]) " sed"
      ipb = instr[k] == "-" ? "-" : sprintf("%.2f", instr[k] / slice)
      printf "| %s | %s | %s | %s | %s / %s | %s | %s | %s | %s |\n", corpora[c], names[i],
        mbs(file[k]), mbs(pipe[k]), ratio(file[k], file[cat]), ratio(pipe[k], pipe[cat]), peer,
        ipb, rss[k], start[k]
    }
  }' "$results"
echo
for prog in "$blankfold" "$edgetrim"; do
  echo "Peak RSS of $(basename "$prog") on one ${size}-byte line of blanks:" \
    "$(peak_rss "$prog" "$dir/oneline") KiB"
done
