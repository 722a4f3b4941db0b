"""Slides with tables, charts and SmartArt against the office suite's converter: the decks of
bench/fetch_pptx_frames.sh, the decks of bench/fetch_pptx.sh that hold graphic frames, and a
generated deck of table and chart slides. Prints slides/s of both converters and their ratio,
and for the real decks the fidelity on the slides that hold frames: both renderings
rasterised at the same size (our SVG with rsvg-convert, the peer's PDF with pdftoppm),
1 - mean absolute grey difference, and the share of the peer's words that our pages keep.

Run: bench/fetch_pptx_frames.sh; PYTHONPATH=python:tests python3 bench/pptx_frames_bench.py [--slides 200]
"""

import argparse
import glob
import os
import re
import shutil
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
sys.path.insert(0, os.path.dirname(__file__))
from pptx_bench import fidelity, ours, peer  # noqa: E402
from pptx_builder import build_pptx, slide_xml, theme_xml  # noqa: E402
from pptx_frames_builder import bar_chart_xml, cell, chart_frame, table_frame  # noqa: E402

FRAMES_DIR = os.path.expanduser("~/.cache/lanternquill-bench/pptx-frames/files")
PPTX_DIR = os.path.expanduser("~/.cache/lanternquill-bench/pptx/files")
FRAME_TAGS = re.compile(rb"<a:tbl>|<c:chart |<dgm:relIds ")


def frame_slides(deck):
    """The 1-based numbers of the slides (in presentation order) whose XML holds a frame."""
    with zipfile.ZipFile(deck) as z:
        names = z.namelist()
        pres = z.read("ppt/presentation.xml")
        rels = z.read("ppt/_rels/presentation.xml.rels").decode("utf-8", "replace")
        targets = dict(re.findall(r'Id="([^"]+)"[^>]*Target="([^"]+)"', rels))
        targets.update({k: v for v, k in re.findall(r'Target="([^"]+)"[^>]*Id="([^"]+)"', rels)})
        out = []
        for n, rid in enumerate(re.findall(rb'<p:sldId [^>]*r:id="([^"]+)"', pres), 1):
            part = "ppt/" + targets.get(rid.decode(), "").lstrip("/").replace("ppt/", "")
            if part in names and FRAME_TAGS.search(z.read(part)):
                out.append(n)
        return out


def generated_deck(path, slides):
    chart_part = bar_chart_xml("Generated", values=tuple(range(1, 13)), categories=tuple(f"c{i}" for i in range(12)))
    decks, rels, parts = [], {}, {}
    for i in range(slides):
        rows = [[cell(f"r{r}c{c} value {r * c}") for c in range(5)] for r in range(8)]
        shapes = table_frame(rows, widths=[120] * 5, box=(20, 20, 600, 0), name=f"T{i}")
        shapes += chart_frame("rId5", box=(20, 330, 680, 200))
        decks.append(slide_xml(shapes))
        rels[i] = [("rId5", "chart", f"../charts/chart{i + 1}.xml")]
        parts[f"ppt/charts/chart{i + 1}.xml"] = chart_part
    with open(path, "wb") as f:
        f.write(build_pptx(decks, theme=theme_xml(), slide_rels=rels, extra_parts=parts))


def repeated_frames_deck(path, frames):
    """One slide whose chart frames all name one small chart part: the passes' part and node
    budgets must end it quickly with an error instead of multiplying the part."""
    shapes = '<p:graphicFrame><c:chart xmlns:c="c" xmlns:r="r" r:id="rId5"/></p:graphicFrame>' * frames
    with open(path, "wb") as f:
        f.write(build_pptx([slide_xml(shapes)], theme=theme_xml(), slide_rels={0: [("rId5", "chart", "../charts/chart1.xml")]},
                           extra_parts={"ppt/charts/chart1.xml": bar_chart_xml()}))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--slides", type=int, default=200)
    ap.add_argument("--no-peer", action="store_true")
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="pptx-frames-bench-")
    decks = sorted(glob.glob(os.path.join(FRAMES_DIR, "*.pptx")))
    decks += [d for d in sorted(glob.glob(os.path.join(PPTX_DIR, "*.pptx"))) if frame_slides(d)]
    big = os.path.join(work, "generated.pptx")
    generated_deck(big, args.slides)
    rows, pages, seconds, failures = [], 0, 0.0, 0
    for deck in decks + [big]:
        out = os.path.join(work, "ours", os.path.basename(deck))
        r = ours(deck, out)
        if r is None:
            failures += 1
            print(f"ours failed: {os.path.basename(deck)}")
            continue
        pages += r["pages"]
        seconds += r["seconds"]
        rows.append((deck, out, r))
    print(f"decks tried: {len(decks)} real + 1 generated, failures: {failures}")
    print(f"ours: {pages} slides in {seconds:.3f} s = {pages / seconds:.1f} slides/s")
    big_row = next(r for d, _, r in rows if d == big)
    print(f"ours, generated {args.slides}-slide table and chart deck: {big_row['pages'] / big_row['seconds']:.1f} slides/s")
    for frames in (12000, 120000):
        hostile = os.path.join(work, f"repeated-{frames}.pptx")
        repeated_frames_deck(hostile, frames)
        t = time.perf_counter()
        r = ours(hostile, os.path.join(work, "ours", os.path.basename(hostile)))
        outcome = f"{r['pages']} page" if r else "refused"
        print(f"ours, {frames} chart frames naming one part ({os.path.getsize(hostile)} bytes): {outcome} "
              f"in {time.perf_counter() - t:.2f} s")
    if args.no_peer or not shutil.which("soffice"):
        return
    pdf_dir = os.path.join(work, "peer")
    peer_seconds, _ = peer([d for d, _, _ in rows], pdf_dir)
    print(f"peer: {pages} slides in {peer_seconds:.2f} s = {pages / peer_seconds:.1f} slides/s")
    print(f"throughput ratio (ours / peer): {peer_seconds / seconds:.1f}x")
    frame_scores, all_scores, kept, total = [], [], 0, 0
    for deck, out, _ in rows:
        if deck == big:
            continue
        pdf = os.path.join(pdf_dir, os.path.splitext(os.path.basename(deck))[0] + ".pdf")
        if not os.path.exists(pdf):
            print(f"peer made no PDF for {os.path.basename(deck)}")
            continue
        scores, k, t = fidelity(deck, out, pdf, work)
        wanted = frame_slides(deck)
        picked = [s for n, s in enumerate(scores, 1) if n in wanted]
        frame_scores += picked
        all_scores += scores
        kept += k
        total += t
        mean = sum(picked) / len(picked) if picked else 0
        print(f"  {os.path.basename(deck)}: pixel score {mean:.3f} over {len(picked)} frame slides, words kept {k}/{t}")
    if frame_scores:
        print(f"fidelity: mean pixel score {sum(frame_scores) / len(frame_scores):.3f} over {len(frame_scores)} "
              f"frame slides ({sum(all_scores) / len(all_scores):.3f} over all {len(all_scores)}); "
              f"peer words kept {kept}/{total} = {kept / max(total, 1):.3f}")


if __name__ == "__main__":
    main()
