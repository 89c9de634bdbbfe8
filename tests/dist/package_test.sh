#!/usr/bin/env bash
# Makes the .deb of this build with CPack, unpacks it into a scratch root with dpkg -x (as dpkg
# would lay it out on a fresh system) and checks the tree: programs where the player looks for
# them, the menu entry and the AppStream data valid, every icon a PNG of its size.
set -euo pipefail
build=$1
cpack=$2
scratch=$(mktemp -d /tmp/zemyo-package-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# gzip: the test checks the tree, not the compression, and xz takes minutes on sanitizer builds.
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip \
  >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack did not make the package"; }
deb=$(ls "$scratch"/out/zemyo-music_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "no zemyo-music_*.deb in $scratch/out"

# The control data a package manager reads.
dpkg-deb --field "$deb" Package | grep -qx zemyo-music || fail "package name"
depends=$(dpkg-deb --field "$deb" Depends)
# FFmpeg is opened by name at run time: only the explicit list names its packages.
for lib in libqt6widgets6 libqt6webenginecore6 libssl3 libsqlite3-0 xdg-utils libavcodec libavformat libswresample \
  libswscale; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
expect_exec() { [ -f "$root$1" ] && [ -x "$root$1" ] || fail "missing program $1"; }
expect_exec /usr/bin/zemyomusic
for helper in zemyomusicmonitor zemyomusicupgrade zemyomusicdeskband; do
  expect_exec /usr/lib/zemyo-music/$helper
  [ ! -e "$root/usr/bin/$helper" ] || fail "$helper must not be on PATH"
done
# The catalogue module beside the helpers; the player itself does not link the browser engine (it
# loads the module once its window is shown).
[ -f "$root/usr/lib/zemyo-music/zemyo-catalogue.so" ] || fail "missing module /usr/lib/zemyo-music/zemyo-catalogue.so"
! readelf -d "$root/usr/bin/zemyomusic" | grep -q 'NEEDED.*WebEngine' || fail "the player links Qt WebEngine"
readelf -d "$root/usr/lib/zemyo-music/zemyo-catalogue.so" | grep -q 'NEEDED.*libQt6WebEngineWidgets' ||
  fail "the module does not link Qt WebEngine"
# Nothing of the build (tests, the reference service, libraries, headers) is packaged.
unexpected=$(cd "$root" && find . -type f | grep -Ev '^\./usr/(bin/zemyomusic|lib/zemyo-music/(zemyomusic[a-z]+|zemyo-catalogue\.so)|share/(applications/zemyomusic\.desktop|metainfo/kr\.zemyo\.zemyomusic\.metainfo\.xml|icons/hicolor/[^/]+/apps/zemyomusic\.(png|svg)|doc/zemyo-music/copyright))$' || true)
[ -z "$unexpected" ] || fail "unexpected files: $unexpected"

desktop-file-validate "$root/usr/share/applications/zemyomusic.desktop" || fail "desktop entry"
grep -qx 'Exec=zemyomusic %f' "$root/usr/share/applications/zemyomusic.desktop" || fail "Exec line"
metainfo="$root/usr/share/metainfo/kr.zemyo.zemyomusic.metainfo.xml"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "metainfo"
version=$(dpkg-deb --field "$deb" Version)
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo announces another version than $version"

[ -f "$root/usr/share/icons/hicolor/scalable/apps/zemyomusic.svg" ] || fail "scalable icon"
for size in 16 22 24 32 48 64 128 256 512; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/zemyomusic.png"
  [ -f "$png" ] || fail "icon $size"
  # PNG signature, then the IHDR's width and height as 32-bit big-endian numbers.
  head -c 8 "$png" | od -An -tx1 | tr -d ' \n' | grep -qx 89504e470d0a1a0a || fail "icon $size is not a PNG"
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "icon $size is ${w}x${h}"
done

# The packaged player carries the package's version in its version section (the updater reads it).
stamp=$(readelf -p .zemyo_version "$root/usr/bin/zemyomusic" 2>/dev/null || true)
grep -F "$version" >/dev/null <<<"$stamp" || fail "the packaged player carries another version: $stamp"
echo "package ok: $(basename "$deb") $(du -h "$deb" | cut -f1)"
