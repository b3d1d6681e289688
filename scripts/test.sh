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
prefixes=()
lane_entries=()
for pair in i686:win32 x86_64:win64; do
    tree=${pair%:*} arch=${pair#*:}
    displays=() ids=()
    for ((lane = 0; lane < lanes; ++lane)); do
        start_xvfb lane_display_name
        displays+=("$lane_display_name")
        ids+=("{\"id\": \"$lane\", \"slots\": 1}")
        DISPLAY=$lane_display_name "$here/wine-prefix.sh" "$(lane_prefix "$build/$tree/wineprefix" "$lane")" "$arch" \
            </dev/null &
        prefixes+=($!)
    done
    export "TREELACE_DISPLAYS_${arch^^}=${displays[*]}"
    lane_entries+=("\"lane_$tree\": [$(IFS=,; echo "${ids[*]}")]")
done
source "$here/build-tree.sh"
build_tree "$build"
wait "${prefixes[@]}" || true
lanes_file=$build/Testing/lanes.json
mkdir -p "$(dirname "$lanes_file")"
echo "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{$(IFS=,; echo "${lane_entries[*]}")}]}" >"$lanes_file"

cd "$build"
# A test that fails is run once more, and every such retry is named at the
# end: a test that passes only on its second run is a fault to find.
log=$build/Testing/test-run.log
mkdir -p "$(dirname "$log")"
status=0
ctest --output-on-failure -j "$(nproc)" --resource-spec-file "$lanes_file" --timeout 900 --repeat until-pass:2 \
    </dev/null 2>&1 | tee "$log" || status=${PIPESTATUS[0]}
"$here/retried-tests.sh" "$log"
exit "$status"
