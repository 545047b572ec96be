#!/bin/sh
# The programs as git filters, set up as the README says, in a temporary
# repository:
# - edgetrim as clean filter: git add stores the trimmed text, and the
#   working file keeps its trailing blanks;
# - blankfold as clean filter with expand as smudge: the stored text holds
#   TABs, and a checkout gives back the TAB-free file byte for byte;
# - with filter.NAME.required, git add fails on a file blankfold refuses.
# Usage: git_filters.sh BLANKFOLD EDGETRIM
set -u
blankfold=$1
edgetrim=$2
command -v git >/dev/null || { echo "git not found: skipped"; exit 77; }
. "$(dirname "$0")/checks.sh"

cd "$dir" || exit 1
export GIT_CONFIG_NOSYSTEM=1 HOME="$dir"  # no user or system settings
git init -q repo && cd repo || exit 1
git config filter.trim.clean "'$edgetrim'"
git config filter.fold.clean "'$blankfold'"
git config filter.fold.smudge expand
git config filter.fold.required true
printf '*.txt filter=trim\n*.c filter=fold\n' > .gitattributes

printf 'one   \ntwo\t \n   \n' > notes.txt
cp notes.txt "$dir/notes.orig"
printf 'one\ntwo\t\n\n' > "$dir/notes.want"
git add notes.txt
git cat-file blob :notes.txt > "$dir/notes.stored"
check "edgetrim clean: trimmed text stored" cmp -s "$dir/notes.want" "$dir/notes.stored"
check "edgetrim clean: working file untouched" cmp -s "$dir/notes.orig" notes.txt

printf 'int main() {\n        return 0;       /* done */\n}\n' > main.c
cp main.c "$dir/main.orig"
git add main.c
git cat-file blob :main.c > "$dir/main.stored"
check "blankfold clean: stored text is blankfold's output" \
  sh -c '"$1" < "$2" | cmp -s - "$3"' sh "$blankfold" "$dir/main.orig" "$dir/main.stored"
rm main.c
git checkout -- main.c
check "expand smudge: checkout gives back the file" cmp -s "$dir/main.orig" main.c

printf '\tint refused;\n' > tab.c
git add tab.c 2> "$dir/err"
check "required blankfold filter: git add of a TAB fails" [ $? -ne 0 ]
check "required blankfold filter: nothing stored" [ -z "$(git ls-files tab.c)" ]
exit $fail
