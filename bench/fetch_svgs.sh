#!/usr/bin/env bash
# Real SVG files for the reverse conversion benches: Debian's icon themes (Adwaita's
# symbolic icons, Tango's scalable icons), downloaded with apt-get and unpacked without
# installing. Nothing here is committed: the files land in
# ~/.cache/lanternquill-bench/svg/files (override with LQ_BENCH_SVG_DIR).
#
# Run: bench/fetch_svgs.sh [max-files]      (default 400)
set -euo pipefail

max_files=${1:-400}
root=${LQ_BENCH_SVG_DIR:-$HOME/.cache/lanternquill-bench/svg}
debs=$root/debs
unpacked=$root/unpacked
files=$root/files
mkdir -p "$debs" "$unpacked" "$files"

for package in adwaita-icon-theme tango-icon-theme; do
  if ! ls "$debs/${package}_"*.deb >/dev/null 2>&1; then
    (cd "$debs" && apt-get download "$package")
  fi
  dpkg-deb -x "$debs/${package}_"*.deb "$unpacked/$package"
done

# Every n-th file of each theme, so that the set spans their categories; names keep the
# theme and the icon's path so that nothing collides.
rm -f "$files"/*.svg
find "$unpacked" -name '*.svg' -type f | sort > "$root/all.txt"
total=$(wc -l < "$root/all.txt")
step=$(( total > max_files ? total / max_files : 1 ))
awk -v step="$step" 'NR % step == 0' "$root/all.txt" | head -n "$max_files" | while read -r path; do
  rel=${path#"$unpacked"/}
  cp "$path" "$files/$(echo "$rel" | tr '/' '_')"
done
echo "fetch_svgs: $(ls "$files" | wc -l) SVG files in $files"
