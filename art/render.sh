#!/usr/bin/env bash
# Re-renders the product icon from icon.svg: icons/icon.png, icons/icon.ico (PNG entries of
# 16, 24, 32, 48, 64 and 256 px) and the page's product icons. Needs rsvg-convert and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
render() { rsvg-convert -w "$1" -h "$1" -f png art/icon.svg -o "$2"; }

sizes=(16 24 32 48 64 256)
entries=()
for s in "${sizes[@]}"; do
  render "$s" "$tmp/$s.png"
  entries+=("$tmp/$s.png")
done
mkdir -p icons dist/assets/appicons
cp "$tmp/256.png" icons/icon.png
python3 art/write_ico.py icons/icon.ico "${entries[@]}"
render 180 dist/assets/appicons/pelvan-sfx-180.png
render 512 dist/assets/appicons/pelvan-sfx-512.png
