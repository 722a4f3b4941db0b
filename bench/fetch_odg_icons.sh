#!/usr/bin/env bash
# Drawings the office suite makes from SVG icons, for bench/odf_drawing_ink_bench.py: every
# SVG icon installed under /usr/share/icons (Debian adwaita-icon-theme, hicolor) converted
# with `soffice --headless --convert-to odg`, plus the suite's own draw templates and the
# drawings of bench/fetch_odf.sh, laid out as DIR/files (default
# ~/.cache/lanternquill-bench/odg). Nothing here is committed. The suite stops now and then
# part way through a long list; the call is repeated for the icons still missing.
#
# Run: bench/fetch_odg_icons.sh [DIR]
set -euo pipefail

root=${1:-$HOME/.cache/lanternquill-bench/odg}
mkdir -p "$root/svg" "$root/odg" "$root/files"
find /usr/share/icons -name '*.svg' | sort | while read -r f; do
  cp -n "$f" "$root/svg/$(echo "${f#/usr/share/icons/}" | tr '/ ' '__')"
done
for _ in 1 2 3 4; do
  todo=()
  for f in "$root"/svg/*.svg; do
    [ -e "$root/odg/$(basename "$f" .svg).odg" ] || todo+=("$f")
  done
  [ ${#todo[@]} -gt 0 ] || break
  timeout 1800 soffice "-env:UserInstallation=file://$root/lo-profile" --headless --convert-to odg \
    --outdir "$root/odg" "${todo[@]}" >/dev/null 2>&1 || true
done
cp -n "$root"/odg/*.odg "$root/files/" 2>/dev/null || true
for f in /usr/lib/libreoffice/share/template/common/draw/*.otg; do
  [ -e "$f" ] && cp -n "$f" "$root/files/suite--$(basename "$f" .otg).odg"
done
odf=${LQ_BENCH_ODF_DIR:-$HOME/.cache/lanternquill-bench/odf}/files
for f in "$odf"/*.odg; do
  [ -e "$f" ] && cp -n "$f" "$root/files/"
done
echo "fetch_odg_icons: $(ls "$root/files" | wc -l) drawings in $root/files"
