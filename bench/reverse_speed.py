#!/usr/bin/env python3
"""Reverse conversion speed against rsvg-convert, PNG and PDF, with rsvg-convert's start-up
(its median time on a 1 x 1 SVG) taken off each of its runs; per file, ours and the peer's
runs interleaved pair by pair, the median of each side (at least five runs); and the bytes
both wrote. For PDF also the words pdftotext finds on the pages of each (recall of the
peer's words, in reading order kept as a multiset) and the pictures per page that
`pdfimages -list` counts (soft masks not counted).

Inputs: the SVG files given; or, with --made SEED, a fresh set of pages made as the reverse
speed item asks (400 paths at opacity 0.8 and 100 texts on one page, the paths alone, the
texts alone, and mixed pages of shapes, gradients and labels), different for each seed;
else up to 31 SVG files under /usr/share (those that Debian's packages installed, taken in
a fixed shuffled order) that our reverse conversion accepts.

    PYTHONPATH=python /usr/bin/python3 bench/reverse_speed.py [--runs N] [--made SEED] [FILE ...]

To time another build of the module (before a change), put its package folder first on
PYTHONPATH.
"""

import argparse
import collections
import os
import random
import re
import shutil
import statistics
import subprocess
import tempfile
import time

from lanternquill import _native


def seconds(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def ours(path, out):
    if os.path.exists(out):
        os.remove(out)
    _native._reverse_json(path, out)


def peer(fmt, path, out):
    subprocess.run(["rsvg-convert", "-f", fmt, "-o", out, path], capture_output=True, check=True)


def pick_files(work):
    found = []
    for root, _, names in os.walk("/usr/share"):
        found += [os.path.join(root, n) for n in names if n.endswith(".svg")]
    found = sorted(f for f in found if os.path.getsize(f) > 3000)
    random.Random(7).shuffle(found)
    chosen = []
    for path in found:
        if len(chosen) == 31:
            break
        try:
            ours(path, os.path.join(work, "probe.png"))
            chosen.append(path)
        except Exception:  # refused files are not timed
            pass
    return chosen


WORDS = ("alpha beta gamma delta north south total margin report figure series value label "
         "quarter sales cost index").split()


def made_page(rng, paths, texts, width=800, height=600):
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}">']
    for _ in range(paths):
        x, y = rng.uniform(0, width), rng.uniform(0, height)
        pts = " ".join(f"l {rng.uniform(-60, 60):.1f} {rng.uniform(-60, 60):.1f}" for _ in range(4))
        colour = f"#{rng.randrange(0x1000000):06x}"
        parts.append(f'<path d="M {x:.1f} {y:.1f} {pts} z" fill="{colour}" opacity="0.8"/>')
    for _ in range(texts):
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 4)))
        parts.append(f'<text x="{rng.uniform(0, width - 150):.1f}" y="{rng.uniform(20, height):.1f}" '
                     f'font-size="{rng.choice([10, 12, 14, 18])}">{words}</text>')
    parts.append("</svg>")
    return "".join(parts)


def mixed_page(rng):
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="600" height="400"><defs>'
             '<linearGradient id="g"><stop offset="0" stop-color="#fc0"/><stop offset="1" stop-color="#06c"/>'
             '</linearGradient></defs>']
    for i in range(rng.randint(20, 60)):
        x, y = rng.uniform(0, 550), rng.uniform(0, 350)
        fill = "url(#g)" if i % 4 == 0 else f"#{rng.randrange(0x1000000):06x}"
        parts.append(f'<rect x="{x:.1f}" y="{y:.1f}" width="{rng.uniform(10, 80):.1f}" '
                     f'height="{rng.uniform(10, 60):.1f}" fill="{fill}" opacity="{rng.choice([0.5, 0.8, 1])}" '
                     f'stroke="#333" stroke-width="{rng.choice([0, 1, 2])}"/>')
        parts.append(f'<text x="{x:.1f}" y="{y - 2:.1f}" font-size="11">{rng.choice(WORDS)} {i}</text>')
    parts.append("</svg>")
    return "".join(parts)


def made_files(work, seed):
    rng = random.Random(seed)
    pages = {"paths400_texts100": made_page(rng, 400, 100), "paths400": made_page(rng, 400, 0),
             "texts100": made_page(rng, 0, 100)}
    for i in range(5):
        pages[f"mixed{i}"] = mixed_page(rng)
    files = []
    for name, text in pages.items():
        path = os.path.join(work, f"made-{seed}-{name}.svg")
        with open(path, "w") as f:
            f.write(text)
        files.append(path)
    return files


