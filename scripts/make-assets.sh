#!/usr/bin/env bash
# Regenerates every image, level picture, sound, tune and desktop icon under
# assets/ (and the manifest) with tools/assetgen, and writes
# build/contact-sheet.png for review. The output is the same on every run. Pass
# images, levels, sounds or icons to make only those parts.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S . -B "$build" -G Ninja
fi
cmake --build "$build" --target assetgen
"$build/tools/assetgen" assets "$build/contact-sheet.png" "$@"
echo "make-assets: done; review $build/contact-sheet.png"
