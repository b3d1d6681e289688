#!/usr/bin/env bash
# Runs every libFuzzer target for a while (clang, ASan + UBSan) and keeps new
# inputs in the target's corpus, which ctest replays.
#   scripts/fuzz.sh [SECONDS_PER_TARGET [TARGET...]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-180}
shift || true
only=" $* "
out="$root/build/fuzz"
mkdir -p "$out"
declare -A sources=(
    [idlist]="shell/idlist.cpp"
    [extension_list]="settings/item_filter.cpp"
    [cida]="shell/cida_reader.cpp shell/idlist.cpp"
)
for source in "$root"/tests/fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp); name=${name#fuzz_}
    [ "$only" = "  " ] || [[ "$only" == *" $name "* ]] || continue
    extra=""
    for file in ${sources[$name]:-}; do extra+=" $root/$file"; done
    clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I"$root" \
        "$source" $extra -o "$out/fuzz_$name"
    mkdir -p "$root/tests/fuzz/corpus/$name" "$out/findings-$name"
    "$out/fuzz_$name" -max_total_time="$seconds" -artifact_prefix="$out/findings-$name/" \
        "$root/tests/fuzz/corpus/$name"
    # keep the corpus small: only inputs that add coverage
    mkdir -p "$out/merged-$name"
    "$out/fuzz_$name" -merge=1 "$out/merged-$name" "$root/tests/fuzz/corpus/$name" >/dev/null 2>&1
    rm -rf "$root/tests/fuzz/corpus/$name"
    mv "$out/merged-$name" "$root/tests/fuzz/corpus/$name"
done
