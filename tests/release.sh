#!/usr/bin/env bash
# The files packaging/release.sh makes: one package, one source tarball and
# one Windows zip, each with a checksum file that sha256sum -c accepts. The
# tarball holds every file git tracks and no build directory or git file, and
# unpacked in a fresh directory it builds and passes the README's test
# command. The zip holds each Windows program with its page as text and the
# licence, with CR LF line ends.
# Usage: tests/release.sh [RELEASE_DIR]   (default: build/release)
set -uo pipefail
cd "$(dirname "$0")/.."
release=$(cd "${1:-build/release}" && pwd)
. tests/checks.sh

one() {  # pattern: the one release file matching it
  local files=("$release"/$1)
  [ ${#files[@]} -eq 1 ] && [ -f "${files[0]}" ] || { echo "FAIL: not one file $1" >&2; exit 1; }
  echo "${files[0]}"
}
deb=$(one 'blanktools_*.deb') || exit 1
tarball=$(one 'blanktools-*[0-9].tar.gz') || exit 1
zip=$(one 'blanktools-*-windows-x86_64.zip') || exit 1
for file in "$deb" "$tarball" "$zip"; do
  check "$(basename "$file").sha256 matches" \
    eval "(cd '$release' && sha256sum --quiet -c '$(basename "$file").sha256')"
done

top=$(basename "$tarball" .tar.gz)
tar -tzf "$tarball" > "$dir/tar-list"
check "the tarball holds $top/ alone" eval "! grep -v '^$top/' '$dir/tar-list'"
check "the tarball holds no build directory or git file" \
  eval "! grep -E '^$top/(build[^/]*|out|\\.git)(/|\$)' '$dir/tar-list'"
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  git ls-files | sed "s|^|$top/|" | sort > "$dir/tracked"
  sort "$dir/tar-list" > "$dir/tar-sorted"
  missing=$(comm -23 "$dir/tracked" "$dir/tar-sorted" | tr '\n' ' ')
  check "the tarball holds every file git tracks $missing" [ -z "$missing" ]
fi

unzip -qd "$dir/zip" "$zip"
windows=$dir/zip/$(basename "$zip" .zip)
for page in man/*.1; do
  program=$(basename "$page" .1)
  case $program in blanktidy) continue ;; esac  # built on Linux alone
  check "the zip holds $program.exe" eval "head -c 2 '$windows/$program.exe' | grep -q MZ"
  check "the zip holds $program.txt" [ -s "$windows/$program.txt" ]
done
for text in "$windows"/*.txt; do
  check "$(basename "$text") has CR LF line ends alone" \
    eval "! LC_ALL=C grep -qv \$'\\r\$' '$text'"
  check "$(basename "$text") is plain text, without overstriking" \
    eval "! LC_ALL=C grep -q '[^[:print:][:space:]]' '$text'"
done
check "the zip holds the licence" \
  eval "tr -d '\\r' < '$windows/LICENSE.txt' | cmp -s - LICENSE"

# The README's test command, in the tarball unpacked in a fresh directory.
mkdir "$dir/fresh"
tar -xzf "$tarball" -C "$dir/fresh"
command=$(grep -m 1 '^cmake -S \. -B build && cmake --build build.* && ctest ' "$dir/fresh/$top/README.md")
check "the README has a test command" [ -n "$command" ]
echo "in the unpacked tarball: $command"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
(cd "$dir/fresh/$top" && sh -c "$command") > "$dir/fresh.log" 2>&1
status=$?
[ $status -eq 0 ] || tail -50 "$dir/fresh.log"
grep -E '^(100% tests passed|[0-9]+% tests passed)' "$dir/fresh.log"
check "the unpacked tarball builds and passes the README's test command" [ $status -eq 0 ]
exit $fail
