#!/bin/sh
# examples/in-place.sh: a file blankfold refuses is left byte for byte as it
# was, with no temporary file left behind; a good file is replaced by the
# program's output and keeps its mode; a file left unchanged keeps its inode.
# Usage: in_place.sh IN_PLACE_SCRIPT BLANKFOLD EDGETRIM
set -u
script=$1
blankfold=$2
edgetrim=$3
. "$(dirname "$0")/checks.sh"
mode() { ls -ln "$1" | cut -c1-10; }
inode() { ls -i "$1" | awk '{ print $1 }'; }

mkdir "$dir/src"
printf 'int x;        /* ok */\n' > "$dir/src/good.c"
chmod 751 "$dir/src/good.c"
"$blankfold" < "$dir/src/good.c" > "$dir/want"
sh "$script" "$dir/src/good.c" "$blankfold"
check "good file: status 0" [ $? -eq 0 ]
check "good file: holds blankfold's output" cmp -s "$dir/want" "$dir/src/good.c"
check "good file: mode kept" [ "$(mode "$dir/src/good.c")" = "-rwxr-x--x" ]

printf 'int y;        /* before */\n\tint z;\n' > "$dir/src/tab.c"
cp -p "$dir/src/tab.c" "$dir/tab.orig"
sh "$script" "$dir/src/tab.c" "$blankfold" 2> "$dir/err"
check "refused file: status 1" [ $? -eq 1 ]
check "refused file: left as it was" cmp -s "$dir/tab.orig" "$dir/src/tab.c"
check "refused file: blankfold's message shown" grep -qx "Tab encountered" "$dir/err"
check "no temporary file left" [ "$(ls -A "$dir/src")" = "$(printf 'good.c\ntab.c')" ]

before=$(inode "$dir/src/good.c")
sh "$script" "$dir/src/good.c" "$edgetrim"
check "unchanged file: status 0" [ $? -eq 0 ]
check "unchanged file: not replaced" [ "$(inode "$dir/src/good.c")" = "$before" ]
exit $fail
