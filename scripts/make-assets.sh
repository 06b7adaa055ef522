#!/usr/bin/env bash
# usage: scripts/make-assets.sh [images|levels|sounds|icons]...
# Regenerates every image, level picture, sound, tune and desktop icon under
# assets/ (and the manifest) with tools/assetgen, and writes
# build/contact-sheet.png for review. The output is the same on every run. Name
# parts to make only those.
set -euo pipefail
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S . -B "$build" -G Ninja
fi
cmake --build "$build" --target assetgen
"$build/tools/assetgen" assets "$build/contact-sheet.png" "$@"
echo "make-assets: done; review $build/contact-sheet.png"
