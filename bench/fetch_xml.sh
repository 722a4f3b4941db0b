#!/usr/bin/env bash
# Fetches real XML vocabulary files for bench/xml_vocab_bench.py, laid out under
# ~/.cache/lanternquill-bench/xml/<package>/ (the path inside the package flattened into the
# name): XSLT stylesheets and XML Schemas, WSDL descriptions, OPML outlines and plain XML
# data files that Debian packages ship, Turtle files (lv2-dev) and OpenSCAD sources
# (openscad-testing-data), and JUnit and Cobertura reports that pytest and coverage.py
# (python3-pytest, python3-coverage) write over a run of this tree's own test modules. Nothing fetched here is committed. Re-running skips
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
fetch lv2-dev -iname '*.ttl'
fetch openscad-testing-data -iname '*.scad'

# Reports written by the Debian test tools themselves (not by us) over a short test run.
reports="$root/generated-reports"
if [[ ! -d "$reports" ]]; then
  mkdir -p "$reports"
  repo=$(cd "$(dirname "$0")/.." && pwd)
  for module in tests/xml_vocab tests/json_data; do
    name=$(basename "$module")
    (cd "$repo" && PYTHONPATH=python /usr/bin/python3 -m coverage run --data-file="$work/cov-$name" \
      -m pytest -q -p no:cacheprovider "$module" --junitxml="$reports/junit-$name.xml" >/dev/null || true)
    (cd "$repo" && /usr/bin/python3 -m coverage xml --data-file="$work/cov-$name" -o "$reports/cobertura-$name.xml" \
      >/dev/null || true)
  done
fi
find "$root" -type f | sed "s|$root/||" | cut -d/ -f1 | sort | uniq -c
