#!/usr/bin/env bash
# usage: scripts/play.sh [ZORBEX-OPTION]...
# Installs what is missing (scripts/install-deps.sh), builds the game and runs
# it with the options given (see build/zorbex --help). It keeps controls.dat
# and zorbex.hsf in build/play-data, wherever the command is typed.
set -euo pipefail
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target zorbex
exec "$root/build/zorbex" --data-dir "$root/build/play-data" "$@"
