# Sourced: installs what is missing, then configures and builds a build tree.
#   build_tree DIR [TARGET...]   (no target: everything)
# Leaves the tree's absolute path in `build`.
build_tree() {
    local dir=$1 scripts source_dir targets=()
    shift
    [ $# -gt 0 ] && targets=(--target "$@")
    scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    source_dir=$(dirname "$scripts")
    mkdir -p "$dir"
    build=$(cd "$dir" && pwd)
    "$scripts/install-deps.sh"
    cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j "$(nproc)" "${targets[@]}"
}
