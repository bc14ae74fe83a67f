#!/usr/bin/env bash
# Installs the Debian packages the project builds, runs and tests with, when any is missing.
set -euo pipefail

packages=(
    cmake g++ pkg-config ccache ninja-build
    qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libqt6sql6-sqlite libgl-dev
    nettle-dev libgtest-dev libicu-dev unicode-data qtkeychain-qt6-dev
    fonts-noto-cjk fonts-babelstone-han qt6-translations-l10n
    desktop-file-utils appstream dpkg-dev file
    xvfb xauth xdotool x11-utils sqlite3 python3
    # The sync tests run a real CardDAV server.
    python3-radicale
    # The fuzz targets: clang with its fuzzer and sanitizer run-times; time counts their CPU.
    clang libclang-rt-14-dev time
)

# One query for all of them: a start with nothing to install stays quick.
declare -A installed=()
while read -r p; do
    installed[$p]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
    sed -n 's/ install ok installed$//p' || true)
missing=()
for p in "${packages[@]}"; do
    [[ -n ${installed[$p]:-} ]] || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
