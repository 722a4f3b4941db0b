#!/usr/bin/env bash
# Fetches real XML vocabulary files for bench/xml_vocab_bench.py, laid out under
# ~/.cache/lanternquill-bench/xml/<package>/ (the path inside the package flattened into the
# name): XSLT stylesheets and XML Schemas, WSDL descriptions, OPML outlines and plain XML
# data files that Debian packages ship. Nothing fetched here is committed. Re-running skips
# what is already there.
set -euo pipefail
root="${HOME}/.cache/lanternquill-bench/xml"
mkdir -p "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fetch() {  # package, then the find expression of the files kept
  local pkg=$1
  shift
  [[ -d "$root/$pkg" ]] && return
  (cd "$work" && apt-get download "$pkg" >/dev/null && dpkg-deb -x "$pkg"_*.deb "$pkg")
  mkdir -p "$root/$pkg"
  find "$work/$pkg" -type f \( "$@" \) -size -64M | while read -r f; do
    rel=${f#"$work/$pkg/"}
    cp "$f" "$root/$pkg/$(echo "$rel" | tr '/ ' '__')"
  done
  rm -rf "$work/$pkg" "$work/$pkg"_*.deb
}

fetch docbook-xsl -iname '*.xsl' -o -iname '*.xsd' -o -iname '*.xml'
fetch python3-xmlschema -iname '*.xsd' -o -iname '*.xml'
fetch docbook5-xml -iname '*.xsd'
fetch libsoap-wsdl-perl -iname '*.wsdl'
fetch liferea-data -iname '*.opml'
fetch iso-codes -iname '*.xml'
find "$root" -type f | sed "s|$root/||" | cut -d/ -f1 | sort | uniq -c
