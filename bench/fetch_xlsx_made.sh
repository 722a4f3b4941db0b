#!/usr/bin/env bash
# Workbooks made the way users make them: the Excel 97 workbooks of bench/fetch_xls.sh
# (Debian packages' test and example data, none written by us) saved as XLSX by the
# installed office suite (`soffice --convert-to xlsx`). Two sets: "dev", the workbooks the
# layout was mended against, and "fresh", other workbooks saved the same way, to show that a
# mend holds beyond its own samples. Nothing here is committed: the workbooks land in
# ~/.cache/lanternquill-bench/xlsx-made/{dev,fresh} (override with LQ_BENCH_XLSX_MADE_DIR).
#
# Run: bench/fetch_xls.sh; bench/fetch_xlsx_made.sh   (needs soffice)
set -euo pipefail

root=${LQ_BENCH_XLSX_MADE_DIR:-$HOME/.cache/lanternquill-bench/xlsx-made}
xls=${LQ_BENCH_XLS_DIR:-$HOME/.cache/lanternquill-bench/xls}/files
mkdir -p "$root/dev" "$root/fresh"
[ -d "$xls" ] || { echo "fetch_xlsx_made: run bench/fetch_xls.sh first" >&2; exit 1; }

# set file-name-suffix of the fetched workbook
sources=(
  "dev examples_sample_Excel_AuthorK.xls" "dev examples_sample_Excel_FmtTest.xls"
  "dev examples_sample_Excel_Rich.xls" "dev examples_sample_Excel_Test97.xls"
  "dev external_charts_Chart1.xls" "dev external_charts_Chart3.xls"
  "dev examples_namesdemo.xls" "dev gdata_xls_ExampleExcelFile.xls"
  "dev gdata_xls_iris.xls" "dev extdata_datasets.xls"
  "fresh examples_sample_Excel_Test95J.xls" "fresh examples_sample_Excel_oem.xls"
  "fresh external_charts_Chart2.xls" "fresh external_charts_Chart4.xls"
  "fresh external_charts_Chart5.xls" "fresh gdata_xls_latin-1.xls" "fresh gdata_xls_wide.xls"
  "fresh extdata_clippy.xls" "fresh extdata_deaths.xls" "fresh extdata_geometry.xls"
)
for entry in "${sources[@]}"; do
  read -r set suffix <<<"$entry"
  src=$(ls "$xls"/*"$suffix" 2>/dev/null | grep -v '^libreoffice--' | head -1) || true
  [ -n "$src" ] || { echo "fetch_xlsx_made: no fetched workbook ends in $suffix" >&2; continue; }
  name=$(basename "$src" .xls)
  [ -f "$root/$set/$name.xlsx" ] && continue
  timeout 300 soffice "-env:UserInstallation=file://$root/lo-profile" --headless --convert-to xlsx \
    --outdir "$root/$set" "$src" >/dev/null 2>&1 || echo "fetch_xlsx_made: could not save $src as XLSX" >&2
done
echo "fetch_xlsx_made: $(ls "$root"/dev/*.xlsx 2>/dev/null | wc -l) dev and $(ls "$root"/fresh/*.xlsx 2>/dev/null | wc -l) fresh workbooks in $root"
