#!/usr/bin/env bash
# Builds the program and its command-line tools in the existing build folder and makes the
# Debian package from them: build/package/qinghe_<version>_<arch>.deb (its path is printed last).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QINGHE_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
QINGHE_BUILD_TARGETS="qinghe qinghe-newdb qinghe-contacts" "$root/scripts/build.sh"
cd "$build"
cpack -G DEB -B "$build/package" >/dev/null
ls "$build"/package/qinghe_*.deb
