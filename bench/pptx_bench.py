"""PPTX slides per second, peak memory and fidelity against the office suite's converter:
the real decks of bench/fetch_pptx.sh and a generated 500-slide deck, converted by us (each
deck in a child process, so that its peak memory is its own) and by `soffice --headless
--convert-to pdf` (one call for all decks, the way it is fastest). Prints slides/s of both,
the ratio, peak RSS, and for the real decks a fidelity score: both renderings rasterised at
the same size (our SVG with rsvg-convert, the peer's PDF with pdftoppm), 1 - mean absolute
grey difference, and the share of the peer's words that our pages keep.

Run: bench/fetch_pptx.sh; PYTHONPATH=python:tests python3 bench/pptx_bench.py [--slides 500] [--no-peer]
"""

import argparse
import glob
import json
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
sys.path.insert(0, os.path.dirname(__file__))
from pdf_fidelity import read_png_rgb  # noqa: E402
from pptx_builder import build_pptx, slide_xml, sp, theme_xml, xfrm  # noqa: E402

DIR = os.path.expanduser("~/.cache/lanternquill-bench/pptx/files")
WIDTH = 320  # raster width of the fidelity comparison


def generated_deck(path, slides):
    presets = ["rect", "ellipse", "roundRect", "rightArrow", "star5", "hexagon", "chevron", "wedgeRectCallout", "can"]
    decks = []
    for i in range(slides):
        shapes = sp(f"Title {i}", frame=xfrm(40, 20, 640, 60), ph='<p:ph type="title"/>', text=[f"Slide {i} title"])
        for k in range(8):
            fill = (f'<a:solidFill><a:schemeClr val="accent{k % 6 + 1}"><a:lumMod val="75000"/></a:schemeClr>'
                    "</a:solidFill>")
            shapes += sp(f"Shape {k}", frame=xfrm(40 + 80 * k, 120 + (k % 3) * 90, 70, 60),
                         geom=f'<a:prstGeom prst="{presets[(i + k) % len(presets)]}"><a:avLst/></a:prstGeom>',
                         fill=fill, line='<a:ln w="12700"><a:solidFill><a:srgbClr val="333333"/></a:solidFill></a:ln>',
                         text=[f"item {k}"])
        body = [f"<a:p><a:pPr lvl=\"{j % 2}\"/><a:r><a:rPr sz=\"1800\"/><a:t>Point {j} of slide {i}, with words "
                "that wrap across the width of the body box</a:t></a:r></a:p>" for j in range(5)]
        shapes += sp("Body", frame=xfrm(40, 400, 640, 120), text=body)
        decks.append(slide_xml(shapes))
    with open(path, "wb") as f:
        f.write(build_pptx(decks, theme=theme_xml()))


CHILD = """
import json, resource, sys, time
from lanternquill import _native
t = time.perf_counter()
r = json.loads(_native._convert_json(sys.argv[1], sys.argv[2]))
print(json.dumps({"seconds": time.perf_counter() - t, "pages": r["page_count"],
                  "rss": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss}))
"""


def ours(deck, out):
    env = dict(os.environ)
    done = subprocess.run([sys.executable, "-c", CHILD, deck, out], capture_output=True, text=True, env=env)
    if done.returncode != 0:
        return None
    return json.loads(done.stdout)