def pdf_words(path):
    text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True).stdout
    return re.findall(r"\w+", text)


def pdf_pictures(path):
    """Pictures on each page (soft masks not counted), and the number of pages."""
    listing = subprocess.run(["pdfimages", "-list", path], capture_output=True, text=True).stdout.splitlines()[2:]
    pictures = sum(1 for line in listing if line.split()[2:3] == ["image"])
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    pages = int(re.search(r"Pages:\s+(\d+)", info).group(1))
    return pictures, pages


def time_pair(fmt, path, out, peer_out, runs):
    """Medians of ours and the peer's whole-process time, runs taken in turn."""
    a, b = [], []
    for _ in range(runs):
        a.append(seconds(lambda: ours(path, out)))
        b.append(seconds(lambda: peer(fmt, path, peer_out)))
    return statistics.median(a), statistics.median(b)


def bench_format(fmt, files, work, runs, one):
    peer_out = os.path.join(work, "peer." + fmt)
    out = os.path.join(work, "ours." + fmt)
    start = statistics.median(seconds(lambda: peer(fmt, one, peer_out)) for _ in range(max(runs, 5)))
    totals = collections.Counter()
    ratios, failures, rows = [], [], []
    for path in files:
        try:
            a, whole = time_pair(fmt, path, out, peer_out, runs)
            b = max(whole - start, 1e-4)
        except Exception as error:  # noqa: BLE001 - a failure is counted, not fatal
            failures.append((os.path.basename(path), str(error)[:100]))
            continue
        totals["ours"] += a
        totals["peer"] += b
        totals["peer_whole"] += whole
        totals["ours_bytes"] += os.path.getsize(out)
        totals["peer_bytes"] += os.path.getsize(peer_out)
        ratios.append(a / b)
        name = os.path.join(os.path.basename(os.path.dirname(path)), os.path.basename(path))[-40:]
        row = f"  {name:40} {a * 1000:8.1f} ms {b * 1000:8.1f} ms  {a / b:5.2f}"
        if fmt == "pdf":
            ow, pw = pdf_words(out), pdf_words(peer_out)
            common = sum((collections.Counter(ow) & collections.Counter(pw)).values())
            oi, opages = pdf_pictures(out)
            pi, ppages = pdf_pictures(peer_out)
            totals["ours_words"] += len(ow)
            totals["peer_words"] += len(pw)
            totals["common_words"] += common
            totals["ours_pictures"] += oi
            totals["peer_pictures"] += pi
            totals["pages"] += opages
            row += f"  words {len(ow)}/{len(pw)}  pictures/page {oi / opages:.1f}/{pi / ppages:.1f}"
        rows.append(row)
    print(f"{fmt}: file, ours, rsvg-convert (start-up {start * 1000:.1f} ms off), ratio")
    print("\n".join(rows))
    if ratios:
        print(f"{fmt}: ours {totals['ours']:.3f} s, rsvg-convert {totals['peer']:.3f} s: total ratio "
              f"{totals['ours'] / totals['peer']:.2f}, per-file median {statistics.median(ratios):.2f}, "
              f"worst {max(ratios):.2f} (start-up left in: {totals['ours'] / totals['peer_whole']:.2f}); failures {len(failures)}; output {totals['ours_bytes'] / 1e6:.2f} MB "
              f"against {totals['peer_bytes'] / 1e6:.2f} MB")
    if fmt == "pdf" and ratios:
        recall = totals["common_words"] / totals["peer_words"] if totals["peer_words"] else 1.0
        print(f"pdf words: ours {totals['ours_words']}, rsvg-convert {totals['peer_words']}, recall of the peer's "
              f"{recall:.3f}; pictures per page: ours {totals['ours_pictures'] / totals['pages']:.2f}, "
              f"rsvg-convert {totals['peer_pictures'] / totals['pages']:.2f}")
    for name, error in failures:
        print(f"  failed: {name}: {error}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("files", nargs="*")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--made", type=int, metavar="SEED")
    parser.add_argument("--formats", default="png,pdf")
    args = parser.parse_args()
    work = tempfile.mkdtemp()
    if args.files:
        files = args.files
    elif args.made is not None:
        files = made_files(work, args.made)
    else:
        files = pick_files(work)
    one = os.path.join(work, "one.svg")
    with open(one, "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>')
    print(f"{len(files)} files, {args.runs} interleaved runs each")
    for fmt in args.formats.split(","):
        bench_format(fmt, files, work, args.runs, one)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
