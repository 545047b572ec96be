# Sourced by the shell tests: a temporary directory $dir, removed at exit,
# and check LABEL COMMAND..., which reports the command's outcome and
# remembers a failure in $fail (the test ends with exit $fail).
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
check() {
  label=$1
  shift
  if "$@"; then echo "ok: $label"; else echo "FAIL: $label"; fail=1; fi
}
