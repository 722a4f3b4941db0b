#!/usr/bin/env bash
# Real legacy Excel (.xls) files for the XLS bench: Debian 12 packages whose test data or
# examples ship BIFF5/BIFF8 workbooks written by Excel and by other producers, downloaded
# with apt-get and unpacked without installing; only the .xls files are kept. Nothing here
# is committed: the files land in ~/.cache/lanternquill-bench/xls/files (override with
# LQ_BENCH_XLS_DIR), named after their package and path.
#
# Run: bench/fetch_xls.sh
set -euo pipefail

root=${LQ_BENCH_XLS_DIR:-$HOME/.cache/lanternquill-bench/xls}
debs=$root/debs
unpacked=$root/unpacked
files=$root/files
mkdir -p "$debs" "$unpacked" "$files"

packages=(
  r-cran-readxl                     # R test and example workbooks
  r-cran-gdata                      # R example workbooks
  python3-xlrd                      # Python test workbooks
  python-xlrd-docs                  # Python example workbooks
  libspreadsheet-parseexcel-perl    # Perl test workbooks (BIFF5 and BIFF8, many producers)
  libspreadsheet-read-perl          # Perl test workbooks
  libspreadsheet-writeexcel-perl    # Perl example workbooks
  ruby-spreadsheet                  # Ruby test workbooks
  octave-io                         # Octave test workbooks
  r-cran-rio                        # R import/export example workbook
)

chmod 755 "$root" "$debs" 2>/dev/null || true
(
  cd "$debs"
  for p in "${packages[@]}"; do
    if ! ls "${p}"_*.deb >/dev/null 2>&1; then
      apt-get download "$p" >/dev/null 2>&1 || echo "fetch_xls: could not download $p" >&2
    fi
  done
)
for deb in "$debs"/*.deb; do
  [ -e "$deb" ] || continue
  name=$(basename "$deb" .deb)
  [ -d "$unpacked/$name" ] || dpkg-deb -x "$deb" "$unpacked/$name"
done
find "$unpacked" -type f -iname '*.xls' | while read -r f; do
  pkg=$(echo "${f#"$unpacked"/}" | cut -d/ -f1 | sed -e 's/_.*//')
  rel=$(echo "${f#"$unpacked"/*/}" | tr '/' '_')
  cp -n "$f" "$files/${pkg}--${rel}"
done
# More producers and content: the real XLSX files of the XLSX bench (bench/fetch_xlsx.sh),
# written again as BIFF8 by LibreOffice when it is installed.
xlsx_files=${LQ_BENCH_XLSX_DIR:-$HOME/.cache/lanternquill-bench/xlsx}/files
if command -v soffice >/dev/null && [ -d "$xlsx_files" ] && ! ls "$files"/libreoffice--* >/dev/null 2>&1; then
  converted=$root/converted
  mkdir -p "$converted"
  soffice "-env:UserInstallation=file://$root/lo-profile" --headless --convert-to xls --outdir "$converted" \
    "$xlsx_files"/*.xlsx >/dev/null 2>&1 || echo "fetch_xls: LibreOffice could not convert the XLSX set" >&2
  for f in "$converted"/*.xls; do
    [ -e "$f" ] && cp -n "$f" "$files/libreoffice--$(basename "$f")"
  done
fi
echo "fetch_xls: $(ls "$files" | wc -l) files in $files"
