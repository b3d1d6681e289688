#!/usr/bin/env bash
# Builds Treelace and shows it at work: registers the library in the Wine
# prefix of the i686 build and opens, through the context menu host, the
# context menu of a sample folder, walking into the "Treelace" entry and two
# levels of its cascade. The screen is saved as BUILD_DIR/demo.png (BMP when
# ImageMagick is missing). With DISPLAY set the menu shows there live;
# otherwise on a private Xvfb. --interactive then leaves the host's window
# open: right-click it for the sample folder's menu, close it to end.
#   scripts/demo.sh [--interactive] [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
interactive=0
if [ "${1:-}" = "--interactive" ]; then interactive=1; shift; fi
source "$here/build-tree.sh"
build_tree "${1:-$source_dir/build}" windows-i686
tree=$build/i686
prefix=$tree/wineprefix
menu_x=240 menu_y=160
hold_ms=0

source "$here/xvfb.sh"
if [ -z "${DISPLAY:-}" ]; then
    start_xvfb
else
    hold_ms=5000  # someone is watching
fi
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; stop_xvfb' EXIT

"$here/wine-prefix.sh" "$prefix" win32
source "$here/wine-env.sh" "$prefix" win32

windows_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

sample_name="Treelace Sample"
sample=$WINEPREFIX/drive_c/$sample_name
rm -rf "$sample"
mkdir -p "$sample/Documents/Letters" "$sample/Documents/Recipes" "$sample/Music" "$sample/Pictures/Holidays"
echo "Dear Marrowby," > "$sample/Documents/Letters/thanks.txt"
echo "flour, water, salt" > "$sample/Documents/Recipes/bread.txt"
echo "todo" > "$sample/Documents/todo.txt"
echo "readme" > "$sample/readme.txt"
touch "$sample/Pictures/Holidays/beach.bmp" "$sample/Music/song.mid"

wine regsvr32 /s "$(windows_path "$tree/Treelace.dll")"
echo "registered $tree/Treelace.dll in $prefix"

rm -f "$build/screenshots/demo.bmp"
steps=(/select Treelace /keys right,right /screenshot demo)
[ "$hold_ms" -gt 0 ] && steps+=(/wait "$hold_ms")
status=0
TREELACE_BUILD=$build wine "$tree/TLHost.exe" /open "C:\\$sample_name" "$menu_x" "$menu_y" \
    "${steps[@]}" /exit-after 120000 || status=$?
case $status in
    0) ;;
    2) echo "note: the menu has no \"Treelace\" entry yet; the screenshot shows the shell's own entries" ;;
    *) echo "the host failed (exit code $status)" >&2; exit "$status" ;;
esac

shot=$build/screenshots/demo.bmp
[ -f "$shot" ] || { echo "no screenshot was saved" >&2; exit 1; }
if command -v convert >/dev/null; then
    convert "$shot" "$build/demo.png"
    shot=$build/demo.png
fi
echo "screenshot: $shot"

if [ "$interactive" -eq 1 ]; then
    echo "right-click the host's window for the menu of C:\\$sample_name; close the window to end"
    wine "$tree/TLHost.exe" "C:\\$sample_name"
fi
