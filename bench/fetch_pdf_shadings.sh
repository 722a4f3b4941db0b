#!/usr/bin/env bash
# Real PDF pages with shadings for the shading fidelity set: the documentation packages of
# bench/fetch_pdfs.sh (TikZ/PGF, beamer, pgfplots, Asymptote manuals), from which the pages
# that paint shadings are cut out one page per file by bench/pdf_shading_pages.py. Nothing
# is committed; the pages land in ~/.cache/lanternquill-bench/pdfshade/files.
#
# Run: bench/fetch_pdf_shadings.sh [max-pages]     (default 90)
#      PYTHONPATH=python python3 bench/pdf_fidelity.py --dir ~/.cache/lanternquill-bench/pdfshade/files
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
pdf_root=${LQ_BENCH_PDF_DIR:-$HOME/.cache/lanternquill-bench/pdf}
out=$HOME/.cache/lanternquill-bench/pdfshade/files
[ -d "$pdf_root/unpacked" ] || "$here/fetch_pdfs.sh" >/dev/null
PYTHONPATH=${PYTHONPATH:-$here/../python} python3 "$here/pdf_shading_pages.py" "$pdf_root/unpacked" "$out" \
  --max-pages "${1:-90}"
