#!/usr/bin/env bash
# Compares each deliverable's import table with its committed list of allowed
# imports, and checks that the library exports its entry points by plain name.
#   scripts/check-binaries.sh OBJDUMP LIST_DIR Treelace.dll TLUninst.exe
# LIST_DIR/<binary>.txt holds one "dll function" a line ('#' starts a comment).
# Every entry has been checked by hand to exist on the oldest system of the
# build; a change to the imports fails until the list is reviewed and updated.
set -euo pipefail
objdump=$1 lists=$2
shift 2
status=0

imports_of() {
    "$objdump" -p "$1" | awk '/DLL Name:/ {dll = tolower($3); next} /^$/ {dll = ""}
                              dll && /^\t[0-9a-f]+\t/ {print dll, $NF}' | sort -u
}
allowed_in() {
    sed 's/#.*//' "$1" | awk 'NF {print tolower($1), $2}' | sort -u
}

for binary in "$@"; do
    name=$(basename "$binary")
    list=$lists/$name.txt
    if [ ! -f "$list" ]; then
        echo "FAIL: $name has no list of allowed imports ($list)"; status=1; continue
    fi
    unlisted=$(comm -23 <(imports_of "$binary") <(allowed_in "$list"))
    unused=$(comm -13 <(imports_of "$binary") <(allowed_in "$list"))
    if [ -n "$unlisted" ]; then
        status=1
        echo "FAIL: $name imports what $list does not allow (look it up at run time where the"
        echo "oldest system lacks it, see base/system_function.h; otherwise review and list it):"
        sed 's/^/    /' <<<"$unlisted"
    fi
    if [ -n "$unused" ]; then
        status=1
        echo "FAIL: $list allows what $name no longer imports (remove it from the list):"
        sed 's/^/    /' <<<"$unused"
    fi
    echo "$name: $(imports_of "$binary" | wc -l) imports"
done

library=$1
exports=$("$objdump" -p "$library" | awk '/\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && /^\t\[/ {print $NF} t && /^$/ {t=0}')
echo "Treelace.dll exports: $(echo $exports)"
for name in DllGetClassObject DllCanUnloadNow DllRegisterServer DllUnregisterServer Snugbar; do
    grep -qx "$name" <<<"$exports" || { echo "FAIL: $name not exported by plain name"; status=1; }
done
exit $status
