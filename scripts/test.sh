#!/usr/bin/env bash
# Installs what is missing, builds the native unit tests and both Windows
# builds (i686 and x86_64), and runs every test: native, and under Wine. The
# Wine tests of both architectures run at the same time, in several lanes per
# architecture (scripts/lanes.sh), each lane a private Xvfb display and a
# prefix of its own.
#   scripts/test.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
dir=${1:-$source_dir/build}
"$here/install-deps.sh"

source "$here/xvfb.sh"
source "$here/lanes.sh"
lanes=$(lane_count)
mkdir -p "$dir"
build=$(cd "$dir" && pwd)
trap 'stop_wine "$build"; stop_xvfb' EXIT

# Each architecture runs its Wine tests in $lanes lanes at once, each lane on
# a display of its own with a prefix of its own. The prefixes are made while
# the trees build (wine-run.sh makes any that is still missing when its first
# test starts).
export TREELACE_LANE_LOCKS=$build/Testing/lanes
prefixes=()
for pair in i686:win32 x86_64:win64; do
    tree=${pair%:*} arch=${pair#*:}
    displays=()
    for ((lane = 0; lane < lanes; ++lane)); do
        start_xvfb lane_display_name
        displays+=("$lane_display_name")
        DISPLAY=$lane_display_name "$here/wine-prefix.sh" "$(lane_prefix "$build/$tree/wineprefix" "$lane")" "$arch" \
            </dev/null &
        prefixes+=($!)
    done
    export "TREELACE_DISPLAYS_${arch^^}=${displays[*]}"
done
source "$here/build-tree.sh"
build_tree "$build"
wait "${prefixes[@]}" || true

# Three runs of ctest at once: the native tests, and the Wine tests of each
# architecture in its own tree with one job per lane. Their lines are shown
# as they come, marked with the run's name; each run's whole output stays in
# build/Testing/test-run-NAME.log. A test that fails is run once more, and
# every such retry is named at the end: a test that passes only on its second
# run is a fault to find.
run_ctest() {
    local name=$1 dir=$2 log=$build/Testing/test-run-$1.log
    shift 2
    (
        cd "$dir"
        status=0
        ctest --output-on-failure --timeout 900 --repeat until-pass:2 "$@" </dev/null 2>&1 || status=$?
        echo "$status" >"$log.status"
    ) | tee "$log" | sed -u "s/^/[$name] /"
}
native_jobs=$(($(nproc) - 2 * lanes))
[ "$native_jobs" -lt 1 ] && native_jobs=1
mkdir -p "$build/Testing"
run_ctest native "$build" -j "$native_jobs" -R '^native\.' &
runs=($!)
for tree in i686 x86_64; do
    run_ctest "$tree" "$build/$tree" -j "$lanes" &
    runs+=($!)
done
wait "${runs[@]}"
status=0
for name in native i686 x86_64; do
    log=$build/Testing/test-run-$name.log
    echo "$name: $(grep -E '^[0-9]+% tests passed' "$log" || echo 'no summary')"
    [ "$(cat "$log.status" 2>/dev/null || echo 1)" = 0 ] || status=1
    rm -f "$log.status"
done
"$here/retried-tests.sh" "$build"/Testing/test-run-{native,i686,x86_64}.log
exit "$status"
