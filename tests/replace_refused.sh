#!/bin/sh
# Files that the system would not let a temporary file replace, or a
# temporary file be removed beside: append-only and immutable directories
# and files, another user's file in a sticky directory. Each is left alone
# with its message and status 2, and nothing is made beside it; the other
# files of the run are tidied. Then the rename refused after the look (the
# preloaded rename_race): the temporary file is removed, or, when the
# directory became append-only, named in the message.
# Usage: replace_refused.sh BLANKTIDY RENAME_RACE_LIBRARY
set -u
blanktidy=$(realpath "$1")
race=$(realpath "$2")
. "$(dirname "$0")/checks.sh"
trap 'chattr -R -a -i "$dir" 2>/dev/null; rm -rf "$dir"' EXIT
cd "$dir" || exit 1

# chattr needs root (CAP_LINUX_IMMUTABLE) and a file system with the flags.
mkdir probe
if ! chattr +a probe 2>/dev/null; then
  echo "chattr +a does not work here (not root, or a file system without the flags): skipped"
  exit 77
fi
chattr -a probe

# case NAME SETUP MESSAGE [RUNNER...]: a directory t with f.c (to trim) and
# g.c (tidy), SETUP run in it, then blanktidy over t/f.c, t/g.c and u/h.c
# (to trim, elsewhere).
case_() {
  name=$1 setup=$2 message=$3
  shift 3
  chattr -R -a -i t u 2>/dev/null
  rm -rf t u && mkdir t u
  printf 'x  \n' > t/f.c && printf 'ok\n' > t/g.c && printf 'y \n' > u/h.c
  (cd t && eval "$setup")
  before=$(ls -A t)
  status=0
  "$@" "$blanktidy" t/f.c t/g.c u/h.c 2> err || status=$?
  check "$name: status 2" [ "$status" -eq 2 ]
  check "$name: message" [ "$(cat err)" = "t/f.c: $message" ]
  check "$name: nothing made beside it" [ "$(ls -A t)" = "$before" ]
  check "$name: left as it was" [ "$(cat t/f.c)" = "x  " ]
  check "$name: the other file tidied" [ "$(cat u/h.c)" = "y" ]
}
case_ "append-only directory" "chattr +a ." "in an append-only directory, left alone"
case_ "immutable directory" "chattr +i ." "in an immutable directory, left alone"
case_ "append-only file" "chattr +a f.c" "append-only file, left alone"
case_ "immutable file" "chattr +i f.c" "immutable file, left alone"
# Sticky: another user (nobody) runs it, f.c belongs to a third and is
# writable by all; as root, CAP_FOWNER lets the rename through.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
  nobody=$(id -u nobody)
  sticky="chmod 1777 . && chown $((nobody + 1)) f.c && chmod 666 f.c"
  as_nobody="setpriv --reuid=$nobody --regid=$(id -g nobody) --clear-groups"
  chmod 755 "$dir"
  case_ "sticky directory, another user's file" \
    "$sticky && chmod 777 ../u && chown nobody:$(id -g nobody) ../u/h.c" \
    "another user's file in a sticky directory, left alone" $as_nobody
  rm -rf t u && mkdir t && printf 'x  \n' > t/f.c && (cd t && eval "$sticky")
  status=0
  "$blanktidy" t/f.c || status=$?
  check "sticky directory, as root: status 1" [ "$status" -eq 1 ]
  check "sticky directory, as root: trimmed" [ "$(cat t/f.c)" = x ]
else
  echo "skipped: sticky directory (needs root, setpriv and the user nobody)"
fi

# The rename refused after the look: the temporary file is removed. (A
# sanitizer's runtime would have to come first among the preloads.)
raced() {
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 RENAME_RACE=$1 \
    LD_PRELOAD=$race "$blanktidy" t/f.c
}
rm -rf t && mkdir t && printf 'x  \n' > t/f.c
status=0
raced refuse 2> err || status=$?
check "rename refused: status 2" [ "$status" -eq 2 ]
check "rename refused: the system's message" [ "$(cat err)" = "t/f.c: Operation not permitted" ]
check "rename refused: no temporary file" [ "$(ls -A t)" = f.c ]
# The directory made append-only before the rename: the temporary file
# cannot go, and the message names it.
status=0
raced append 2> err || status=$?
chattr -a t
temp=$(ls -A t | grep -v '^f\.c$')
check "append-only before the rename: status 2" [ "$status" -eq 2 ]
check "append-only before the rename: the message names the temporary file" [ "$(cat err)" = \
  "t/f.c: Operation not permitted; its temporary file $temp cannot be removed: Operation not permitted" ]
check "append-only before the rename: left as it was" [ "$(cat t/f.c)" = "x  " ]
exit $fail
