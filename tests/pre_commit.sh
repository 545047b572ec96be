#!/bin/sh
# The hooks of .pre-commit-hooks.yaml under pre-commit, in a scratch git
# repository: `pre-commit try-repo` with the trimming hook and the folding
# hook, then a .pre-commit-config.yaml as the README shows it, with arguments.
# A hook that changes files fails (pre-commit stops the commit); run again, it
# passes. Last, the trimming hook under the repository's .editorconfig.
# Usage: pre_commit.sh SOURCE_DIR BLANKTIDY
set -u
source=$1
blanktidy=$2
for tool in pre-commit git; do
  command -v $tool >/dev/null || { echo "$tool not found: skipped"; exit 77; }
done
. "$(dirname "$0")/checks.sh"
case $blanktidy in /*) ;; *) blanktidy=$PWD/$blanktidy ;; esac
PATH=$(dirname "$blanktidy"):$PATH
PRE_COMMIT_HOME=$dir/cache
export PATH PRE_COMMIT_HOME
git() { command git -c user.name=test -c user.email=test@example.org -c init.defaultBranch=main "$@"; }

# The hooks, in a repository of their own (pre-commit clones it).
mkdir "$dir/hooks"
cp "$source/.pre-commit-hooks.yaml" "$dir/hooks/"
(cd "$dir/hooks" && git init -q && git add . && git commit -qm hooks) || exit 1
rev=$(cd "$dir/hooks" && command git rev-parse HEAD)

mkdir "$dir/work"
cd "$dir/work" || exit 1
git init -q
printf '\tint x;        /* a */  \nconst char *s = "a        b";\n' > a.c
printf 'notes   \n' > notes.txt
printf 'all:\n\tcc a.c  \n' > Makefile
git add .

try() {  # hook: runs it on every file, shows its output on failure
  pre-commit try-repo "$dir/hooks" "$1" --all-files > "$dir/log" 2>&1
}
try blanktidy
check "trim hook changes files: fails" [ $? -eq 1 ]
check "trim hook: names the hook" grep -q "blanktidy (trim" "$dir/log"
check "trim hook: names each file it changes" \
  sh -c 'grep -qx "a.c: tidied" "$1" && grep -qx "notes.txt: tidied" "$1"' - "$dir/log"
check "trim hook: a.c trimmed" \
  [ "$(cat a.c)" = "$(printf '\tint x;        /* a */\nconst char *s = "a        b";')" ]
check "trim hook: notes.txt trimmed" [ "$(cat notes.txt)" = "notes" ]
check "trim hook: Makefile trimmed, TAB kept" [ "$(cat Makefile)" = "$(printf 'all:\n\tcc a.c')" ]
git add .
try blanktidy
check "trim hook on tidy files: passes" [ $? -eq 0 ] || cat "$dir/log"

try blanktidy-fold
check "fold hook changes a.c: fails" [ $? -eq 1 ]
check "fold hook: a.c folded outside the literal" \
  [ "$(cat a.c)" = "$(printf '\tint x;\t      /* a */\nconst char *s = "a        b";')" ]
check "fold hook: notes.txt left (not C)" [ "$(cat notes.txt)" = "notes" ]
check "fold hook: names a.c alone" sh -c 'grep -qx "a.c: tidied" "$1" && ! grep -q "notes" "$1"' \
  - "$dir/log"

# The README's .pre-commit-config.yaml, with arguments before the files.
cat > .pre-commit-config.yaml <<END
repos:
  - repo: $dir/hooks
    rev: $rev
    hooks:
      - id: blanktidy
      - id: blanktidy-expand
        args: [--expand=4]
END
git add .
pre-commit run --all-files > "$dir/log" 2>&1
check "config with --expand=4: fails on the change" [ $? -eq 1 ]
check "config with --expand=4: a.c expanded by 4" \
  [ "$(cat a.c)" = "$(printf '    int x;        /* a */\nconst char *s = "a        b";')" ]
git add .
pre-commit run --all-files > "$dir/log" 2>&1
check "config run again: passes" [ $? -eq 0 ] || cat "$dir/log"

# The trimming hook honours the repository's .editorconfig: the indentation
# of C sources folded by 4 columns, notes.txt not trimmed.
cat > .pre-commit-config.yaml <<END
repos:
  - repo: $dir/hooks
    rev: $rev
    hooks:
      - id: blanktidy
END
printf 'root = true\n[*.c]\nindent_style = tab\ntab_width = 4\n' > .editorconfig
printf '[*.txt]\ntrim_trailing_whitespace = false\n' >> .editorconfig
printf 'notes   \n' > notes.txt
"$blanktidy" --fold=4 --indent-only < a.c > "$dir/a.folded"
git add .
pre-commit run --all-files > "$dir/log" 2>&1
check "editorconfig: the hook changes a.c: fails" [ $? -eq 1 ]
check "editorconfig: a.c folded by 4" cmp -s "$dir/a.folded" a.c
check "editorconfig: notes.txt not trimmed" [ "$(cat notes.txt)" = "notes   " ]
git add .
pre-commit run --all-files > "$dir/log" 2>&1
check "editorconfig: run again, passes" [ $? -eq 0 ] || cat "$dir/log"
exit $fail
