#!/usr/bin/env bash
# Real OpenDocument files for the ODF bench: Debian 12 packages that ship text documents,
# spreadsheets, presentations and drawings written by office suites and ODF libraries (the
# office SDK's examples, a Perl ODF library's templates, a Python ODF library's examples),
# downloaded with apt-get and unpacked without installing. Nothing here is committed: the
# files land in ~/.cache/lanternquill-bench/odf/files (override with LQ_BENCH_ODF_DIR),
# named after their package and path. With --convert-office, the DOCX, XLSX and PPTX files
# of the other office benches are also converted to ODT, ODS and ODP by the office peer,
# which adds files of the same producer with more varied content.
#
# Run: bench/fetch_odf.sh [--convert-office]
set -euo pipefail

root=${LQ_BENCH_ODF_DIR:-$HOME/.cache/lanternquill-bench/odf}
debs=$root/debs
unpacked=$root/unpacked
files=$root/files
mkdir -p "$debs" "$unpacked" "$files"

packages=(
  libreoffice-dev-doc       # the office SDK's example documents
  libopenoffice-oodoc-perl  # one template per document kind
  python-odf-doc            # odfpy's example documents
)

chmod 755 "$root" "$debs" 2>/dev/null || true
(
  cd "$debs"
  for p in "${packages[@]}"; do
    if ! ls "${p}"_*.deb >/dev/null 2>&1; then
      apt-get download "$p" >/dev/null 2>&1 || echo "fetch_odf: could not download $p" >&2
    fi
  done
)
for deb in "$debs"/*.deb; do
  [ -e "$deb" ] || continue
  name=$(basename "$deb" .deb)
  [ -d "$unpacked/$name" ] || dpkg-deb -x "$deb" "$unpacked/$name"
done
find "$unpacked" -type f \( -iname '*.odt' -o -iname '*.ott' -o -iname '*.ods' -o -iname '*.ots' \
  -o -iname '*.odp' -o -iname '*.otp' -o -iname '*.odg' -o -iname '*.otg' -o -iname '*.fodt' \
  -o -iname '*.fods' -o -iname '*.fodp' -o -iname '*.fodg' -o -iname '*.sxw' -o -iname '*.sxc' \
  -o -iname '*.sxi' -o -iname '*.sxd' \) | while read -r f; do
  pkg=$(echo "${f#"$unpacked"/}" | cut -d/ -f1 | sed -e 's/_.*//')
  rel=${f#"$unpacked"/*/}
  flat=$(echo "$rel" | tr '/ ' '__')
  ext=${f##*.}
  ext=$(echo "$ext" | tr 'A-Z' 'a-z')
  # Templates convert as their document kind.
  case $ext in ott) ext=odt ;; ots) ext=ods ;; otp) ext=odp ;; otg) ext=odg ;; esac
  cp -n "$f" "$files/${pkg}--${flat%.*}.$ext"
done

if [ "${1:-}" = "--convert-office" ]; then
  bench=$HOME/.cache/lanternquill-bench
  converted=$root/converted
  mkdir -p "$converted"
  for pair in docx:odt xlsx:ods pptx:odp; do
    from=${pair%%:*}
    to=${pair##*:}
    [ -d "$bench/$from/files" ] || continue
    todo=$(mktemp -d)
    for f in "$bench/$from/files"/*."$from"; do
      [ -e "$f" ] || continue
      base=$(basename "$f" ".$from")
      [ -e "$files/converted--$base.$to" ] || ln -s "$f" "$todo/$base.$from"
    done
    if ls "$todo"/* >/dev/null 2>&1; then
      timeout 1800 soffice "-env:UserInstallation=file://$root/lo-profile" --headless --convert-to "$to" \
        --outdir "$converted" "$todo"/* >/dev/null 2>&1 || true
    fi
    rm -rf "$todo"
    for f in "$converted"/*."$to"; do
      [ -e "$f" ] || continue
      cp -n "$f" "$files/converted--$(basename "$f")"
    done
  done
fi
echo "fetch_odf: $(ls "$files" | wc -l) files in $files"
