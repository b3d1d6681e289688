#!/usr/bin/env bash
# Installs what is missing, builds the native unit tests and both Windows
# builds (i686 and x86_64), and runs every test: native, and under Wine. The
# two architectures run their Wine tests at the same time, each in its own
# prefix on its own private Xvfb display.
#   scripts/test.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
dir=${1:-$source_dir/build}
"$here/install-deps.sh"

source "$here/xvfb.sh"
start_xvfb TREELACE_DISPLAY_WIN32
start_xvfb TREELACE_DISPLAY_WIN64
mkdir -p "$dir"
build=$(cd "$dir" && pwd)
trap 'stop_wine "$build"; stop_xvfb' EXIT

# The prefixes are made while the trees build (wine-run.sh makes any that is
# still missing when its first test starts).
prefixes=()
DISPLAY=$TREELACE_DISPLAY_WIN32 "$here/wine-prefix.sh" "$build/i686/wineprefix" win32 </dev/null &
prefixes+=($!)
DISPLAY=$TREELACE_DISPLAY_WIN64 "$here/wine-prefix.sh" "$build/x86_64/wineprefix" win64 </dev/null &
prefixes+=($!)
source "$here/build-tree.sh"
build_tree "$build"
wait "${prefixes[@]}" || true

cd "$build"
# A test that fails is run once more, and every such retry is named at the
# end: a test that passes only on its second run is a fault to find.
log=$build/Testing/test-run.log
mkdir -p "$(dirname "$log")"
status=0
ctest --output-on-failure -j "$(nproc)" --timeout 900 --repeat until-pass:2 </dev/null 2>&1 | tee "$log" \
    || status=${PIPESTATUS[0]}
"$here/retried-tests.sh" "$log"
exit "$status"
