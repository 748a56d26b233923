#!/usr/bin/env bash
# stage.sh BUILD ROOT: installs the built tree BUILD below the folder ROOT as
# a package would, through the install rules (cmake --install with
# DESTDIR=ROOT and the prefix /usr): the product (driver.so, scanprobe and
# the profiles in ROOT/opt/<brand>/<model>/lib, the installation step in
# ROOT/usr/libexec/scandriver) and the stand-ins of the outside components
# (the component "standins", which a package leaves out). Then, as root, the
# installed installation step lays out ROOT's shared folders, as a package's
# post-installation does; without root the installation is this user's
# alone. The main job's scripts make their roots with it.
set -euo pipefail
build=$1 root=$2
for component in driver standins; do
  DESTDIR=$root cmake --install "$build" --prefix /usr --component "$component" >/dev/null
done
if [ "$(id -u)" = 0 ]; then
  bash "$root/usr/libexec/scandriver/install.sh" "$root"
else
  echo "not root: no shared folders laid out (the installation is this user's alone)"
fi
