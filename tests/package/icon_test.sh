#!/usr/bin/env bash
# The desktop icons show the program's own window icon: the XPM matches the
# text art of the icon bitmap pixel for pixel, and the PNGs (decoded by
# ImageMagick) match the XPM at 1x and 2x.
#   icon_test.sh SOURCE_DIR ICON_DIR
# Exit status 77 (skipped) when ImageMagick is absent.
set -euo pipefail
src=$1
dir=$2

fail() {
  echo "icon: FAIL: $*" >&2
  exit 1
}

# The rows of the icon's text art, '#' ink and '.' paper.
art=$(awk '/icon_art *=/ {on = 1; next}
           on && /"/ { line = $0; sub(/^[^"]*"/, "", line); sub(/".*$/, "", line); print line }
           on && /\);/ {exit}' "$src/src/bitmaps/icon_bitmaps.cpp")
[ "$(echo "$art" | wc -l)" -eq 32 ] || fail "the icon art does not have 32 rows"
grep -qv '^[#.]\{32\}$' <<<"$art" && fail "an icon art row is not 32 characters of '#' and '.'"
grep -q '#' <<<"$art" || fail "the icon art has no ink"

# The XPM's pixel rows: '.' white ink, ' ' black paper.
xpm=$(sed -n '/^"[ .]\{32\}"/ { s/^"//; s/".*$//; p }' "$dir/quivermesh.xpm")
[ "$(echo "$xpm" | tr ' .' '.#')" = "$art" ] || fail "the XPM differs from the icon art"

if ! command -v convert >/dev/null 2>&1 || ! command -v compare >/dev/null 2>&1; then
  echo "icon: ImageMagick is not installed; the PNG checks are skipped"
  exit 77
fi
size() { identify -format '%wx%h' "$1"; }
[ "$(size "$dir/quivermesh-32.png")" = 32x32 ] || fail "quivermesh-32.png is $(size "$dir/quivermesh-32.png")"
[ "$(size "$dir/quivermesh-64.png")" = 64x64 ] || fail "quivermesh-64.png is $(size "$dir/quivermesh-64.png")"
diff32=$(compare -metric AE "$dir/quivermesh-32.png" "$dir/quivermesh.xpm" null: 2>&1 || true)
[ "$diff32" = 0 ] || fail "the 32 x 32 PNG differs from the XPM in $diff32 pixels"
diff64=$(convert "$dir/quivermesh.xpm" -filter point -scale 200% png:- \
         | compare -metric AE "$dir/quivermesh-64.png" png:- null: 2>&1 || true)
[ "$diff64" = 0 ] || fail "the 64 x 64 PNG differs from the XPM doubled in $diff64 pixels"
echo "icon: OK"
