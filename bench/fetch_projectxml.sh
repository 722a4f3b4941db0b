#!/usr/bin/env bash
# Fetches Microsoft Project XML schedules written elsewhere for trying the Project XML
# converter: Debian's project scheduler package (tj3) ships example projects and exports
# them in that interchange format. The examples are scheduled and exported by the package
# itself (installed with apt-get when missing; it needs Ruby) and laid out under
# ~/.cache/lanternquill-bench/projectxml/files/. Nothing here is committed.
set -euo pipefail
dest="${HOME}/.cache/lanternquill-bench/projectxml"
mkdir -p "$dest/files" "$dest/work"
if ! command -v tj3 >/dev/null; then
  apt-get install -y tj3 >/dev/null
fi
examples=/usr/share/doc/tj3/examples
printf 'export "msp-export" {\n  formats mspxml\n}\n' > "$dest/work/msp.tji"
for dir in "$examples"/*/; do
  name=$(basename "$dir")
  rm -rf "$dest/work/$name"
  cp -r "$dir" "$dest/work/$name"
  find "$dest/work/$name" -name '*.gz' -exec gunzip -f {} +
  (cd "$dest/work/$name" && tj3 --no-color --silent ./*.tjp ../msp.tji >/dev/null 2>&1) || continue
  [[ -f "$dest/work/$name/msp-export.xml" ]] && cp "$dest/work/$name/msp-export.xml" "$dest/files/tj3-$name.xml"
done
ls "$dest/files"
