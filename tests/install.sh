#!/bin/sh
# cmake --install BUILD --prefix DIR puts the programs in DIR/bin and their
# pages (compressed) in DIR/share/man/man1, and the installed programs run.
# Usage: install.sh BUILD_DIR
set -u
build=$1
. "$(dirname "$0")/checks.sh"

cmake --install "$build" --prefix "$dir/prefix" > "$dir/log" 2>&1 || { cat "$dir/log"; exit 1; }
for name in blankfold edgetrim blanktidy; do
  check "bin/$name installed" [ -x "$dir/prefix/bin/$name" ]
  check "share/man/man1/$name.1.gz installed" gzip -t "$dir/prefix/share/man/man1/$name.1.gz"
done
printf 'x        y   \n' > "$dir/in"
printf 'x\t y\n' > "$dir/want"
"$dir/prefix/bin/edgetrim" < "$dir/in" | "$dir/prefix/bin/blankfold" > "$dir/out"
check "installed programs run" cmp -s "$dir/want" "$dir/out"
exit $fail
