#!/usr/bin/env bash
# Fetches real simulation meshes for bench/sim_real.py and bench/sim_bench.py, laid out under
# ~/.cache/lanternquill-bench/sim/:
#   sfepy/     the meshes shipped in Debian's python3-sfepy (*.vtk, *.msh, *.geo, *.mesh)
#   ccx/       the Abaqus-style decks of Debian's calculix-ccx-test (*.inp, *.inp.gz unpacked)
#   cgx/       the example decks of Debian's calculix-cgx-examples (*.inp)
#   sfepy-decks/ the Abaqus and Nastran decks shipped in python3-sfepy (*.inp, *.bdf)
#   openfoam/  the tutorial cases of Debian's openfoam-examples, with their folders kept
#              (polyMesh files, field files under 0/ and 0.orig/ unpacked from the
#              package's gzip, *.vtk surfaces)
# Nothing fetched here is committed. Re-running skips what is already there.
set -euo pipefail
root="${HOME}/.cache/lanternquill-bench/sim"
mkdir -p "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fetch_flat() {  # package, folder, find expression...
  local pkg=$1 dir=$2
  shift 2
  [[ -d "$root/$dir" ]] && return
  (cd "$work" && apt-get download "$pkg" >/dev/null && dpkg-deb -x "$pkg"_*.deb "$pkg")
  mkdir -p "$root/$dir"
  find "$work/$pkg" -type f \( "$@" \) | while read -r f; do
    rel=${f#"$work/$pkg/"}
    cp "$f" "$root/$dir/$(echo "$rel" | tr '/ ' '__')"
  done
}

fetch_tree() {  # package, folder, subtree inside the package
  local pkg=$1 dir=$2 sub=$3
  [[ -d "$root/$dir" ]] && return
  (cd "$work" && apt-get download "$pkg" >/dev/null && dpkg-deb -x "$pkg"_*.deb "$pkg")
  mkdir -p "$root/$dir"
  cp -r "$work/$pkg/$sub/." "$root/$dir/"
}

fetch_flat python3-sfepy sfepy -path '*meshes*' \( -iname '*.vtk' -o -iname '*.msh' -o -iname '*.geo' -o -iname '*.mesh' \)
fetch_flat calculix-ccx-test ccx -iname '*.inp' -o -iname '*.inp.gz'
find "$root/ccx" -name '*.inp.gz' -type f -exec gunzip -f {} + 2>/dev/null || true
fetch_flat calculix-cgx-examples cgx -iname '*.inp'
fetch_flat python3-sfepy sfepy-decks -path '*meshes*' \( -iname '*.inp' -o -iname '*.bdf' \)
fetch_tree openfoam-examples openfoam usr/share/doc/openfoam-examples/examples
# Debian compresses documentation files; the field readers take the files as a case holds them.
find "$root/openfoam" -path '*/0*/*.gz' -type f -exec gunzip -f {} + 2>/dev/null || true
find "$root" -maxdepth 1 -mindepth 1 -type d | while read -r d; do
  echo "$(find "$d" -type f | wc -l) $(basename "$d")"
done
