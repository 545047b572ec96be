# Sourced by the benchmark scripts.

# Reads [--quick] [BUILD_DIR] into quick (0 or 1) and build (default: build).
bench_args() {
  quick=0
  if [ "${1:-}" = --quick ]; then
    quick=1
    shift
  fi
  build=${1:-build}
}

# Ends the script when one of the commands is missing.
need_tools() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
  done
}

# header_tree DIR WANT makes a tree of WANT
# C and C++ files under DIR/orig from the system's headers (TABs expanded,
# every tenth line given trailing blanks), copied again (DIR/orig/0, 1, ...)
# until there are enough, and lists them in DIR/list. The extensionless C++
# headers get .hxx, so that blanktidy takes every file as C or C++.
header_tree() {
  find /usr/include -type f \( -name '*.h' -o -path '*/c++/*' \) -size -1024k | sort > "$1/sources"
  [ -s "$1/sources" ] || { echo "bench: no headers under /usr/include" >&2; exit 1; }
  local count=0 copy=0 f rel out
  : > "$1/list"
  while [ $count -lt "$2" ]; do
    while IFS= read -r f && [ $count -lt "$2" ]; do
      rel=${f#/usr/include/}
      case $rel in *.h | *.hpp | *.tcc) ;; *) rel=$rel.hxx ;; esac
      out=$1/orig/$copy/$rel
      mkdir -p "${out%/*}"
      expand "$f" | awk 'NR % 10 == 0 { $0 = $0 "   " } { print }' > "$out"
      echo "$copy/$rel" >> "$1/list"
      count=$((count + 1))
    done < "$1/sources"
    copy=$((copy + 1))
  done
}

# The timed commands are small scripts in $dir: script NAME BODY writes one
# and prints the command that runs it.
script() {
  printf '%s\n' "$2" > "$dir/$1.sh"
  echo "sh $dir/$1.sh"
}

# median COMMAND PREPARE prints the median seconds of $runs runs of COMMAND
# (after $warmup), each after PREPARE, outside the timing.
median() {
  hyperfine -N --style none --warmup "$warmup" --runs "$runs" --export-csv "$dir/h.csv" \
    --prepare "$2" "$1" > /dev/null 2> "$dir/h.err" || { cat "$dir/h.err" >&2; return 1; }
  awk -F, 'NR == 2 { print $4 }' "$dir/h.csv"
}

# time_row NAME COMMAND PREPARE prints "SECONDS|BASELINE": the median of
# COMMAND (a script), and where $baseline is set and the script runs
# $blanktidy, the median of the same with $baseline in its place (else -).
time_row() {
  local seconds before=- file=${2#sh }
  seconds=$(median "$2" "$3") || { echo "bench: $1 failed" >&2; return 1; }
  if [ -n "$baseline" ] && grep -qF "$blanktidy" "$file"; then
    sed "s|$blanktidy|$baseline|g" "$file" > "$file.base"
    before=$(median "sh $file.base" "$3") || { echo "bench: $1 (baseline) failed" >&2; return 1; }
  fi
  echo "$seconds|$before"
}
