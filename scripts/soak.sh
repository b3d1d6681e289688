#!/usr/bin/env bash
# The long robustness runs that CI leaves out, for both architectures, each in
# its tree's prefix on a private Xvfb display: 500 three-level cascades and
# 100 entries' own menus through the host with real input, and a folder of
# 70,000 entries (C:\treelace-soak in the prefix, made on the Linux side on the
# first run and reused: through Wine each new file scans the folder first).
# About five minutes per architecture (the large folder takes two of them).
#   scripts/soak.sh [BUILD_DIR] [soak_robustness options, e.g. --gtest_filter=Soak.AHundred*]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=$source_dir/build
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
source "$here/build-tree.sh"
build_tree "$build" windows-i686 windows-x86_64 >/dev/null

source "$here/xvfb.sh"
start_xvfb
trap 'stop_wine "$build"; stop_xvfb' EXIT

echo "machine: $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GiB; $(wine --version);" \
     "load $(cut -d' ' -f1-3 /proc/loadavg)"
large_entries=70000
make_large_folder() {
    local folder=$1/drive_c/treelace-soak/large-$large_entries
    [ -e "$folder.complete" ] && return
    rm -rf "$folder"
    mkdir -p "$folder"
    (cd "$folder" && seq -f 'e%05g.txt' 0 $((large_entries - 1)) | xargs touch)
    touch "$folder.complete"
}

status=0
for arch in i686 x86_64; do
    tree=$build/$arch
    [ "$arch" = i686 ] && wine_arch=win32 || wine_arch=win64
    echo "== $arch"
    "$here/wine-prefix.sh" "$tree/wineprefix" "$wine_arch"
    make_large_folder "$tree/wineprefix"
    (
        export TREELACE_DLL=$tree/Treelace.dll TREELACE_HOST=$tree/TLHost.exe
        export TREELACE_UNINST=$tree/uninstaller/TLUninst.exe
        export TREELACE_BUILD=$tree TREELACE_SOURCE=$source_dir TREELACE_ARCH=$arch
        "$here/wine-run.sh" "$tree/wineprefix" "$wine_arch" "$tree/soak_robustness.exe" "$@"
    ) || status=1
done
exit $status
