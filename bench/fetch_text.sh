#!/usr/bin/env bash
# Fetches text catalogues written elsewhere for trying the localisation readers: the gettext
# PO catalogues of a game's data package and the .properties files of a Java runtime. Only
# those files are unpacked (each package's archive is removed afterwards), laid out under
# ~/.cache/lanternquill-bench/text63/files/<format>/. Nothing here is committed.
set -euo pipefail
dest="${HOME}/.cache/lanternquill-bench/text63"
mkdir -p "$dest/deb" "$dest/files"
cd "$dest/deb"
fetch() {  # package, file pattern, format folder
  local p=$1 pattern=$2 format=$3
  if [ ! -d "x-$p" ]; then
    apt-get download "$p" >/dev/null 2>&1 || { echo "skipped $p"; return; }
    mkdir -p "x-$p"
    dpkg-deb --fsys-tarfile "${p}"_*.deb | tar -x -C "x-$p" --wildcards "$pattern" 2>/dev/null || true
    rm -f "${p}"_*.deb
  fi
  mkdir -p "$dest/files/$format"
  find "x-$p" -type f -name "$pattern" | while read -r f; do
    cp "$f" "$dest/files/$format/$(echo "${f#x-"$p"/}" | tr '/' '_')"
  done
}
rm -rf "$dest/files"/*
fetch supertux-data '*.po' po
fetch openjdk-17-jre-headless '*.properties' properties
cd "$dest/files"
for d in */; do echo "$d $(ls "$d" | wc -l)"; done
