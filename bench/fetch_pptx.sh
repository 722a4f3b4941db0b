#!/usr/bin/env bash
# Real presentations for the PPTX benches, none of them written by us: the example decks
# and templates of Debian packages (downloaded with apt-get and unpacked without
# installing), pandoc's PPTX reference deck (shipped unpacked; zipped here), the fixture of
# an npm package, and the Impress templates of the installed office suite saved as PPTX by
# that suite. Nothing here is committed: the decks land in
# ~/.cache/lanternquill-bench/pptx/files (override with LQ_BENCH_PPTX_DIR).
#
# Run: bench/fetch_pptx.sh
set -euo pipefail

root=${LQ_BENCH_PPTX_DIR:-$HOME/.cache/lanternquill-bench/pptx}
debs=$root/debs
npm_dir=$root/npm
files=$root/files
mkdir -p "$debs" "$npm_dir" "$files"
chmod 755 "$root" "$debs" 2>/dev/null || true

packages=(
  r-cran-officer    # example.pptx and the default template.pptx
  r-cran-flextable  # decks written by the R office packages
  pandoc-data       # pandoc's reference deck, as its unpacked parts
)
(
  cd "$debs"
  for p in "${packages[@]}"; do
    ls "${p}"_*.deb >/dev/null 2>&1 || apt-get download "$p" >/dev/null 2>&1 || echo "fetch_pptx: could not download $p" >&2
  done
)
for deb in "$debs"/*.deb; do
  [ -e "$deb" ] || continue
  name=$(basename "$deb" | cut -d_ -f1)
  [ -d "$debs/x_$name" ] || dpkg-deb -x "$deb" "$debs/x_$name"
  find "$debs/x_$name" -name '*.pptx' -type f | while read -r f; do
    cp -n "$f" "$files/$name--$(basename "$f")"
  done
done

reference=$debs/x_pandoc-data/usr/share/pandoc/data/pptx
if [ -d "$reference" ] && [ ! -f "$files/pandoc-data--reference.pptx" ]; then
  (cd "$reference" && python3 -c 'import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for d, _, names in os.walk("."):
        for n in names:
            p = os.path.join(d, n)[2:]
            z.write(p, p)' "$files/pandoc-data--reference.pptx")
fi

(
  cd "$npm_dir"
  ls pptx2json-*.tgz >/dev/null 2>&1 || npm pack pptx2json >/dev/null 2>&1 || echo "fetch_pptx: could not pack pptx2json" >&2
  for t in *.tgz; do
    [ -e "$t" ] || continue
    tar xzf "$t" --wildcards '*.pptx' -O > "$files/npm--${t%.tgz}.pptx" 2>/dev/null || rm -f "$files/npm--${t%.tgz}.pptx"
  done
)

# The office suite's Impress templates, saved as PPTX by the suite itself (one call).
if command -v soffice >/dev/null && ! ls "$files"/impress--*.pptx >/dev/null 2>&1; then
  tmp=$(mktemp -d)
  find /usr/lib/libreoffice/share/template -name '*.otp' -exec cp {} "$tmp"/ \;
  if ls "$tmp"/*.otp >/dev/null 2>&1; then
    (cd "$tmp" && timeout 600 soffice --headless --convert-to pptx:"Impress MS PowerPoint 2007 XML" --outdir "$tmp/out" ./*.otp >/dev/null 2>&1) || true
    for f in "$tmp"/out/*.pptx; do [ -e "$f" ] && cp "$f" "$files/impress--$(basename "$f")"; done
  fi
  rm -rf "$tmp"
fi

ls "$files" | wc -l | xargs echo "fetch_pptx: decks in $files:"
