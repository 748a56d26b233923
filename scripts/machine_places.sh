#!/usr/bin/env bash
# machine_places.sh snapshot FILE | compare FILE: the names in the machine's
# own folders that the product writes to when nothing moves it (its shared
# root below /var, its installation below /opt, the scanner configuration
# and rules below /etc, and the user's home: ~/.scannerlogs, its hidden
# folders, the desktop, ~/.config, where the programs its log scripts run
# keep theirs). snapshot writes them to FILE; compare lists the names that
# are there now and were not in FILE and exits with 1 when there is any.
# scripts/test.sh takes a snapshot before the first tests run and compares
# after the last: tests write only below their own temporary folders.
#
# Looked at: every name directly in /var, /opt, /etc, $HOME and
# $HOME/.config (a new folder of the product's appears there first), and
# every name below the product's own folders that may be there already
# (/var/<brand>, /opt/<brand>, /etc/sane.d, /etc/udev/rules.d,
# ~/.scannerlogs, ~/.<brand>, ~/Desktop; the brands are zunar and those with
# a model installed, /opt/<brand>/<model>/lib). QVM_PLACES_ROOT stands in
# for / (the script's own tests use a temporary folder); names that cannot
# be read are passed over.
set -euo pipefail
usage() {
  echo "usage: $0 snapshot FILE | compare FILE" >&2
  exit 2
}
[ $# -eq 2 ] || usage
mode=$1 file=$2
root=${QVM_PLACES_ROOT:-}
home=${HOME:-}

places() {
  local brands=(zunar) lib brand dir
  shopt -s nullglob
  for lib in "$root"/opt/*/*/lib; do
    brand=$(basename "$(dirname "$(dirname "$lib")")")
    [[ " ${brands[*]} " == *" $brand "* ]] || brands+=("$brand")
  done
  local shallow=("$root/var" "$root/opt" "$root/etc")
  local deep=("$root/etc/sane.d" "$root/etc/udev/rules.d")
  for brand in "${brands[@]}"; do deep+=("$root/var/$brand" "$root/opt/$brand"); done
  if [ -n "$home" ]; then
    shallow+=("$home" "$home/.config")
    deep+=("$home/.scannerlogs" "$home/Desktop")
    for brand in "${brands[@]}"; do deep+=("$home/.$brand"); done
  fi
  {
    for dir in "${shallow[@]}"; do
      [ ! -d "$dir" ] || find "$dir" -mindepth 1 -maxdepth 1 2>/dev/null || true
    done
    for dir in "${deep[@]}"; do
      [ ! -d "$dir" ] || [ -L "$dir" ] || find "$dir" -mindepth 1 2>/dev/null || true
    done
  } | LC_ALL=C sort -u
}

case $mode in
  snapshot) places >"$file" ;;
  compare)
    [ -f "$file" ] || { echo "$0: no snapshot $file" >&2; exit 2; }
    new=$(places | LC_ALL=C comm -13 "$file" -)
    if [ -n "$new" ]; then
      echo "new in the machine's own folders since the snapshot (tests write only below their temporary folders):"
      sed 's/^/  /' <<<"$new"
      exit 1
    fi
    ;;
  *) usage ;;
esac
