#!/bin/sh
# The manual pages: every page lints clean with mandoc and carries the
# project's version; the pages of the filters quote every message the
# programs write the way the programs write it.
# Usage: man_pages.sh MAN_DIR VERSION BLANKFOLD EDGETRIM BLANKTIDY
set -u
man=$1
version=$2
blankfold=$3
edgetrim=$4
blanktidy=$5
case $blanktidy in /*) ;; *) blanktidy=$PWD/$blanktidy ;; esac
command -v mandoc >/dev/null || { echo "mandoc not found: skipped"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0

for page in "$man"/*.1; do
  if mandoc -Tlint -W warning "$page" > "$dir/lint" 2>&1 && [ ! -s "$dir/lint" ]; then
    echo "ok: $page lints clean"
  else
    cat "$dir/lint"; echo "FAIL: $page does not lint clean"; fail=1
  fi
  if grep -qx "\.Os blanktools $version" "$page"; then
    echo "ok: $page carries version $version"
  else
    echo "FAIL: $page does not carry version $version (.Os blanktools $version)"; fail=1
  fi
done

# Runs a program with the given input and output and looks for its message
# in the page: "Write error: No space left on device" is listed as
# ".It Write error: Ar reason".
message() {  # page, input, output, program and its words
  page=$1 input=$2 output=$3
  shift 3
  "$@" < "$input" > "$output" 2> "$dir/err"
  text=$(cat "$dir/err")
  case $text in
    *": "*) item="${text%%: *}: Ar reason" ;;
    *) item=$text ;;
  esac
  if [ -n "$text" ] && grep -qxF ".It $item" "$page"; then
    echo "ok: $(basename "$page") lists \"$text\""
  else
    echo "FAIL: $(basename "$page") lacks \"$text\" (from $*)"; fail=1
  fi
}
printf 'x\t\n' > "$dir/tab"
for page in "$man/blankfold.1" "$man/edgetrim.1"; do
  program=$blankfold
  case $page in *edgetrim.1) program=$edgetrim ;; esac
  [ -w /dev/full ] && message "$page" "$dir/tab" /dev/full "$program"
  message "$page" "$dir" /dev/null "$program"
done
message "$man/blankfold.1" /dev/null /dev/null "$blankfold" 0
message "$man/blankfold.1" "$dir/tab" /dev/null "$blankfold"
message "$man/edgetrim.1" /dev/null /dev/null "$edgetrim" s s
message "$man/edgetrim.1" /dev/null /dev/null "$edgetrim" -s

# blanktidy's messages are "FILE: reason"; the page lists the reasons.
if [ "$("$blanktidy" --version)" = "blanktidy (blanktools) $version" ]; then
  echo "ok: blanktidy --version prints $version"
else
  echo "FAIL: blanktidy --version does not print $version"; fail=1
fi
mkdir "$dir/tree"
ln -s nowhere "$dir/tree/link"
mkfifo "$dir/tree/fifo"
printf 'a \0' > "$dir/tree/bin"
mkdir "$dir/tree/.git"
printf 'b binary\nt -text\nw -whitespace\n' > "$dir/tree/.gitattributes"
printf 'a \n' | tee "$dir/tree/b" "$dir/tree/t" > "$dir/tree/w"
(cd "$dir/tree" && GIT_CONFIG_NOSYSTEM=1 GIT_ATTR_NOSYSTEM=1 XDG_CONFIG_HOME="$dir" \
  "$blanktidy" --verbose --quiet link fifo bin b t w 2> "$dir/err")
while IFS= read -r text; do
  reason=${text#*: }
  if grep -qxF ".It $reason" "$man/blanktidy.1"; then
    echo "ok: blanktidy.1 lists \"$reason\""
  else
    echo "FAIL: blanktidy.1 lacks \"$reason\""; fail=1
  fi
done < "$dir/err"
[ "$(wc -l < "$dir/err")" -eq 6 ] || { echo "FAIL: not six messages from blanktidy"; fail=1; }
exit $fail
