#!/usr/bin/env bash
# Real PDF pages with patterns and shadings for the pattern benches: documentation packages
# of Debian 12 whose PDFs paint with tiling patterns, shading patterns and mesh shadings
# (TikZ/PGF, PSTricks through Ghostscript, Asymptote, beamer), downloaded with apt-get and
# unpacked without installing. Each document is split into single pages with qpdf, and the
# pages whose uncompressed objects name a PatternType or a ShadingType are kept, a few per
# document and feature, so that the bench renders the pages that matter and not whole
# manuals. Nothing here is committed: pages land in
# ~/.cache/lanternquill-bench/pdfpattern/files (override with LQ_BENCH_PATTERN_DIR).
#
# Run: bench/fetch_patterns.sh [max-pages]      (default 120)
set -euo pipefail

max_pages=${1:-120}
root=${LQ_BENCH_PATTERN_DIR:-$HOME/.cache/lanternquill-bench/pdfpattern}
debs=$root/debs
unpacked=$root/unpacked
files=$root/files
work=$root/work
mkdir -p "$debs" "$unpacked" "$files" "$work"

packages=(
  asymptote-doc                  # Asymptote figures: Gouraud, lattice and tensor meshes
  texlive-pictures-doc           # TikZ/PGF: tiling patterns, axial, radial and function shadings
  texlive-pstricks-doc           # PSTricks through Ghostscript: shadings and meshes of shfill
  texlive-latex-recommended-doc  # beamer: shaded backgrounds and balls
)

chmod 755 "$root" "$debs" 2>/dev/null || true
(
  cd "$debs"
  for p in "${packages[@]}"; do
    if ! ls "${p}"_*.deb >/dev/null 2>&1; then
      apt-get download "$p" >/dev/null 2>&1 || echo "fetch_patterns: could not download $p" >&2
    fi
  done
)
for deb in "$debs"/*.deb; do
  [ -e "$deb" ] || continue
  name=$(basename "$deb" | cut -d_ -f1)
  [ -d "$unpacked/$name" ] || dpkg-deb -x "$deb" "$unpacked/$name"
done

command -v qpdf >/dev/null || { echo "fetch_patterns: qpdf is needed to split pages" >&2; exit 1; }

# The features of one uncompressed page: tiling, shading pattern, mesh (ShadingType 4-7),
# function shading (ShadingType 1), axial/radial (2/3).
features() {
  local f=$1
  local out=""
  grep -aq '/PatternType 1' "$f" && out+=" tiling"
  grep -aq '/PatternType 2' "$f" && out+=" shading-pattern"
  grep -aEq '/ShadingType [4-7]' "$f" && out+=" mesh"
  grep -aEq '/ShadingType 1([^0-9]|$)' "$f" && out+=" function"
  grep -aEq '/ShadingType [23]' "$f" && out+=" gradient"
  echo "$out"
}

count=$(find "$files" -name '*.pdf' | wc -l)
declare -A seen
mapfile -t docs < <(find "$unpacked" \( -name '*.pdf' -o -name '*.pdf.gz' \) -type f -size -40M | sort)
for doc in "${docs[@]}"; do
  [ "$count" -lt "$max_pages" ] || break
  pkg=$(echo "${doc#"$unpacked"/}" | cut -d/ -f1)
  base=$(basename "$doc" .gz)
  base=${base%.pdf}
  src=$work/src.pdf
  case "$doc" in
    *.gz) gzip -dc "$doc" > "$src" 2>/dev/null || continue ;;
    *) cp "$doc" "$src" ;;
  esac
  # Whole-document test first: most manuals have no pattern at all.
  qpdf --qdf --object-streams=disable "$src" "$work/all.pdf" >/dev/null 2>&1 || [ -s "$work/all.pdf" ] || continue
  [ -n "$(features "$work/all.pdf")" ] || continue
  rm -rf "$work/pages" && mkdir -p "$work/pages"
  qpdf --split-pages "$src" "$work/pages/p-%d.pdf" >/dev/null 2>&1 || true
  kept=0
  for page in $(ls "$work/pages" | sort -t- -k2 -n); do
    [ "$kept" -lt 4 ] && [ "$count" -lt "$max_pages" ] || break
    qpdf --qdf --object-streams=disable "$work/pages/$page" "$work/page.pdf" >/dev/null 2>&1 || continue
    f=$(features "$work/page.pdf")
    [ -n "$f" ] || continue
    # One page per document and feature set, so that a long manual does not fill the set.
    key="$pkg/$base/$f"
    [ -z "${seen[$key]:-}" ] || continue
    seen[$key]=1
    n=${page#p-}
    dest="$files/${pkg}--${base}--${n%.pdf}.pdf"
    cp "$work/pages/$page" "$dest"
    echo "$(basename "$dest")$f" >> "$root/features.txt"
    count=$((count + 1))
    kept=$((kept + 1))
  done
done
rm -rf "$work"
echo "fetch_patterns: $(find "$files" -name '*.pdf' | wc -l) pages in $files"
