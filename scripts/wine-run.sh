#!/usr/bin/env bash
# Runs a program of the build under Wine, in a free lane of its architecture
# (see lanes.sh): that lane's prefix of PREFIX_DIR and that lane's display of
# TREELACE_DISPLAYS_WIN32 or TREELACE_DISPLAYS_WIN64 (scripts/test.sh sets
# them), else lane 0, PREFIX_DIR itself, on DISPLAY.
#   scripts/wine-run.sh PREFIX_DIR WINEARCH PROGRAM [ARGS...]
# TREELACE_DPI, when set, is the DPI the prefix is made with (see
# wine-prefix.sh); such a prefix is one for all lanes, and its tests take it
# in turn.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lanes.sh"
prefix=$1 arch=$2; shift 2
dpi=${TREELACE_DPI:-96}
read -r -a displays <<<"$(lane_displays "$arch")"
taken_lane=0
if [ "${#displays[@]}" -gt 0 ]; then
    take_lane "$arch" "${#displays[@]}"
    export DISPLAY=${displays[$taken_lane]}
fi
if [ "$dpi" = 96 ]; then
    prefix=$(lane_prefix "$prefix" "$taken_lane")
fi
if [ -z "${DISPLAY:-}" ]; then
    echo "wine-run: no DISPLAY; run the tests through scripts/test.sh, which starts Xvfb" >&2
    exit 1
fi
# One program at a time in a prefix, also when ctest runs several without the
# lanes. Nothing started from here keeps the locks.
exec 8>"$prefix.running"
flock 8
"$here/wine-prefix.sh" "$prefix" "$arch" "$dpi" 8>&- 9>&-
source "$here/wine-env.sh" "$prefix" "$arch"
# The program writes into a file, which is shown once it has ended: a Wine
# service that a program starts (services.exe and the rest, when the prefix's
# were ended under it) inherits the program's standard handles, and holding
# the runner's pipe it kept ctest waiting for the pipe's end until the test's
# timeout.
output=$(mktemp)
trap 'cat "$output"; rm -f "$output"' EXIT
status=0
wine "$@" 8>&- 9>&- >"$output" 2>&1 || status=$?
# A prefix of another DPI shares its lane's display with that lane's prefix:
# its server is ended after the test, so that its virtual desktop does not
# stay over the windows of the tests that follow.
if [ "$dpi" != 96 ]; then
    wineserver -k 2>/dev/null || true
fi
exit "$status"
