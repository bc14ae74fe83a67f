#!/usr/bin/env bash
# Sets up, builds the program and starts 青禾通讯录 from its run-time folder. A first start
# asks for the first user in the "创建通讯录" dialog.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
QINGHE_BUILD_TARGETS="qinghe qinghe-newdb qinghe-contacts" "$root/scripts/build.sh"
bin=${QINGHE_BUILD_DIR:-$root/build}/bin
# Chromium refuses to start as root with its sandbox on; everyone else keeps it.
if [[ $(id -u) -eq 0 ]]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
cd "$bin"
exec ./qinghe
