#!/usr/bin/env bash
# Sets up, builds, makes the database on first use and starts 青禾通讯录.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
bin=${QINGHE_BUILD_DIR:-$root/build}/bin
[[ -f "$bin/数据/ZeDeriza.mdb" ]] || "$bin/qinghe-newdb"
# Chromium refuses to start as root with its sandbox on; everyone else keeps it.
if [[ $(id -u) -eq 0 ]]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
cd "$bin"
exec ./qinghe
