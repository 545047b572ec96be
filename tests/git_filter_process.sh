#!/bin/sh
# blanktidy --git-filter as git's filter process, set up as the README says,
# in a temporary repository:
# - git add stores C sources trimmed and folded with their literals as they
#   were, and leaves the working files as they are;
# - a checkout writes them expanded again;
# - a binary file is stored as it is; an empty file, and files larger than a
#   packet and than an answer kept in memory, come through whole;
# - one process serves a whole git add (git's trace);
# - .editorconfig applies by the blob's pathname in the work tree, and so do
#   the attributes: a blob of a binary or -whitespace path passes as it is
#   (with every path filtered);
# - with --indent-only a checkout gives back the file that was added;
# - a file the filter cannot handle (a literal fault, from a blanktidy built
#   to find one) makes git add fail with filter.NAME.required; without it,
#   git stores that file unfiltered and the same process filters the next.
# Usage: git_filter_process.sh BLANKTIDY BLANKTIDY_FAULTY
set -u
blanktidy=$1
faulty=$2
command -v git >/dev/null || { echo "git not found: skipped"; exit 77; }
. "$(dirname "$0")/checks.sh"

git_repo
git config filter.tidy.process "'$blanktidy' --git-filter --fold"
git config filter.tidy.required true
printf '*.c filter=tidy\n*.bin filter=tidy\n' > .gitattributes

stored() { git cat-file blob ":$1"; }
# The text blanktidy makes of a file on standard input, by its name.
tidied() { "$blanktidy" --fold --assume-filename="$1" < "$1"; }

printf 'int main(void)  \n{\n        char c = \047"\047;        /* a quote */   \n' > main.c
printf '        return puts("a        b");\n}\n' >> main.c
printf 'int main(void)\n{\n\tchar c = \047"\047;\t     /* a quote */\n' > "$dir/main.folded"
printf '\treturn puts("a        b");\n}\n' >> "$dir/main.folded"
cp main.c "$dir/main.orig"
printf 'a  \n\000\t  b  \n' > data.bin
: > empty.c
GIT_TRACE="$dir/trace" GIT_TRACE_PACKET="$dir/packets" git add main.c data.bin empty.c
check "git add: trimmed and folded, the literals as they were" \
  sh -c 'git cat-file blob :main.c | cmp -s - "$1"' sh "$dir/main.folded"
check "git add: the working file untouched" cmp -s "$dir/main.orig" main.c
check "git add: a binary file stored as it is" sh -c 'git cat-file blob :data.bin | cmp -s - data.bin'
check "git add: an empty file stored empty" [ -z "$(stored empty.c)" -a -n "$(git ls-files empty.c)" ]
check "git add: one filter process for three files" \
  [ "$(grep -c 'run_command: .*--git-filter' "$dir/trace")" -eq 1 -a \
  "$(grep -c 'git> command=clean' "$dir/packets")" -eq 3 ]

rm main.c
git checkout -- main.c
printf 'int main(void)\n{\n        char c = \047"\047;        /* a quote */\n' > "$dir/main.expanded"
printf '        return puts("a        b");\n}\n' >> "$dir/main.expanded"
check "git checkout: the stored text expanded" cmp -s "$dir/main.expanded" main.c

# 130 KB (two packets and more) and 9 MiB (above the 4 MiB kept in memory).
awk 'BEGIN { for (i = 0; i < 8000; i++) printf "        x = %d;   \n", i }' > big.c
awk 'BEGIN { for (i = 0; i < 500000; i++) printf "        x = %d;   \n", i }' > huge.c
git add big.c huge.c
for f in big huge; do
  tidied $f.c > "$dir/$f.want"
  "$blanktidy" < $f.c > "$dir/$f.trimmed"
done
check "git add: a blob of many packets whole" \
  sh -c '[ -s "$1" ] && git cat-file blob :big.c | cmp -s - "$1"' sh "$dir/big.want"
