"""PPTX slides per second, peak memory and fidelity against LibreOffice: the real decks of
bench/fetch_pptx.sh and bench/fetch_pptx_frames.sh (none written here) and a generated
500-slide deck, converted by us (each deck in a child process, so that its peak memory is its
own) and by `soffice --headless --convert-to pdf` (one call for all decks, the way it is
fastest). Prints slides/s of both, the ratio, peak RSS, and for every real deck two fidelity
scores a reader would recognise (bench/fetch_pptx_stage.sh adds the Calligra Stage designs):

- text recall: the words of LibreOffice's PDF (pdftotext, page by page) that our pages hold in
  the same reading order (longest common subsequence of the two word lists over the peer's
  word count), summed over the deck;
- ink agreement of the first slide: both renderings rasterised at the same size (our SVG with
  rsvg-convert, the PDF with pdftoppm); of the pixels that are dark in either image, the share
  that has a dark pixel within one pixel in the other. A page whose text or shapes are missing,
  or whose dark background came out white, scores low; a mostly white page does not score high
  for being white.

Then the worst five decks by the mean of the two, and the totals (`--json FILE` keeps them).
`--keep DIR` keeps the first-slide PNGs (DECK.ours.png, DECK.peer.png) to look at.

`--made` scores the decks made the way users make them instead (bench/fetch_pptx_made.sh:
pandoc decks from Debian packages' READMEs, a "dev" set the layout was mended against and a
"fresh" set made the same way from other files): ink agreement of each of the first five
slides, the median per set over all those slides and over the decks' means, text recall,
the speed ratio, and the five worst slides (`--keep DIR` keeps DECK.N.ours.png and
DECK.N.peer.png of every scored slide).

Run: bench/fetch_pptx.sh; bench/fetch_pptx_frames.sh; bench/fetch_pptx_stage.sh; bench/fetch_pptx_made.sh
     PYTHONPATH=python:tests python3 bench/pptx_bench.py [--slides 500] [--no-peer] [--keep DIR] [--json FILE]
     PYTHONPATH=python:tests python3 bench/pptx_bench.py --made [--keep DIR]
"""

import argparse
import bisect
import glob
import html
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

DIRS = [os.path.expanduser(os.environ.get("LQ_BENCH_PPTX_DIR", "~/.cache/lanternquill-bench/pptx") + "/files"),
        os.path.expanduser(os.environ.get("LQ_BENCH_PPTX_FRAMES_DIR", "~/.cache/lanternquill-bench/pptx-frames")
                           + "/files"),
        os.path.expanduser(os.environ.get("LQ_BENCH_PPTX_STAGE_DIR", "~/.cache/lanternquill-bench/pptx-stage")
                           + "/files")]
MADE_DIR = os.path.expanduser(os.environ.get("LQ_BENCH_PPTX_MADE_DIR", "~/.cache/lanternquill-bench/pptx-made"))
WIDTH = 480  # raster width of the fidelity comparison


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


DARK = 128  # a pixel is ink when its grey level is below this


def ink_rows(grey, width, height):
    """Each row of the image cut to width x height as an integer whose bit x is set when pixel x is dark."""
    out = []
    for y in range(height):
        row = grey[y] if y < len(grey) else []
        bits = 0
        for x in range(min(width, len(row))):
            if row[x] < DARK:
                bits |= 1 << x
        out.append(bits)
    return out


def dilate(rows):
    """Every dark pixel grown by one pixel in each direction (a 3 x 3 neighbourhood)."""
    wide = [r | (r << 1) | (r >> 1) for r in rows]
    return [wide[y] | (wide[y - 1] if y else 0) | (wide[y + 1] if y + 1 < len(wide) else 0) for y in range(len(wide))]


def ink_agreement(a, b):
    """Share of the pixels dark in either image that have a dark pixel within one pixel in the other: 1 when both
    pages agree on where their ink is, 0 when no ink of one lies near ink of the other; two blank pages agree.
    Unlike the share of equal pixels, a mostly white page with its text missing scores low."""
    h = min(len(a), len(b))
    w = min(len(a[0]), len(b[0])) if h else 0
    ia, ib = ink_rows(a, w, h), ink_rows(b, w, h)
    da, db = dilate(ia), dilate(ib)
    total = sum(bin(r).count("1") for r in ia) + sum(bin(r).count("1") for r in ib)
    if total == 0:
        return 1.0
    agree = sum(bin(x & y).count("1") for x, y in zip(ia, db)) + sum(bin(x & y).count("1") for x, y in zip(ib, da))
    return agree / total


