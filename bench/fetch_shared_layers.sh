#!/usr/bin/env bash
# Fetches real files written elsewhere for the shared layers (table block, HTML reader, XML
# tree, gzip pass of detection). Its svg/ folder is the input of bench/svg_page_changes.py;
# the other folders were the inputs of a bench now folded into the scorecard (their packages
# are sources of its sqlite, html, xml and hdf5 families):
#   sqlite/  proj.db of the PROJ data package
#   html/    SQLite's HTML documentation and LAPACK's generated reference pages
#   xml/     docbook-xsl's l10n.xml, iso-codes tables, LibreOffice menubar/toolbar files
#   gz/      groff's PostScript manuals, asciidoctor READMEs, an org-drill manual, VCFs of a
#            variant-annotation package and OpenFOAM field files from the tutorials' 0/ folders
#   nc/      netCDF classic files shipped with scipy's and xarray's tests, and each again as
#            netCDF-4 through ncgen -k nc4
#   svg/     every SVG of icon themes, Inkscape's share files, card and chess games, documentation
#            packages and npm icon sets, one folder per package
# Nothing here is committed.
#
#     bench/fetch_shared_layers.sh [DEST] [svg]   (default ~/.cache/lanternquill-bench/shared_layers;
#                                                  with svg, only the svg/ folder)
set -euo pipefail
dest="${1:-${HOME}/.cache/lanternquill-bench/shared_layers}"
mkdir -p "$dest/deb"
cd "$dest/deb"

svg_part() {
  cd "$dest/deb"
  for p in adwaita-icon-theme tango-icon-theme inkscape aisleriot gnome-chess imagemagick-6-doc \
    texlive-pictures-doc gimp-help-en libboost1.74-doc python-pil-doc; do
    compgen -G "${p}_*.deb" >/dev/null || apt-get download "$p" >/dev/null 2>&1 || echo "skipped $p"
    [ -d "x-$p" ] || dpkg-deb -x "${p}"_*.deb "x-$p"
  done
  for p in ionicons-npm weather-icons emojione; do
    compgen -G "${p}-[0-9]*.tgz" >/dev/null || npm pack "$p" >/dev/null 2>&1 || echo "skipped $p"
    [ -d "npm-$p" ] || { mkdir "npm-$p" && tar xzf "${p}"-[0-9]*.tgz -C "npm-$p"; }
  done
  cd "$dest"
  rm -rf svg
  mkdir svg
  for d in deb/x-* deb/npm-*; do
    name="$(basename "$d")"
    find "$d" -type f \( -iname '*.svg' -o -iname '*.svgz' \) | sort | while read -r f; do
      mkdir -p "svg/$name"
      cp "$f" "svg/$name/$(echo "${f#"$d"/}" | tr '/' '_')"
    done
  done
  echo "svg: $(find svg -type f | wc -l) files"
}
if [ "${2:-}" = svg ]; then
  svg_part
  exit 0
fi
for p in proj-data sqlite3-doc liblapack-doc docbook-xsl iso-codes libreoffice-common groff asciidoctor \
  elpa-org-drill r-bioc-variantannotation openfoam-examples python3-scipy python3-xarray; do
  compgen -G "${p}_*.deb" >/dev/null || apt-get download "$p" >/dev/null 2>&1 || echo "skipped $p"
done
for d in *.deb; do [ -d "x-${d%%_*}" ] || dpkg-deb -x "$d" "x-${d%%_*}"; done

cd "$dest"
rm -rf sqlite html xml gz nc
mkdir -p sqlite html xml gz nc
find deb/x-proj-data -name proj.db -exec cp {} sqlite/ \;
# Every sixth SQLite page and every thirtieth LAPACK page, in name order: about 250 pages.
find deb/x-sqlite3-doc -name '*.html' | sort | awk 'NR % 6 == 1' | while read -r f; do
  cp "$f" "html/sqlite-$(basename "$f")"; done
find deb/x-liblapack-doc -name '*.html' | sort | awk 'NR % 30 == 1' | while read -r f; do
  cp "$f" "html/lapack-$(basename "$f")"; done
find deb/x-docbook-xsl -path '*common/l10n.xml' -exec cp {} xml/docbook-l10n.xml \;
find deb/x-iso-codes -name '*.xml' -exec cp {} xml/ \;
find deb/x-libreoffice-common -name '*.xml' \( -path '*menubar*' -o -path '*statusbar*' \) | sort | head -20 |
  while read -r f; do cp "$f" "xml/lo-$(echo "$f" | awk -F/ '{print $(NF-2) "-" $NF}')"; done
find deb/x-libreoffice-common -name '*.xml' -path '*toolbar*' | sort | head -20 |
  while read -r f; do cp "$f" "xml/lo-$(echo "$f" | awk -F/ '{print $(NF-2) "-" $NF}')"; done
find deb/x-groff -name '*.ps.gz' -exec cp {} gz/ \;
find deb/x-asciidoctor -name '*.adoc.gz' -exec cp {} gz/ \;
find deb/x-elpa-org-drill -name '*.org.gz' -exec cp {} gz/ \;
find deb/x-r-bioc-variantannotation -name '*.vcf.gz' -exec cp {} gz/ \;
# Field files are named by their field alone (U.gz, p.gz): the case folder goes in front.
find deb/x-openfoam-examples -path '*/0/*.gz' | sort | awk 'NR % 8 == 1' | while read -r f; do
  case_dir="$(echo "$f" | awk -F/ '{print $(NF-2)}')"
  mkdir -p "gz/foam-$case_dir"
  cp "$f" "gz/foam-$case_dir/"
done
find deb/x-python3-scipy deb/x-python3-xarray -name '*.nc' | while read -r f; do
  base="$(basename "$f" .nc)"
  pkg="$(echo "$f" | cut -d/ -f2 | sed 's/^x-python3-//')"
  cp "$f" "nc/$pkg-$base.nc"
  ncdump "$f" > "nc/$pkg-$base.cdl" 2>/dev/null && ncgen -k nc4 -o "nc/$pkg-$base-nc4.nc" "nc/$pkg-$base.cdl" 2>/dev/null ||
    echo "no netCDF-4 copy of $f"
  rm -f "nc/$pkg-$base.cdl"
done
for d in sqlite html xml gz nc; do echo "$d: $(find "$d" -type f | wc -l) files"; done
svg_part
