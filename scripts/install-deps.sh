#!/usr/bin/env bash
# usage: scripts/install-deps.sh
# Installs the Debian 12 packages that building, playing and testing Zorbex need
# (with apt-get; through sudo when not run as root). Safe to run again: it
# installs only what is missing and says what it installs.
set -euo pipefail
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac

packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libpng-dev zlib1g-dev libfreetype-dev
  libvorbis-dev libogg-dev libopenal-dev libopenal1
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool imagemagick sox ffmpeg
  fonts-jura fonts-dejavu-core
  php-cli php-sqlite3 php-xml php-pgsql php-fpm nginx postgresql chromium
  dpkg-dev desktop-file-utils appstream man-db lintian reuse python3-debian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
if ! { $SUDO apt-get update -qq && \
       $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; } </dev/null >"$log" 2>&1; then
  tail -n 30 "$log"
  echo "install-deps: apt-get failed (full log: $log)" >&2
  exit 1
fi
rm -f "$log"
echo "install-deps: done"
