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

# For the walk's tests (bash): untidy FILE... writes files that end in a
# blank, so that --check names each; regular turns a list of paths ended by
# NUL into its regular files (not blanktidy's temporary ones), sorted, one a
# line.
untidy() {
  local f
  for f; do
    mkdir -p "$(dirname "$f")"
    printf 'x \n' > "$f"
  done
}
regular() {
  sort -zu | while IFS= read -r -d '' f; do
    case $f in */.blanktidy.* | .blanktidy.*) continue ;; esac
    [ -f "$f" ] && [ ! -L "$f" ] && printf '%s\n' "$f"
  done
}
