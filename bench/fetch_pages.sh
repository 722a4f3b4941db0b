#!/usr/bin/env bash
# Fetches PostScript and EPS files written elsewhere for trying the page-format converters:
# the 18 examples of Debian's pstoedit package and the 18 PostScript and 2 EPS documents of
# Debian's groff documentation, unpacked; then turns each into a real XPS package with the
# peer's xpswrite device. Lays them out under ~/.cache/lanternquill-bench/pages/{ps,xps}/.
# Nothing here is committed.
set -euo pipefail
dest="${HOME}/.cache/lanternquill-bench/pages"
mkdir -p "$dest/deb" "$dest/ps" "$dest/xps"
cd "$dest/deb"
compgen -G "pstoedit_*.deb" >/dev/null || apt-get download pstoedit >/dev/null 2>&1
compgen -G "groff_*.deb" >/dev/null || apt-get download groff >/dev/null 2>&1
for deb in *.deb; do dpkg-deb -x "$deb" x; done
cp x/usr/share/doc/pstoedit/examples/*.ps "$dest/ps/"
find x/usr/share/doc -path '*groff*' \( -name '*.ps.gz' -o -name '*.eps.gz' \) | while read -r f; do
  base="$(basename "$f" .gz)"
  case "$f" in */hdtbl/*) base="hdtbl-$base" ;; */mom/*) base="mom-$base" ;; esac
  gunzip -c "$f" > "$dest/ps/groff-$base"
done
cd "$dest/ps"
for f in *.ps *.eps; do
  out="$dest/xps/${f%.*}.xps"
  [ -s "$out" ] || timeout 120 gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=xpswrite -o "$out" "$f" >/dev/null 2>&1 || rm -f "$out"
done
ls "$dest/ps" | wc -l
ls "$dest/xps" | wc -l
