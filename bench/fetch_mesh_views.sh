#!/usr/bin/env bash
# Lays out the real files of the one-viewpoint and repeated-cell checks under
# ~/.cache/lanternquill-bench/mesh-views/: cura's printer beds (3MF, STL), freecad-common's
# STL and the CGAL demo data (PLY, OFF, XYZ, LAS clouds). Nothing here is committed.
set -euo pipefail
dest="${HOME}/.cache/lanternquill-bench/mesh-views"
mkdir -p "$dest/debs" "$dest/x"
cd "$dest/debs"
for p in cura freecad-common libcgal-demo; do
  compgen -G "${p}_*.deb" >/dev/null || apt-get download "$p" >/dev/null 2>&1
  [ -d "$dest/x/$p" ] || { mkdir -p "$dest/x/$p" && dpkg-deb -x ${p}_*.deb "$dest/x/$p"; }
done
if [ ! -d "$dest/x/cgal-data" ]; then
  mkdir -p "$dest/x/cgal-data"
  tar xzf "$dest/x/libcgal-demo/usr/share/doc/libcgal-dev/data.tar.gz" -C "$dest/x/cgal-data" 2>/dev/null || true
fi
