#!/usr/bin/env bash
# Runs a program of the build under Wine in the build tree's prefix.
#   scripts/wine-run.sh PREFIX_DIR WINEARCH PROGRAM [ARGS...]
# The display is TREELACE_DISPLAY_WIN32 or TREELACE_DISPLAY_WIN64 (one per
# architecture, so that the two run their tests at once; scripts/test.sh sets
# them), else DISPLAY.
# TREELACE_DPI, when set, is the DPI the prefix is made with (see wine-prefix.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 arch=$2; shift 2
arch_display="TREELACE_DISPLAY_${arch^^}"
if [ -n "${!arch_display:-}" ]; then
    export DISPLAY=${!arch_display}
fi
if [ -z "${DISPLAY:-}" ]; then
    echo "wine-run: no DISPLAY; run the tests through scripts/test.sh, which starts Xvfb" >&2
    exit 1
fi
dpi=${TREELACE_DPI:-96}
"$here/wine-prefix.sh" "$prefix" "$arch" "$dpi"
source "$here/wine-env.sh" "$prefix" "$arch"
if [ "$dpi" = 96 ]; then
    exec wine "$@"
fi
# A prefix of another DPI shares the display with the main prefix: its server
# is ended after the test, so that its virtual desktop does not stay over the
# windows of the tests that follow.
status=0
wine "$@" || status=$?
wineserver -k 2>/dev/null || true
exit "$status"