check "git add: a blob above the spill size whole" \
  sh -c '[ -s "$1" ] && git cat-file blob :huge.c | cmp -s - "$1"' sh "$dir/huge.want"
rm big.c huge.c
git checkout -- big.c huge.c
check "git checkout: large blobs expanded" \
  sh -c '[ -s "$1/big.trimmed" ] && cmp -s "$1/big.trimmed" big.c && cmp -s "$1/huge.trimmed" huge.c' \
  sh "$dir"

# The faulty blanktidy drops every blank and finds a literal fault at an @.
git config filter.tidy.process "'$faulty' --git-filter --fold"
printf 'x = 1;  @\n' > fault.c
printf 'y = 2;\n' > good.c
git add fault.c 2> "$dir/err"
check "required: git add of a file the filter cannot handle fails" [ $? -ne 0 ]
check "required: nothing stored" [ -z "$(git ls-files fault.c)" ]
check "required: the filter says why" grep -q '^blanktidy: fault.c: line 1, column 9: a literal' \
  "$dir/err"
git config filter.tidy.required false
GIT_TRACE="$dir/trace2" git add fault.c good.c 2> /dev/null
check "not required: that file stored unfiltered" \
  sh -c 'git cat-file blob :fault.c | cmp -s - fault.c'
check "not required: the next file filtered by the same process" \
  [ "$(stored good.c)" = "y=2;" -a "$(grep -c 'run_command: .*--git-filter' "$dir/trace2")" -eq 1 ]

# .editorconfig by the blob's pathname in the work tree, also for a git add
# run in a subdirectory: C indented by TABs, a text file not trimmed.
git config filter.plain.process "'$blanktidy' --git-filter"
printf 'root = true\n[sub/*.c]\nindent_style = tab\ntab_width = 4\n' > .editorconfig
printf '[*.txt]\ntrim_trailing_whitespace = false\n' >> .editorconfig
printf 'sub/** filter=plain\n' >> .gitattributes
mkdir sub
printf '        x; \n' > sub/a.c
printf 'a \n' > sub/notes.txt
(cd sub && git add a.c notes.txt)
check "editorconfig: a C blob folded by its pathname's properties" \
  [ "$(stored sub/a.c | od -An -c | tr -s ' ')" = "$(printf '\t\tx;\n' | od -An -c | tr -s ' ')" ]
check "editorconfig: a text blob not trimmed" [ "$(stored sub/notes.txt)" = "a " ]

# --fold --indent-only: the indentation stored folded, the blanks and TABs
# inside lines as they were, and a checkout gives the working file back.
git config filter.indent.process "'$blanktidy' --git-filter --fold --indent-only"
printf 'indent/** filter=indent\n' >> .gitattributes
mkdir indent
printf 'int x;\t/* a */\n        if (a)  b = 1;\t  /* b */\n    c;\n' > indent/a.c
printf 'int x;\t/* a */\n\tif (a)  b = 1;\t  /* b */\n    c;\n' > "$dir/indent.folded"
cp indent/a.c "$dir/indent.orig"
git add indent/a.c
check "indent only: the indentation folded, the inside of lines as it was" \
  sh -c 'git cat-file blob :indent/a.c | cmp -s - "$1"' sh "$dir/indent.folded"
rm indent/a.c
git checkout -- indent/a.c
check "indent only: a checkout gives the working file back" cmp -s "$dir/indent.orig" indent/a.c

# Every path filtered, but a binary one and a -whitespace one pass as they are.
printf '* filter=plain\n*.png binary\nkept/* -whitespace\n' > .gitattributes
mkdir kept
printf 'x \n' > image.png
printf 'y \n' > kept/expected
printf 'z \n' > other.c
git add image.png kept/expected other.c
check "attributes: a binary blob stored as it is" [ "$(stored image.png)" = "x " ]
check "attributes: a -whitespace blob stored as it is" [ "$(stored kept/expected)" = "y " ]
check "attributes: another blob trimmed" [ "$(stored other.c)" = "z" ]
exit $fail
