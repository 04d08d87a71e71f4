#!/usr/bin/env bash
# Installs every Debian package the project needs; only what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libsdl2-dev libsdl2-mixer-dev libv4l-dev libcairo2-dev libpango1.0-dev librsvg2-dev
  libjpeg62-turbo-dev libturbojpeg0-dev
  libpugixml-dev libasio-dev libmsgpack-cxx-dev
  libcurl4-openssl-dev libtag1-dev
  libcli11-dev libtomlplusplus-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  fontconfig fonts-freefont-ttf fonts-dancingscript fonts-liberation2 fonts-dejavu-core
  lame sox libsox-fmt-mp3 id3v2 python3 iproute2
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
