#!/usr/bin/env bash
# Real presentations with tables, charts and SmartArt for the graphic-frame benches, none
# of them written by us: the talks and examples that Debian packages ship as OpenDocument
# presentations, saved as PPTX by the installed office suite (one call), and decks written
# by a JavaScript PPTX writer from npm (tables and charts of every kind it offers). Nothing
# here is committed: the decks land in ~/.cache/lanternquill-bench/pptx-frames/files
# (override with LQ_BENCH_PPTX_FRAMES_DIR).
#
# Run: bench/fetch_pptx_frames.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=${LQ_BENCH_PPTX_FRAMES_DIR:-$HOME/.cache/lanternquill-bench/pptx-frames}
debs=$root/debs
npm_dir=$root/npm
files=$root/files
mkdir -p "$debs" "$npm_dir" "$files"
chmod 755 "$root" "$debs" 2>/dev/null || true

packages=(
  libmapsforge-java-doc  # six conference talks
  python3-relatorio      # a report-template example deck
  dpf-source             # a short talk
  tiatracker             # a conference talk
  python-py7zr-doc       # an introduction talk
  simrisc                # a hierarchy diagram deck
  aprx                   # the manual's pictures
)
(
  cd "$debs"
  for p in "${packages[@]}"; do
    ls "${p}"_*.deb >/dev/null 2>&1 || apt-get download "$p" >/dev/null 2>&1 || echo "fetch_pptx_frames: could not download $p" >&2
  done
)
odp=$root/odp
mkdir -p "$odp"
for deb in "$debs"/*.deb; do
  [ -e "$deb" ] || continue
  name=$(basename "$deb" | cut -d_ -f1)
  [ -d "$debs/x_$name" ] || dpkg-deb -x "$deb" "$debs/x_$name"
  find "$debs/x_$name" -name '*.odp' -type f | while read -r f; do
    base=$(basename "$f" .odp | tr ' ,' '__')
    cp -n "$f" "$odp/$name--$base.odp"
  done
done
if command -v soffice >/dev/null && ! ls "$files"/odp--*.pptx >/dev/null 2>&1; then
  tmp=$(mktemp -d)
  (cd "$odp" && timeout 900 soffice -env:UserInstallation=file://"$tmp"/profile --headless \
    --convert-to pptx:"Impress MS PowerPoint 2007 XML" --outdir "$tmp/out" ./*.odp >/dev/null 2>&1) || true
  for f in "$tmp"/out/*.pptx; do [ -e "$f" ] && cp "$f" "$files/odp--$(basename "$f")"; done
  rm -rf "$tmp"
fi

# Decks written by the npm writer: every chart type it offers and a few tables.
if command -v node >/dev/null; then
  (
    cd "$npm_dir"
    [ -d node_modules/pptxgenjs ] || npm install --no-audit --no-fund --silent pptxgenjs >/dev/null 2>&1 ||
      echo "fetch_pptx_frames: could not install pptxgenjs" >&2
    if [ -d node_modules/pptxgenjs ] && ! ls "$files"/pptxgenjs--*.pptx >/dev/null 2>&1; then
      OUT="$files" NODE_PATH="$npm_dir/node_modules" node "$here/pptx_frames_decks.js" || echo "fetch_pptx_frames: deck writer failed" >&2
    fi
  )
fi

ls "$files" | wc -l | xargs echo "fetch_pptx_frames: decks in $files:"
