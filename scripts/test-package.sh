#!/usr/bin/env bash
# Builds the Debian package from the existing build, checks its Depends and desktop files,
# installs it with apt-get, runs the installed program as an ordinary user with a fresh home
# folder (the engine's sandbox on), then removes the package and checks the user's data stays.
# Needs root (apt-get, a user of its own).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
user=qinghe-e2e

deb=$("$root/scripts/package.sh" | tail -n 1)
depends=$(dpkg-deb -f "$deb" Depends)
echo "package: $deb ($(du -k "$deb" | cut -f1) KiB)"
echo "Depends: $depends"
for needed in libqt6sql6-sqlite qt6-qpa-plugins fonts-noto-cjk fonts-babelstone-han qt6-translations-l10n libqt6webenginewidgets6; do
    grep -qw -- "$needed" <<<"$depends" || { echo "Depends lacks $needed" >&2; exit 1; }
done
# Pinyin search transliterates through ICU, whose package name carries its version.
grep -q 'libicu[0-9]' <<<"$depends" || { echo "Depends lacks libicu" >&2; exit 1; }

# The description speaks Chinese and English, and no line of it starts with a list's ";".
description=$(dpkg-deb -f "$deb" Description)
grep -q '通讯录' <<<"$description" || { echo "Description lacks its Chinese text" >&2; exit 1; }
grep -q 'address book' <<<"$description" || { echo "Description lacks its English text" >&2; exit 1; }
if grep -q '^ *;' <<<"$description"; then echo "a Description line starts with ;" >&2; exit 1; fi

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "$deb" >/dev/null
copyright=/usr/share/doc/qinghe/copyright
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
    { echo "$copyright is missing or not in the machine-readable format" >&2; exit 1; }
desktop-file-validate /usr/share/applications/org.qinghe.addressbook.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.qinghe.addressbook.metainfo.xml >/dev/null

id "$user" >/dev/null 2>&1 || useradd --no-create-home --shell /bin/bash "$user"
# Kept when a step fails, with the program's screenshot and output in it.
home=$(mktemp -d /tmp/qinghe-home.XXXXXX)
cp "$root"/tests/e2e/qinghe_driver.py "$root"/tests/e2e/installed_test.py "$home"/
chown -R "$user:" "$home"
runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 \
    python3 "$home/installed_test.py" /usr/bin/qinghe

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq qinghe >/dev/null
[[ -f $home/.local/share/qinghe/数据/ZeDeriza.mdb ]] || { echo "removing the package lost the user's data" >&2; exit 1; }
echo "package removed; the user's address book stays"
rm -rf "$home"
