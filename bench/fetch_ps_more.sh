#!/usr/bin/env bash
# More PostScript and EPS written elsewhere, for the PostScript rows of bench/markup_bench.py:
# the gzipped .ps and .eps files of the Debian tree bench/fetch_batch_debian.sh unpacked, and
# pdftops's PostScript of the twelve smallest PDF manuals of texlive-latex-base-doc. Laid out
# under ~/.cache/lanternquill-bench/pages/ps-more/. Nothing here is committed.
set -euo pipefail
tree="${HOME}/.cache/lanternquill-bench/debian/pkg"
dest="${HOME}/.cache/lanternquill-bench/pages/ps-more"
mkdir -p "$dest"
find "$tree" -type f \( -name '*.ps.gz' -o -name '*.eps.gz' \) -print0 | while IFS= read -r -d '' f; do
  rel="${f#"$tree"/}"
  name="$(echo "${rel%.gz}" | tr '/' '_')"
  [ -s "$dest/$name" ] || gunzip -c "$f" > "$dest/$name" || rm -f "$dest/$name"
done
find "$tree/texlive-latex-base-doc" -name '*.pdf' -printf '%s %p\n' | sort -n | head -12 | while read -r _ f; do
  out="$dest/pdftops--$(basename "${f%.pdf}").ps"
  [ -s "$out" ] || pdftops -level3 "$f" "$out" || rm -f "$out"
done
echo "ps-more: $(ls "$dest" | wc -l) files"
