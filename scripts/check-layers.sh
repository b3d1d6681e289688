#!/usr/bin/env bash
# Checks that the product's folders include one another downwards only: a
# file may include headers of its own folder and of folders of a lower layer.
#   scripts/check-layers.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# layer of each product folder; the uninstaller is a program of its own and
# shares only the base with the library
declare -A layer=(
    [base]=0
    [settings]=1 [uninstaller]=1
    [shell]=2 [statusbar]=2
    [menus]=3
    [commands]=4
    [server]=5
)

status=0
for folder in "${!layer[@]}"; do
    for file in "$folder"/*.cpp "$folder"/*.h "$folder"/*.rc; do
        [ -f "$file" ] || continue
        while IFS= read -r line; do
            target=$(sed -E 's/^#include "(\.\.\/)?([a-z_]+)\/.*/\2/' <<<"$line")
            [ "$target" = "$folder" ] && continue
            if [ -z "${layer[$target]+set}" ]; then
                echo "FAIL: $file includes outside the product's folders: $line"; status=1
            elif [ "${layer[$target]}" -ge "${layer[$folder]}" ]; then
                echo "FAIL: $file (layer ${layer[$folder]}) includes $target (layer ${layer[$target]}): $line"
                status=1
            fi
        done < <(grep -E '^#include "(\.\./)?[a-z_]+/' "$file" || true)
    done
done
[ $status -eq 0 ] && echo "folders include downwards only"
exit $status
