#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the demo need.
# Quick and quiet when everything is already present; `apt-get update` only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # Qt (only the modules the player uses)
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qt6-svg-dev libqt6svg6
  # engine libraries
  libboost-dev libssl-dev openssl libsqlite3-dev sqlite3 libcurl4-openssl-dev curl rapidjson-dev
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev
  libfaad-dev libopus-dev libmpg123-dev libjpeg62-turbo-dev libexif-dev
  zlib1g-dev libminizip-dev libpulse-dev libasound2-dev libpng-dev
  # sound server and desktop for headless tests and the demo
  pulseaudio pulseaudio-utils libasound2-plugins xvfb xauth fonts-noto-cjk
  dbus x11-apps imagemagick trayer playerctl xdg-utils libxcb1-dev
  # desktop integration and packaging: icon renders, desktop-entry and AppStream checks, the .deb
  librsvg2-bin desktop-file-utils appstream dpkg-dev fakeroot
  # encoders the container tests use to make real-world fixtures
  ffmpeg lame flac vorbis-tools
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