def words(text):
    return [w for w in re.findall(r"\w+", text.lower())]


def ordered_recall(peer_words, our_words):
    """Words of the peer's page that our page holds in the same order: the longest common subsequence of the two
    word lists, divided by the peer's word count (both cut to 4000 words)."""
    a, b = peer_words[:4000], our_words[:4000]
    if not a:
        return 0
    index = {}
    for j, w in enumerate(b):
        index.setdefault(w, []).append(j)
    # Hunt-Szymanski: the LCS as the longest strictly increasing run of matching positions.
    tails = []
    for w in a:
        for j in reversed(index.get(w, ())):
            k = bisect.bisect_left(tails, j)
            if k == len(tails):
                tails.append(j)
            else:
                tails[k] = j
    return len(tails)


def svg_words(svg):
    """The words of our page in reading order: the text of its text nodes in document order."""
    body = open(svg, encoding="utf-8").read()
    texts = []
    for node in re.findall(r"<text\b[^>]*>(.*?)</text>", body, re.S):
        texts.append(html.unescape(re.sub(r"<[^>]+>", "", node)))
    return words(" ".join(texts))


def fidelity(deck, our_dir, pdf, work, keep=None):
    """(ink agreement of the first page or None, peer words kept in order, peer words) of one deck."""
    kept, total, ink = 0, 0, None
    pages = sorted(glob.glob(os.path.join(our_dir, "page-*.svg")))
    for n, svg in enumerate(pages, 1):
        peer_words = words(subprocess.run(["pdftotext", "-f", str(n), "-l", str(n), pdf, "-"], capture_output=True,
                                          text=True).stdout)
        total += len(peer_words)
        kept += ordered_recall(peer_words, svg_words(svg))
    if pages:
        stem = os.path.splitext(os.path.basename(deck))[0]
        ours_png = os.path.join(keep or work, stem + ".ours.png")
        subprocess.run(["rsvg-convert", "-w", str(WIDTH), "-b", "white", "-o", ours_png, pages[0]], capture_output=True)
        if os.path.exists(ours_png):
            ours_grey = read_png_grey(ours_png)
            prefix = os.path.join(keep or work, stem + ".peer")
            subprocess.run(["pdftoppm", "-png", "-f", "1", "-l", "1", "-scale-to-x", str(WIDTH), "-scale-to-y",
                            str(len(ours_grey)), "-singlefile", pdf, prefix], capture_output=True)
            if os.path.exists(prefix + ".png"):
                ink = ink_agreement(ours_grey, read_png_grey(prefix + ".png"))
    return ink, kept, total


def slide_inks(our_dir, pdf, work, pages=5, keep=None):
    """Ink agreement of each of the first `pages` slides, both rasterised at WIDTH and the height of ours."""
    stem = os.path.basename(our_dir.rstrip("/"))
    inks = []
    for n, svg in enumerate(sorted(glob.glob(os.path.join(our_dir, "page-*.svg")))[:pages], 1):
        ours_png = os.path.join(keep or work, f"{stem}.{n}.ours.png")
        subprocess.run(["rsvg-convert", "-w", str(WIDTH), "-b", "white", "-o", ours_png, svg], capture_output=True)
        if not os.path.exists(ours_png):
            continue
        ours_grey = read_png_grey(ours_png)
        prefix = os.path.join(keep or work, f"{stem}.{n}.peer")
        subprocess.run(["pdftoppm", "-png", "-f", str(n), "-l", str(n), "-scale-to-x", str(WIDTH), "-scale-to-y",
                        str(len(ours_grey)), "-singlefile", pdf, prefix], capture_output=True)
        if os.path.exists(prefix + ".png"):
            inks.append(ink_agreement(ours_grey, read_png_grey(prefix + ".png")))
    return inks


