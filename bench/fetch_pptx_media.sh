#!/usr/bin/env bash
# Real metafile pictures for the presentation media bench: clip art of a Debian package
# (openclipart-svg, downloaded with apt-get and unpacked without installing), turned into
# EMF and WMF by the installed office suite (one call per format), then placed one per slide
# into three decks (EMF, WMF, gzip-compressed EMZ) with our test package builder. Nothing
# here is committed: the decks land in ~/.cache/lanternquill-bench/pptx-media/files
# (override with LQ_BENCH_PPTX_MEDIA_DIR). The picture-bearing decks of bench/fetch_pptx.sh
# join them in the bench.
#
# Run: bench/fetch_pptx_media.sh [COUNT]     (COUNT clip-art drawings, default 40)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
root=${LQ_BENCH_PPTX_MEDIA_DIR:-$HOME/.cache/lanternquill-bench/pptx-media}
count=${1:-40}
debs=$root/debs
svg=$root/svg
meta=$root/metafiles
files=$root/files
mkdir -p "$debs" "$svg" "$meta" "$files"

(
  cd "$debs"
  ls openclipart-svg_*.deb >/dev/null 2>&1 || apt-get download openclipart-svg >/dev/null 2>&1 ||
    { echo "fetch_pptx_media: could not download openclipart-svg" >&2; exit 1; }
  [ -d x ] || dpkg-deb -x openclipart-svg_*.deb x
)

# A fixed, spread-out choice of drawings: every Nth file of the sorted list.
if ! ls "$svg"/*.svg >/dev/null 2>&1; then
  mapfile -t all < <(find "$debs/x" -name '*.svg' -type f -size -200k | LC_ALL=C sort)
  step=$(( ${#all[@]} / count ))
  (( step > 0 )) || step=1
  for (( i = 0; i < ${#all[@]} && i / step < count; i += step )); do
    cp "${all[$i]}" "$svg/$(printf '%03d' $(( i / step )))-$(basename "${all[$i]}" | tr -c 'A-Za-z0-9._\n-' _)"
  done
fi

if command -v soffice >/dev/null; then
  profile=$(mktemp -d)
  for fmt in emf wmf; do
    ls "$meta"/*."$fmt" >/dev/null 2>&1 && continue
    timeout 900 soffice --headless "-env:UserInstallation=file://$profile" --convert-to "$fmt" --outdir "$meta" \
      "$svg"/*.svg >/dev/null 2>&1 || echo "fetch_pptx_media: the office suite stopped converting to $fmt" >&2
  done
  rm -rf "$profile"
else
  echo "fetch_pptx_media: soffice is not installed; no metafiles" >&2
fi

python3 - "$meta" "$files" "$here/tests" <<'EOF'
import glob, gzip, os, struct, sys
sys.path.insert(0, sys.argv[3])
from pptx_builder import build_pptx, slide_xml
from pptx_media_fixtures import pic

meta, files = sys.argv[1], sys.argv[2]


def frame_of(data, kind):
    """A frame of the drawing's aspect ratio inside 600 x 400 points."""
    w = h = 1
    if kind == "emf" and len(data) >= 40:
        l, t, r, b = struct.unpack_from("<4i", data, 24)
        w, h = r - l, b - t
    elif kind == "wmf" and data[:4] == b"\xd7\xcd\xc6\x9a":
        l, t, r, b = struct.unpack_from("<4h", data, 6)
        w, h = r - l, b - t
    w, h = max(abs(w), 1), max(abs(h), 1)
    scale = min(600 / w, 400 / h)
    return (60 + (600 - w * scale) / 2, 70 + (400 - h * scale) / 2, w * scale, h * scale)


for kind, ext in (("emf", "emf"), ("wmf", "wmf"), ("emf", "emz")):
    paths = sorted(glob.glob(os.path.join(meta, f"*.{kind}")))
    if not paths:
        continue
    slides, rels, parts = [], {}, {}
    for i, path in enumerate(paths):
        data = open(path, "rb").read()
        name = f"ppt/media/image{i + 1}.{ext}"
        parts[name] = gzip.compress(data, mtime=0) if ext == "emz" else data
        slides.append(slide_xml(pic("rId5", name=os.path.basename(path), frame=frame_of(data, kind))))
        rels[i] = [("rId5", "image", f"../media/image{i + 1}.{ext}")]
    with open(os.path.join(files, f"clipart-{ext}.pptx"), "wb") as f:
        f.write(build_pptx(slides, slide_rels=rels, extra_parts=parts))
    print(f"fetch_pptx_media: {len(slides)} {ext.upper()} slides")
EOF
ls -la "$files"
