# Sourced: the lanes in which the Wine tests of one architecture run at once.
# Each lane has a private Xvfb display and a prefix of its own, so that two
# tests in two lanes share no registry, folders, wineserver or screen. ctest
# hands each Wine test a free lane through its resource allocation: every Wine
# test asks for one "lane_<arch>" (tests/windows_tests.cmake) and
# scripts/test.sh writes the file of resources that lists the lanes.

# Lanes per architecture: TREELACE_LANES, else one for every four cores, at
# most four. A Wine test keeps well under a core busy, but timing-sensitive
# menu tests must not starve.
lane_count() {
    local cores
    if [ -n "${TREELACE_LANES:-}" ]; then
        echo "$TREELACE_LANES"
        return
    fi
    cores=$(nproc)
    local lanes=$(((cores + 3) / 4))
    [ "$lanes" -gt 4 ] && lanes=4
    echo "$lanes"
}

# The prefix of lane $2 for the prefix $1: lane 0 is $1 itself, the prefix
# that the demo, the benchmark and the soak runs use as well.
lane_prefix() {
    if [ "$2" = 0 ]; then
        echo "$1"
    else
        echo "$1-lane$2"
    fi
}

# The lane ctest gave the running test, from CTEST_RESOURCE_GROUP_0 and its
# allocation ("id:N,slots:1"); 0 when ctest runs without the lanes.
allocated_lane() {
    if [ "${CTEST_RESOURCE_GROUP_COUNT:-0}" -lt 1 ]; then
        echo 0
        return
    fi
    local allocation="CTEST_RESOURCE_GROUP_0_${CTEST_RESOURCE_GROUP_0^^}" lane
    lane=${!allocation#id:}
    echo "${lane%%,*}"
}

# The display of lane $2 for the Wine architecture $1 (win32, win64), from the
# list scripts/test.sh exports in TREELACE_DISPLAYS_WIN32 / _WIN64; empty when
# there is no such list.
lane_display() {
    local variable="TREELACE_DISPLAYS_${1^^}" displays
    read -r -a displays <<<"${!variable:-}"
    echo "${displays[$2]:-}"
}
