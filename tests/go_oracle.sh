#!/bin/sh
# blanktidy on Go against go/scanner (go_oracle.go): every .go file that has
# a line ending in blanks or TABs below Go's own sources and tests (GOROOT's
# src and test) and each DIR (clones of other repositories) is copied,
# tidied in place, and its tokens compared before and after.
#   go_oracle.sh BLANKTIDY [DIR]...
# GO_ORACLE_SAMPLE=N takes every Nth such file (1: all). Exits 77 without go.
set -eu
blanktidy=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
command -v go >/dev/null 2>&1 || { echo "go_oracle: no go" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/before" "$work/after"
GOCACHE=$work/cache GOPATH=$work/gopath GOFLAGS= GO111MODULE=off \
  go build -o "$work/go_oracle" "$here/go_oracle.go"

goroot=$(go env GOROOT)
set -- "$goroot/src" "$goroot/test" "$@"
sample=${GO_ORACLE_SAMPLE-1}
n=0
for dir in "$@"; do
  [ -d "$dir" ] || { echo "go_oracle: no directory $dir" >&2; exit 2; }
  find -H "$dir" -name '*.go' -type f -print0 | xargs -0 -r grep -lZ -e '[[:blank:]]$' \
    -e "$(printf '[[:blank:]]\r$')" -- |
    tr '\0' '\n' | sort
done | while IFS= read -r file; do
  n=$((n + 1))
  [ $((n % sample)) -eq 0 ] || continue
  name=$n/$(basename "$file")
  mkdir -p "$work/before/$n" "$work/after/$n"
  cp "$file" "$work/before/$name"
  cp "$file" "$work/after/$name"
  echo "$name"
done >"$work/names"
[ -s "$work/names" ] || { echo "go_oracle: no Go file with blanks at a line end" >&2; exit 77; }
# 1: files changed.
"$blanktidy" --quiet "$work/after" || [ $? -eq 1 ]
"$work/go_oracle" "$work/before" "$work/after" <"$work/names"
