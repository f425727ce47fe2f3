#!/usr/bin/env bash
# Draws the tray program's icons and the pages' images, and writes:
#   icons/QuenmarkOrg_Icon_32x32.png, QuenmarkOrg_Icon_128x128.png, QuenmarkOrg_Icon_128x128@2.png,
#   icons/QuenmarkOrg.ico (16, 24, 32 and 64 as 32-bit bitmaps, 256 as PNG), icons/icon.icns,
#   ui/static/favicon.png and the two product images of the About page in ui/src/lib/images/.
# Run after changing a drawing and commit what it writes; the build only uses the files.
# Needs ImageMagick 6 (convert) and Python 3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
ui=$here/../ui
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# PNGs without time stamps, so the files only change when a drawing does.
png_out=(-strip -depth 8 -define png:exclude-chunks=date,time -define png:color-type=6)

# The application icon at 256 pixels: a blue rounded square with a white folder whose front
# carries three menu lines.
convert -size 256x256 xc:none \
  -fill '#0078D7' -draw 'roundrectangle 8,8 247,247 44,44' \
  -fill '#FFFFFF' -draw 'polygon 44,70 108,70 124,88 212,88 212,196 44,196' \
  -fill '#0078D7' -draw 'rectangle 44,100 212,108' \
  -fill '#0078D7' -draw 'roundrectangle 72,124 184,136 6,6' \
  -fill '#0078D7' -draw 'roundrectangle 72,148 184,160 6,6' \
  -fill '#0078D7' -draw 'roundrectangle 72,172 152,184 6,6' \
  "${png_out[@]}" "$work/icon256.png"

size() { convert "$work/icon256.png" -filter Lanczos -resize "$1x$1" "${png_out[@]}" "$2"; }
size 32 "$here/QuenmarkOrg_Icon_32x32.png"
size 128 "$here/QuenmarkOrg_Icon_128x128.png"
cp "$work/icon256.png" "$here/QuenmarkOrg_Icon_128x128@2.png"
size 32 "$ui/static/favicon.png"
for s in 16 24 32 64 128; do size "$s" "$work/icon$s.png"; done
for s in 16 24 32 64; do convert "$work/icon$s.png" -depth 8 "rgba:$work/icon$s.rgba"; done

python3 "$here/pack_icons.py" "$work" "$here/QuenmarkOrg.ico" "$here/icon.icns"

# Product image of the Tarnfield edition (JPEG): a mountain lake, a tarn, under a pale sky.
convert -size 250x250 xc:'#FFFFFF' \
  -fill '#DDEFFC' -draw 'circle 125,125 125,8' \
  -fill '#2F4F6F' -draw 'polygon 30,160 95,62 130,112 160,78 220,160' \
  -fill '#FFFFFF' -draw 'polygon 82,82 95,62 108,82 100,78 95,86 90,78' \
  -fill '#0078D7' -draw 'ellipse 125,182 92,30 0,360' \
  -fill '#60CDFF' -draw 'roundrectangle 78,176 150,181 2,2' \
  -fill '#60CDFF' -draw 'roundrectangle 104,190 176,195 2,2' \
  -strip -quality 85 "$ui/src/lib/images/QuenmarkOrg_Tarnfield_Icon_Transparent.jpg"

# Product image of the Larkspire edition (PNG with transparency): a spire of larkspur flowers.
convert -size 250x250 xc:none \
  -fill '#3C8D40' -draw 'rectangle 121,70 129,236' \
  -fill '#3C8D40' -draw 'ellipse 96,214 30,9 0,360' -draw 'ellipse 154,206 30,9 0,360' \
  -fill '#6A4BC4' -draw 'circle 125,36 125,20' \
  -draw 'circle 104,72 104,54' -draw 'circle 146,72 146,54' \
  -draw 'circle 98,112 98,92' -draw 'circle 152,112 152,92' \
  -draw 'circle 100,152 100,132' -draw 'circle 150,152 150,132' \
  -fill '#B9A6F0' -draw 'circle 125,36 125,30' \
  -draw 'circle 104,72 104,65' -draw 'circle 146,72 146,65' \
  -draw 'circle 98,112 98,104' -draw 'circle 152,112 152,104' \
  -draw 'circle 100,152 100,144' -draw 'circle 150,152 150,144' \
  "${png_out[@]}" "$ui/src/lib/images/QuenmarkOrg_Larkspire_Icon_Transparent.png"

ls -l "$here"/*.png "$here"/*.ico "$here"/*.icns "$ui/static/favicon.png" "$ui"/src/lib/images/*
