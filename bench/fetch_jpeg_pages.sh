#!/usr/bin/env bash
# Fetches JPEG and WebP pictures written elsewhere for bench/jpeg_pages_bench.py: the WebP
# wallpapers of gnome-backgrounds, the JPEG wallpapers (5120 x 2880 photos, many with Exif)
# of plasma-workspace-wallpapers and desktop-base, and the JPEG pictures of
# imagemagick-6-doc. Lays them out under ~/.cache/lanternquill-bench/jpeg_pages/ (jpeg/,
# webp/), one name per file with its package as prefix. Nothing here is committed.
set -euo pipefail
dest="${HOME}/.cache/lanternquill-bench/jpeg_pages"
mkdir -p "$dest"/{deb,pkg,jpeg,webp}
cd "$dest/deb"
packages=(gnome-backgrounds plasma-workspace-wallpapers desktop-base imagemagick-6-doc)
for p in "${packages[@]}"; do
  compgen -G "${p}_*.deb" >/dev/null || flock /tmp/apt.lock apt-get download "$p" >/dev/null 2>&1 ||
    echo "download failed: $p"
done
for d in *.deb; do dpkg-deb -x "$d" "$dest/pkg/${d%%_*}"; done
cd "$dest"
for pkg in "${packages[@]}"; do
  short=${pkg%%-*}
  while IFS= read -r f; do
    # Wallpapers keep one folder per picture: its name goes into the file's.
    name=$(echo "${f#pkg/$pkg/}" | tr '/' '_')
    case "${f,,}" in
      *.webp) cp "$f" "webp/$short-$name" ;;
      *.jpg | *.jpeg) cp "$f" "jpeg/$short-$name" ;;
    esac
  done < <(find "pkg/$pkg" -type f \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.webp' \))
done
for k in jpeg webp; do echo "$k: $(find "$k" -type f | wc -l)"; done
