#!/usr/bin/env python3
"""Chart bench: this converter beside LibreOffice (headless, XLSX to PDF) on real chart parts,
in one run.

The workbooks that bench/fetch_charts.sh lays out (the chart examples of two spreadsheet
writers packaged by Debian) are converted by both. Every chart part of them is also placed
alone in a one-sheet workbook, in a frame of 480 x 288 points at the sheet origin, and
converted by us, to count failures and the node kinds drawn per chart. Figures:
- failures by message, and the chart kinds drawn (the node kinds of our pages);
- speed: LibreOffice's seconds over ours for the same workbooks (its start-up paid once, as
  one batch run);
- text kept: the share of the words of LibreOffice's PDF (pdftotext) that our pages hold;
- pixels: page 1 of both rasterised at 72 dpi, each cropped to its drawn (non-white) box and
  scaled to 240 x 144 grey pixels; the score is 1 - mean absolute difference / 255.

With --fidelity it also prints the two fidelity scores of bench/sheet_fidelity.py (text recall
in reading order, ink agreement of page 1), the speed ratio and the worst five workbooks.

Run: bench/fetch_charts.sh && PYTHONPATH=python python3 bench/charts_bench.py [--no-peer] [--fidelity [--keep DIR]]
"""

import argparse
import collections
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))

from chart_builder import chart_book  # noqa: E402
from lanternquill import _native  # noqa: E402

DATA = pathlib.Path.home() / ".cache/lanternquill-bench/charts"
TSPAN = re.compile(r"<tspan[^>]*>([^<]*)</tspan>")
KIND = re.compile(r'data-content-kind="(chart-[a-z-]+)"')
WORD = re.compile(r"\w+", re.UNICODE)
SIZE = (240, 144)
# One small cell past the frame's bottom right corner, so that both converters print the
# whole frame.
CORNER = '<row r="21"><c r="K21" t="inlineStr"><is><t>.</t></is></c></row>'


def chart_parts():
    """(name, bytes) of every chart part of the fetched workbooks."""
    parts = []
    for book in sorted((DATA / "workbooks").glob("*.xlsx")):
        with zipfile.ZipFile(book) as z:
            for name in sorted(z.namelist()):
                if re.fullmatch(r"xl/charts/chart\d+\.xml", name):
                    parts.append((f"{book.stem}-{pathlib.Path(name).stem}", z.read(name)))
    return parts


def words(texts):
    return collections.Counter(w for t in texts for w in WORD.findall(t.lower()))


def kept(peer, ours):
    total = sum(peer.values())
    if not total:
        return None
    return sum(min(n, ours[w]) for w, n in peer.items()) / total


def grey_crop(png):
    from PIL import Image, ImageOps
    image = Image.open(png).convert("L")
    box = ImageOps.invert(image).point(lambda v: 255 if v > 12 else 0).getbbox()
    if box is None:
        return None
    return image.crop(box).resize(SIZE)


def pixel_score(ours_png, peer_png):
    import numpy
    a, b = grey_crop(ours_png), grey_crop(peer_png)
    if a is None or b is None:
        return None
    diff = numpy.abs(numpy.asarray(a, dtype=float) - numpy.asarray(b, dtype=float))
    return 1 - diff.mean() / 255


