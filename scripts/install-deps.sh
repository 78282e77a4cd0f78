#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Vantrel needs, when missing.
# Safe to run again: it only calls apt-get when something is absent.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  libzip-dev zlib1g-dev libssl-dev openssl mosquitto mosquitto-clients libmosquitto-dev libsqlcipher-dev sqlcipher
  libudev-dev libgsf-1-dev libglib2.0-dev libyaml-cpp-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-wqy-microhei qt6-translations-l10n xvfb xauth zip unzip clang-format python3-olefile attr libxcb1-dev
  libxkbcommon-x11-0 libxcb-cursor0 dbus libsystemd-dev
  dpkg-dev fakeroot lintian nodejs iproute2
  libreoffice-writer-nogui libreoffice-calc-nogui
  openbox xdotool x11-utils x11-xkb-utils x11-xserver-utils pcmanfm file imagemagick x11-apps
  clang libclang-rt-14-dev ccache
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
