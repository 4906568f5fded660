#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages the console needs to build, test and run, if missing.
# With --tests it adds what only the tests need; with package names as arguments it installs
# those instead, if missing.
set -euo pipefail

default_packages=(
  build-essential cmake
  qt6-base-dev qt6-serialport-dev libqt6serialport6 libgl-dev
  libqcustomplot-dev
  xvfb xauth imagemagick x11-utils
  fonts-dejavu-core
  tshark
)
# The tests of network lines run a real ser2net on the loopback, on ports of their own. On a
# machine with systemd, Debian also starts ser2net as a service with /etc/ser2net.yaml.
test_packages=(ser2net)
if [ "${1:-}" = "--tests" ]; then
  packages=("${default_packages[@]}" "${test_packages[@]}")
elif [ $# -gt 0 ]; then
  packages=("$@")
else
  packages=("${default_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
# tshark asks whether non-root users may capture; the tests only read files.
if printf '%s\n' "${missing[@]}" | grep -qx tshark; then
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $sudo debconf-set-selections
fi
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
