#!/usr/bin/env bash
# Configures and builds into build/ (or $QINGHE_BUILD_DIR); extra arguments go to cmake.
# QINGHE_BUILD_TARGETS names the targets to build (all when empty). A configured build folder
# is not configured again unless arguments are given: the build tool reruns CMake by itself
# when a CMakeLists.txt changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QINGHE_BUILD_DIR:-$root/build}
targets=()
[[ -n ${QINGHE_BUILD_TARGETS:-} ]] && targets=(--target ${QINGHE_BUILD_TARGETS})
if [[ ! -f $build/CMakeCache.txt ]]; then
    generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    cmake -S "$root" -B "$build" "${generator[@]}" "$@" >/dev/null
elif (($#)); then
    cmake -S "$root" -B "$build" "$@" >/dev/null
fi
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
