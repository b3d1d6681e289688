#!/usr/bin/env bash
# Builds the i686 tree and runs the cascade benchmark under Wine on a private
# Xvfb display, in that tree's prefix. The fixture folders are made on the
# first run (C:\treelace-bench in the prefix) and reused afterwards. The i686
# build is measured: the population code is the same on both architectures.
#   scripts/bench.sh [BUILD_DIR] [bench_cascade options: --runs N --sizes ... --kinds ... --profile]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=$source_dir/build
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
source "$here/build-tree.sh"
build_tree "$build" windows-i686 >/dev/null
tree=$build/i686
prefix=$tree/wineprefix

source "$here/xvfb.sh"
start_xvfb
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; stop_xvfb' EXIT

"$here/wine-prefix.sh" "$prefix" win32
source "$here/wine-env.sh" "$prefix" win32
export TREELACE_DLL=$tree/Treelace.dll TREELACE_HOST=$tree/TLHost.exe TREELACE_UNINST=$tree/uninstaller/TLUninst.exe
export TREELACE_BUILD=$tree TREELACE_SOURCE=$source_dir TREELACE_ARCH=i686

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores," \
     "$(free -g | awk '/Mem:/ {print $2}') GiB; $(wine --version); load $(cut -d' ' -f1-3 /proc/loadavg)"
wine "$tree/bench_cascade.exe" "$@"
