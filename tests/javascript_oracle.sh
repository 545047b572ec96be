#!/bin/sh
# blanktidy on JavaScript and TypeScript against the TypeScript compiler's
# parser (javascript_oracle.js): the system's JavaScript (/usr/lib/node_modules,
# /usr/share/nodejs), the compiler's own package and each DIR given (clones of
# other repositories): their files with blanks at a line end as they are,
# then every file with blanks planted at each line end.
#   javascript_oracle.sh BLANKTIDY SOURCE_DIR MODULES [DIR]...
# The compiler comes from npm into MODULES (kept between runs); without node,
# or where npm cannot install it, exits 77.
set -eu
blanktidy=$1
src=$2
modules=$3
shift 3
command -v node >/dev/null 2>&1 || { echo "javascript_oracle: no node" >&2; exit 77; }
if [ ! -d "$modules/node_modules/typescript" ]; then
  command -v npm >/dev/null 2>&1 || { echo "javascript_oracle: no npm" >&2; exit 77; }
  mkdir -p "$modules"
  npm install --prefix "$modules" --no-audit --no-fund --silent typescript@5 >&2 ||
    { echo "javascript_oracle: npm cannot install typescript" >&2; exit 77; }
fi
set -- "$modules/node_modules" "$@"
for dir in /usr/lib/node_modules /usr/share/nodejs; do
  [ -d "$dir" ] && set -- "$dir" "$@"
done
export NODE_PATH="$modules/node_modules"
node "$src/tests/javascript_oracle.js" "$blanktidy" "$@"
JAVASCRIPT_ORACLE_PLANT=1 node "$src/tests/javascript_oracle.js" "$blanktidy" "$@"
