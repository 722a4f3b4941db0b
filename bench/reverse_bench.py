#!/usr/bin/env python3
"""Reverse conversion side by side with its peers on real SVG files (outside CI).

PNG: our _reverse_json against rsvg-convert and, when installed, cairosvg, at the same pixel
size (ours: 96 pixels per inch, capped). PDF: ours against rsvg-convert -f pdf, both
rasterised again with pdftoppm at 96 dpi. Speed is given as a ratio of total times (a peer
command is one process per file, so its start-up is part of its time; ours runs in this
process); fidelity as a pixel score, 1 - mean |difference| / 255 over RGB composited on
white. Our failures are counted by message.

Files come from bench/fetch_reverse.sh (~/.cache/lanternquill-bench/reverse).

Run: PYTHONPATH=python python3 bench/reverse_bench.py [--limit N] [--formats png,pdf]
"""

import argparse
import collections
import glob
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

from lanternquill import _native

try:
    import cairosvg
except ImportError:  # the peer is optional
    cairosvg = None


def even_sample(groups, limit):
    """Up to `limit` paths taken in turn from each group, so that every source is heard."""
    groups = [sorted(g) for g in groups if g]
    chosen = []
    while groups and len(chosen) < limit:
        for g in list(groups):
            if len(chosen) == limit:
                break
            chosen.append(g.pop(0))
            if not g:
                groups.remove(g)
    return chosen


def svg_inputs(root, limit):
    files = [glob.glob(os.path.join(d, "*.svg")) for d in sorted(glob.glob(os.path.join(root, "files", "*")))]
    pages = [glob.glob(os.path.join(d, "page-*.svg")) for d in sorted(glob.glob(os.path.join(root, "pages", "*")))]
    return even_sample(files, limit) + even_sample(pages, limit)


def flatten(png_bytes, size=None):
    image = Image.open(io.BytesIO(png_bytes)).convert("RGBA")
    if size is not None and image.size != size:
        image = image.resize(size)
    white = Image.new("RGBA", image.size, (255, 255, 255, 255))
    return np.asarray(Image.alpha_composite(white, image).convert("RGB"), dtype=np.int16)


def score(a, b):
    return 1.0 - float(np.abs(a - b).mean()) / 255.0


def timed(fn):
    start = time.perf_counter()
    result = fn()
    return result, time.perf_counter() - start


def run_png(path, work, totals, scores, failures):
    out = os.path.join(work, "ours.png")
    try:
        _, elapsed = timed(lambda: _native._reverse_json(path, out))
    except Exception as error:  # counted by message
        failures[str(error).split(" at line ")[0][:120]] += 1
        return
    totals["ours"] += elapsed
    ours_png = open(out, "rb").read()
    os.remove(out)
    ours = flatten(ours_png)
    height, width = ours.shape[:2]
    peer_out = os.path.join(work, "rsvg.png")
    result, elapsed = timed(lambda: subprocess.run(
        ["rsvg-convert", "-f", "png", "-w", str(width), "-h", str(height), "-o", peer_out, path],
        capture_output=True))
    if result.returncode == 0:
        totals["rsvg-convert"] += elapsed
        scores["rsvg-convert"].append(score(ours, flatten(open(peer_out, "rb").read(), (width, height))))
    else:
        failures["(peer) rsvg-convert failed"] += 1
    if cairosvg is not None:
        try:
            data, elapsed = timed(lambda: cairosvg.svg2png(url=path, output_width=width, output_height=height,
                                                           unsafe=False))
            totals["cairosvg"] += elapsed
            scores["cairosvg"].append(score(ours, flatten(data, (width, height))))
        except Exception:
            failures["(peer) cairosvg failed"] += 1


def pdf_pixels(pdf, work, name):
    # mutool draws images pixel for pixel at their own resolution; pdftoppm smooths them,
    # which would count against a raster page what is the rasteriser's choice.
    out = os.path.join(work, name + ".png")
    subprocess.run(["mutool", "draw", "-q", "-r", "96", "-o", out, pdf], capture_output=True, check=True)
    data = open(out, "rb").read()
    os.remove(out)
    return data


def run_pdf(path, work, totals, scores, failures):
    out = os.path.join(work, "ours.pdf")
    try:
        _, elapsed = timed(lambda: _native._reverse_json(path, out))
    except Exception as error:
        failures[str(error).split(" at line ")[0][:120]] += 1
        return
    totals["ours pdf"] += elapsed
    check = subprocess.run(["qpdf", "--check", out], capture_output=True, text=True)
    if check.returncode != 0:
        failures["qpdf --check failed on our PDF"] += 1
    peer_out = os.path.join(work, "rsvg.pdf")
    result, elapsed = timed(lambda: subprocess.run(["rsvg-convert", "-f", "pdf", "-o", peer_out, path],
                                                   capture_output=True))
    if result.returncode == 0:
        totals["rsvg-convert pdf"] += elapsed
        ours = flatten(pdf_pixels(out, work, "a"))
        height, width = ours.shape[:2]
        scores["rsvg-convert pdf"].append(score(ours, flatten(pdf_pixels(peer_out, work, "b"), (width, height))))
        os.remove(peer_out)
    else:
        failures["(peer) rsvg-convert pdf failed"] += 1
    os.remove(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.environ.get(
        "LQ_BENCH_REVERSE_DIR", os.path.expanduser("~/.cache/lanternquill-bench/reverse")))
    parser.add_argument("--limit", type=int, default=400, help="files per kind (plain SVG files, own pages)")
    parser.add_argument("--formats", default="png,pdf")
    args = parser.parse_args()
    if shutil.which("rsvg-convert") is None:
        sys.exit("rsvg-convert is not installed (librsvg2-bin)")
    inputs = svg_inputs(args.root, args.limit)
    if not inputs:
        sys.exit(f"no SVG files under {args.root}; run bench/fetch_reverse.sh first")
    totals = collections.Counter()
    scores = collections.defaultdict(list)
    failures = collections.Counter()
    formats = args.formats.split(",")
    with tempfile.TemporaryDirectory() as work:
        for path in inputs:
            if "png" in formats:
                run_png(path, work, totals, scores, failures)
            if "pdf" in formats:
                run_pdf(path, work, totals, scores, failures)
    print(f"files tried: {len(inputs)}")
    for message, count in failures.most_common():
        print(f"  failed {count:5d}: {message}")
    for peer in ("rsvg-convert", "cairosvg"):
        if totals[peer]:
            print(f"png: time ours/{peer} = {totals['ours'] / totals[peer]:.3f}; pixel score vs {peer}: mean "
                  f"{np.mean(scores[peer]):.4f}, min {np.min(scores[peer]):.4f} over {len(scores[peer])} files")
    if totals["rsvg-convert pdf"]:
        s = scores["rsvg-convert pdf"]
        print(f"pdf: time ours/rsvg-convert = {totals['ours pdf'] / totals['rsvg-convert pdf']:.3f}; pixel score "
              f"vs rsvg-convert: mean {np.mean(s):.4f}, min {np.min(s):.4f} over {len(s)} files")


if __name__ == "__main__":
    main()
