#!/usr/bin/env bash
# Fetches real STEP, 3MF and IFC files for trying the readers of the second mesh family:
# every 40th .step model of the KiCad 3D package, the .stp files of the FreeCAD common data,
# the .3mf files of the openscad test data, and the IFC models that ship with the web-ifc npm
# package (when it carries any). Reuses the Debian packages fetch_mesh.sh downloaded. Lays
# the files out under ~/.cache/lanternquill-bench/mesh2/files/<source>/; nothing is committed.
set -euo pipefail
root="${HOME}/.cache/lanternquill-bench"
debs="$root/mesh/debs"
dest="$root/mesh2"
mkdir -p "$debs" "$dest/files"
cd "$debs"
for p in kicad-packages3d freecad-common openscad-testing-data; do
  compgen -G "${p}_*.deb" >/dev/null || apt-get download "$p" >/dev/null 2>&1
done
pick() {  # package, output folder, find expression...
  local p="$1" out="$2"
  shift 2
  [ -d "$out" ] && return 0
  mkdir -p "$out" "$dest/x-$p"
  dpkg-deb -x "$debs"/${p}_*.deb "$dest/x-$p"
  find "$dest/x-$p" -type f \( "$@" \) -print0 | while IFS= read -r -d '' f; do
    cp "$f" "$out/$(echo "${f#$dest/x-$p/}" | tr '/' '_')"
  done
  rm -rf "$dest/x-$p"
}
pick freecad-common "$dest/files/freecad-common" -iname '*.stp' -o -iname '*.step' -o -iname '*.ifc'
pick openscad-testing-data "$dest/files/openscad-testing-data" -iname '*.3mf'
out="$dest/files/kicad-packages3d"
if [ ! -d "$out" ]; then
  mkdir -p "$out"
  dpkg-deb --fsys-tarfile "$debs"/kicad-packages3d_*.deb | tar t | grep -i '\.step$' | awk 'NR % 40 == 1' \
    > "$dest/kicad-step-sample.txt"
  dpkg-deb --fsys-tarfile "$debs"/kicad-packages3d_*.deb | tar x -C "$out" -T "$dest/kicad-step-sample.txt"
  find "$out" -type f -iname '*.step' -print0 | while IFS= read -r -d '' f; do mv "$f" "$out/$(basename "$f")"; done
  find "$out" -mindepth 1 -type d -empty -delete
fi
out="$dest/files/web-ifc"
if [ ! -d "$out" ]; then
  mkdir -p "$dest/npm" "$out"
  (cd "$dest/npm" && compgen -G "web-ifc-*.tgz" >/dev/null || npm pack web-ifc@0.0.81 >/dev/null 2>&1)
  tar xzf "$dest"/npm/web-ifc-*.tgz -C "$dest/npm"
  find "$dest/npm/package" -type f \( -iname '*.ifc' -o -iname '*.ifcxml' -o -iname '*.ifczip' \) \
    -exec cp {} "$out/" \;
fi
for d in "$dest"/files/*; do echo "$(basename "$d"): $(ls "$d" | wc -l) files"; done