def run_peer(files, outdir):
    profile = tempfile.mkdtemp(prefix="lq-lo-profile-")
    t = time.perf_counter()
    try:
        subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", "pdf",
                        "--outdir", str(outdir)] + [str(f) for f in files],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=1800, check=False)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    return time.perf_counter() - t


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--no-peer", action="store_true")
    parser.add_argument("--fidelity", action="store_true",
                        help="also print text recall in reading order and ink agreement against LibreOffice")
    parser.add_argument("--keep", default=None, help="with --fidelity: folder for both PNGs of every page 1")
    args = parser.parse_args()
    parts = chart_parts()
    if not parts:
        sys.exit("no chart workbooks: run bench/fetch_charts.sh first")
    work = pathlib.Path(tempfile.mkdtemp(prefix="lq-charts-bench-"))
    failures = collections.Counter()
    kinds = collections.Counter()

    books = sorted((DATA / "workbooks").glob("*.xlsx"))
    for book in books:
        try:
            _native._preview_json(str(book))
        except Exception as e:  # noqa: BLE001 - every failure is counted by its message
            failures[f"workbook: {type(e).__name__}: {e}"] += 1

    singles = []
    ours_seconds = 0.0
    ours_pages = {}
    for name, data in parts:
        path = work / "in" / f"{name}.xlsx"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(chart_book(data.decode("utf-8", "replace"), width=480, height=288, rows=CORNER))
        singles.append(path)
        out = work / "ours" / name
        out.mkdir(parents=True)
        t = time.perf_counter()
        try:
            report = json.loads(_native._convert_json(str(path), str(out)))
        except Exception as e:  # noqa: BLE001
            failures[f"chart: {type(e).__name__}: {e}"] += 1
            continue
        ours_seconds += time.perf_counter() - t
        svg = (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")
        kinds.update(set(KIND.findall(svg)))
        ours_pages[name] = (out / report["pages"][0]["svg"], svg)

    print(f"workbooks {len(books)}, chart parts {len(parts)}, failures {sum(failures.values())}")
    for message, count in failures.most_common():
        print(f"  {count} x {message}")
    print("charts drawing each node kind:", dict(sorted(kinds.items())))
    print(f"ours: {ours_seconds:.3f} s for {len(ours_pages)} charts")
    if args.no_peer or not shutil.which("soffice"):
        return

    # The peer draws charts from the cells their series refer to, so it gets the workbooks
    # as written; page 1 of each is compared.
    ours_books = {}
    t = time.perf_counter()
    for book in books:
        out = work / "books" / book.stem
        out.mkdir(parents=True)
        try:
            report = json.loads(_native._convert_json(str(book), str(out)))
        except Exception:  # noqa: BLE001 - counted above
            continue
        ours_books[book.stem] = [out / p["svg"] for p in report["pages"]]
    book_seconds = time.perf_counter() - t
    peer_dir = work / "peer"
    peer_dir.mkdir()
    peer_seconds = run_peer(books, peer_dir)
    print(f"whole workbooks: ours {book_seconds:.3f} s, LibreOffice {peer_seconds:.3f} s; "
          f"speed ratio (LibreOffice / ours) {peer_seconds / book_seconds:.1f}")
    text_scores, pixel_scores = [], []
    for stem, pages in ours_books.items():
        pdf = peer_dir / f"{stem}.pdf"
        if not pdf.exists():
            print(f"  {stem}: no LibreOffice page")
            continue
        peer_text = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True).stdout
        ours_text = [t for page in pages for t in TSPAN.findall(page.read_text(encoding="utf-8"))]
        score = kept(words([peer_text]), words(ours_text))
        ours_png = work / f"{stem}-ours.png"
        subprocess.run(["rsvg-convert", "-d", "72", "-p", "72", "-o", str(ours_png), str(pages[0])], check=True)
        subprocess.run(["pdftoppm", "-r", "72", "-png", "-singlefile", "-f", "1", "-l", "1", str(pdf),
                        str(work / f"{stem}-peer")], check=True)
        pixels = pixel_score(ours_png, work / f"{stem}-peer.png")
        if score is not None:
            text_scores.append(score)
        if pixels is not None:
            pixel_scores.append(pixels)
        shown = "-" if score is None else f"{score:.2f}"
        print(f"  {stem:28s} text kept {shown:>5s}  pixels {pixels if pixels is None else round(pixels, 3)}")
    if text_scores:
        print(f"text kept, mean over {len(text_scores)} workbooks: {sum(text_scores) / len(text_scores):.3f}")
    if pixel_scores:
        print(f"pixel score, mean over {len(pixel_scores)} workbooks: {sum(pixel_scores) / len(pixel_scores):.3f}")
    shutil.rmtree(work, ignore_errors=True)

    if args.fidelity and not args.no_peer:
        sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
        from sheet_fidelity import fidelity_report
        fidelity_report(books, "chart workbooks", keep=args.keep)


if __name__ == "__main__":
    main()
