#!/usr/bin/env bash
# Fetches raster images written elsewhere for trying the raster converter: the PNG and GIF
# figures of libtiff-doc, the PNG test images of vtk9-examples and the PNG, JPEG and GIF
# pictures of imagemagick-6-doc. BMP, Netpbm and WebP copies are made from the PNG files by
# the peer (ImageMagick's convert). Lays them out under ~/.cache/lanternquill-bench/raster/
# (png/, jpeg/, gif/, bmp/, pnm/, webp/), one name per file with its package as prefix.
# Nothing here is committed.
set -euo pipefail
dest="${HOME}/.cache/lanternquill-bench/raster"
mkdir -p "$dest"/{deb,pkg,png,jpeg,gif,bmp,pnm,webp}
cd "$dest/deb"
for p in libtiff-doc vtk9-examples imagemagick-6-doc; do
  compgen -G "${p}_*.deb" >/dev/null || apt-get download "$p" >/dev/null 2>&1 || echo "download failed: $p"
done
for d in *.deb; do dpkg-deb -x "$d" "$dest/pkg/${d%%_*}"; done
cd "$dest"
for pkg in libtiff-doc vtk9-examples imagemagick-6-doc; do
  short=${pkg%%-*}
  while IFS= read -r f; do
    base=$(basename "$f")
    case "${base,,}" in
      *.png) cp "$f" "png/$short-$base" ;;
      *.jpg | *.jpeg) cp "$f" "jpeg/$short-$base" ;;
      *.gif) cp "$f" "gif/$short-$base" ;;
    esac
  done < <(find "pkg/$pkg" -type f \( -iname '*.png' -o -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.gif' \))
done
# Peer-made copies of the first PNG files in the other formats the converter reads.
convert=/usr/bin/convert
n=0
for f in png/*.png; do
  [[ $n -lt 40 ]] || break
  n=$((n + 1))
  b=$(basename "${f%.png}")
  "$convert" "$f" -background white -alpha remove "bmp3:bmp/$b.bmp" 2>/dev/null || true
  "$convert" "$f" -background white -alpha remove "pnm/$b.ppm" 2>/dev/null || true
  "$convert" "$f" -define webp:lossless=true "webp/$b.webp" 2>/dev/null || true
done
for k in png jpeg gif bmp pnm webp; do echo "$k: $(find "$k" -type f | wc -l)"; done
