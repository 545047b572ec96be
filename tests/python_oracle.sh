#!/bin/sh
# blanktidy on Python against Python's tokenizer and parser (python_oracle.py)
# over the hard cases of python_cases/, the system's Python files (its own and
# pyenv's installations) and each DIR given (clones of other repositories).
#   python_oracle.sh BLANKTIDY SOURCE_DIR [DIR]...
# Needs Python 3.12 or later: python3.N on the PATH, else pyenv's newest;
# exits 77 without one. PYTHON_ORACLE_MAX sets how many files it samples.
set -eu
blanktidy=$1
src=$2
shift 2
# A pyenv shim may name a version that it does not run: each is tried.
runs() {
  "$1" -c 'import sys; sys.exit(sys.version_info < (3, 12))' >/dev/null 2>&1
}
python=
pyenv=${PYENV_ROOT:-${HOME:-/root}/.pyenv}
for p in python3.19 python3.18 python3.17 python3.16 python3.15 python3.14 python3.13 python3.12 \
  $(ls -d "$pyenv"/versions/3.1[2-9]*/bin/python3 2>/dev/null | sort -rV); do
  if runs "$p"; then
    python=$p
    break
  fi
done
[ -n "$python" ] || { echo "python_oracle: no Python 3.12 or later" >&2; exit 77; }
for d in /usr/lib/python3* /usr/local/lib/python3* "$pyenv/versions"; do
  [ -d "$d" ] && set -- "$@" "$d"
done
exec "$python" "$src/tests/python_oracle.py" --max "${PYTHON_ORACLE_MAX:-800}" \
  --cases "$src/tests/python_cases" "$blanktidy" "$@"
