#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run and test. Safe to run again:
# packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libwxgtk3.2-dev libgtk-3-dev libglu1-mesa-dev libx11-dev libxext-dev libxcb-glx0-dev libcairo2-dev
  libxcb-shm0-dev libx11-xcb-dev libxcomposite-dev
  libssl-dev openssl
  libprotobuf-dev protobuf-compiler
  portaudio19-dev libvorbisidec-dev libogg-dev
  zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils iproute2
  libxml2-utils python3 locales curl gzip
  clang libclang-rt-14-dev lld
  fonts-dejavu-core imagemagick xclip
  pulseaudio pulseaudio-utils libasound2-plugins alsa-utils vorbis-tools sox
  xterm tintin++
  i3-wm openbox fluxbox icewm xfwm4 xcompmgr dbus-daemon
  at-spi2-core gir1.2-atspi-2.0 python3-gi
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

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
