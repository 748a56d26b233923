#!/usr/bin/env bash
# Installs what building and testing need on Debian 12; quick when all is there.
set -euo pipefail
pkgs=(cmake ninja-build ccache g++ clang lld libclang-rt-14-dev zlib1g-dev libgtest-dev
      libbenchmark-dev libexpat1-dev libpugixml-dev libcjson-dev libxml2-utils binutils
      zip unzip python3 libcurl4 libedit2 procps coreutils
      libssl-dev libtiff-tools qpdf poppler-utils python3-pil libjpeg-dev libtiff-dev file usbutils udev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
