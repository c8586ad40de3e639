#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh built: its name, its file list against
# expected-files.txt, its Depends line, and then the unpacked tree with check_installed_tree.sh.
# Usage: check_deb.sh PACKAGE.deb
set -euo pipefail
deb="${1:?usage: check_deb.sh PACKAGE.deb}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

version="$(dpkg-deb -f "$deb" Version)"
arch="$(dpkg-deb -f "$deb" Architecture)"
[ "$(dpkg-deb -f "$deb" Package)" = velmora ] || fail "package name is $(dpkg-deb -f "$deb" Package)"
[ "$(basename "$deb")" = "velmora_${version}_${arch}.deb" ] || fail "file name $(basename "$deb") is not velmora_${version}_${arch}.deb"

# Files and links only: the folders of the prefix are shared with every other package.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | LC_ALL=C sort > "$work/files"
if ! diff -u "$here/expected-files.txt" "$work/files"; then
    fail "the file list differs from expected-files.txt (- expected, + packaged)"
fi

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
# Found by running the installed program (README): the libraries it links, the QML modules
# and the fonts it loads.
for p in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6qml6 libqt6quick6 libqt6quickcontrols2-6 \
         qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates \
         qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript \
         qml6-module-qtqml qml6-module-qtqml-models qml6-module-qt-labs-folderlistmodel \
         fonts-noto-color-emoji fonts-material-design-icons-iconfont; do
    echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (|].*//' | grep -qx "$p" || fail "Depends lacks $p"
done
echo "$depends" | grep -q -- '-dev\b' && fail "Depends names a development package"

dpkg-deb -x "$deb" "$work/unpacked"
bash "$here/check_installed_tree.sh" "$work/unpacked/usr" no-traces || fail "the unpacked tree failed its checks"

if [ "$failures" -ne 0 ]; then
    echo "package check: $failures failure(s)"
    exit 1
fi
echo "package checked: $deb"
