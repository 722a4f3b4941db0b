#!/usr/bin/env bash
# Real OpenDocument files for bench/odf_drawing_ink_bench.py: the installed office suite's own
# templates (presentations with gradient masters, letters and faxes with frames anchored to
# their page, reports, agendas, the draw template) as .odp/.odt/.odg, beside the Debian
# packages' documents of bench/fetch_odf.sh, laid out as DIR/files (default
# ~/.cache/lanternquill-bench/odf-real). Nothing here is committed.
#
# Run: bench/fetch_odf.sh; bench/fetch_odf_templates.sh [DIR]
set -euo pipefail

root=${1:-$HOME/.cache/lanternquill-bench/odf-real}
mkdir -p "$root/files"
templates=/usr/lib/libreoffice/share/template/common
for f in "$templates"/presnt/*.otp; do
  [ -e "$f" ] && cp -n "$f" "$root/files/lo-presnt--$(basename "$f" .otp).odp"
done
find "$templates" -name '*.ott' | sort | while read -r f; do
  cp -n "$f" "$root/files/lo-$(basename "$(dirname "$f")")--$(basename "$f" .ott).odt"
done
for f in "$templates"/draw/*.otg; do
  [ -e "$f" ] && cp -n "$f" "$root/files/lo-draw--$(basename "$f" .otg).odg"
done
odf=${LQ_BENCH_ODF_DIR:-$HOME/.cache/lanternquill-bench/odf}/files
for f in "$odf"/*.odt "$odf"/*.odp "$odf"/*.odg; do
  [ -e "$f" ] && cp -n "$f" "$root/files/"
done
echo "fetch_odf_templates: $(ls "$root/files" | wc -l) files in $root/files"
