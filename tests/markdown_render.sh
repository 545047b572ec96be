#!/bin/sh
# blanktidy on Markdown against commonmark.js (markdown_render.js): the
# hand-made cases of markdown_cases.json, this project's Markdown, the
# system's (/usr/share/doc) and each DIR given (clones of other repositories).
#   markdown_render.sh BLANKTIDY SOURCE_DIR MODULES [DIR]...
# The renderer and a YAML reader come from npm into MODULES (kept between
# runs); without node, or where npm cannot install them, exits 77. With
# MARKDOWN_RENDER_QUICK=0 it also counts the blanks kept that break nothing
# (slower).
set -eu
blanktidy=$1
src=$2
modules=$3
shift 3
command -v node >/dev/null 2>&1 || { echo "markdown_render: no node" >&2; exit 77; }
if [ ! -d "$modules/node_modules/commonmark" ] || [ ! -d "$modules/node_modules/js-yaml" ]; then
  command -v npm >/dev/null 2>&1 || { echo "markdown_render: no npm" >&2; exit 77; }
  mkdir -p "$modules"
  npm install --prefix "$modules" --no-audit --no-fund --silent commonmark@0.31 js-yaml@4 >&2 ||
    { echo "markdown_render: npm cannot install commonmark and js-yaml" >&2; exit 77; }
fi
set -- "$src/README.md" "$src/HACKING.md" "$src/docs" "$@"
[ -d /usr/share/doc ] && set -- "$@" /usr/share/doc
MARKDOWN_RENDER_QUICK=${MARKDOWN_RENDER_QUICK-1} NODE_PATH=$modules/node_modules exec node "$src/tests/markdown_render.js" "$blanktidy" \
  "$src/tests/markdown_cases.json" "$@"
