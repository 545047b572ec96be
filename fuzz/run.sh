#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for SECONDS (default 60),
# starting from its seed corpus. Fails on the first target that finds a fault;
# the input that shows it is left in build-fuzz/ (crash-*, leak-*).
# Prints the executions run per target.
set -euo pipefail
seconds=${1:-60}
cd "$(dirname "$0")/.."

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-6}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for dir in fuzz/corpus/*/; do
  target=$(basename "$dir")
  # New inputs go to a scratch corpus; the committed seeds stay as they are.
  mkdir "$work/$target"
  if ! build-fuzz/fuzz/"${target}"_fuzz -max_total_time="$seconds" -print_final_stats=1 \
    -max_len=4096 -artifact_prefix=build-fuzz/ "$work/$target" "$dir" >"$work/$target.log" 2>&1; then
    tail -n 60 "$work/$target.log"
    echo "fuzz: $target found a fault" >&2
    status=1
    break
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
  echo "fuzz: $target: $runs executions in $seconds s, no fault"
done
exit $status
