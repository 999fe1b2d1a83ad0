#!/bin/sh
# Renders the PNG sizes of the program's icon from its SVG (needs rsvg-convert, Debian librsvg2-bin).
# The PNGs and the Windows .ico are kept in the repository so that building needs no SVG renderer.
set -e
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" memvela.svg -o "memvela-$size.png"
done
# Windows takes every size from one .ico in the program file (ImageMagick).
convert $(for size in 16 24 32 48 64 128 256; do echo "memvela-$size.png"; done) ../windows/memvela.ico
