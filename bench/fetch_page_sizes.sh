#!/usr/bin/env bash
# Lays out Word 97 and RTF files whose pages LibreOffice sized, for the page-size check of
# bench/markup_bench.py (--formats page-size): LibreOffice's .doc and .rtf of the DOCX files
# bench/fetch_docx.sh fetched, and of three flat ODT files made here (Letter, Letter
# landscape, A5), under ~/.cache/lanternquill-bench/page-sizes/files/. Nothing is committed.
set -euo pipefail
dest="${HOME}/.cache/lanternquill-bench/page-sizes"
docx="${HOME}/.cache/lanternquill-bench/docx/files"
mkdir -p "$dest/files" "$dest/src"
make_fodt() {  # make_fodt NAME WIDTH HEIGHT ORIENTATION
  cat > "$dest/src/$1.fodt" <<FODT
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="$2" fo:page-height="$3"
   style:print-orientation="$4" fo:margin-top="0.5in" fo:margin-bottom="0.5in" fo:margin-left="1in" fo:margin-right="1in"/></style:page-layout>
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/></office:master-styles>
 <office:body><office:text><text:p>A page of $1 size.</text:p></office:text></office:body>
</office:document>
FODT
}
make_fodt letter 8.5in 11in portrait
make_fodt letter-landscape 11in 8.5in landscape
make_fodt a5 14.8cm 21cm portrait
work=$(mktemp -d)
cp "$dest"/src/*.fodt "$work/"
[ -d "$docx" ] && ls "$docx"/*.docx | head -20 | while read -r f; do cp "$f" "$work/"; done
(cd "$work" && for f in *.fodt *.docx; do
   soffice --headless --convert-to doc "$f" >/dev/null 2>&1 || true
   soffice --headless --convert-to rtf "$f" >/dev/null 2>&1 || true
 done)
for f in "$work"/*.doc "$work"/*.rtf; do [ -f "$f" ] && cp "$f" "$dest/files/soffice--$(basename "$f")"; done
rm -rf "$work"
echo "page-size files: $(ls "$dest/files" | wc -l)"
