#!/usr/bin/env bash
# Fetches real mesh models for trying the mesh readers: the STL and AMF files of the
# openscad test data, a sample of the VRML models of the KiCad 3D package, the OFF and STL
# files of the CGAL demo data and the VRML and STL files of the FreeCAD common data.
# Lays them out under ~/.cache/lanternquill-bench/mesh/files/<package>/. Nothing here is
# committed. kicad-packages3d is large: only every 40th .wrl file is kept.
set -euo pipefail
dest="${HOME}/.cache/lanternquill-bench/mesh"
mkdir -p "$dest/debs" "$dest/files"
cd "$dest/debs"
for p in openscad-testing-data kicad-packages3d libcgal-demo freecad-common; do
  compgen -G "${p}_*.deb" >/dev/null || apt-get download "$p" >/dev/null 2>&1
done
for p in openscad-testing-data libcgal-demo freecad-common; do
  out="$dest/files/$p"
  [ -d "$out" ] && continue
  mkdir -p "$out" "$dest/x-$p"
  dpkg-deb -x ${p}_*.deb "$dest/x-$p"
  find "$dest/x-$p" -type f \( -iname '*.stl' -o -iname '*.amf' -o -iname '*.off' -o -iname '*.wrl' \
    -o -iname '*.tar.gz' -o -iname '*.tgz' -o -iname '*.zip' \) -print0 | while IFS= read -r -d '' f; do
    case "$f" in
      *.tar.gz|*.tgz) mkdir -p "$dest/t-$p" && tar xzf "$f" -C "$dest/t-$p" 2>/dev/null || true ;;
      *.zip) ;;
      *) cp "$f" "$out/$(echo "${f#$dest/x-$p/}" | tr '/' '_')" ;;
    esac
  done
  if [ -d "$dest/t-$p" ]; then
    find "$dest/t-$p" -type f \( -iname '*.stl' -o -iname '*.off' -o -iname '*.amf' -o -iname '*.wrl' \) -print0 |
      while IFS= read -r -d '' f; do cp "$f" "$out/$(echo "${f#$dest/t-$p/}" | tr '/' '_')"; done
    rm -rf "$dest/t-$p"
  fi
  rm -rf "$dest/x-$p"
done
out="$dest/files/kicad-packages3d"
if [ ! -d "$out" ]; then
  mkdir -p "$out"
  dpkg-deb --fsys-tarfile kicad-packages3d_*.deb | tar t | grep -i '\.wrl$' | awk 'NR % 40 == 1' > "$dest/kicad-sample.txt"
  dpkg-deb --fsys-tarfile kicad-packages3d_*.deb | tar x -C "$out" -T "$dest/kicad-sample.txt"
  find "$out" -type f -iname '*.wrl' -print0 | while IFS= read -r -d '' f; do mv "$f" "$out/$(basename "$f")"; done
  find "$out" -mindepth 1 -type d -empty -delete
fi
for d in "$dest"/files/*; do echo "$(basename "$d"): $(ls "$d" | wc -l) files"; done
