#!/bin/sh
# Renders the maker's logos from their SVG sources into dist/assets (needs rsvg-convert and the URW Gothic font).
set -eu
here=$(dirname "$0")
out="$here/../dist/assets"
rsvg-convert "$here/logo-word-white.svg" -o "$out/logo-word-white.png"
rsvg-convert "$here/logo-mark-white.svg" -o "$out/logo-mark-white.png"
