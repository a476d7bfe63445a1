#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks the installed files, puts the build tree's
# assets out of reach, moves the prefix elsewhere and plays level 1 with the installed program
# from another folder: it must win with every picture, sound and font found.
#   install_test.sh <build dir> <app id> <cmake>
set -uo pipefail
build=$1 app=$2 cmake=$3
tmp=$(mktemp -d)
assets="$build/assets"
hidden="$build/assets.out-of-reach"
restore() {
  [ -d "$hidden" ] && mv "$hidden" "$assets"
  chmod -R u+w "$tmp" 2>/dev/null
  rm -rf "$tmp"
}
trap restore EXIT
fail() { echo "install test: $*"; exit 1; }

"$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "cmake --install failed"; }

share="$tmp/prefix/share"
for f in bin/mindloft share/mindloft/assets/.mindloft-assets.json \
         "share/applications/$app.desktop" "share/metainfo/$app.metainfo.xml" \
         "share/icons/hicolor/scalable/apps/$app.svg" \
         share/mindloft/screenshots/level-1.png share/mindloft/screenshots/level-7.png \
         share/mindloft/screenshots/level-1-solved.png; do
  [ -s "$tmp/prefix/$f" ] || fail "missing or empty after install: $f"
done
for size in 48 64 128 256 512; do
  png="$share/icons/hicolor/${size}x${size}/apps/$app.png"
  [ -s "$png" ] || fail "missing icon $png"
  # Width and height from the PNG header, bytes 16 to 23.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
                  awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "icon $png is ${w}x${h}, not ${size}x${size}"
done
# Installed without debug information, which stays in the build's file of its own.
if readelf -S "$tmp/prefix/bin/mindloft" | grep -q '\.debug_info'; then
  fail "the installed program carries its debug information"
fi
readelf -p .gnu_debuglink "$tmp/prefix/bin/mindloft" 2>/dev/null | grep -q 'mindloft\.debug' ||
  fail "the installed program does not name its debug file"
cmp -s "$assets/.mindloft-assets.json" "$share/mindloft/assets/.mindloft-assets.json" ||
  fail "the installed assets are not the build's"

# Out of reach: the build's assets hidden, the prefix moved and made read-only.
mv "$assets" "$hidden" || fail "cannot move the build's assets aside"
mv "$tmp/prefix" "$tmp/moved" || fail "cannot move the prefix"
chmod -R a-w "$tmp/moved"
mkdir -p "$tmp/elsewhere" "$tmp/home" "$tmp/xdg"
cd "$tmp/elsewhere" || fail "no folder to run in"
env -u MINDLOFT_ASSET_DIR HOME="$tmp/home" XDG_DATA_HOME="$tmp/xdg" SDL_AUDIODRIVER=dummy \
  timeout 240 "$tmp/moved/bin/mindloft" --headless --autoplay --level 1 --report report.json \
  >out.txt 2>err.txt
code=$?
[ $code -eq 0 ] || { cat err.txt; fail "the installed game exited with $code"; }
grep -q '"level": 1, "success": true' report.json || { cat report.json; fail "level 1 was not won"; }
if grep -E '^(textures|audio|label|files):' err.txt; then
  fail "the installed game missed some of its assets"
fi
[ -n "$(ls -A "$tmp/xdg")" ] || fail "nothing was written under XDG_DATA_HOME"

# With no assets at all, one clear error naming the folder, and exit code 1.
env MINDLOFT_ASSET_DIR="$tmp/elsewhere/none" HOME="$tmp/home" XDG_DATA_HOME="$tmp/xdg" \
  timeout 60 "$tmp/moved/bin/mindloft" --headless --level 1 >out2.txt 2>err2.txt
code=$?
[ $code -eq 1 ] || fail "without assets the game exited with $code, not 1"
[ "$(wc -l <err2.txt)" -eq 1 ] && grep -q "$tmp/elsewhere/none" err2.txt ||
  { cat err2.txt; fail "without assets the game did not say once where it looked"; }
echo "install test: installed, moved and won level 1 from $tmp/elsewhere"
