#!/bin/sh
# cpack -G DEB makes one package holding every program with its page
# (compressed with gzip -9n), the copyright file in Debian's machine-readable
# format with the licence, the changelog, the project's version, a section, a
# description and the dependencies found by dpkg-shlibdeps. The programs
# unpacked from it run, and apropos finds the pages by the words users
# search. A build made as released (KIND hardened) passes lintian with no tag
# left without an explained override, and every program passes
# hardening-check; unless sanitized, the filters need the C library alone.
# Usage: package.sh BUILD_DIR VERSION SOURCE_DIR hardened|plain|sanitized
set -u
build=$1
version=$2
source=$3
kind=$4
for tool in dpkg-deb dpkg-shlibdeps dpkg-parsechangelog readelf; do
  command -v $tool >/dev/null || { echo "$tool not found: skipped"; exit 77; }
done
. "$(dirname "$0")/checks.sh"

# The package is made in the temporary directory, so a package already in the
# build directory is left alone.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$dir/out" > "$dir/log" 2>&1 ||
  { cat "$dir/log"; exit 1; }
set -- "$dir"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "FAIL: not exactly one package made: $*"; exit 1; }
deb=$1
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
check "Version is $version" [ "$(field Version)" = "$version" ]
check "Section is utils" [ "$(field Section)" = "utils" ]
check "Maintainer is set" [ -n "$(field Maintainer)" ]
check "Description has a summary and a long text" [ "$(field Description | wc -l)" -gt 1 ]
depends=$(field Depends)
echo "Depends: $depends"
case ", $depends" in *", libc6 "*) ok=true ;; *) ok=false ;; esac
check "Depends names libc6" $ok

root=$dir/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
man1=$root/usr/share/man/man1
doc=$root/usr/share/doc/blanktools

# Every page in man/ with its program, and every program with its page.
for page in "$source"/man/*.1; do
  name=$(basename "$page" .1)
  check "usr/bin/$name in the package" [ -x "$bin/$name" ]
  gzip -9n < "$page" > "$dir/page.gz"
  check "usr/share/man/man1/$name.1.gz is man/$name.1 after gzip -9n" cmp -s "$dir/page.gz" \
    "$man1/$name.1.gz"
done
for program in "$bin"/*; do
  name=$(basename "$program")
  check "$name has a page" [ -f "$man1/$name.1.gz" ]
  check "$name has no .comment section" eval "! readelf -S '$program' | grep -qF .comment"
done
# The filters need the C library alone (the sanitizers bring their own).
if [ "$kind" != sanitized ]; then
  for name in blankfold edgetrim; do
    needed=$(readelf -d "$bin/$name" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
    check "$name needs libc.so.6 alone (needs: $needed)" [ "$needed" = "libc.so.6 " ]
  done
fi

printf 'x        y   \n' > "$dir/in"
printf 'x\t y\n' > "$dir/want"
"$bin/edgetrim" < "$dir/in" | "$bin/blankfold" > "$dir/got"
check "unpacked programs run" cmp -s "$dir/want" "$dir/got"

# The copyright file: the machine-readable format, and the licence of LICENSE
# word for word (indented by one blank, an empty line written as " .").
check "copyright is in the machine-readable format" \
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$doc/copyright"
awk 'text { sub(/^ /, ""); sub(/^\.$/, ""); print } /^License: Expat$/ && last == "" { text = 1 }
     { last = $0 }' "$doc/copyright" > "$dir/license"
sed '1,/the blanktools authors$/d' "$source/LICENSE" | sed '1{/^$/d}' > "$dir/want"
check "copyright holds the licence of LICENSE" cmp -s "$dir/want" "$dir/license"
gzip -dc "$doc/changelog.gz" > "$dir/changelog"
check "changelog.gz is compressed with gzip -9n" \
  eval "gzip -9n < '$dir/changelog' | cmp -s - '$doc/changelog.gz'"
check "changelog's last entry is version $version" \
  [ "$(dpkg-parsechangelog -l "$dir/changelog" -S Version)" = "$version" ]

# apropos finds the pages by what they are about.
if command -v mandb >/dev/null && command -v apropos >/dev/null; then
  mandb -q "$root/usr/share/man" > /dev/null 2>&1
  for case in "trailing:edgetrim blanktidy" "whitespace:blankfold edgetrim blanktidy" "tabs:blankfold blanktidy" \
              "spaces:blankfold edgetrim" "indentation:blankfold"; do
    word=${case%%:*}
    found=$(apropos -M "$root/usr/share/man" "$word" | awk '{ print $1 }' | sort | tr '\n' ' ')
    for name in ${case#*:}; do
      case " $found" in *" $name "*) ok=true ;; *) ok=false ;; esac
      check "apropos $word finds $name" $ok
    done
  done
else
  echo "apropos (man-db) not found: search by keyword not checked"
fi

if [ "$kind" != hardened ]; then
  echo "not a hardened release build: lintian and hardening-check not run"
  exit $fail
fi
missing=
for tool in lintian hardening-check; do
  command -v $tool >/dev/null || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "not found:$missing: skipped"
  [ $fail = 0 ] && exit 77
  exit $fail
fi

# Every override carries a comment that says why.
overrides=$root/usr/share/lintian/overrides/blanktools
check "every lintian override follows a comment" \
  awk '/^#/ { why = 1; next } /^$/ { why = 0; next } !why { exit 1 }' "$overrides"
lintian -I -E --pedantic --show-overrides "$deb" > "$dir/lintian" 2>&1
lintian_status=$?
cat "$dir/lintian"
check "lintian ran" [ $lintian_status -eq 0 ]
check "lintian: no error, warning or info tag left" eval "! grep -qE '^[EWI]: ' '$dir/lintian'"

# Control-flow protection shows in a program only when the C library's start
# files are marked for it too (Debian 12's are not); there the objects built
# with -fcf-protection are checked for the marking instead.
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
cf=
if ! echo 'int main() {}' | "$cxx" -x c++ -fcf-protection -o "$dir/probe" - 2>/dev/null; then
  echo "the compiler knows no -fcf-protection: control-flow protection not checked"
  cf=--nocfprotection
elif ! readelf -n "$dir/probe" | grep -q 'x86 feature: IBT, SHSTK'; then
  echo "the C library's start files are not marked for control-flow protection:"
  echo "hardening-check cannot see it in a program; checking the objects instead"
  cf=--nocfprotection
  unmarked=$(find "$build/objects" -name '*.o' | while read -r object; do
    readelf -n "$object" | grep -q 'x86 feature: IBT, SHSTK' || echo "$object"; done | tr '\n' ' ')
  check "every object is marked IBT, SHSTK $unmarked" [ -z "$unmarked" ]
fi
for program in "$bin"/*; do
  hardening-check $cf "$program"
  check "hardening-check $(basename "$program")" [ $? -eq 0 ]
done
exit $fail
