#!/usr/bin/env bash
# blanktidy --check over a git work tree given as a directory, beside the same
# check of the files that git lists, handed over by xargs:
#   blanktidy --check .                            (the walk reads the ignore rules)
#   git ls-files -z | xargs -0 blanktidy --check   (git lists the tracked files)
# and, for scale, git listing what the walk finds (tracked and untracked files
# that are not ignored) without reading them.
# The tree: the system's headers, trimmed and copied again until it holds
# 100,000 files; a fifth of them are untracked files that the .gitignore
# ignores (*.orig), and a tenth of them, half of these among them, end in
# trailing blanks. Both checks must list the same files.
# Then the same check with an .editorconfig in 100 of the tree's directories
# (nested, root = true at the top, glob sections; properties that leave the
# rules of these files as they were, so that the run finds the same files),
# against the check without them (renamed .editorconfig.off for its runs,
# so that all the commands run on one tree, one after the other): each
# file's properties are resolved. CPU s is user and system time, which
# other load on the machine changes less than the elapsed time.
#
# Usage: bench/walk_run.sh [--quick] [BUILD_DIR]
#   BUILD_DIR   where blanktidy was built (default: build)
#   --quick     2,000 files and one run, only to show that the script works
# blanktidy runs with --jobs set to the CPUs the script may use (nproc), so
# run it under taskset to choose them.
set -euo pipefail
export LC_ALL=C

. "$(dirname "$0")/common.sh"
bench_args "$@"
blanktidy=$(realpath "$build/blanktidy")
need_tools hyperfine git expand awk xargs
if [ $quick = 1 ]; then
  want=2000 runs=1 warmup=0
else
  want=100000 runs=5 warmup=1
fi
jobs=$(nproc)

