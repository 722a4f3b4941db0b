#!/usr/bin/env bash
# Real PDFs for the PDF benches: documentation packages of Debian 12 whose files hold PDFs
# from several producers (pdfTeX, LuaTeX, Apache FOP, cairo, Ghostscript, ReportLab,
# MetaPost, groff), downloaded with apt-get and unpacked without installing, plus the
# PDFs the machine already has under /usr/share/doc. Nothing here is committed: the files
# land in ~/.cache/lanternquill-bench/pdf/files (override with LQ_BENCH_PDF_DIR).
#
# Run: bench/fetch_pdfs.sh [max-files]      (default 80)
set -euo pipefail

max_files=${1:-80}
root=${LQ_BENCH_PDF_DIR:-$HOME/.cache/lanternquill-bench/pdf}
debs=$root/debs
unpacked=$root/unpacked
files=$root/files
mkdir -p "$debs" "$unpacked" "$files"

packages=(
  asymptote-doc                  # pdfTeX manual and Asymptote figures
  fop-doc                        # Apache FOP output
  ghostscript-doc                # Ghostscript-made document
  gnuplot-doc                    # pdfTeX manual
  graphviz-doc                   # groff man pages and guides through Ghostscript and cairo
  python-reportlab-doc           # ReportLab user guide
  texlive-fonts-recommended-doc  # pdfTeX font documentation
  texlive-latex-recommended-doc  # beamer slides (transparency, shadings), KOMA and memoir
  texlive-metapost-doc           # MetaPost figures and manuals
  texlive-pictures-doc           # TikZ/PGF and other vector-heavy graphics manuals
  xfig-doc                       # xfig manual
)

# apt-get download writes into the working directory; it warns (not fails) when the
# sandbox user cannot write there, so the directory is made readable to it.
chmod 755 "$root" "$debs" 2>/dev/null || true
(
  cd "$debs"
  for p in "${packages[@]}"; do
    if ! ls "${p}"_*.deb >/dev/null 2>&1; then
      apt-get download "$p" >/dev/null 2>&1 || echo "fetch_pdfs: could not download $p" >&2
    fi
  done
)

for deb in "$debs"/*.deb; do
  [ -e "$deb" ] || continue
  name=$(basename "$deb" | cut -d_ -f1)
  [ -d "$unpacked/$name" ] || dpkg-deb -x "$deb" "$unpacked/$name"
done

# Collect at most max_files, at most 12 per package, each at most 16 MiB, so that one big
# package does not crowd out the other producers. Compressed .pdf.gz are unpacked.
count=$(find "$files" -name '*.pdf' | wc -l)
collect() {  # collect <package-name> <file>...
  local pkg=$1; shift
  local per=0
  for f in "$@"; do
    [ "$count" -lt "$max_files" ] || return 0
    [ "$per" -lt 12 ] || return 0
    [ -f "$f" ] && [ ! -L "$f" ] || continue
    [ "$(stat -c %s "$f")" -le $((16 << 20)) ] || continue
    local base
    base=$(basename "$f" .gz)
    local dest="$files/${pkg}--${base}"
    if [ ! -e "$dest" ]; then
      case "$f" in
        *.gz) gzip -dc "$f" > "$dest" || { rm -f "$dest"; continue; } ;;
        *) cp "$f" "$dest" ;;
      esac
      head -c 5 "$dest" | grep -q '%PDF-' || { rm -f "$dest"; continue; }
      count=$((count + 1))
    fi
    per=$((per + 1))
  done
}

# Vector-heavy manuals first: long pages of paths, clips, shadings and transparency; then
# pages that once stood behind mutool (layered Type 1 symbol fonts, form shadows in soft
# masks, overlapping tiling cells, an inline Indexed image).
for wanted in pgfmanual.pdf tikzducks-doc.pdf tikz-among-us.pdf tikz-cd-doc.pdf knitting-doc.pdf \
              beamerexample-conference-talk.pdf minim-hatching-doc.pdf previewer.pdf; do
  mapfile -t found < <(find "$unpacked" -name "$wanted" -type f | head -1)
  [ "${#found[@]}" -gt 0 ] && collect "$(echo "${found[0]#"$unpacked"/}" | cut -d/ -f1)" "${found[0]}"
done

for dir in "$unpacked"/*/; do
  pkg=$(basename "$dir")
  mapfile -t found < <(find "$dir" \( -name '*.pdf' -o -name '*.pdf.gz' \) -type f | sort)
  collect "$pkg" "${found[@]}"
done

mapfile -t local_docs < <(find /usr/share/doc \( -name '*.pdf' -o -name '*.pdf.gz' \) -type f 2>/dev/null | sort)
for f in "${local_docs[@]}"; do
  pkg=$(echo "$f" | cut -d/ -f5)
  collect "$pkg" "$f"
done

# cairo output: a few of the collected files printed again through poppler's cairo
# backend, when pdftocairo is installed.
if command -v pdftocairo >/dev/null; then
  for src in graphviz-doc--dotguide.pdf asymptote-doc--asyRefCard.pdf texlive-metapost-doc--mfpguide.pdf \
             python-reportlab-doc--reportlab-userguide.pdf; do
    dest="$files/cairo--${src}"
    [ -e "$files/$src" ] && [ ! -e "$dest" ] || continue
    pdftocairo -pdf -l 30 "$files/$src" "$dest" 2>/dev/null || rm -f "$dest"
  done
fi

# LibreOffice output: a few real presentations (those bench/fetch_pptx.sh collected)
# exported to PDF by LibreOffice, when it is installed.
pptx_files=${LQ_BENCH_PPTX_DIR:-$HOME/.cache/lanternquill-bench/pptx}/files
if command -v soffice >/dev/null && [ -d "$pptx_files" ]; then
  for src in impress--Beehive.pptx impress--Focus.pptx impress--debian-presentation.pptx r-cran-officer--example.pptx; do
    dest="$files/libreoffice--${src%.pptx}.pdf"
    [ -e "$pptx_files/$src" ] && [ ! -e "$dest" ] || continue
    tmp=$(mktemp -d)
    timeout 120 soffice --headless -env:UserInstallation=file://"$tmp"/profile --convert-to pdf \
      --outdir "$tmp" "$pptx_files/$src" >/dev/null 2>&1 && mv "$tmp/${src%.pptx}.pdf" "$dest" 2>/dev/null
    rm -rf "$tmp"
  done
fi

echo "fetch_pdfs: $(find "$files" -name '*.pdf' | wc -l) PDFs in $files"
