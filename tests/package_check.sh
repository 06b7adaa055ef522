#!/usr/bin/env bash
# Makes the Debian package from an already built tree (cpack only installs, it
# never builds), unpacks it into a temporary root and checks what it holds:
# computed dependencies, the game running from there, the desktop entry, the
# metainfo, the manual page and the icon sizes.
#
#   package_check.sh BUILD_DIR CPACK VERSION
#
# Exits 77 (skipped) on a system without dpkg-deb.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: package_check.sh BUILD_DIR CPACK VERSION" >&2
  exit 2
fi
build=$1
cpack=$2
version=$3

if ! command -v dpkg-deb >/dev/null; then
  echo "package_check: no dpkg-deb here, skipped"
  exit 77
fi
for tool in dpkg-shlibdeps apt-get readelf desktop-file-validate appstreamcli man; do
  command -v "$tool" >/dev/null || { echo "package_check: $tool is missing (run scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# ---- the package
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack -G DEB" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
deb="$work/out/zorbex_${version}_${arch}.deb"
if [ ! -f "$deb" ]; then
  ls -l "$work/out" >&2
  echo "FAIL: no $(basename "$deb")" >&2
  exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zorbex ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
echo "Depends: $depends"
# Every library the game links comes from a package that Depends names.
[ -x "$build/zorbex" ] || { echo "FAIL: $build/zorbex is not built" >&2; exit 1; }
needed=$(readelf -d "$build/zorbex" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "readelf found no libraries in $build/zorbex"
for lib in $needed; do
  pkg=$(dpkg -S "*/$lib" 2>/dev/null | grep -F ":$arch: " | head -n 1 | cut -d: -f1 || true)
  if [ -z "$pkg" ]; then
    fail "no installed package holds $lib"
  elif ! tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF -- "$pkg"; then
    fail "Depends lacks $pkg (for $lib): $depends"
  fi
done
if grep -q "libopenal" <<<"$depends"; then fail "OpenAL is loaded at run time, not a dependency: $depends"; fi
[ "$(field Recommends)" = libopenal1 ] || fail "Recommends is '$(field Recommends)'"

# apt can install it here: every dependency resolves.
apt-get install -s -q "$deb" >"$work/apt.log" 2>&1 ||
  fail "apt-get cannot install the package: $(tail -n 5 "$work/apt.log")"

# ---- what it installs
root="$work/root"
dpkg-deb -x "$deb" "$root"
expected=(
  usr/bin/zorbex
  usr/share/applications/zorbex.desktop
  usr/share/metainfo/org.zorbex.Zorbex.metainfo.xml
  usr/share/man/man6/zorbex.6
)
for size in 16 24 32 48 64 128 256; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/zorbex.png"); done
for f in "${expected[@]}"; do [ -f "$root/$f" ] || fail "missing /$f"; done
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
unexpected=$(comm -13 <(printf '%s\n' "${expected[@]}" | sort) <(printf '%s\n' "$actual"))
[ -z "$unexpected" ] || fail "unexpected files in the package: $unexpected"

# The installed game runs as it is: every library it needs is on the system.
if out=$(env -u LD_LIBRARY_PATH "$root/usr/bin/zorbex" --version 2>&1); then
  [ "$out" = "zorbex $version" ] || fail "--version printed '$out'"
else
  fail "installed zorbex --version failed: $out"
fi

# ---- desktop entry and metainfo
desktop-file-validate "$root/usr/share/applications/zorbex.desktop" >"$work/desktop.log" 2>&1 || true
[ ! -s "$work/desktop.log" ] || fail "desktop-file-validate: $(cat "$work/desktop.log")"
grep -qx 'Exec=zorbex' "$root/usr/share/applications/zorbex.desktop" || fail "desktop entry does not run zorbex"
grep -qx 'Icon=zorbex' "$root/usr/share/applications/zorbex.desktop" || fail "desktop entry does not name the zorbex icon"
metainfo="$root/usr/share/metainfo/org.zorbex.Zorbex.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/appstream.log")"
# The installed tree as a whole: file names, the desktop entry it launches.
appstreamcli validate-tree --no-net "$root" >"$work/tree.log" 2>&1 ||
  fail "appstreamcli validate-tree: $(cat "$work/tree.log")"
grep -q '<launchable type="desktop-id">zorbex.desktop</launchable>' "$metainfo" ||
  fail "metainfo does not launch zorbex.desktop"
grep -qF "<release version=\"$version\"" "$metainfo" ||
  fail "metainfo has no release $version"

# ---- manual page: renders without a warning and documents every option
if ! page=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$root/usr/share/man/man6/zorbex.6" 2>"$work/man.log"); then
  fail "man could not render zorbex.6: $(cat "$work/man.log")"
fi
[ ! -s "$work/man.log" ] || fail "man warnings: $(cat "$work/man.log")"
for option in --help --version --windowed --fullscreen "--scoreboard HOST\[:PORT\]" "--data-dir DIR" "--record FILE"; do
  grep -Eq -- "^ +(-h, )?$option\$" <<<"$page" || fail "manual page has no entry for $option"
done
# shellcheck disable=SC2088  # the page shows the folder as ~/.local/share/zorbex
for word in "Zorbex $version" controls.dat zorbex.hsf XDG_DATA_HOME '~/.local/share/zorbex' "Cursor Up" Escape; do
  grep -qF -- "$word" <<<"$page" || fail "manual page does not mention '$word'"
done

# ---- icons: 8-bit RGBA PNGs of their directory's size
for size in 16 24 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/zorbex.png"
  [ -f "$png" ] || continue
  read -r -a head <<<"$(od -An -tu1 -N26 "$png" | tr '\n' ' ')"
  sig="${head[*]:0:8}"
  width=$(( (head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19] ))
  height=$(( (head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23] ))
  [ "$sig" = "137 80 78 71 13 10 26 10" ] || fail "$size: not a PNG"
  if [ "$width" != "$size" ] || [ "$height" != "$size" ]; then fail "$size: the icon is ${width}x${height}"; fi
  if [ "${head[24]}" != 8 ] || [ "${head[25]}" != 6 ]; then
    fail "$size: not 8-bit RGBA (depth ${head[24]}, colour type ${head[25]})"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "package_check: $failures failure(s)" >&2
  exit 1
fi
echo "package_check: $(basename "$deb") is good"
