#!/usr/bin/env bash
# Fetches documents written elsewhere for trying the second group of markup converters, from
# the Debian packages that ship them, and lays them out by format under
# ~/.cache/lanternquill-bench/markup2/files/<format>/:
#   rst       the reST sources of docutils-doc (the docutils manuals and specs) and the .rst
#             files of python-nbsphinx-doc
#   tex       LaTeX's sample2e.tex and small2e.tex from texlive-latex-base, and pandoc's
#             LaTeX of the reST manuals
#   dita      the tocjs sample map and its topics from dita-ot (folder kept whole)
#   docbook   the sample of docbook5-xml, and pandoc's DocBook 5 of the reST manuals
#   jats      pandoc's JATS (with its standard PUBLIC DOCTYPE) of the reST manuals
#   fb2       pandoc's FictionBook of the reST manuals, and each also zipped as .fb2.zip
#   flat-opc  the parts of the DOCX, XLSX and PPTX files of bench/fetch_docx.sh,
#             fetch_xlsx.sh and fetch_pptx.sh wrapped in a pkg:package
# Nothing here is committed.
set -euo pipefail
dest="${HOME}/.cache/lanternquill-bench/markup2"
mkdir -p "$dest/debs" "$dest/unpacked" "$dest/files"
cd "$dest/debs"
for p in docutils-doc python-nbsphinx-doc texlive-latex-base dita-ot docbook5-xml; do
  compgen -G "${p}_*.deb" >/dev/null || apt-get download "$p" >/dev/null 2>&1 || echo "could not download $p" >&2
done
for deb in *.deb; do
  name="${deb%%_*}"
  [ -d "$dest/unpacked/$name" ] || dpkg-deb -x "$deb" "$dest/unpacked/$name"
done
cd "$dest"
files="$dest/files"
for kind in rst tex dita docbook jats fb2 flat-opc; do mkdir -p "$files/$kind"; done
name_of() { echo "$1--$(echo "${2#unpacked/"$1"/}" | tr '/' '_')"; }

while IFS= read -r -d '' f; do
  n=$(name_of docutils-doc "$f"); n="${n%.gz}"; n="${n%.txt}.rst"
  case "$f" in *.gz) gunzip -c "$f" > "$files/rst/$n" ;; *) cp "$f" "$files/rst/$n" ;; esac
done < <(find unpacked/docutils-doc -type f \( -name '*.txt' -o -name '*.txt.gz' \) -print0)
while IFS= read -r -d '' f; do
  n=$(name_of python-nbsphinx-doc "$f"); n="${n%.gz}"
  case "$f" in *.gz) gunzip -c "$f" > "$files/rst/$n" ;; *) cp "$f" "$files/rst/$n" ;; esac
done < <(find unpacked/python-nbsphinx-doc -type f \( -name '*.rst' -o -name '*.rst.gz' \) -print0)
# Keep only files that read as reStructuredText to pandoc (docutils-doc also ships plain text).
for f in "$files"/rst/*.rst; do
  pandoc -f rst -t plain "$f" -o /dev/null 2>/dev/null || rm -f "$f"
done

for f in $(find unpacked/texlive-latex-base -name 'sample2e.tex' -o -name 'small2e.tex'); do
  cp "$f" "$files/tex/"
done

sample=$(find unpacked/dita-ot -type d -path '*tocjs/sample' | head -1)
[ -n "$sample" ] && cp -r "$sample" "$files/dita/tocjs-sample"

find unpacked/docbook5-xml -type f -name '*.xml' -path '*sample*' -exec cp {} "$files/docbook/" \; || true

# pandoc's renderings of the largest reST manuals into DocBook, JATS, LaTeX and FictionBook.
for f in $(ls -S "$files"/rst/docutils-doc--*.rst | head -20); do
  base=$(basename "${f%.rst}")
  pandoc -f rst -s -t docbook5 "$f" -o "$files/docbook/$base.dbk" 2>/dev/null || true
  pandoc -f rst -s -t jats "$f" -o "$files/jats/$base.xml" 2>/dev/null || true
  pandoc -f rst -s -t latex "$f" -o "$files/tex/$base.tex" 2>/dev/null || true
  if pandoc -f rst -s -t fb2 "$f" -o "$files/fb2/$base.fb2" 2>/dev/null; then
    (cd "$files/fb2" && rm -f "$base.fb2.zip" && zip -q "$base.fb2.zip" "$base.fb2")
  fi
done

# Flat OPC: every part of a real package, XML inline and the rest as Base64.
python3 - "$files/flat-opc" "$HOME/.cache/lanternquill-bench" <<'PY'
import base64, pathlib, sys, zipfile
out, cache = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
sources = []
for kind in ("docx", "xlsx", "pptx"):
    found = sorted((cache / kind).rglob(f"*.{kind}"), key=lambda p: p.stat().st_size)
    sources += [p for p in found if p.stat().st_size < 4_000_000][:12]
for src in sources:
    try:
        with zipfile.ZipFile(src) as z:
            parts = []
            for name in z.namelist():
                if name.endswith("/"):
                    continue
                data = z.read(name)
                if name.endswith((".xml", ".rels")):
                    text = data.decode("utf-8-sig")
                    if text.startswith("<?xml"):
                        text = text.split("?>", 1)[1]
                    if "<!DOCTYPE" in text:
                        raise ValueError("doctype")
                    parts.append(f'<pkg:part pkg:name="/{name}" pkg:contentType="application/xml">'
                                 f"<pkg:xmlData>{text}</pkg:xmlData></pkg:part>")
                else:
                    parts.append(f'<pkg:part pkg:name="/{name}" pkg:contentType="application/octet-stream">'
                                 f"<pkg:binaryData>{base64.b64encode(data).decode()}</pkg:binaryData></pkg:part>")
    except Exception:
        continue
    body = "".join(parts)
    (out / f"{src.stem}.{src.suffix[1:]}.xml").write_text(
        '<?xml version="1.0" standalone="yes"?><pkg:package '
        'xmlns:pkg="http://schemas.microsoft.com/office/2006/xmlPackage">' + body + "</pkg:package>",
        encoding="utf-8")
PY
for kind in rst tex dita docbook jats fb2 flat-opc; do
  echo "$kind: $(find "$files/$kind" -type f | wc -l) files"
done
