#!/usr/bin/env bash
# Real presentation designs for the PPTX fidelity bench, none of them written by us: the
# Calligra Stage templates that Debian's calligrastage-data package ships (twenty ODF
# presentation templates, many on dark backgrounds, with title and bulleted list slides),
# saved as PPTX by the installed office suite (one call). The saved decks carry the colour
# maps, master text styles, list levels and theme fonts that issue 34 is about. Nothing here
# is committed: the decks land in ~/.cache/lanternquill-bench/pptx-stage/files (override with
# LQ_BENCH_PPTX_STAGE_DIR).
#
# Run: bench/fetch_pptx_stage.sh
set -euo pipefail

root=${LQ_BENCH_PPTX_STAGE_DIR:-$HOME/.cache/lanternquill-bench/pptx-stage}
debs=$root/debs
files=$root/files
odf=$root/odf
mkdir -p "$debs" "$files" "$odf"
chmod 755 "$root" "$debs" 2>/dev/null || true

packages=(
  calligrastage-data  # the Stage templates (templates/odf/.source/*.otp, templates/Screen/.source/*.otp)
)
(
  cd "$debs"
  for p in "${packages[@]}"; do
    ls "${p}"_*.deb >/dev/null 2>&1 || apt-get download "$p" >/dev/null 2>&1 || echo "fetch_pptx_stage: could not download $p" >&2
  done
)
for deb in "$debs"/*.deb; do
  [ -e "$deb" ] || continue
  name=$(basename "$deb" | cut -d_ -f1)
  [ -d "$debs/x_$name" ] || dpkg-deb -x "$deb" "$debs/x_$name"
  find "$debs/x_$name" \( -name '*.otp' -o -name '*.odp' \) -type f | while read -r f; do
    base=$(basename "$f" | sed 's/\.[^.]*$//' | tr ' ,' '__')
    ext=${f##*.}
    cp -n "$f" "$odf/$name--$base.$ext"
  done
done
if command -v soffice >/dev/null && ! ls "$files"/stage--*.pptx >/dev/null 2>&1; then
  tmp=$(mktemp -d)
  (cd "$odf" && timeout 900 soffice -env:UserInstallation=file://"$tmp"/profile --headless \
    --convert-to pptx:"Impress MS PowerPoint 2007 XML" --outdir "$tmp/out" ./* >/dev/null 2>&1) || true
  for f in "$tmp"/out/*.pptx; do [ -e "$f" ] && cp "$f" "$files/stage--$(basename "$f")"; done
  rm -rf "$tmp"
fi

ls "$files" | wc -l | xargs echo "fetch_pptx_stage: decks in $files:"
