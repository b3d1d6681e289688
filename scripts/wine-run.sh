#!/usr/bin/env bash
# Runs a program of the build under Wine in the build tree's prefix.
#   scripts/wine-run.sh PREFIX_DIR WINEARCH PROGRAM [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 arch=$2; shift 2
if [ -z "${DISPLAY:-}" ]; then
    echo "wine-run: no DISPLAY; run the tests through scripts/test.sh, which starts Xvfb" >&2
    exit 1
fi
"$here/wine-prefix.sh" "$prefix" "$arch"
source "$here/wine-env.sh" "$prefix" "$arch"
exec wine "$@"
