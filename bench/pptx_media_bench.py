"""Pictures and metafiles in presentations against the office suite's converter: the decks of
bench/fetch_pptx.sh that hold pictures (a ppt/media/ part) and the clip-art EMF, WMF and EMZ
decks of bench/fetch_pptx_media.sh, converted by us (each deck in a child process) and by
`soffice --headless --convert-to pdf` (one call). Prints per deck our slides/s, the notices
we raised by kind, and the pixel score (both renderings rasterised at the same width, our
SVG with rsvg-convert and the peer's PDF with pdftoppm: 1 - mean absolute grey difference);
then the totals and the throughput ratio.

Run: bench/fetch_pptx.sh; bench/fetch_pptx_media.sh; PYTHONPATH=python:tests python3 bench/pptx_media_bench.py
"""

import argparse
import collections
import glob
import json
import os
import re
import shutil
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
from pptx_bench import fidelity, ours, peer  # noqa: E402

DECKS = os.path.expanduser("~/.cache/lanternquill-bench/pptx/files")
MEDIA = os.path.expanduser(os.environ.get("LQ_BENCH_PPTX_MEDIA_DIR", "~/.cache/lanternquill-bench/pptx-media"))


def has_pictures(deck):
    try:
        with zipfile.ZipFile(deck) as z:
            return any(n.startswith("ppt/media/") for n in z.namelist())
    except zipfile.BadZipFile:
        return False


def notices(out):
    kinds = collections.Counter()
    for page in json.load(open(os.path.join(out, "conversion.json")))["pages"]:
        for w in page["warnings"]:
            kinds[re.sub(r"\([^)]*\)", "(...)", re.sub(r"\S*/\S*", "PART", w))[:100]] += 1
    return kinds


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--no-peer", action="store_true")
    args = ap.parse_args()
    decks = [d for d in sorted(glob.glob(os.path.join(DECKS, "*.pptx"))) if has_pictures(d)]
    decks += sorted(glob.glob(os.path.join(MEDIA, "files", "*.pptx")))
    work = tempfile.mkdtemp(prefix="pptx-media-bench-")
    rows, pages, seconds, all_notices = [], 0, 0.0, collections.Counter()
    for deck in decks:
        out = os.path.join(work, "ours", os.path.basename(deck))
        r = ours(deck, out)
        name = os.path.basename(deck)
        if r is None:
            print(f"ours failed: {name}")
            continue
        pages += r["pages"]
        seconds += r["seconds"]
        found = notices(out)
        all_notices.update(found)
        images = sum(open(p, encoding="utf-8").read().count("<image") for p in glob.glob(os.path.join(out, "*.svg")))
        print(f"{name}: {r['pages']} slides, {images} images, {r['pages'] / r['seconds']:.1f} slides/s, "
              f"{sum(found.values())} notices")
        rows.append((deck, out))
    print(f"ours: {len(rows)}/{len(decks)} decks, {pages} slides in {seconds:.2f} s = {pages / seconds:.1f} slides/s")
    for text, n in all_notices.most_common():
        print(f"  {n} x {text}")
    if args.no_peer or not shutil.which("soffice"):
        return
    pdf_dir = os.path.join(work, "peer")
    peer_seconds, _ = peer([d for d, _ in rows], pdf_dir)
    print(f"peer: {pages} slides in {peer_seconds:.2f} s = {pages / peer_seconds:.1f} slides/s")
    print(f"throughput ratio (ours / peer): {peer_seconds / seconds:.1f}x")
    all_scores = []
    for deck, out in rows:
        pdf = os.path.join(pdf_dir, os.path.splitext(os.path.basename(deck))[0] + ".pdf")
        if not os.path.exists(pdf):
            print(f"peer made no PDF for {os.path.basename(deck)}")
            continue
        scores, _, _ = fidelity(deck, out, pdf, work)
        all_scores += scores
        print(f"  {os.path.basename(deck)}: pixel score {sum(scores) / max(len(scores), 1):.3f} over {len(scores)} slides")
    if all_scores:
        print(f"fidelity: mean pixel score {sum(all_scores) / len(all_scores):.3f} over {len(all_scores)} slides")


if __name__ == "__main__":
    main()
