#!/usr/bin/env bash
# blanktidy on real repositories, beside the tools they use themselves. For
# each clone given (a git work tree; it is copied with git clone, and never
# changed):
#  1. the pristine tree: what `blanktidy --check --verbose .` names (lines by
#     kind, files left alone by reason), beside `git diff --check` over the
#     whole tree (which honours .gitattributes) and an EditorConfig checker
#     when one is found (editorconfig-checker or eclint, on PATH or in
#     $EC_CHECKERS, a list of program paths); the lines blanktidy names that
#     no peer names are listed.
#  2. planted faults: trailing blanks, a missing final newline and CR LF line
#     ends in a few clean C sources; then `blanktidy .`. The result
#     must be what blanktidy makes of the pristine tree (each planted fault
#     fixed where the repository's rules ask for it, by .editorconfig as the
#     `editorconfig` command reads it or by the text and eol attributes, and
#     left as it was where they do not), and no file that `git check-attr` calls binary,
#     -text or -whitespace, or that git takes for binary (git grep -I), may
#     change, in either run. Files are compared by their bytes in the work
#     tree, as git's conversions do not see them.
#  3. with --git-tests, for a clone of git itself: git is built in the fixed
#     tree and its scripts t4013-diff-various, t5100-mailinfo, t4211-line-log
#     and t4100-apply-stat run there.
# Usage: tests/real_repos.sh [--git-tests] [--keep] BLANKTIDY CLONE...
#   --keep  leaves the copies (their path is printed) for a closer look
#   SHOW=N  how many of the lines that blanktidy alone names are shown (10)
# Exit status: 0 when every check passed, 1 when one failed, 77 when git is
# missing. It takes minutes on large trees and is not run by CTest.
set -uo pipefail
export LC_ALL=C
tab=$(printf '\t')

git_tests=0 keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --git-tests) git_tests=1 ;;
    --keep) keep=1 ;;
    *) break ;;
  esac
  shift
