#!/bin/bash
# blanktidy over directories, on a fixture tree of untidy files, so that
# --check names every file it handles (each ends in a blank):
# - in a git work tree the files are those that git ls-files --cached
#   --others --exclude-standard lists, regular files only, in the same byte
#   order: nested .gitignore files, negations, info/exclude, the user's
#   excludes file and core.excludesFile, a tracked file that a pattern
#   matches, an ignored directory with a tracked file, "**", "dir/", "/x",
#   "\#", escaped and trailing blanks, a .gitignore that is a link (not
#   read), a submodule and a nested repository (not entered), links, a FIFO,
#   names with blanks and newlines; from the top, from a subdirectory and
#   with a subdirectory as the argument;
# - outside a work tree every regular file, and --exclude as git ls-files
#   --exclude applies the same lines;
# - in a repository of another user, its configuration is not read;
# - a temporary file of blanktidy is left out, a file named on the command
#   line is handled although ignored;
# - a directory that cannot be read is status 2 with a message.
# Usage: walk.sh BLANKTIDY
set -u
blanktidy=$(realpath "$1")
command -v git >/dev/null || { echo "git not found: skipped"; exit 77; }
. "$(dirname "$0")/checks.sh"
export LC_ALL=C XDG_CONFIG_HOME="$dir/xdg"
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_CONFIG_GLOBAL

git_repo
untidy a.c a-b.c a0 a/b.c 'with blank.c' $'new\nline.c' hash.c '#hash' plain.o keep.o tracked.o \
  build/tracked.c build/other.c sub/build/x.c anchored sub/anchored doc/gen doc/x/y/gen \
  doc/x/gen/in.c deep.tmp sub/deeper/deep.tmp 'trailing ' trailing 'spaced' 'spaced ' \
  a/x/y/b.txt a/b.txt ax.c bx.c dx.c sub/a.log sub/important.log sub/local sub/x/local \
  sub/only/f.c sub/x/only sub/un.o info.excl user.xdg conf.glob linked/.hidden.c linked/f.log \
  nested/f.c module/f.c .blanktidy.Ab12Cd real.c n1.txt n2.txt nx.txt 9lives.txt 'q?.txt' qa.txt
cat > .gitignore <<'EOF'
# a comment
\#hash
*.o
!keep.o
build/
/anchored
doc/**/gen
**/deep.tmp
trailing\ 
spaced   
a/**/b.txt
[abc]x.c
!/sub/un.o
EOF
printf '*.log\n!important.log\n/local\nonly/\n \n' > sub/.gitignore
printf '*.log\n' > "$dir/link-target"
ln -s "$dir/link-target" linked/.gitignore
printf '*.excl\n' > .git/info/exclude
mkdir -p "$XDG_CONFIG_HOME/git"
printf '*.xdg\n' > "$XDG_CONFIG_HOME/git/ignore"
printf '*.glob\n' > "$dir/excludes"
ln -s real.c link.c
ln -s sub linkdir
mkfifo fifo
(cd nested && git init -q)
(cd module && git init -q && git add f.c && git -c user.name=t -c user.email=t@t commit -qm m)
git add -f tracked.o build/tracked.c link.c
git add module 2>/dev/null
git add .gitignore sub/.gitignore

# The oracle: what git lists, regular files only, in byte order.
listed() {  # [PATHSPEC]: one path a line (newlines in names stay)
  git ls-files --cached --others --exclude-standard -z -- "$@" 2>/dev/null | regular
}
same_as_git() {  # label, blanktidy args...: the output as git lists, status 1
  local what=$1 jobs status
  shift
  # One thread walks, or several that hand directories to each other.
  for jobs in 1 8; do
    "$blanktidy" --check --jobs=$jobs "$@" > "$dir/got"
    status=$?
    check "$what, $jobs jobs: status 1" [ $status -eq 1 ]
    check "$what, $jobs jobs: the files git lists" cmp "$dir/want" "$dir/got"
  done
}

listed > "$dir/want"
same_as_git "git work tree from the top" .
cp "$dir/want" "$dir/want-without-config"
git config core.excludesFile "$dir/excludes"
listed > "$dir/want"
check "core.excludesFile names a file" grep -q '^user.xdg$' "$dir/want"
same_as_git "git work tree, core.excludesFile" .
# In a repository of another user its configuration is not read: the
# default excludes file counts, as if core.excludesFile were not set.
if [ "$(id -u)" -eq 0 ]; then
  chown nobody .git
  cp "$dir/want-without-config" "$dir/want"
  same_as_git "a repository of another user, as root" .
  chown root .git
fi
# Index versions 3 (an entry with extended flags) and 4 (paths compressed).
untidy later.o && git add -N -f later.o
index_version() { od -An -tu1 -j7 -N1 .git/index | tr -d ' '; }
check "index version 3" [ "$(index_version)" = 3 ]
listed > "$dir/want"
same_as_git "index version 3" .
git update-index --index-version 4
check "index version 4" [ "$(index_version)" = 4 ]
same_as_git "index version 4" .
listed sub | sed 's|^|./|' > "$dir/want"
same_as_git "a subdirectory as the argument" ./sub/
(cd sub && listed) > "$dir/want"
(cd sub && same_as_git "from a subdirectory" .)
listed build > "$dir/want"
check "an ignored directory: its tracked file alone" [ "$(cat "$dir/want")" = build/tracked.c ]
same_as_git "an ignored directory as the argument" build

