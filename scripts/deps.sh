#!/usr/bin/env bash
# Installs what building and testing need on Debian 12; quick when all is there.
set -euo pipefail
pkgs=(cmake ninja-build ccache g++ clang lld libclang-rt-14-dev zlib1g-dev libgtest-dev
      libbenchmark-dev libexpat1-dev libpugixml-dev libcjson-dev libxml2-utils binutils
      zip unzip python3 libcurl4 libedit2 procps coreutils
      libssl-dev libtiff-tools qpdf poppler-utils python3-pil libjpeg-dev libtiff-dev file usbutils udev)
# One query for all (the installed ones), then the rest are missing.
# dpkg-query fails when any of them was never installed: that is the case
# this query is for, so its status is not the script's.
installed=" $( { dpkg-query -W -f='${Package} ${Status}\n' "${pkgs[@]}" 2>/dev/null || true; } |
  awk '$4 == "installed" { printf "%s ", $1 }') "
missing=()
for p in "${pkgs[@]}"; do
  [[ $installed == *" $p "* ]] || missing+=("$p")
done
# Nothing missing: the package manager is not called at all (it would take
# its lock, which another set-up may hold).
[ ${#missing[@]} -gt 0 ] || exit 0
SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
# Another set-up (a second clone's run.sh or test.sh) may hold the package
# lock: wait for it, up to 10 minutes, rather than fail at once. The lock
# timeout covers dpkg's lock; the package lists' lock has none, so the
# update is tried again while another one holds it.
lock=(-o DPkg::Lock::Timeout=600)
for try in $(seq 60); do
  $SUDO apt-get "${lock[@]}" update -qq && break
  [ "$try" -lt 60 ] || exit 1
  sleep 10
done
$SUDO apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
