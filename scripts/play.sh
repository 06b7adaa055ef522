#!/usr/bin/env bash
# Builds Zorbex and runs the game (in the current directory, where it keeps
# controls.dat and zorbex.hsf).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target zorbex
exec "$root/build/zorbex"
