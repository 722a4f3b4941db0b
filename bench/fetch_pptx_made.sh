#!/usr/bin/env bash
# Presentations made the way users make them: pandoc decks (`--slide-level=2`) from the
# READMEs, guides and change logs of Debian packages (Markdown of 3 to 15 KB with headings,
# lists and tables, none written by us), their images stripped by a Lua filter so that no
# missing picture decides a score. Two sets: "dev", the decks the layout was mended
# against, and "fresh", decks made the same way from other packages' files, to show that a
# mend holds beyond its own samples. Nothing here is committed: the decks land in
# ~/.cache/lanternquill-bench/pptx-made/{dev,fresh} (override with LQ_BENCH_PPTX_MADE_DIR).
#
# Run: bench/fetch_pptx_made.sh   (needs pandoc)
set -euo pipefail

root=${LQ_BENCH_PPTX_MADE_DIR:-$HOME/.cache/lanternquill-bench/pptx-made}
debs=$root/debs
mkdir -p "$debs" "$root/dev" "$root/fresh"
chmod 755 "$root" "$debs" 2>/dev/null || true

# set package path-inside-the-package
sources=(
  "dev zstd usr/share/doc/zstd/README.md.gz"
  "dev python3-html2text usr/share/doc/python3-html2text/README.md"
  "dev libzxing2 usr/share/doc/libzxing2/README.md.gz"
  "dev libgnutls30 usr/share/doc/libgnutls30/README.md.gz"
  "dev python3-tqdm usr/share/doc/python3-tqdm/examples/paper.md"
  "dev librsvg2-2 usr/share/doc/librsvg2-2/README.md.gz"
  "dev libidn2-0 usr/share/doc/libidn2-0/README.md.gz"
  "dev libglib2.0-0 usr/share/doc/libglib2.0-0/README.md"
  "dev libxml2 usr/share/doc/libxml2/README.md"
  "dev python3-pip usr/share/doc/python3-pip/html/topics/dependency-resolution.md.gz"
  "fresh libcommons-cli-java usr/share/doc/libcommons-cli-java/README.md.gz"
  "fresh systemd usr/share/doc/systemd/DISTRO_PORTING.md"
  "fresh librsvg2-dev usr/share/doc/librsvg2-dev/code-of-conduct.md"
  "fresh python3-pil usr/share/doc/python3-pil/README.md.gz"
  "fresh python3-typing-extensions usr/share/doc/python3-typing-extensions/README.md.gz"
  "fresh libpoppler126 usr/share/doc/libpoppler126/README.md.gz"
  "fresh at-spi2-core usr/share/doc/at-spi2-core/README.md.gz"
  "fresh postgresql-common usr/share/doc/postgresql-common/README.md.gz"
  "fresh python3-msgpack usr/share/doc/python3-msgpack/README.md.gz"
  "fresh libbenchmark-dev usr/share/doc/libbenchmark-dev/README.md.gz"
)

filter=$root/strip-images.lua
cat > "$filter" <<'LUA'
-- Pictures are dropped: the decks measure text layout, and a missing image file would
-- only decide the score by its placeholder.
function Image(_) return {} end
LUA

for entry in "${sources[@]}"; do
  read -r set pkg path <<<"$entry"
  out=$root/$set/$pkg--$(basename "${path%.gz}" .md).pptx
  [ -f "$out" ] && continue
  (cd "$debs" && { ls "${pkg}"_*.deb >/dev/null 2>&1 || flock /tmp/apt.lock apt-get download "$pkg" >/dev/null 2>&1; }) ||
    { echo "fetch_pptx_made: could not download $pkg" >&2; continue; }
  deb=$(ls "$debs/${pkg}"_*.deb | head -1)
  [ -d "$debs/x_$pkg" ] || dpkg-deb -x "$deb" "$debs/x_$pkg"
  src=$debs/x_$pkg/$path
  [ -f "$src" ] || { echo "fetch_pptx_made: $pkg has no $path" >&2; continue; }
  md=$debs/$pkg--$(basename "${path%.gz}")
  zcat -f "$src" > "$md"
  pandoc -f gfm --slide-level=2 --lua-filter "$filter" -o "$out" "$md" 2>/dev/null ||
    echo "fetch_pptx_made: pandoc could not convert $md" >&2
done
echo "fetch_pptx_made: $(ls "$root"/dev/*.pptx 2>/dev/null | wc -l) dev and $(ls "$root"/fresh/*.pptx 2>/dev/null | wc -l) fresh decks in $root"
