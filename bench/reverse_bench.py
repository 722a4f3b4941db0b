#!/usr/bin/env python3
"""Reverse conversion side by side with its peers on real SVG files (outside CI).

PNG: our _reverse_json against rsvg-convert and, when installed, cairosvg, at the same pixel
size (ours: 96 pixels per inch, capped). PDF: ours against rsvg-convert -f pdf, both
rasterised again with pdftoppm at 96 dpi. Speed is given as a ratio of total times (a peer
command is one process per file, so its start-up is part of its time; ours runs in this
process); fidelity as a pixel score, 1 - mean |difference| / 255 over RGB composited on
white. Our failures are counted by message.

The matrix: every one of the 32 targets written from every input that rsvg-convert renders
(plain SVG files, and folders of our own pages, up to four pages each, as multi-page inputs),
each written file handed to an independent reader (bench/reverse_readers.py says which).
Counts per target: written, accepted, and the failures by message (ours and the reader's).

Files come from bench/fetch_reverse.sh (~/.cache/lanternquill-bench/reverse) and
bench/fetch_svgs.sh (~/.cache/lanternquill-bench/svg).

Run: PYTHONPATH=python python3 bench/reverse_bench.py [--limit N] [--formats png,pdf]
     [--matrix-limit N] [--targets a,b] [--no-matrix]
"""

import argparse
import collections
import glob
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

from lanternquill import _native

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reverse_readers  # noqa: E402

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


def rsvg_renders(path, work):
    pages = sorted(glob.glob(os.path.join(path, "*.svg"))) if os.path.isdir(path) else [path]
    for page in pages:
        r = subprocess.run(["rsvg-convert", "-f", "png", "-o", os.path.join(work, "probe.png"), page],
                           capture_output=True)
        if r.returncode != 0:
            return False
    return True


def matrix_inputs(root, svg_root, limit, work):
    """Plain SVG files of both caches, and page folders cut to their first four pages."""
    files = [glob.glob(os.path.join(d, "*.svg")) for d in sorted(glob.glob(os.path.join(root, "files", "*")))]
    files.append(glob.glob(os.path.join(svg_root, "files", "*.svg")))
    chosen = even_sample(files, limit)
    for folder in sorted(glob.glob(os.path.join(root, "pages", "*")))[:limit]:
        pages = sorted(glob.glob(os.path.join(folder, "page-*.svg")))[:4]
        if not pages:
            continue
        cut = os.path.join(work, "inputs", os.path.basename(folder))
        os.makedirs(cut, exist_ok=True)
        for page in pages:
            shutil.copy(page, cut)
        chosen.append(cut)
    return [p for p in chosen if rsvg_renders(p, work)]


def run_matrix(inputs, targets, work):
    written = collections.Counter()
    accepted = collections.Counter()
    ours = collections.defaultdict(collections.Counter)
    theirs = collections.defaultdict(collections.Counter)
    for target in targets:
        ext, reader, _ = reverse_readers.READERS[target]
        folder = os.path.join(work, "out", target)
        os.makedirs(folder, exist_ok=True)
        outputs = []
        for n, path in enumerate(inputs):
            out = os.path.join(folder, f"{n:04d}.{ext}")
            try:
                report = json.loads(_native._reverse_json(path, out))
                assert report["output_format"] == target, report["output_format"]
                outputs.append(out)
                written[target] += 1
            except Exception as error:  # counted by message
                ours[target][str(error).split(" at line ")[0][:90]] += 1
                if os.path.exists(out):
                    ours[target]["(fault) a failed call left its output behind"] += 1
        for out, verdict in reader(outputs).items():
            if verdict is None:
                accepted[target] += 1
            else:
                theirs[target][verdict] += 1
        shutil.rmtree(folder)
    total_written = sum(written.values())
    total_accepted = sum(accepted.values())
    cells = len(inputs) * len(targets)
    print(f"matrix: {len(targets)} targets x {len(inputs)} inputs = {cells}; written {total_written} "
          f"({100.0 * total_written / max(cells, 1):.1f} %), accepted {total_accepted} "
          f"({100.0 * total_accepted / max(total_written, 1):.1f} % of written)")
    for target in targets:
        name = reverse_readers.READERS[target][2]
        print(f"  {target:9s} written {written[target]:4d}  accepted {accepted[target]:4d}  reader {name}")
        for message, count in ours[target].most_common(4):
            print(f"      ours   {count:4d}: {message}")
        for message, count in theirs[target].most_common(4):
            print(f"      reader {count:4d}: {message}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.environ.get(
        "LQ_BENCH_REVERSE_DIR", os.path.expanduser("~/.cache/lanternquill-bench/reverse")))
    parser.add_argument("--limit", type=int, default=400, help="files per kind (plain SVG files, own pages)")
    parser.add_argument("--formats", default="png,pdf")
    parser.add_argument("--svg-root", default=os.environ.get(
        "LQ_BENCH_SVG_DIR", os.path.expanduser("~/.cache/lanternquill-bench/svg")))
    parser.add_argument("--matrix-limit", type=int, default=40, help="inputs per kind in the matrix")
    parser.add_argument("--targets", default=",".join(reverse_readers.READERS))
    parser.add_argument("--no-matrix", action="store_true")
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
        if not args.no_matrix:
            matrix = matrix_inputs(args.root, args.svg_root, args.matrix_limit, work)
            run_matrix(matrix, [t for t in args.targets.split(",") if t], work)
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
