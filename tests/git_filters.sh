#!/bin/sh
# The programs as git filters, set up as the README says, in a temporary
# repository:
# - edgetrim as clean filter: git add stores the trimmed text, and the
#   working file keeps its trailing blanks;
# - edgetrim | blankfold as clean filter with expand as smudge: the stored
#   text holds TABs and no line of it ends in a blank or a TAB, and a
#   checkout gives back the trimmed file byte for byte (the file holds no
#   TAB and, on purpose, no backspace, for which the round trip fails);
# - with filter.NAME.required, git add fails on a file blankfold refuses.
# Usage: git_filters.sh BLANKFOLD EDGETRIM
set -u
blankfold=$1
edgetrim=$2
command -v git >/dev/null || { echo "git not found: skipped"; exit 77; }
. "$(dirname "$0")/checks.sh"

git_repo
git config filter.trim.clean "'$edgetrim'"
git config filter.fold.clean "'$edgetrim' | '$blankfold'"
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

printf 'int main(void)  \n{\n        return 0;       /* done */        \n}\n' > main.c
"$edgetrim" < main.c > "$dir/main.trimmed"
git add main.c
git cat-file blob :main.c > "$dir/main.stored"
check "fold clean: stored text is edgetrim | blankfold's output" \
  sh -c '"$1" < "$2" | cmp -s - "$3"' sh "$blankfold" "$dir/main.trimmed" "$dir/main.stored"
check "fold clean: no stored line ends in a blank or a TAB" \
  sh -c '! grep -q "[ $(printf "\t")]\$" "$1"' sh "$dir/main.stored"
check "fold clean: the stored text holds a TAB" grep -q "$(printf '\t')" "$dir/main.stored"
rm main.c
git checkout -- main.c
check "expand smudge: checkout gives back the trimmed file" cmp -s "$dir/main.trimmed" main.c

printf '\tint refused;\n' > tab.c
git add tab.c 2> "$dir/err"
check "required blankfold filter: git add of a TAB fails" [ $? -ne 0 ]
check "required blankfold filter: nothing stored" [ -z "$(git ls-files tab.c)" ]
exit $fail
