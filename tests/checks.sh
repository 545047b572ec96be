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

# git_repo: a new repository $dir/repo as the current directory, for git
# without the user's or the system's settings.
git_repo() {
  cd "$dir" || exit 1
  export GIT_CONFIG_NOSYSTEM=1 HOME="$dir"
  git init -q repo && cd repo || exit 1
}
