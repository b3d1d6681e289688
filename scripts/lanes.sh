# Sourced: the lanes in which the Wine tests of one architecture run at once.
# Each lane has a private Xvfb display and a prefix of its own, so that two
# tests in two lanes share no registry, folders, wineserver or screen.
# scripts/test.sh runs each architecture's tests with as many jobs as it has
# lanes, and wine-run.sh takes the first lane that no other test holds (a lock
# file per lane in TREELACE_LANE_LOCKS), so a job always finds one free.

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

# Takes a free lane of the architecture $1 (win32, win64) among $2 lanes and
# leaves its number in `taken_lane`; the lock stays held on descriptor 9 of
# the calling shell until it ends (so not in a subshell). Fails when no lane frees within a minute: a job holds a lane
# only while its test runs, so a lane stays busy that long only when more jobs
# run than there are lanes.
take_lane() {
    local arch=$1 count=$2 lane attempt
    mkdir -p "$TREELACE_LANE_LOCKS"
    for ((attempt = 0; attempt < 600; ++attempt)); do
        for ((lane = 0; lane < count; ++lane)); do
            exec 9>"$TREELACE_LANE_LOCKS/$arch-$lane.lock"
            if flock -n 9; then
                taken_lane=$lane
                return 0
            fi
        done
        exec 9>&-
        sleep 0.1
    done
    echo "wine-run: no free lane of $count for $arch in $TREELACE_LANE_LOCKS" >&2
    return 1
}

# The displays of the lanes of the Wine architecture $1 (win32, win64), in
# lane order, from the list scripts/test.sh exports in TREELACE_DISPLAYS_WIN32
# / _WIN64; none when there is no such list.
lane_displays() {
    local variable="TREELACE_DISPLAYS_${1^^}"
    echo "${!variable:-}"
}