def median(values):
    v = sorted(values)
    if not v:
        return float("nan")
    return v[len(v) // 2] if len(v) % 2 else (v[len(v) // 2 - 1] + v[len(v) // 2]) / 2


def made_sets(args, work):
    """The --made run: each set converted by us (a child per deck) and by the peer (one call), then scored."""
    for name in ("dev", "fresh"):
        decks = sorted(glob.glob(os.path.join(MADE_DIR, name, "*.pptx")))
        if not decks:
            print(f"{name}: no decks (run bench/fetch_pptx_made.sh)")
            continue
        rows, seconds, failures = [], 0.0, 0
        for deck in decks:
            out = os.path.join(work, name, "ours", os.path.splitext(os.path.basename(deck))[0])
            r = ours(deck, out)
            if r is None:
                failures += 1
                print(f"ours failed: {os.path.basename(deck)}")
                continue
            seconds += r["seconds"]
            rows.append((deck, out, r))
        pdf_dir = os.path.join(work, name, "peer")
        peer_seconds, _ = peer([d for d, _, _ in rows], pdf_dir)
        slides, means, kept, total = [], [], 0, 0
        for deck, out, _ in rows:
            pdf = os.path.join(pdf_dir, os.path.splitext(os.path.basename(deck))[0] + ".pdf")
            if not os.path.exists(pdf):
                print(f"peer made no PDF for {os.path.basename(deck)}")
                continue
            inks = slide_inks(out, pdf, work, 5, args.keep)
            _, k, t = fidelity(deck, out, pdf, work)
            kept += k
            total += t
            slides += [(ink, os.path.basename(deck), n) for n, ink in enumerate(inks, 1)]
            if inks:
                means.append(sum(inks) / len(inks))
            print(f"  {os.path.basename(deck)}: ink " + " ".join(f"{i:.3f}" for i in inks) +
                  f", recall {k}/{t}")
        print(f"{name}: {len(decks)} decks, {failures} failures; ink median {median([s[0] for s in slides]):.3f} "
              f"over {len(slides)} slides, median of deck means {median(means):.3f}; recall {kept}/{total} = "
              f"{kept / max(total, 1):.3f}; time ours {seconds:.2f} s, peer {peer_seconds:.2f} s, "
              f"ratio {seconds / peer_seconds:.3f}")
        print(f"{name}: worst five slides: " + ", ".join(f"{d} #{n} {i:.3f}" for i, d, n in sorted(slides)[:5]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--slides", type=int, default=500)
    ap.add_argument("--no-peer", action="store_true")
    ap.add_argument("--keep", help="folder for the first-slide PNGs of both renderings")
    ap.add_argument("--json", help="file for the per-deck scores")
    ap.add_argument("--made", action="store_true", help="score the made decks of bench/fetch_pptx_made.sh")
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="pptx-bench-")
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    if args.made:
        made_sets(args, work)
        return
    decks = sorted(d for folder in DIRS for d in glob.glob(os.path.join(folder, "*.pptx")))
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
    print(f"speed ratio (ours / LibreOffice): {(our_pages / our_seconds) / (our_pages / seconds):.1f}x")
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    scored, kept, total = [], 0, 0
    for deck, out, _ in rows:
        if deck == big:
            continue
        pdf = os.path.join(pdf_dir, os.path.splitext(os.path.basename(deck))[0] + ".pdf")
        if not os.path.exists(pdf):
            print(f"peer made no PDF for {os.path.basename(deck)}")
            continue
        ink, k, t = fidelity(deck, out, pdf, work, args.keep)
        kept += k
        total += t
        recall = k / t if t else None
        scored.append({"deck": os.path.basename(deck), "ink": ink, "recall": recall, "kept": k, "words": t})
        ink_text = f"{ink:.3f}" if ink is not None else "-"
        recall_text = f"{recall:.3f} ({k}/{t})" if recall is not None else "- (no words)"
        print(f"  {os.path.basename(deck)}: ink agreement {ink_text}, text recall in order {recall_text}")
    inks = [s["ink"] for s in scored if s["ink"] is not None]

    def combined(s):
        parts = [v for v in (s["ink"], s["recall"]) if v is not None]
        return sum(parts) / len(parts) if parts else 1

    print("worst five decks (mean of ink agreement and text recall):")
    for s in sorted(scored, key=combined)[:5]:
        ink_text = f"{s['ink']:.3f}" if s["ink"] is not None else "-"
        recall_text = f"{s['recall']:.3f}" if s["recall"] is not None else "-"
        print(f"  {s['deck']}: ink {ink_text}, recall {recall_text}")
    if inks:
        print(f"fidelity: mean first-slide ink agreement {sum(inks) / len(inks):.3f} over {len(inks)} decks; "
              f"text recall in order {kept}/{total} = {kept / max(total, 1):.3f}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"speed_ratio": (our_pages / our_seconds) / (our_pages / seconds), "decks": scored,
                       "kept": kept, "words": total}, f, indent=1)


if __name__ == "__main__":
    main()
