#!/usr/bin/env bash
# Creates the Wine prefix of a build tree once and starts its persistent
# wineserver. Safe to call from several test processes at once.
#   scripts/wine-prefix.sh PREFIX_DIR WINEARCH [DPI]
# A prefix made with a DPI other than 96 keeps that system DPI (LogPixels)
# for good: each DPI has a prefix of its own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh" "$1" "$2"
dpi=${3:-96}

mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9

if [ ! -f "$WINEPREFIX/.treelace-ready" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$HOME"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    # no window manager here: unmanaged windows, and one virtual desktop so
    # that focus and synthetic input behave; a crash ends its process with a
    # backtrace instead of a dialog nobody answers, which held the test until
    # its timeout
    cat > "$WINEPREFIX/treelace.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
"Decorated"="N"

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1024x768"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
REG
    if [ "$dpi" != 96 ]; then
        # read by Wine from either place, depending on its version
        cat >> "$WINEPREFIX/treelace.reg" <<REG

[HKEY_CURRENT_USER\Control Panel\Desktop]
"LogPixels"=dword:$(printf '%08x' "$dpi")

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts]
"LogPixels"=dword:$(printf '%08x' "$dpi")
REG
    fi
    wine regedit /S "$WINEPREFIX/treelace.reg" >/dev/null 2>&1
    wineserver -w
    # the user's shell folders are symlinks into HOME: make them real folders
    # of the prefix so that the desktop lists only what the tests put there
    for d in "$WINEPREFIX"/drive_c/users/*/; do
        for link in "$d"*; do
            if [ -L "$link" ]; then rm -f "$link"; mkdir -p "$link"; fi
        done
    done
    touch "$WINEPREFIX/.treelace-ready"
fi

# Wine keeps the Recycle Bin in the XDG trash under HOME. Without one the bin
# cannot be listed, and Wine's bin then frees a block it never allocated on
# its way out of EnumObjects, which corrupts the heap of the test that listed
# it (a cascade of the desktop lists it). Kept outside the first-time setup so
# that prefixes made before have it too.
mkdir -p "$HOME/.local/share/Trash/files" "$HOME/.local/share/Trash/info"

# A persistent server spares every test the start-up of Wine. Its helper
# processes (services, devices) are started here, with no output, so that they
# never hold a test's output pipe open.
exec 9>&-
if ! wineserver -k0 2>/dev/null; then
    wineserver -p </dev/null >/dev/null 2>&1 || true
    wine wineboot </dev/null >/dev/null 2>&1 || true
fi