dir=$(mktemp -d "${BENCH_DIR:-/var/tmp}/blanktidy-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
export GIT_CONFIG_NOSYSTEM=1 HOME=$dir XDG_CONFIG_HOME=$dir/xdg

# One copy of the headers (at most 8,000 of them), trimmed, then copied
# again into the work tree.
header_tree "$dir" $((want < 8000 ? want : 8000))
(cd "$dir/orig" && xargs "$blanktidy" --jobs="$jobs" < "$dir/list") || [ $? -eq 123 ]
tree=$dir/tree
mkdir "$tree"
count=0 copy=0
while [ $count -lt $want ]; do
  cp -a "$dir/orig/0" "$tree/$copy"
  count=$((count + $(wc -l < "$dir/list")))
  copy=$((copy + 1))
done
cd "$tree"
find . -type f -printf '%P\n' | sort > "$dir/copied"
head -n "$want" "$dir/copied" > "$dir/all"
tail -n +$((want + 1)) "$dir/copied" | xargs -r rm
awk 'NR % 5 == 0' "$dir/all" | while IFS= read -r f; do
  printf 'untidy   \n' >> "$f"
  mv "$f" "$f.orig"
done
awk 'NR % 10 == 1' "$dir/all" | while IFS= read -r f; do printf 'untidy   \n' >> "$f"; done
printf '*.orig\n' > .gitignore
git init -q
git add -A
tracked=$(git ls-files | wc -l)
ignored=$(git ls-files --others --ignored --exclude-standard | wc -l)
bytes=$(git ls-files -z | xargs -0 cat | wc -c)

# Both checks find the same files, and git lists what the walk finds.
"$blanktidy" --check --jobs="$jobs" . > "$dir/walk.out" || [ $? -eq 1 ]
git ls-files -z | xargs -0 "$blanktidy" --check --jobs="$jobs" > "$dir/xargs.out" || [ $? -eq 123 ]
sort "$dir/xargs.out" | cmp -s - "$dir/walk.out" ||
  { echo "bench: the walk and git ls-files give other files" >&2; exit 1; }
[ -s "$dir/walk.out" ] || { echo "bench: nothing to find" >&2; exit 1; }

walk=$(script walk "cd $tree && $blanktidy --check --jobs=$jobs . > /dev/null; [ \$? -eq 1 ]")
xargs=$(script xargs "cd $tree && git ls-files -z | xargs -0 $blanktidy --check --jobs=$jobs > /dev/null; [ \$? -eq 123 ]")
list=$(script list "cd $tree && git ls-files --cached --others --exclude-standard -z > /dev/null")
# The same tree with .editorconfig files: one at the top, 99 in directories
# spread over the tree.
cat > .editorconfig <<'END'
root = true

[*]
charset = utf-8
trim_trailing_whitespace = true

[*.{c,h,cc,hpp,hxx}]
indent_size = 4

[{Makefile,*.mk}]
indent_style = tab

[**/bits/**.h]
max_line_length = 100
END
find . -path ./.git -prune -o -mindepth 1 -type d -printf '%P\n' | sort |
  awk -v n="$(find . -path ./.git -prune -o -mindepth 1 -type d -print | wc -l)" \
    'NR % int(n / 99 > 1 ? n / 99 : 1) == 0' | head -n 99 > "$dir/configured"
while IFS= read -r d; do
  printf '# %s\n[*.h]\nindent_size = 2\ntab_width = 8\n\n[*.[ch]]\n' "$d" > "$d/.editorconfig"
  printf 'trim_trailing_whitespace = true\n\n[sub/**]\ncharset = latin1\n' >> "$d/.editorconfig"
done < "$dir/configured"
configs=$(find . -name .editorconfig | wc -l)
"$blanktidy" --check --jobs="$jobs" . > "$dir/config.out" || [ $? -eq 1 ]
cmp -s "$dir/config.out" "$dir/walk.out" ||
  { echo "bench: the .editorconfig files changed what is found" >&2; exit 1; }
config=$(script config "cd $tree && $blanktidy --check --jobs=$jobs . > /dev/null; [ \$? -eq 1 ]")
# The runs without them find them renamed (.editorconfig.off, a file like
# others); each run's preparation renames them for it, so that the four
# commands run one after the other on the same tree.
rename() {  # name from to -> a command that renames the files from to
  script "$1" "cd $tree && while read -r d; do [ ! -e \"\$d/$2\" ] || mv \"\$d/$2\" \"\$d/$3\"; done < $dir/dirs"
}
hide=$(rename hide .editorconfig .editorconfig.off)
show=$(rename show .editorconfig.off .editorconfig)
{ echo .; cat "$dir/configured"; } > "$dir/dirs"
hyperfine -N --style none --warmup "$warmup" --runs "$runs" --export-csv "$dir/h.csv" \
  --prepare "$hide" --prepare "$hide" --prepare "$hide" --prepare "$show" \
  "$walk" "$xargs" "$list" "$config" > /dev/null 2> "$dir/h.err" || { cat "$dir/h.err" >&2; exit 1; }

echo "Machine: $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $jobs CPUs" \
  "for the run (blanktidy --jobs=$jobs); $(uname -sr); $(date -u +%Y-%m-%d)"
echo "Tree: $want files, $tracked tracked ($((bytes / 1000000)) MB), $ignored ignored;" \
  "$(wc -l < "$dir/walk.out") to tidy; median of $runs runs (hyperfine)"
echo
awk -F, '
  NR > 1 { t[NR - 1] = $4; cpu[NR - 1] = $5 + $6 }
  END {
    printf "| command | median s | CPU s | vs git ls-files \\| xargs | target |\n"
    printf "|---|---:|---:|---:|---|\n"
    printf "| blanktidy --check . | %.3f | %.3f | %.2fx the time | <= 1.2x |\n", t[1], cpu[1], t[1] / t[2]
    printf "| git ls-files -z \\| xargs -0 blanktidy --check | %.3f | %.3f | - | - |\n", t[2], cpu[2]
    printf "| git ls-files --cached --others --exclude-standard | %.3f | %.3f | - | - |\n", t[3], cpu[3]
    printf "| blanktidy --check . with %d .editorconfig files | %.3f | %.3f |" \
      " %.2fx the time (%.2fx the CPU) of the check without them | <= 1.5x |\n",
      configs, t[4], cpu[4], t[4] / t[1], cpu[4] / cpu[1]
  }' configs="$configs" "$dir/h.csv"
