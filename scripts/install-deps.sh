#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing. A line on the
# network is tested against real peers: ser2net as a serial server, pymodbus's Modbus TCP server
# (whose server needs python3-serial-asyncio, only a recommendation of python3-pymodbus), mbpoll;
# a peer that vanishes without a word in a network namespace of the test's own (iproute2's ip).
set -euo pipefail
packages=(cmake ninja-build g++ make pkg-config git qt6-base-dev qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev libmodbus-dev fonts-noto-cjk libgl-dev
          qt6-l10n-tools qt6-tools-dev qt6-tools-dev-tools qt6-translations-l10n
          clang-format clang-tidy desktop-file-utils appstream dpkg-dev file lintian man-db
          libmosquitto-dev libssl-dev prometheus-cpp-dev libcivetweb-dev mosquitto mosquitto-clients prometheus openssl python3
          ser2net python3-pymodbus python3-serial-asyncio mbpoll systemd iproute2 "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
