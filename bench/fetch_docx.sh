#!/usr/bin/env bash
# Real DOCX files for the DOCX bench: Debian 12 packages whose data or tests ship Word
# documents written by several producers (Word itself, python-docx, officer, pandoc,
# docxtpl templates), downloaded with apt-get and unpacked without installing. Nothing
# here is committed: the files land in ~/.cache/lanternquill-bench/docx/files (override
# with LQ_BENCH_DOCX_DIR), named after their package and path.
#
# Run: bench/fetch_docx.sh
set -euo pipefail

root=${LQ_BENCH_DOCX_DIR:-$HOME/.cache/lanternquill-bench/docx}
debs=$root/debs
unpacked=$root/unpacked
files=$root/files
mkdir -p "$debs" "$unpacked" "$files"

packages=(
  python3-docx          # python-docx default template and test documents
  python3-docxtpl       # docxtpl templates
  python3-docxcompose   # docxcompose templates
  r-cran-officer        # officer templates and examples
  r-cran-flextable      # flextable templates
  r-cran-rmarkdown      # R Markdown Word template
  pandoc-data           # pandoc's reference.docx
)

chmod 755 "$root" "$debs" 2>/dev/null || true
(
  cd "$debs"
  for p in "${packages[@]}"; do
    if ! ls "${p}"_*.deb >/dev/null 2>&1; then
      apt-get download "$p" >/dev/null 2>&1 || echo "fetch_docx: could not download $p" >&2
    fi
  done
)
# mammoth, docx4js and docxyz (npm) keep test or template documents in the published package.
npm_packages=(mammoth docx4js docxyz)
(
  cd "$debs"
  for p in "${npm_packages[@]}"; do
    ls "${p}"-*.tgz >/dev/null 2>&1 || npm pack "$p" >/dev/null 2>&1 || echo "fetch_docx: could not pack $p" >&2
  done
)
for tgz in "$debs"/*.tgz; do
  [ -e "$tgz" ] || continue
  name=$(basename "$tgz" .tgz)
  [ -d "$unpacked/$name" ] || { mkdir -p "$unpacked/$name" && tar xzf "$tgz" -C "$unpacked/$name"; }
done
for deb in "$debs"/*.deb; do
  [ -e "$deb" ] || continue
  name=$(basename "$deb" .deb)
  [ -d "$unpacked/$name" ] || dpkg-deb -x "$deb" "$unpacked/$name"
done
find "$unpacked" -type f \( -iname '*.docx' -o -iname '*.dotx' \) | while read -r f; do
  pkg=$(echo "${f#"$unpacked"/}" | cut -d/ -f1 | sed -e 's/_.*//' -e 's/-[0-9][0-9.]*$//')
  base=$(basename "$f")
  base=${base%.*}
  cp -n "$f" "$files/${pkg}--${base}.docx"
done
echo "fetch_docx: $(ls "$files" | wc -l) files in $files"
