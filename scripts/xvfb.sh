# Sourced: starting and stopping private X displays, and ending the Wine
# servers of a build tree.
[ -n "${XVFB_PIDS+set}" ] || XVFB_PIDS=()

# Starts an Xvfb on a free display and exports its name (":N") in the
# variable named by $1 (default DISPLAY). Every display started is ended by
# stop_xvfb.
start_xvfb() {
    local variable=${1:-DISPLAY} fdfile pid
    fdfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    pid=$!
    XVFB_PIDS+=("$pid")
    for _ in $(seq 100); do
        [ -s "$fdfile" ] && break
        sleep 0.1
    done
    if [ ! -s "$fdfile" ]; then
        rm -f "$fdfile"
        echo "xvfb: Xvfb did not report a display within 10 s" >&2
        return 1
    fi
    export "$variable=:$(head -n1 "$fdfile")"
    rm -f "$fdfile"
}

stop_xvfb() {
    local pid
    for pid in "${XVFB_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    XVFB_PIDS=()
}

stop_wine() {
    local build=$1 prefix
    for prefix in "$build"/*/wineprefix "$build"/*/wineprefix-*; do
        [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    done
}
