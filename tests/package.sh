#!/bin/sh
# cpack -G DEB makes one package holding the programs and their pages, with
# the project's version, a section, a description and the dependencies found
# by dpkg-shlibdeps; the programs unpacked from it run.
# Usage: package.sh BUILD_DIR VERSION
set -u
build=$1
version=$2
for tool in dpkg-deb dpkg-shlibdeps; do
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

dpkg-deb -x "$deb" "$dir/root"
for name in blankfold edgetrim blanktidy; do
  check "usr/bin/$name in the package" [ -x "$dir/root/usr/bin/$name" ]
  check "usr/share/man/man1/$name.1 in the package" [ -f "$dir/root/usr/share/man/man1/$name.1" ]
done
printf 'x        y   \n' > "$dir/in"
printf 'x\t y\n' > "$dir/want"
"$dir/root/usr/bin/edgetrim" < "$dir/in" | "$dir/root/usr/bin/blankfold" > "$dir/got"
check "unpacked programs run" cmp -s "$dir/want" "$dir/got"
exit $fail
