#!/bin/bash
# The walk in repositories whose index git itself wrote in each of its forms,
# for both object formats (SHA-1 and SHA-256): index versions 2, 3 and 4, a
# split index (the link extension and its shared index, with entries
# replaced, deleted and added since the split), the untracked cache, the
# fsmonitor extension, skip-worktree bits of a sparse checkout, a sparse
# index (directory entries), resolve-undo after a conflict, the entries of an
# unresolved conflict, the cache tree, and the end-of-index and entry offset
# tables of threaded reads. Each row checks that the index holds what it is
# about, then that blanktidy --check lists what git ls-files lists.
# Usage: git_index.sh BLANKTIDY
set -u
blanktidy=$(realpath "$1")
command -v git >/dev/null || { echo "git not found: skipped"; exit 77; }
. "$(dirname "$0")/checks.sh"
export LC_ALL=C GIT_CONFIG_NOSYSTEM=1 HOME="$dir" XDG_CONFIG_HOME="$dir/xdg"
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_CONFIG_GLOBAL GIT_INDEX_VERSION
g() { git -c user.name=t -c user.email=t@t "$@"; }

# A repository in $dir/NAME as the current directory, with a commit of
# tracked files, ignored files among them, and untracked and ignored ones.
repository() {  # NAME FORMAT
  cd "$dir" && git init -q --object-format="$2" "$1" && cd "$1" || exit 1
  untidy a.c b.c 'with blank.c' one/a.c one/b.c one/deep/c.c two/a.c two/b.o three/x.c \
    ignored.o zz.c
  printf '*.o \n' > .gitignore  # untidy too
  g add . && g add -f two/b.o && g commit -qm one
  untidy new.c one/new.o two/new.c
}
# The index file holds extension SIG (or an entry of stage 1-3 for "stages").
has() {  # SIG
  if [ "$1" = stages ]; then
    git ls-files --stage | awk '$3 != 0 { found = 1 } END { exit !found }'
  else
    grep -qa "$1" .git/index
  fi
}
same_as_git() {  # label
  local jobs status
  git ls-files --cached --others --exclude-standard -z | regular > "$dir/want"
  for jobs in 1 4; do
    "$blanktidy" --check --jobs=$jobs . > "$dir/got" 2> "$dir/err"
    status=$?
    check "$1, $jobs jobs: status 1, no message" [ $status -eq 1 ] && [ ! -s "$dir/err" ]
    check "$1, $jobs jobs: the files git lists" cmp "$dir/want" "$dir/got"
  done
}

# Each way: what it does in a new repository, and what its index then holds.
way_v2() { g update-index --index-version 2; }
way_v3() { g add -N new.c; }  # intent to add: extended flags
way_v4() { g update-index --index-version 4 && g add -N new.c; }
split_changes() {  # entries replaced, deleted and added after the split
  printf 'y \n' >> a.c && g add a.c
  g rm -q --cached one/b.c
  g add -f one/new.o two/new.c
  g update-index --chmod=+x b.c
}
way_split() { g update-index --split-index && split_changes; }
way_split_v4() { g update-index --index-version 4 && g update-index --split-index && split_changes; }
way_split_only_link() { g update-index --split-index; }  # nothing changed since
way_untracked_cache() { g update-index --untracked-cache && g status -s > /dev/null; }
way_fsmonitor() {
  printf '#!/bin/sh\nprintf "token\\0/\\0"\n' > "$dir/fsmonitor" && chmod +x "$dir/fsmonitor"
  g config core.fsmonitor "$dir/fsmonitor" && g config core.fsmonitorHookVersion 2
  g update-index --fsmonitor && g status -s > /dev/null
}
way_sparse_checkout() { g sparse-checkout set --no-cone '/*' '!/two/' > /dev/null; }
# Directories outside the cone become entries (an untracked file would keep
# them expanded).
way_sparse_index() { rm two/new.c && g sparse-checkout set --cone --sparse-index one > /dev/null; }
conflict() {
  g checkout -qb side && printf 'side \n' > a.c && g commit -qam side
  g checkout -q - && printf 'main \n' > a.c && g commit -qam main
  g merge -q side > /dev/null 2>&1
}
way_resolve_undo() {
  conflict
  printf 'both \n' > a.c && g add a.c
}
way_conflict() { conflict; }
way_cache_tree() { g read-tree HEAD; }
way_threaded() { g config index.threads 2 && g update-index --index-version 4 && g add -N new.c; }
ways=(
  "v2 DIRC"
  "v3 DIRC"
  "v4 DIRC"
  "split link"
  "split_v4 link"
  "split_only_link link"
  "untracked_cache UNTR"
  "fsmonitor FSMN"
  "sparse_checkout DIRC"
  "sparse_index sdir"
  "resolve_undo REUC"
  "conflict stages"
  "cache_tree TREE"
  "threaded IEOT"
  "threaded EOIE"
)
for format in sha1 sha256; do
  for row in "${ways[@]}"; do
    read -r way sig <<< "$row"
    repository "$way-$format" "$format"
    "way_$way"
    check "$way, $format: the index has $sig" has "$sig"
    same_as_git "$way, $format"
  done
done
# The version git wrote each index in.
version() { od -An -tu1 -j7 -N1 "$dir/$1/.git/index" | tr -d ' '; }
check "index versions 2, 3 and 4" \
  [ "$(version v2-sha1)$(version v3-sha256)$(version v4-sha1)" = 234 ]
# The skip-worktree bits and directory entries are there.
cd "$dir/sparse_checkout-sha256" &&
  check "a sparse checkout: skip-worktree entries" sh -c 'git ls-files -t | grep -q "^S two/"'
cd "$dir/sparse_index-sha1" &&
  check "a sparse index: a directory entry" sh -c 'git ls-files --sparse | grep -q "^two/$"'

# A split index whose shared index is missing, and an object format git does
# not know: status 2, a message that says so, no file.
cd "$dir/split-sha1" && rm .git/sharedindex.*
"$blanktidy" --check . > "$dir/got" 2> "$dir/err"
check "a missing shared index: status 2" [ $? -eq 2 ]
check "a missing shared index: the message, no file" \
  sh -c 'grep -q "^index of .*: not read" "$1" && [ ! -s "$2" ]' sh "$dir/err" "$dir/got"
exit $fail
