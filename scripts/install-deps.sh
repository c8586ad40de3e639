#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running, testing and packaging Velmora need,
# when missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-declarative-dev libgl-dev
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
    qml6-module-qt-labs-folderlistmodel qml6-module-qtqml-workerscript qml6-module-qtqml
    qml6-module-qttest qml6-module-qtqml-models
    libqt6svg6 nlohmann-json3-dev libicu-dev libical-dev
    fonts-dejavu-core fonts-noto-color-emoji fonts-material-design-icons-iconfont
    xvfb xauth
    python3-pyatspi at-spi2-core dbus dbus-daemon xdotool
    dpkg-dev file desktop-file-utils appstream lintian
    radicale vdirsyncer unison
    tzdata
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# No recommends: a desktop theme would replace the Qt Quick dialogs' look.
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
