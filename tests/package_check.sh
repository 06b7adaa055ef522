#!/usr/bin/env bash
# Makes the Debian package from an already built tree (cpack only installs, it
# never builds), unpacks it into a temporary root and checks what it holds:
# computed dependencies, lintian's verdict, the same files as `cmake --install`
# puts down, the game running from there, the desktop entry, the metainfo, the
# copyright file, the changelog, the manual page and the icon sizes.
#
#   package_check.sh BUILD_DIR CPACK CMAKE VERSION
#
# Exits 77 (skipped) on a system without dpkg-deb.
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: package_check.sh BUILD_DIR CPACK CMAKE VERSION" >&2
  exit 2
fi
build=$1
cpack=$2
cmake=$3
version=$4
source=$(cd "$(dirname "$0")/.." && pwd)

if ! command -v dpkg-deb >/dev/null; then
  echo "package_check: no dpkg-deb here, skipped"
  exit 77
fi
for tool in dpkg-shlibdeps dpkg-parsechangelog apt-get readelf desktop-file-validate appstreamcli man lintian; do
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
  usr/games/zorbex
  usr/share/applications/zorbex.desktop
  usr/share/metainfo/org.zorbex.Zorbex.metainfo.xml
  usr/share/mime/packages/zorbex-replay.xml
  usr/share/man/man6/zorbex.6.gz
  usr/share/doc/zorbex/copyright
  usr/share/doc/zorbex/changelog.gz
)
for size in 16 24 32 48 64 128 256; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/zorbex.png"); done
for f in "${expected[@]}"; do [ -f "$root/$f" ] || fail "missing /$f"; done
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
unexpected=$(comm -13 <(printf '%s\n' "${expected[@]}" | sort) <(printf '%s\n' "$actual"))
[ -z "$unexpected" ] || fail "unexpected files in the package: $unexpected"

# Debian's own checker: no errors and no warnings. A tag kept on purpose is
# overridden in the package, with the reason beside it.
if ! lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
   grep -Eq '^[EW]: ' "$work/lintian.log"; then
  fail "lintian: $(grep -v 'root privileges' "$work/lintian.log")"
fi

# `cmake --install` to /usr puts down exactly what the package holds: the same
# files, folders and links, with the same modes and the same bytes (stripped,
# as cpack strips the game).
stage="$work/stage"
if DESTDIR="$stage" "$cmake" --install "$build" --prefix /usr --strip >"$work/install.log" 2>&1; then
  listing() { (cd "$1" && find . -mindepth 1 -printf '%y %m %p\n' | sort); }
  if ! diff <(listing "$root") <(listing "$stage") >"$work/tree.diff"; then
    fail "the package (<) and the staged install (>) differ: $(cat "$work/tree.diff")"
  fi
  while IFS= read -r f; do
    [ ! -f "$stage/$f" ] || cmp -s "$root/$f" "$stage/$f" || fail "/$f differs between the package and the staged install"
  done < <(cd "$root" && find . -type f | sed 's|^\./||')
else
  fail "cmake --install to a staging folder: $(cat "$work/install.log")"
fi

# Installed under a prefix of one's own (with a space in it), the desktop entry
# still starts the game it came with.
own="$work/own prefix"
if "$cmake" --install "$build" --prefix "$own" >"$work/own.log" 2>&1; then
  [ -x "$own/games/zorbex" ] || fail "cmake --install --prefix put no game in $own/games"
  grep -qxF "Exec=\"$own/games/zorbex\" %f" "$own/share/applications/zorbex.desktop" ||
    fail "desktop entry under $own: $(grep '^Exec=' "$own/share/applications/zorbex.desktop")"
  desktop-file-validate "$own/share/applications/zorbex.desktop" >"$work/own-desktop.log" 2>&1 || true
  [ ! -s "$work/own-desktop.log" ] || fail "desktop-file-validate under $own: $(cat "$work/own-desktop.log")"
else
  fail "cmake --install --prefix: $(cat "$work/own.log")"
fi

# The installed game runs as it is: every library it needs is on the system.
if out=$(env -u LD_LIBRARY_PATH "$root/usr/games/zorbex" --version 2>&1); then
  [ "$out" = "zorbex $version" ] || fail "--version printed '$out'"
else
  fail "installed zorbex --version failed: $out"
fi

# ---- desktop entry and metainfo
desktop-file-validate "$root/usr/share/applications/zorbex.desktop" >"$work/desktop.log" 2>&1 || true
[ ! -s "$work/desktop.log" ] || fail "desktop-file-validate: $(cat "$work/desktop.log")"
grep -qx 'Exec=/usr/games/zorbex %f' "$root/usr/share/applications/zorbex.desktop" ||
  fail "desktop entry does not run /usr/games/zorbex: $(grep '^Exec=' "$root/usr/share/applications/zorbex.desktop")"
grep -qx 'Icon=zorbex' "$root/usr/share/applications/zorbex.desktop" || fail "desktop entry does not name the zorbex icon"
metainfo="$root/usr/share/metainfo/org.zorbex.Zorbex.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/appstream.log")"
# The installed tree as a whole: file names, the desktop entry it launches.
appstreamcli validate-tree --no-net "$root" >"$work/tree.log" 2>&1 ||
  fail "appstreamcli validate-tree: $(cat "$work/tree.log")"
grep -q '<launchable type="desktop-id">zorbex.desktop</launchable>' "$metainfo" ||
  fail "metainfo does not launch zorbex.desktop"
release_date=$(sed -n "s/.*<release version=\"$version\" date=\"\([0-9-]*\)\".*/\1/p" "$metainfo")
[ -n "$release_date" ] || fail "metainfo has no dated release $version"
grep -q '<project_license>[^<]' "$metainfo" || fail "metainfo names no project licence"

# ---- copyright file and changelog
/usr/bin/python3 "$source/tests/copyright_check.py" "$root/usr/share/doc/zorbex/copyright" \
  "$source/assets/manifest.txt" >"$work/copyright.log" 2>&1 ||
  fail "copyright file: $(cat "$work/copyright.log")"
gunzip -c "$root/usr/share/doc/zorbex/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
  fail "the changelog's latest entry is not $version"
changelog_date=$(date -u -d "@$(dpkg-parsechangelog -l "$work/changelog" -S Timestamp)" +%F)
[ "$changelog_date" = "$release_date" ] ||
  fail "the changelog dates $version $changelog_date, the metainfo $release_date"

# ---- manual page: renders without a warning and documents every option
if ! page=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$root/usr/share/man/man6/zorbex.6.gz" 2>"$work/man.log"); then
  fail "man could not render zorbex.6.gz: $(cat "$work/man.log")"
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
