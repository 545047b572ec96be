#!/usr/bin/env bash
# Makes the release files in build/release/, each with a SHA-256 checksum
# file beside it (NAME.sha256, for sha256sum -c):
#   blanktools_VERSION_ARCH.deb          the Debian package, from the release
#                                        workflow preset (configure, build,
#                                        test, package) in build/
#   blanktools-VERSION.tar.gz            the source tree, without build
#                                        directories or git's files
#   blanktools-VERSION-windows-x86_64.zip the Windows programs (MinGW-w64
#                                        cross build in build-windows/), their
#                                        manual pages as text and the licence,
#                                        with CR LF line ends
#
# Usage: packaging/release.sh
# Needs dpkg-dev, mandoc, zip and g++-mingw-w64-x86-64 besides the build's own
# tools. Builds use all processors unless CMAKE_BUILD_PARALLEL_LEVEL says.
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
for tool in dpkg-shlibdeps mandoc zip sha256sum; do
  command -v $tool >/dev/null || { echo "release: $tool is missing" >&2; exit 1; }
done

out=build/release
rm -rf "$out" build/source-package build/windows-zip

echo "== Debian package"
cmake --workflow --preset release
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
mkdir -p "$out"
cp build/blanktools_"$version"_*.deb "$out"/

echo "== source tarball"
if [ -n "$(git status --porcelain 2>/dev/null)" ]; then
  echo "release: note: the tarball holds the working tree, which differs from the last commit" >&2
fi
(cd build && cpack --config CPackSourceConfig.cmake -B source-package)
mv build/source-package/blanktools-"$version".tar.gz "$out"/

echo "== Windows programs"
cmake --preset windows
cmake --build --preset windows
strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' build-windows/CMakeCache.txt)
name=blanktools-$version-windows-x86_64
stage=build/windows-zip/$name
mkdir -p "$stage"
# Text for Windows: the pages rendered without the overstriking that marks
# bold and underlined words on a terminal, and CR LF line ends.
crlf() { sed 's/.\x08//g; s/$/\r/'; }
for exe in build-windows/*.exe; do
  program=$(basename "$exe" .exe)
  [ -f "man/$program.1" ] || { echo "release: $program.exe has no page man/$program.1" >&2; exit 1; }
  "$strip" -o "$stage/$program.exe" "$exe"
  mandoc -Tascii "man/$program.1" | crlf > "$stage/$program.txt"
done
crlf < LICENSE > "$stage/LICENSE.txt"
(cd build/windows-zip && zip -qrX "../release/$name.zip" "$name")

cd "$out"
for file in *; do
  sha256sum "$file" > "$file.sha256"
done
echo "== release files in $out"
ls -l
