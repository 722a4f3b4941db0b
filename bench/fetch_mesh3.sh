#!/usr/bin/env bash
# Lays out the real files of the up-axis, STL, PCD and big-mesh checks under
# ~/.cache/lanternquill-bench/mesh3/: the cura machine meshes (STL, OBJ, 3MF), the openscad
# test data (AMF, 3MF, STL), the sfepy meshes (MEDIT, legacy VTK) and the CGAL demo data
# (PLY clouds), and writes every PLY cloud as PCD in the three data modes with the point
# cloud library's converter when pcl-tools is installed. Nothing here is committed.
set -euo pipefail
dest="${HOME}/.cache/lanternquill-bench/mesh3"
mkdir -p "$dest/debs" "$dest/x" "$dest/pcd"
cd "$dest/debs"
for p in cura openscad-testing-data python3-sfepy libcgal-demo; do
  compgen -G "${p}_*.deb" >/dev/null || apt-get download "$p" >/dev/null 2>&1
  [ -d "$dest/x/$p" ] || { mkdir -p "$dest/x/$p" && dpkg-deb -x ${p}_*.deb "$dest/x/$p"; }
done
if [ ! -d "$dest/x/cgal-data" ]; then
  mkdir -p "$dest/x/cgal-data"
  tar xzf "$dest/x/libcgal-demo/usr/share/doc/libcgal-dev/data.tar.gz" -C "$dest/x/cgal-data" 2>/dev/null || true
fi
if command -v pcl_converter >/dev/null; then
  find "$dest/x/cgal-data" -name '*.ply' -print0 | while IFS= read -r -d '' f; do
    b=$(basename "$f" .ply)
    for m in ascii binary binary_compressed; do
      [ -f "$dest/pcd/$b.$m.pcd" ] || timeout 60 pcl_converter -c -f "$m" "$f" "$dest/pcd/$b.$m.pcd" >/dev/null 2>&1 || true
    done
  done
fi
