#!/usr/bin/env bash
# Installs what is missing, builds the native unit tests and both Windows
# builds (i686 and x86_64), and runs every test: native, and under Wine. The
# two architectures run their Wine tests at the same time, each in its own
# prefix on its own private Xvfb display.
#   scripts/test.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
source "$here/build-tree.sh"
build_tree "${1:-$source_dir/build}"

source "$here/xvfb.sh"
start_xvfb TREELACE_DISPLAY_WIN32
start_xvfb TREELACE_DISPLAY_WIN64
trap 'stop_wine "$build"; stop_xvfb' EXIT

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
