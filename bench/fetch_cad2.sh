#!/usr/bin/env bash
# Fetches real fabrication and electronics files for the fabrication bench and the
# real-file checks, laid out under ~/.cache/lanternquill-bench/cad2/:
#   gerbv/        the Gerber and Excellon examples of Debian's gerbv (one folder per set)
#   hp2xx/        the HP-GL test plots of Debian's hp2xx (unpacked from .gz)
#   freecad/      the G-code programs of Debian's freecad-common (*.ngc)
#   kicad-demos/  the demo boards and schematics of Debian's kicad-demos
#   footprints/   a sample of Debian's kicad-footprints (*.kicad_mod)
#   symbols/      Debian's kicad-symbols libraries (*.kicad_sym)
#   npm/          the peer gerber-to-svg and its dependencies (npm install, not committed)
# Nothing fetched here is committed. Re-running skips what is already there.
set -euo pipefail
root="${HOME}/.cache/lanternquill-bench/cad2"
mkdir -p "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

unpack() {  # package: downloads and unpacks into $work/$pkg
  local pkg=$1
  [[ -d "$work/$pkg" ]] && return
  (cd "$work" && apt-get download "$pkg" >/dev/null && dpkg-deb -x "$pkg"_*.deb "$pkg")
}

copy_flat() {  # package, folder, find expression...: files of the package, path in the name
  local pkg=$1 dir=$2
  shift 2
  [[ -d "$root/$dir" ]] && return
  unpack "$pkg"
  mkdir -p "$root/$dir"
  find "$work/$pkg" -type f \( "$@" \) | while read -r f; do
    rel=${f#"$work/$pkg/"}
    cp "$f" "$root/$dir/$(echo "$rel" | tr '/ ' '__')"
  done
}

if [[ ! -d "$root/gerbv" ]]; then
  unpack gerbv
  # One folder per example set, so that the layers of one board stay together.
  (cd "$work/gerbv/usr/share/doc/gerbv/examples" && find . -type f ! -name '*.txt' ! -name '*.html' \
     ! -name 'Makefile*' ! -name '*.gvp' ! -name '*.sh' ! -name '*.pcb' | while read -r f; do
       mkdir -p "$root/gerbv/$(dirname "$f")"
       cp "$f" "$root/gerbv/$f"
     done)
  find "$root/gerbv" -name '*.gz' -exec gunzip -f {} +
fi
if [[ ! -d "$root/hp2xx" ]]; then
  unpack hp2xx
  mkdir -p "$root/hp2xx"
  cp "$work"/hp2xx/usr/share/doc/hp2xx/hp-tests/* "$root/hp2xx/"
  find "$root/hp2xx" -name '*.gz' -exec gunzip -f {} +
fi
copy_flat freecad-common freecad -iname '*.ngc'
copy_flat kicad-demos kicad-demos -name '*.kicad_pcb' -o -name '*.kicad_sch' -o -name '*.sch' -o -name '*.gbr' \
  -o -name '*.drl'
if [[ ! -d "$root/footprints" ]]; then
  unpack kicad-footprints
  mkdir -p "$root/footprints"
  # Every 25th footprint: about 500 files spread over all the libraries.
  find "$work/kicad-footprints" -name '*.kicad_mod' | sort | awk 'NR % 25 == 1' | while read -r f; do
    cp "$f" "$root/footprints/$(basename "$(dirname "$f")" .pretty)__$(basename "$f")"
  done
fi
copy_flat kicad-symbols symbols -name '*.kicad_sym'
if [[ ! -d "$root/npm/node_modules/gerber-to-svg" ]]; then
  mkdir -p "$root/npm"
  (cd "$root/npm" && npm install --no-audit --no-fund --ignore-scripts gerber-to-svg@4.2.8 >/dev/null)
fi
find "$root" -path "$root/npm" -prune -o -type f -print | sed "s|$root/||" | cut -d/ -f1 | sort | uniq -c
