#!/usr/bin/env bash
# Fetches real CAD drawings for the DXF bench and the real-file checks, laid out under
# ~/.cache/lanternquill-bench/cad/:
#   librecad/   the parts library of Debian's librecad-data (*.dxf)
#   freecad/    the drawings and parts shipped in Debian's freecad-common (*.dxf, *.igs, *.iges)
# Nothing fetched here is committed. Re-running skips what is already there.
set -euo pipefail
root="${HOME}/.cache/lanternquill-bench/cad"
mkdir -p "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fetch() {  # package, folder, find expression...
  local pkg=$1 dir=$2
  shift 2
  [[ -d "$root/$dir" ]] && return
  (cd "$work" && apt-get download "$pkg" >/dev/null && dpkg-deb -x "$pkg"_*.deb "$pkg")
  mkdir -p "$root/$dir"
  # Files of the same name in different folders keep their folder in the name.
  find "$work/$pkg" -type f \( "$@" \) | while read -r f; do
    rel=${f#"$work/$pkg/"}
    cp "$f" "$root/$dir/$(echo "$rel" | tr '/ ' '__')"
  done
}

fetch librecad-data librecad -iname '*.dxf'
fetch freecad-common freecad -iname '*.dxf' -o -iname '*.igs' -o -iname '*.iges'
find "$root" -type f | sed "s|$root/||" | cut -d/ -f1 | sort | uniq -c
