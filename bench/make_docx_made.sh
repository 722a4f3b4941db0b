#!/usr/bin/env bash
# The made DOCX set of the DOCX bench: Word documents made the way users make them, from the
# READMEs and changelogs (3-15 KB of Markdown with headings, lists and tables) of Debian
# packages downloaded with apt-get and unpacked without installing:
#   - pandoc DOCX (`pandoc -f gfm`), pictures stripped by a Lua filter and raw HTML
#     left out (nothing is fetched);
#   - DOCX saved by LibreOffice from RTF (pandoc's) and from flat ODT (LibreOffice's own,
#     from pandoc's ODT).
# Nothing here is committed: the files land in ~/.cache/lanternquill-bench/docx-made/files
# (override with LQ_BENCH_DOCX_MADE_DIR). Needs pandoc and soffice.
#
# Run: bench/make_docx_made.sh; then bench/docx_bench.py --set made
set -euo pipefail

root=${LQ_BENCH_DOCX_MADE_DIR:-$HOME/.cache/lanternquill-bench/docx-made}
debs=$root/debs
unpacked=$root/unpacked
sources=$root/markdown
work=$root/work
files=$root/files
mkdir -p "$debs" "$unpacked" "$sources" "$work" "$files"

packages=(
  zstd libaec0 python3-vobject libqpdf-dev libffi8 man-db libjpeg-dev tesseract-ocr
  python3-html2text python3-rich libcbor0.8 libjsoncpp25 python3-markdown python3-requests
  python3-attr python3-click python3-toml ripgrep fd-find bat apt libxml2 libglib2.0-0 git
  libjpeg62-turbo-dev libcrypt-dev libxmlsec1-dev python3-platformdirs python3-pluggy
)

(
  cd "$debs"
  for p in "${packages[@]}"; do
    ls "${p}"_*.deb >/dev/null 2>&1 || apt-get download "$p" >/dev/null 2>&1 || echo "make_docx_made: could not download $p" >&2
  done
)
for deb in "$debs"/*.deb; do
  [ -e "$deb" ] || continue
  name=$(basename "$deb" .deb)
  [ -d "$unpacked/$name" ] || dpkg-deb -x "$deb" "$unpacked/$name"
done

# READMEs and changelogs of 3-15 KB, one of each kind per package.
find "$unpacked" -type f \( -iname 'README.md' -o -iname 'README.md.gz' -o -iname 'CHANGELOG.md' \
  -o -iname 'CHANGELOG.md.gz' -o -iname 'CHANGES.md' -o -iname 'CHANGES.md.gz' \) | sort | while read -r f; do
  pkg=$(echo "${f#"$unpacked"/}" | cut -d/ -f1 | sed -e 's/_.*//')
  kind=$(basename "$f" | sed -e 's/\.gz$//' -e 's/\.md$//' | tr 'A-Z' 'a-z')
  out="$sources/${pkg}--${kind}.md"
  [ -e "$out" ] && continue
  if [[ $f == *.gz ]]; then gzip -dc "$f" > "$out.tmp"; else cp "$f" "$out.tmp"; fi
  size=$(stat -c %s "$out.tmp")
  if [ "$size" -ge 3000 ] && [ "$size" -le 15000 ]; then mv "$out.tmp" "$out"; else rm -f "$out.tmp"; fi
done

filter=$work/no-images.lua
cat > "$filter" <<'LUA'
function Image(el) return {} end
LUA

profile="file://$work/lo-profile"
for md in "$sources"/*.md; do
  [ -e "$md" ] || continue
  base=$(basename "$md" .md)
  [ -e "$files/pandoc--$base.docx" ] || pandoc -f gfm-raw_html --lua-filter "$filter" -o "$files/pandoc--$base.docx" "$md" || true
  [ -e "$work/$base.rtf" ] || pandoc -f gfm-raw_html --lua-filter "$filter" -s -t rtf -o "$work/$base.rtf" "$md" || true
  [ -e "$work/$base.odt" ] || pandoc -f gfm-raw_html --lua-filter "$filter" -o "$work/$base.odt" "$md" || true
done
# Every other source also goes through LibreOffice: RTF and flat ODT saved as DOCX.
(
  cd "$work"
  i=0
  for md in "$sources"/*.md; do
    base=$(basename "$md" .md)
    i=$((i + 1))
    if [ $((i % 2)) -eq 0 ]; then
      [ -e "$files/lo-rtf--$base.docx" ] && continue
      soffice "-env:UserInstallation=$profile" --headless --convert-to docx --outdir "$work/rtf-docx" "$base.rtf" \
        >/dev/null 2>&1 && mv "$work/rtf-docx/$base.docx" "$files/lo-rtf--$base.docx" || true
    else
      [ -e "$files/lo-fodt--$base.docx" ] && continue
      soffice "-env:UserInstallation=$profile" --headless --convert-to fodt --outdir "$work/fodt" "$base.odt" \
        >/dev/null 2>&1 || continue
      soffice "-env:UserInstallation=$profile" --headless --convert-to docx --outdir "$work/fodt-docx" \
        "$work/fodt/$base.fodt" >/dev/null 2>&1 && mv "$work/fodt-docx/$base.docx" "$files/lo-fodt--$base.docx" || true
    fi
  done
)
echo "make_docx_made: $(ls "$files" | wc -l) files in $files"
