#!/usr/bin/env bash
# Word 97 and RTF documents made the way users make them, for bench/legacy_bench.py --made:
# the READMEs of 3 to 15 KB that Debian packages ship, turned into ODT by pandoc (pictures
# stripped by a Lua filter, since they would be fetched) and saved as .doc and .rtf by
# LibreOffice (`soffice --convert-to doc|rtf`). Nothing here is committed: the files land in
# ~/.cache/lanternquill-bench/word97-made/files (override with LQ_BENCH_WORD97_MADE_DIR).
#
# Run: bench/fetch_word97_made.sh
set -euo pipefail

root=${LQ_BENCH_WORD97_MADE_DIR:-$HOME/.cache/lanternquill-bench/word97-made}
debs=$root/debs
unpacked=$root/unpacked
markdown=$root/markdown
odt=$root/odt
files=$root/files
profile=$root/lo-profile
mkdir -p "$debs" "$unpacked" "$markdown" "$odt" "$files" "$profile"

packages=(apt git libaec0 libcbor0.8 libcrypt-dev libglib2.0-0 libjsoncpp25 libqpdf-dev libxml2 libxmlsec1-dev
  man-db python3-html2text python3-vobject tesseract-ocr zstd python3-attr python3-click python3-markdown
  python3-platformdirs python3-pluggy python3-requests python3-rich python3-toml ripgrep bat fd-find)
(
  cd "$debs"
  for p in "${packages[@]}"; do
    ls "${p}"_*.deb >/dev/null 2>&1 || apt-get download "$p" >/dev/null 2>&1 || echo "fetch_word97_made: no $p" >&2
  done
)
for deb in "$debs"/*.deb; do
  name=$(basename "$deb" .deb)
  [ -d "$unpacked/$name" ] || dpkg-deb -x "$deb" "$unpacked/$name"
  package=${name%%_*}
  # Its README, changelog, news and other Markdown notes of 3 to 15 KB (gzipped or not), three at most.
  kept=0
  while read -r md; do
    [ "$kept" -lt 3 ] || break
    out="$markdown/$package--$(basename "${md%.gz}" | tr 'A-Z' 'a-z')"
    case $md in *.gz) zcat "$md" >"$out" ;; *) cp "$md" "$out" ;; esac
    size=$(stat -c %s "$out")
    if [ "$size" -ge 3072 ] && [ "$size" -le 15360 ]; then kept=$((kept + 1)); else rm -f "$out"; fi
  done < <(find "$unpacked/$name/usr/share/doc" -maxdepth 3 \( -iname '*.md' -o -iname '*.md.gz' \) 2>/dev/null | sort)
done

filter=$root/no-images.lua
cat >"$filter" <<'LUA'
function Image(el) return pandoc.Str(el.title ~= "" and el.title or "image") end
LUA
for md in "$markdown"/*.md; do
  base=$(basename "$md" .md)
  [ -e "$odt/$base.odt" ] || pandoc -f gfm --lua-filter "$filter" -o "$odt/$base.odt" "$md" 2>/dev/null ||
    echo "fetch_word97_made: pandoc failed on $md" >&2
done
for ext in doc rtf; do
  todo=()
  for f in "$odt"/*.odt; do
    base=$(basename "$f" .odt)
    [ -e "$files/$base.$ext" ] || todo+=("$f")
  done
  [ ${#todo[@]} -eq 0 ] && continue
  soffice -env:UserInstallation="file://$profile" --headless --convert-to "$ext" --outdir "$files" "${todo[@]}" \
    >/dev/null 2>&1 || echo "fetch_word97_made: soffice failed on some .$ext conversions" >&2
done
echo "fetch_word97_made: $(ls "$files"/*.doc 2>/dev/null | wc -l) .doc and $(ls "$files"/*.rtf 2>/dev/null | wc -l)" \
  ".rtf files in $files"
