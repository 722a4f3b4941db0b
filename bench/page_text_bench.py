#!/usr/bin/env python3
"""Markup and page formats as a user sees them, against their peers, over real files that
nobody here wrote (bench/fetch_pages.sh lays out the PostScript set):

  * text: whole-word recall of the peer's words in ours, in reading order (the longest
    common subsequence of the two word lists, over the peer's count);
  * ink: the first three pages of each, rasterised at 50 dpi, compared as the share of the
    pixels dark in either image that have a dark pixel in the other within one pixel;
  * pages: our page count against the peer's;
  * the worst five files by recall, and the time of one process for all files beside the
    peer's, with the conversion work inside our process shown on its own.

    bench/page_text_bench.py ps [--dir DIR] [--limit N]

Peer for PostScript: Ghostscript (txtwrite for text, png16m at 50 dpi for pages)."""

import argparse
import json
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "python"))
from lanternquill import _native  # noqa: E402
from PIL import Image, ImageFilter  # noqa: E402

CACHE = pathlib.Path.home() / ".cache" / "lanternquill-bench" / "pages"
WORD = re.compile(r"\w+", re.UNICODE)


def run(cmd, timeout=300):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)


def words(text):
    return [w.lower() for w in WORD.findall(text)]


def ordered_recall(peer, ours):
    """Longest common subsequence of the word lists over the peer's count (banded by a
    dictionary walk that stays linear for lists that agree)."""
    if not peer:
        return 1.0
    positions = {}
    for i, w in enumerate(ours):
        positions.setdefault(w, []).append(i)
    # Patience-style LCS over matches (Hunt-Szymanski): O((n + r) log n).
    import bisect
    tails = []
    for w in peer:
        for i in reversed(positions.get(w, ())):
            k = bisect.bisect_left(tails, i)
            if k == len(tails):
                tails.append(i)
            else:
                tails[k] = i
    return len(tails) / len(peer)


def svg_text(svg):
    """The text of every text element, its runs joined as they stand, elements apart."""
    root = ET.fromstring(svg)
    svg_ns = "{http://www.w3.org/2000/svg}"
    return " ".join("".join(s.text or "" for s in t.iter(svg_ns + "tspan")) for t in root.iter(svg_ns + "text"))


def dark(png):
    return Image.open(png).convert("L").point(lambda p: 255 if p < 160 else 0)


def ink_agreement(a_png, b_png):
    a, b = dark(a_png), dark(b_png)
    size = (min(a.width, b.width), min(a.height, b.height))
    a, b = a.crop((0, 0) + size), b.crop((0, 0) + size)
    grown_a, grown_b = a.filter(ImageFilter.MaxFilter(3)), b.filter(ImageFilter.MaxFilter(3))
    pa, pb, ga, gb = (list(x.getdata()) for x in (a, b, grown_a, grown_b))
    either = hit = 0
    for x, y, gx, gy in zip(pa, pb, ga, gb):
        if x or y:
            either += 1
            if (x and gy) or (y and gx):
                hit += 1
    return 1.0 if either == 0 else hit / either


def bench_ps(files, work):
    rows, ours_seconds, peer_seconds, inner_ms = [], 0.0, 0.0, 0.0
    for f in files:
        out = work / (f.name + ".out")
        start = time.perf_counter()
        try:
            report = json.loads(_native._convert_json(str(f), str(out)))
            error = None
        except Exception as e:  # noqa: BLE001 - every failure is a row
            report, error = None, str(e)
        ours_seconds += time.perf_counter() - start
        if report:
            inner_ms += report["elapsed_ms"]
        start = time.perf_counter()
        peer_text = run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite", "-o", "-", str(f)]).stdout
        peer_png = work / (f.name + "-gs")
        run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r50", "-o",
             str(peer_png) + "-%d.png", str(f)])
        peer_seconds += time.perf_counter() - start
        peer_pages = sorted(work.glob(f.name + "-gs-*.png"), key=lambda p: int(p.stem.rsplit("-", 1)[1]))
        peer_words = words(peer_text.decode("utf-8", "replace"))
        row = {"file": f.name, "error": error, "peer_pages": len(peer_pages), "peer_words": len(peer_words)}
        if report:
            svgs = [(out / p["svg"]).read_text(encoding="utf-8") for p in report["pages"]]
            our_words = words(" ".join(svg_text(s) for s in svgs))
            row.update(pages=report["page_count"], words=len(our_words),
                       recall=ordered_recall(peer_words, our_words))
            inks = []
            for k, page in enumerate(report["pages"][:3]):
                if k >= len(peer_pages):
                    break
                png = work / f"{f.name}-ours-{k + 1}.png"
                run(["rsvg-convert", "--dpi-x", "50", "--dpi-y", "50", "-b", "white", "-o", str(png),
                     str(out / page["svg"])])
                if png.exists():
                    inks.append(ink_agreement(png, peer_pages[k]))
            row["ink"] = statistics.mean(inks) if inks else None
        else:
            row.update(pages=0, words=0, recall=0.0, ink=None)
        rows.append(row)
    return rows, ours_seconds, peer_seconds, inner_ms


def summary(rows, ours_seconds, peer_seconds, inner_ms):
    total_peer = sum(r["peer_words"] for r in rows)
    recall = sum(r["recall"] * r["peer_words"] for r in rows) / max(1, total_peer)
    inks = [r["ink"] for r in rows if r.get("ink") is not None]
    print(f"files {len(rows)}, failed {sum(1 for r in rows if r['error'])}")
    for r in rows:
        if r["error"]:
            print(f"  {r['file']}: {r['error']}")
    print(f"words: peer {total_peer}, ours {sum(r['words'] for r in rows)}, recall (word-weighted) {recall:.3f}")
    print(f"pages: ours {sum(r['pages'] for r in rows)}, peer {sum(r['peer_pages'] for r in rows)}")
    print(f"ink median {statistics.median(inks):.3f} over {len(inks)} files" if inks else "ink: none")
    print(f"time: ours {ours_seconds:.2f}s (conversion {inner_ms / 1000:.2f}s), peer {peer_seconds:.2f}s, "
          f"ratio {ours_seconds / max(peer_seconds, 1e-9):.3f}")
    print("worst five by recall:")
    for r in sorted((r for r in rows if r["peer_words"]), key=lambda r: r["recall"])[:5]:
        ink = "-" if r.get("ink") is None else f"{r['ink']:.3f}"
        print(f"  {r['file']}: recall {r['recall']:.3f}, words {r['words']}/{r['peer_words']}, "
              f"pages {r['pages']}/{r['peer_pages']}, ink {ink}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("format", choices=["ps"])
    parser.add_argument("--dir", type=pathlib.Path, default=CACHE / "ps")
    parser.add_argument("--limit", type=int, default=0)
    args = parser.parse_args()
    files = sorted(p for p in args.dir.iterdir() if p.suffix in (".ps", ".eps"))
    if args.limit:
        files = files[: args.limit]
    with tempfile.TemporaryDirectory() as tmp:
        summary(*bench_ps(files, pathlib.Path(tmp)))


if __name__ == "__main__":
    main()
