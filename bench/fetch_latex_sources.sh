#!/usr/bin/env bash
# Fetches LaTeX sources written elsewhere for the LaTeX rows of bench/markup_bench.py (two
# builds compared on them is now the scorecard's latex family): every .tex file (gzipped ones unpacked) of the
# texlive-latex-base, texlive-latex-recommended-doc, texlive-science-doc and
# texlive-humanities-doc packages, laid flat under DEST/tex/ (about 960 files, 16 MB), each
# named after its package and path. Nothing here is committed.
#   bench/fetch_latex_sources.sh DEST
set -euo pipefail
dest=${1:?usage: bench/fetch_latex_sources.sh DEST}
mkdir -p "$dest/debs" "$dest/unpacked" "$dest/tex"
cd "$dest/debs"
for p in texlive-latex-base texlive-latex-recommended-doc texlive-science-doc texlive-humanities-doc; do
  compgen -G "${p}_*.deb" >/dev/null || apt-get download "$p" >/dev/null 2>&1 || echo "could not download $p" >&2
done
for deb in *.deb; do
  name=${deb%%_*}
  [ -d "$dest/unpacked/$name" ] || dpkg-deb -x "$deb" "$dest/unpacked/$name"
done
cd "$dest/unpacked"
find . -type f \( -name '*.tex' -o -name '*.tex.gz' \) -print0 | while IFS= read -r -d '' f; do
  name=$(echo "${f#./}" | tr '/' '_')
  case "$f" in
    *.gz) gunzip -c "$f" > "$dest/tex/${name%.gz}" ;;
    *) cp "$f" "$dest/tex/$name" ;;
  esac
done
echo "$(find "$dest/tex" -type f | wc -l) files in $dest/tex"
