#!/usr/bin/env bash
# Configures and builds into build/ (or $QINGHE_BUILD_DIR); extra arguments go to cmake.
# QINGHE_BUILD_TARGETS names the targets to build (all when empty).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QINGHE_BUILD_DIR:-$root/build}
targets=()
[[ -n ${QINGHE_BUILD_TARGETS:-} ]] && targets=(--target ${QINGHE_BUILD_TARGETS})
cmake -S "$root" -B "$build" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
