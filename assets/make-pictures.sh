#!/bin/sh
# Renders the SVG sources of the main window pictures to 250 x 168 JPEG files,
# and those to PNG files of the same pixels, which the program embeds: QtGui
# reads PNG itself, without an image format plugin to load first.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert.
# The sketch is written in the "Humor Sans" (fonts-humor-sans) and "DkgHandwriting"
# (fonts-dkg-handwriting) fonts; other fonts are used when these are missing.
set -eu

cd "$(dirname "$0")"

W=250
H=168

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for name in dualshock potis; do
    rsvg-convert -w "$W" -h "$H" -b white -f png -o "$tmp/$name.png" "$name.svg"
    convert "$tmp/$name.png" -background white -flatten -resize "${W}x${H}!" \
        -strip -sampling-factor 4:4:4 -quality 90 "$name.jpg"
    # The JPEG's pixels as they are decoded, losslessly: no chunk but the
    # image's own (no gamma or colour space for a reader to apply).
    convert "$name.jpg" -strip "PNG24:$name.png"
    echo "$name.png: $(identify -format '%wx%h' "$name.png")"
done
