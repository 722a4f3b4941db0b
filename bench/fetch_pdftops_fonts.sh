#!/usr/bin/env bash
# PDFs made by LuaTeX and XeTeX (whose fonts pdftops wraps as Type 0 fonts over Type 1 and
# Type 42 descendants), for the pdftops row of bench/page_formats_bench.py:
#   set1  the eleven of Debian's texlive-latex-base-doc and texlive-pictures-doc measured first
#   fresh the first page of every other LuaTeX or xdvipdfmx PDF of texlive-luatex,
#         texlive-lang-european, texlive-lang-cyrillic and texlive-science-doc (up to 40)
#   fresh2 a second fresh set: the first eight LuaTeX, XeTeX or xdvipdfmx PDFs of each of
#         texlive-lang-chinese, -korean, -german, -arabic and -other (CJK text in CID fonts)
# Each set is a folder of links to the PDFs under ~/.cache/lanternquill-bench/pdftops-fonts/;
# run
#   bench/page_formats_bench.py --pdftops ~/.cache/lanternquill-bench/pdftops-fonts/set1/*.pdf
# Nothing here is committed.
set -euo pipefail
dest="${HOME}/.cache/lanternquill-bench/pdftops-fonts"
mkdir -p "$dest/deb" "$dest/set1" "$dest/fresh" "$dest/fresh2"
cd "$dest/deb"
for pkg in texlive-latex-base-doc texlive-pictures-doc texlive-luatex texlive-lang-european texlive-lang-cyrillic \
  texlive-science-doc texlive-lang-chinese texlive-lang-korean texlive-lang-german texlive-lang-arabic \
  texlive-lang-other; do
  compgen -G "${pkg}_*.deb" >/dev/null || flock /tmp/apt.lock apt-get download "$pkg" >/dev/null 2>&1
  [ -d "x/$pkg" ] || { mkdir -p "x/$pkg" && dpkg-deb -x "${pkg}"_*.deb "x/$pkg"; }
done
doc=usr/share/doc/texlive-doc/latex
for f in "x/texlive-latex-base-doc/$doc/babel/babel.pdf" "x/texlive-latex-base-doc/$doc/hyperref/hyperref.pdf" \
  "x/texlive-latex-base-doc/$doc/hyperref/nameref.pdf" "x/texlive-latex-base-doc/$doc/hyperref/backref.pdf" \
  "x/texlive-pictures-doc/$doc/pgfplots/pgfplotstable.pdf" "x/texlive-pictures-doc/$doc/euflag/euflag.pdf" \
  "x/texlive-pictures-doc/$doc/tikzpfeile/tikzpfeile.pdf" "x/texlive-pictures-doc/$doc/scsnowman/scsnowman.pdf" \
  "x/texlive-pictures-doc/$doc/pgf-interference/pgf-interference-en.pdf" \
  "x/texlive-pictures-doc/$doc/tikz-dimline/tikz-dimline-doc.pdf" \
  "x/texlive-pictures-doc/$doc/tkz-euclide/tkz-euclide.pdf"; do
  ln -sf "$dest/deb/$f" "$dest/set1/"
done
# The fresh set: made by LuaTeX or xdvipdfmx, in packages the first set did not come from.
find x/texlive-luatex x/texlive-lang-european x/texlive-lang-cyrillic x/texlive-science-doc -name '*.pdf' | sort >all.txt
: >fresh.txt
while read -r f && [ "$(wc -l <fresh.txt)" -lt 40 ]; do
  producer=$(pdfinfo "$f" 2>/dev/null | sed -n 's/^Producer: *//p')
  case "$producer" in LuaTeX* | xdvipdfmx* | XeTeX*) echo "$f" >>fresh.txt ;; esac
done <all.txt
while read -r f; do ln -sf "$dest/deb/$f" "$dest/fresh/$(basename "$(dirname "$f")")-$(basename "$f")"; done <fresh.txt
made_by_tex() {
  case "$(pdfinfo "$1" 2>/dev/null | sed -n 's/^Producer: *//p')" in LuaTeX* | xdvipdfmx* | XeTeX*) return 0 ;; esac
  return 1
}
: >fresh2.txt
for pkg in texlive-lang-chinese texlive-lang-korean texlive-lang-german texlive-lang-arabic texlive-lang-other; do
  n=0
  while read -r f && [ "$n" -lt 8 ]; do
    if made_by_tex "$f"; then echo "$f" >>fresh2.txt && n=$((n + 1)); fi
  done < <(find "x/$pkg" -name '*.pdf' | sort)
done
while read -r f; do ln -sf "$dest/deb/$f" "$dest/fresh2/$(basename "$(dirname "$f")")-$(basename "$f")"; done <fresh2.txt
echo "set1: $(ls "$dest/set1" | wc -l) PDFs, fresh: $(ls "$dest/fresh" | wc -l), fresh2: $(ls "$dest/fresh2" | wc -l)"
