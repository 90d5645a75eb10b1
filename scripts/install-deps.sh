#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs every Debian package the project needs to build, test and run.
set -euo pipefail

packages=(
    cmake g++ pkg-config make ccache
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-wayland libgl-dev libxcb1-dev
    qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
    libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
    clang libclang-rt-14-dev
    xvfb xauth trayer x11-utils xdotool imagemagick
    openbox dbus-daemon dbus-bin python3-dbus python3-gi weston
    desktop-file-utils appstream dpkg-dev groff-base man-db lintian systemd
    libpipewire-0.3-dev libspa-0.2-dev libudev-dev libasound2-dev
    pipewire pipewire-bin wireplumber umockdev libumockdev-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
