#!/usr/bin/env bash
# Checks that the deliverables import system DLLs only and that the library
# exports its entry points by plain name.
#   scripts/check-binaries.sh OBJDUMP Treelace.dll TLUninst.exe
set -euo pipefail
objdump=$1; shift
system='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|msvcrt|shlwapi)\.dll$'
status=0
for binary in "$@"; do
    imports=$("$objdump" -p "$binary" | awk '/DLL Name:/ {print tolower($3)}')
    for dll in $imports; do
        if ! [[ $dll =~ $system ]]; then
            echo "FAIL: $(basename "$binary") imports $dll"; status=1
        fi
    done
    echo "$(basename "$binary") imports: $(echo $imports)"
done
library=$1
exports=$("$objdump" -p "$library" | awk '/\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && /^\t\[/ {print $NF} t && /^$/ {t=0}')
echo "Treelace.dll exports: $(echo $exports)"
for name in DllGetClassObject DllCanUnloadNow DllRegisterServer DllUnregisterServer Snugbar ${TREELACE_EXTRA_EXPORTS:-}; do
    grep -qx "$name" <<<"$exports" || { echo "FAIL: $name not exported by plain name"; status=1; }
done
exit $status