# A link to a directory, or on the way to one, is not followed.
"$blanktidy" --check linkdir/x > "$dir/got" 2> "$dir/err"
check "a link on the way: status 2" [ $? -eq 2 ]
check "a link on the way: its message, no file" \
  sh -c 'grep -q "^linkdir/x: " "$1" && [ ! -s "$2" ]' sh "$dir/err" "$dir/got"
"$blanktidy" --check linkdir > "$dir/got" 2> "$dir/err"
check "a link to a directory: status 0" [ $? -eq 0 ]
check "a link to a directory: left alone" \
  sh -c 'grep -q "^linkdir: symbolic link, left alone$" "$1" && [ ! -s "$2" ]' sh "$dir/err" "$dir/got"

"$blanktidy" --check .blanktidy.Ab12Cd plain.o > "$dir/got"
check "files on the command line: handled although ignored, temporary ones never" \
  [ "$(cat "$dir/got")" = plain.o ]

# Outside a work tree: every regular file, and --exclude. A repository
# without commits or tracked files, and git ls-files --exclude without the
# standard excludes, give the same.
mkdir "$dir/plain"
git ls-files --cached --others -z | grep -zv '^\.blanktidy\.' |
  grep -zv -e '^nested/' -e '^module' | xargs -0 cp -P --parents -t "$dir/plain"
cd "$dir/plain" || exit 1
check "outside a work tree" sh -c '! git rev-parse --git-dir > /dev/null 2>&1'
find . -type f -printf '%P\0' | sort -z | tr '\0' '\n' > "$dir/want"
same_as_git "outside a work tree: every regular file" .
excludes=('*.c' '!a*.c' '/anchored' 'sub/*.log' 'doc/' 'a/**/b.txt' '\#hash' 'spaced\ '
  'n[0-1].txt' '[[:digit:]]*' 'q\?.txt' 'sub/**/only' '[]n]x.txt')
git init -q "$dir/bare" && mv "$dir/bare/.git" .git
git ls-files --others -z "${excludes[@]/#/--exclude=}" | regular > "$dir/want"
rm -rf .git
same_as_git "--exclude" "${excludes[@]/#/--exclude=}" .

# A file named "-" below "." is a file, named "./-": not standard input.
mkdir "$dir/dash" && cd "$dir/dash" && untidy ./- && printf 'y \n' > ./-x
printf 'stdin \n' | "$blanktidy" . > "$dir/out"
check "a file named -: status 1" [ $? -eq 1 ]
check "a file named -: tidied, standard input not read" \
  sh -c '[ "$(cat ./-)" = x ] && [ ! -s "$1" ]' sh "$dir/out"
untidy ./-
printf 'stdin \n' | "$blanktidy" --check . - > "$dir/out"
check "a file named - beside standard input: both named" \
  [ "$(cat "$dir/out")" = "$(printf './-\n-')" ]

# A .git directory, or one inside it, is not walked: status 2, a message.
for d in .git .git/refs; do
  (cd "$dir/repo" && "$blanktidy" --check "$d") > "$dir/got" 2> "$dir/err"
  check "$d: status 2" [ $? -eq 2 ]
  check "$d: its message, no file" \
    sh -c '[ "$(cat "$1")" = "$3: inside a .git directory, not walked" ] && [ ! -s "$2" ]' \
    sh "$dir/err" "$dir/got" "$d"
done

# A tree deeper than the descriptors allow open at once (200 levels under
# ulimit -n 64), in a work tree with a .gitignore far down: walked whole,
# from its top and from its bottom.
mkdir "$dir/deep" && cd "$dir/deep" && git init -q
deep=.
for i in $(seq 200); do deep=$deep/d; done
untidy "$deep/f.c" "$deep/x.log" d/top.c "$deep/../up.c"
printf '*.log \n' > "$deep/../.gitignore"  # untidy too
few_descriptors() {  # label: as same_as_git . with 64 descriptors
  (ulimit -n 64 && exec "$blanktidy" --check .) > "$dir/got"
  check "$1: status 1" [ $? -eq 1 ]
  check "$1: the files git lists" cmp "$dir/want" "$dir/got"
}
listed > "$dir/want"
same_as_git "a tree 200 deep" .
few_descriptors "a tree 200 deep, 64 descriptors"
cd "$deep" && listed > "$dir/want"
few_descriptors "the bottom of a tree 200 deep, 64 descriptors"

# A directory that cannot be read: status 2 and a message, the rest handled;
# the messages in the order of the arguments (a file that cannot be read
# first). Root reads them all the same, so the run goes as another user.
mkdir -p "$dir/locked/closed" && untidy "$dir/locked/open.c" "$dir/closed.c"
chmod 755 "$dir" "$dir/locked" && chmod 644 "$dir/locked/open.c" && chmod 000 "$dir/locked/closed"
chmod 000 "$dir/closed.c"
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
if [ "$(id -u)" -ne 0 ] || command -v setpriv >/dev/null; then
  "${as_user[@]}" "$blanktidy" --check "$dir/closed.c" "$dir/locked" > "$dir/out" 2> "$dir/err"
  check "an unreadable directory: status 2" [ $? -eq 2 ]
  check "an unreadable directory: the messages in order" \
    [ "$(cat "$dir/err")" = "$(printf '%s: Permission denied\n' "$dir/closed.c" "$dir/locked/closed")" ]
  check "an unreadable directory: the rest handled" grep -q "locked/open.c" "$dir/out"
else
  echo "skipped: an unreadable directory (root without setpriv)"
fi
chmod 755 "$dir/locked/closed"
exit $fail