done
[ $# -ge 2 ] || { sed -n '2,/^# Exit/p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
blanktidy=$(realpath "$1")
shift
command -v git >/dev/null || { echo "git not found: skipped"; exit 77; }
command -v editorconfig >/dev/null || echo "note: no editorconfig command: every planted final newline and CR LF is taken as asked for"

work=$(mktemp -d "${TMPDIR:-/tmp}/real-repos.XXXXXX")
[ $keep = 1 ] && echo "copies in $work" || trap 'rm -rf "$work"' EXIT
fail=0
failed() { echo "FAIL: $*"; fail=1; }

# EditorConfig checkers: those named in $EC_CHECKERS, else those on PATH.
checkers=()
for c in ${EC_CHECKERS:-$(command -v editorconfig-checker ec eclint 2>/dev/null)}; do
  [ -x "$c" ] && checkers+=("$c")
done

# name=value of the .editorconfig property $2 for the file $1 (empty if unset).
ec_property() {
  command -v editorconfig >/dev/null || { echo "$2=true"; return; }
  editorconfig "$PWD/$1" | grep -x "$2=.*"
}

# The paths that git or its attributes keep as they are, NUL-separated:
# binary, -text or -whitespace by attribute, or binary by content.
protected_paths() {
  git ls-files -z | git check-attr -z --stdin binary text whitespace |
    tr '\0' '\n' | paste - - - |
    awk -F'\t' '($2 == "binary" && $3 == "set") || ($2 == "text" && $3 == "unset") ||
                ($2 == "whitespace" && $3 == "unset") { print $1 }' | sort -u > "$1.attr"
  git ls-files -s | awk '$1 != 120000' | cut -f2- | sort > "$1.all"  # not the links
  git grep -I -l -e '' | sort > "$1.text"
  # Empty files hold no line for grep: they are not binary.
  git ls-files -z | xargs -0 -r sh -c 'for f; do [ -s "$f" ] || echo "$f"; done' sh |
    sort > "$1.empty"
  comm -23 "$1.all" "$1.text" | comm -23 - "$1.empty" > "$1.content"
  sort -u "$1.attr" "$1.content" > "$1"
}

# The work tree's regular files (not .git) with a checksum of their bytes,
# as git's conversions (text=auto, eol) do not see them.
manifest() {
  find . -path ./.git -prune -o -type f -print0 | xargs -0 -r sha1sum |
    sed 's|^\([0-9a-f]*\)  \./\(.*\)$|\2\t\1|' | sort -t "$tab" -k 1,1 > "$1"
}

# The files that differ between two manifests, one a line.
differ() {
  join -t "$tab" -a 1 -a 2 -e - -o 0,1.2,2.2 "$1" "$2" | awk -F "$tab" '$2 != $3 { print $1 }' | sort
}

for clone in "$@"; do
  name=$(basename "$(realpath "$clone")")
  echo "== $name ($(git -C "$clone" rev-parse --short HEAD))"
  tree=$work/$name
  git clone -q --no-hardlinks "$clone" "$tree" || { failed "$name: cannot clone"; continue; }
  (
    cd "$tree" || exit 1
    git config core.autocrlf false
    out=$work/$name.out

    # 1. The pristine tree.
    "$blanktidy" --check --verbose . > "$out.check" 2> "$out.err"
    status=$?
    echo "blanktidy --check --verbose .: status $status, $(wc -l < "$out.check") lines in" \
      "$(cut -d: -f1 "$out.check" | sort -u | wc -l) files"
    [ $status -le 1 ] || { failed "$name: blanktidy --check failed"; head -n 5 "$out.err"; exit 1; }
    sed 's/^[^:]*:[0-9]*:\([0-9]*:\)\{0,1\} //; s/, /\n/g' "$out.check" | sort | uniq -c | sort -rn | sed 's/^/  /'
    # Files left alone, by reason (a summary line as it is).
    grep '^blanktidy: ' "$out.err" | sed 's/^/  /'
    grep -v '^blanktidy: ' "$out.err" | sed 's/^.*: //' | sort | uniq -c | sort -rn |
      awk '{ n = $1; sub(/^ *[0-9]+ /, ""); print "  " n " files: " $0 }'
    git diff --check "$(git hash-object -t tree /dev/null)" HEAD > "$out.gitcheck"
    grep -E '^[^+ ].*:[0-9]+: ' "$out.gitcheck" > "$out.gitlines"
    echo "git diff --check: $(wc -l < "$out.gitlines") lines in" \
      "$(cut -d: -f1 "$out.gitlines" | sort -u | wc -l) files"
    sed 's/^[^:]*:[0-9]*: //' "$out.gitlines" | sort | uniq -c | sort -rn | sed 's/^/  /'
    cut -d: -f1,2 "$out.gitlines" | sort -u > "$out.peers"
    for c in "${checkers[@]}"; do
      case $(basename "$c") in
        # eclint fails a batch with findings, which would end xargs, and
        # on some files it fails outright, losing the rest of their batch.
        # Batches of 100 files, each report in a file of its own.
        eclint)
          rm -rf "$out.ecd" && mkdir "$out.ecd"
          git ls-files -z | ECLINT=$c xargs -0 -n 100 -P 4 sh -c \
            'timeout 1800 "$ECLINT" check "$@" > "$(mktemp -p "$0")" 2>&1; exit 0' "$out.ecd"
          cat "$out.ecd"/* > "$out.ec"
          crashed=$(grep -c "^Emitted 'error'" "$out.ec")
          [ "$crashed" -eq 0 ] || echo "eclint failed on $crashed batches of 100 files" ;;
        *) timeout 1800 "$c" -no-color > "$out.ec" 2>&1 ;;
      esac
      # FILE:LINE lines from the checker's report (editorconfig-checker
      # heads each file's findings with its name; eclint writes FILE:LINE:COL).
      awk '/^[^ \t].*:[0-9]+:/ { split($0, a, ":"); print a[1] ":" a[2]; next }
           /^[^ \t]/ { file = $0; sub(/:$/, "", file); next }
           /^[ \t]+[0-9]+:/ { n = $1; sub(/:.*/, "", n); print file ":" n + 0 }' "$out.ec" |
        sed 's|^\./||' | sort -u > "$out.ec.lines"
      echo "$(basename "$c"): $(wc -l < "$out.ec.lines") lines in" \
        "$(cut -d: -f1 "$out.ec.lines" | sort -u | wc -l) files"
      # Its findings by kind: the words after the position, without numbers.
      grep -E '^[ \t]+[0-9]+:[0-9]+ ' "$out.ec" | sed 's/^[ \t]*[0-9:]* //; s/[^a-z ]//g; s/  */ /g; s/^ //' |
        sed 's/ *$//' | sort | uniq -c | sort -rn | head -n 5 | sed 's/^/  /'
      sort -u "$out.peers" "$out.ec.lines" -o "$out.peers"
    done
    [ ${#checkers[@]} -gt 0 ] || echo "no EditorConfig checker found"
    sed 's|^\./||' "$out.check" | cut -d: -f1,2 | sort -u > "$out.ours"
    comm -23 "$out.ours" "$out.peers" > "$out.only"
    echo "named by blanktidy alone: $(wc -l < "$out.only") lines" \
      "(the peers name $(comm -13 "$out.ours" "$out.peers" | wc -l) lines blanktidy does not)"
    # Those lines by kind, with the files they are in, and the first few.
    sed 's|^\./||' "$out.check" | awk -F: 'NR == FNR { only[$1 ":" $2] = 1; next }
      ($1 ":" $2) in only' "$out.only" - > "$out.only.lines"
    sed 's/^[^:]*:[0-9]*:\([0-9]*:\)\{0,1\} //; s/, /\n/g' "$out.only.lines" | sort | uniq -c | sort -rn |
      sed 's/^/  /'
    head -n "${SHOW:-10}" "$out.only.lines" | sed 's/^/    e.g. /'

    # What blanktidy makes of the pristine tree.
    protected_paths "$out.protected"
    echo "protected: $(wc -l < "$out.protected.attr") by attribute," \
      "$(wc -l < "$out.protected.content") binary to git by content"
    manifest "$out.pristine"
    "$blanktidy" . 2> "$out.fix.err"
    status=$?
    manifest "$out.fixed.sums"
    differ "$out.pristine" "$out.fixed.sums" > "$out.fixed"
    echo "blanktidy . on the pristine tree: status $status, $(wc -l < "$out.fixed") files changed"
    [ $status -le 1 ] || failed "$name: blanktidy . failed on the pristine tree"
    bad=$(comm -12 "$out.fixed" "$out.protected" | wc -l)
    [ "$bad" -eq 0 ] || { failed "$name: $bad protected files changed on the pristine tree:";
      comm -12 "$out.fixed" "$out.protected" | head -n 10 | sed 's/^/  /'; }
    git reset -q --hard HEAD
    manifest "$out.again"
    differ "$out.pristine" "$out.again" | grep -q . && { failed "$name: the tree cannot be restored"; exit 1; }

    # 2. Planted faults in six clean C sources that no attribute protects.
    # Each ends in one line feed after text, so that each plant is a fault.
    git ls-files '*.c' | sort | comm -23 - "$out.protected" | comm -23 - "$out.fixed" |
      while IFS= read -r f; do
        [ "$(tail -c 2 "$f" | od -An -c | tr -d ' ')" != '\n\n' ] && [ "$(tail -c 1 "$f")" = "" ] &&
          [ "$(wc -l < "$f")" -ge 5 ] && echo "$f"
      done | awk '{ f[NR] = $0 } END { for (i = 1; i <= 6 && NR >= 6; i++) print f[int((i - 0.5) * NR / 6) + 1] }' \
      > "$out.planted"
    [ "$(wc -l < "$out.planted")" -eq 6 ] || { echo "fewer than six clean C sources: no plants"; exit $fail; }
    : > "$out.kept"  # the plants the rules do not ask to fix: left as planted
    i=0
    while IFS= read -r f; do
      case $((i % 3)) in
        0) sed -i '2s/$/  /; 5s/$/ \t/' "$f"; what="trailing blanks"
           ec_property "$f" trim_trailing_whitespace | grep -qx '.*=false' && echo "$f" >> "$out.kept" ;;
        1) truncate -s -1 "$f"; what="no final newline"
           ec_property "$f" insert_final_newline | grep -qx '.*=true' || echo "$f" >> "$out.kept" ;;
        2) sed -i 's/$/\r/' "$f"; what="CR LF"
           # LF by .editorconfig, by an eol attribute, or by text (set or
           # auto) with no eol, as git checks a text file out here (core.eol
           # unset: the system's LF).
           { ec_property "$f" end_of_line | grep -qx '.*=lf' ||
             git check-attr eol -- "$f" | grep -q ': eol: lf$' ||
             { git check-attr text -- "$f" | grep -Eq ': text: (set|auto)$' &&
               git check-attr eol -- "$f" | grep -q ': eol: unspecified$'; }; } ||
             echo "$f" >> "$out.kept" ;;
      esac
      grep -qxF "$f" "$out.kept" && how="not asked for: to stay" || how="to be fixed"
      echo "  planted $what in $f ($how)"
      i=$((i + 1))
    done < "$out.planted"
    sort -o "$out.kept" "$out.kept"
    sort -o "$out.planted" "$out.planted"
    manifest "$out.planted.sums"
    "$blanktidy" . 2> "$out.plant.err"
    manifest "$out.tidied.sums"
    differ "$out.planted.sums" "$out.tidied.sums" > "$out.changed"
    # Against the fixed pristine tree: only the plants left as planted differ.
    differ "$out.fixed.sums" "$out.tidied.sums" | comm -3 "$out.kept" - > "$out.wrong"
    if [ -s "$out.wrong" ]; then
      failed "$name: the fix of the planted tree is not that of the pristine tree at:"
      sed 's/^\t*/  /' "$out.wrong"
    else
      echo "ok: blanktidy . fixed the $(($(wc -l < "$out.planted") - $(wc -l < "$out.kept")))" \
        "plants asked for, left $(wc -l < "$out.kept") as planted, and changed" \
        "$(comm -23 "$out.changed" "$out.planted" | wc -l) other files, as on the pristine tree"
    fi
    bad=$(comm -12 "$out.changed" "$out.protected" | wc -l)
    if [ "$bad" -eq 0 ]; then
      echo "ok: none of the $(wc -l < "$out.protected") protected files changed"
    else
      failed "$name: $bad protected files changed:"
      comm -12 "$out.changed" "$out.protected" | head -n 10 | sed 's/^/  /'
    fi

    # 3. git's own test scripts on the fixed tree.
    if [ $git_tests = 1 ] && [ -f t/t4013-diff-various.sh ] && [ -f git.c ]; then
      make -j"${JOBS:-6}" NO_CURL=1 NO_OPENSSL=1 NO_EXPAT=1 NO_TCLTK=1 NO_GETTEXT=1 \
        NO_PERL=1 NO_PYTHON=1 > "$out.make" 2>&1 || { failed "$name: git does not build"; tail "$out.make"; }
      for t in t4013-diff-various t5100-mailinfo t4211-line-log t4100-apply-stat; do
        if (cd t && sh "./$t.sh" > "$out.$t" 2>&1); then
          echo "ok: $t ($(grep -c '^ok ' "$out.$t") passed)"
        else
          failed "$name: $t: $(grep -c '^not ok ' "$out.$t") failed"
          grep '^not ok ' "$out.$t" | head -n 5 | sed 's/^/  /'
        fi
      done
    fi
    exit $fail
  ) || fail=1
done
exit $fail