def peer(decks, out):
    """One soffice call for all decks: seconds, and the peak RSS of the suite's process."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    t = time.perf_counter()
    subprocess.run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", out] + decks,
                   capture_output=True, timeout=1800)
    seconds = time.perf_counter() - t
    return seconds, max(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, before)


def read_png_grey(path):
    """Grey levels of an 8-bit RGB or RGBA PNG (composited over white), as a list of rows."""
    width, _, rows = read_png_rgb(path)
    return [[(row[3 * x] * 299 + row[3 * x + 1] * 587 + row[3 * x + 2] * 114) / 1000 for x in range(width)]
            for row in rows]


def pixel_score(a, b):
    h, w = min(len(a), len(b)), min(len(a[0]), len(b[0]))
    total = sum(abs(a[y][x] - b[y][x]) for y in range(h) for x in range(w))
    return 1 - total / (255 * h * w)


def words(text):
    return [w for w in re.findall(r"\w+", text.lower())]


def fidelity(deck, our_dir, pdf, work):
    scores, kept, total = [], 0, 0
    pages = sorted(glob.glob(os.path.join(our_dir, "page-*.svg")))
    for n, svg in enumerate(pages, 1):
        ours_png = os.path.join(work, f"o{n}.png")
        subprocess.run(["rsvg-convert", "-w", str(WIDTH), "-o", ours_png, svg], capture_output=True)
        prefix = os.path.join(work, f"p{n}")
        subprocess.run(["pdftoppm", "-png", "-f", str(n), "-l", str(n), "-scale-to-x", str(WIDTH), "-scale-to-y", "-1",
                        "-singlefile", pdf, prefix], capture_output=True)
        if os.path.exists(ours_png) and os.path.exists(prefix + ".png"):
            scores.append(pixel_score(read_png_grey(ours_png), read_png_grey(prefix + ".png")))
        peer_words = words(subprocess.run(["pdftotext", "-f", str(n), "-l", str(n), pdf, "-"], capture_output=True,
                                          text=True).stdout)
        our_text = " ".join(re.findall(r">([^<]*)</tspan>", open(svg, encoding="utf-8").read()))
        ours_words = set(words(our_text))
        total += len(peer_words)
        kept += sum(1 for w in peer_words if w in ours_words)
    return scores, kept, total


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--slides", type=int, default=500)
    ap.add_argument("--no-peer", action="store_true")
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="pptx-bench-")
    decks = sorted(glob.glob(os.path.join(DIR, "*.pptx")))
    big = os.path.join(work, "generated.pptx")
    generated_deck(big, args.slides)
    rows, our_pages, our_seconds, our_rss = [], 0, 0.0, 0
    for deck in decks + [big]:
        out = os.path.join(work, "ours", os.path.basename(deck))
        r = ours(deck, out)
        if r is None:
            print(f"ours failed: {os.path.basename(deck)}")
            continue
        our_pages += r["pages"]
        our_seconds += r["seconds"]
        our_rss = max(our_rss, r["rss"])
        rows.append((deck, out, r))
    print(f"ours: {our_pages} slides in {our_seconds:.3f} s = {our_pages / our_seconds:.1f} slides/s, "
          f"peak RSS {our_rss / 1024:.1f} MiB")
    big_row = next(r for d, _, r in rows if d == big)
    print(f"ours, generated {args.slides}-slide deck: {big_row['pages'] / big_row['seconds']:.1f} slides/s, "
          f"peak RSS {big_row['rss'] / 1024:.1f} MiB")
    if args.no_peer or not shutil.which("soffice"):
        return
    pdf_dir = os.path.join(work, "peer")
    seconds, rss = peer([d for d, _, _ in rows], pdf_dir)
    print(f"peer: {our_pages} slides in {seconds:.2f} s = {our_pages / seconds:.1f} slides/s, peak RSS {rss / 1024:.1f} MiB")
    print(f"throughput ratio (ours / peer): {(our_pages / our_seconds) / (our_pages / seconds):.1f}x")
    all_scores, kept, total = [], 0, 0
    for deck, out, _ in rows:
        if deck == big:
            continue
        pdf = os.path.join(pdf_dir, os.path.splitext(os.path.basename(deck))[0] + ".pdf")
        if not os.path.exists(pdf):
            print(f"peer made no PDF for {os.path.basename(deck)}")
            continue
        scores, k, t = fidelity(deck, out, pdf, work)
        all_scores += scores
        kept += k
        total += t
        mean = sum(scores) / len(scores) if scores else 0
        print(f"  {os.path.basename(deck)}: pixel score {mean:.3f} over {len(scores)} slides, words kept {k}/{t}")
    if all_scores:
        print(f"fidelity: mean pixel score {sum(all_scores) / len(all_scores):.3f} over {len(all_scores)} slides; "
              f"peer words kept {kept}/{total} = {kept / max(total, 1):.3f}")


if __name__ == "__main__":
    main()
