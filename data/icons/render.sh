#!/usr/bin/env bash
# Regenerates the application icon's PNG renderings from its SVG; run it after
# changing the SVG and keep the PNGs with it. The build installs the PNGs as
# they are, so building needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")"
id=io.github.kaziderod.KaZiderOD
command -v rsvg-convert >/dev/null || { echo "rsvg-convert not found (Debian package librsvg2-bin)" >&2; exit 1; }
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "${size}x${size}"
  rsvg-convert --width "$size" --height "$size" "$id.svg" --output "${size}x${size}/$id.png"
done
