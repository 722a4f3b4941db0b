#!/usr/bin/env bash
# Fetches JPEG and WebP pictures written elsewhere for bench/jpeg_pages_bench.py: the WebP
# wallpapers of gnome-backgrounds, the JPEG wallpapers (5120 x 2880 photos, many with Exif)
# of plasma-workspace-wallpapers and desktop-base, and the JPEG pictures of
# imagemagick-6-doc. Lays them out under ~/.cache/lanternquill-bench/jpeg_pages/ (jpeg/,
# webp/), one name per file with its package as prefix. Nothing here is committed.
#
# With --fresh, a second set for checking on pictures the work was not measured against:
# the JPEG wallpapers of lomiri-wallpapers-20.04, mate-backgrounds and ukui-wallpapers
# under ~/.cache/lanternquill-bench/jpeg_pages_fresh/jpeg/, and every JPEG and PNG
# wallpaper of those and sway-backgrounds saved as WebP of quality 90 by Pillow (as a user
# would save a picture for the web; transparent PNGs keep their alpha) under webp/.
set -euo pipefail
if [[ "${1:-}" == "--fresh" ]]; then
  dest="${HOME}/.cache/lanternquill-bench/jpeg_pages_fresh"
  packages=(lomiri-wallpapers-20.04 mate-backgrounds ukui-wallpapers sway-backgrounds)
else
  dest="${HOME}/.cache/lanternquill-bench/jpeg_pages"
  packages=(gnome-backgrounds plasma-workspace-wallpapers desktop-base imagemagick-6-doc)
fi
mkdir -p "$dest"/{deb,pkg,jpeg,webp}
cd "$dest/deb"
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
if [[ "${1:-}" == "--fresh" ]]; then
  /usr/bin/python3 - "$dest" <<'PY'
import glob, os, sys
from PIL import Image
dest = sys.argv[1]
for f in sorted(glob.glob(os.path.join(dest, "pkg", "*", "**", "*.*"), recursive=True)):
    if not f.lower().endswith((".jpg", ".jpeg", ".png")):
        continue
    pkg = os.path.relpath(f, os.path.join(dest, "pkg")).split(os.sep)[0].split("-")[0]
    im = Image.open(f)
    alpha = im.mode in ("RGBA", "LA", "PA") or "transparency" in im.info
    name = f"{pkg}-{os.path.splitext(os.path.basename(f))[0]}.webp"
    im.convert("RGBA" if alpha else "RGB").save(os.path.join(dest, "webp", name), quality=90)
PY
fi
for k in jpeg webp; do echo "$k: $(find "$k" -type f | wc -l)"; done
