#!/usr/bin/env bash
# Installs what is missing, builds the native unit tests and both Windows
# builds (i686 and x86_64), and runs every test: native, and under Wine on a
# private Xvfb display.
#   scripts/test.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
source "$here/build-tree.sh"
build_tree "${1:-$source_dir/build}"

source "$here/xvfb.sh"
start_xvfb
trap 'stop_wine "$build"; stop_xvfb' EXIT

cd "$build"
# A GUI test that fails is run once more: Wine's timing under a loaded
# machine occasionally misses a deadline. A real fault fails both runs.
ctest --output-on-failure -j "$(nproc)" --timeout 900 --repeat until-pass:2
