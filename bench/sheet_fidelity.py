#!/usr/bin/env python3
"""Fidelity of our spreadsheet pages against LibreOffice, in figures a user would recognise.

For each workbook (XLSX, XLSB, XLS, ...):
- recall: the words of LibreOffice's PDF (pdftotext -layout, so rows read left to right and
  top to bottom; the sheet-name header and "Page N" footer it prints on every page are left
  out, as they are not the workbook's content) that our pages hold in the same order: the longest common subsequence of
  the two word lists over the number of LibreOffice's words. A number shown as "20.0167"
  by one and "66666666667" by the other does not count, nor does a word out of order.
- ink: page 1 of both rasterised at the same resolution (ours with rsvg-convert, LibreOffice's
  with pdftoppm, its header and footer painted out), each cropped to its inked box; a pixel dark in either image agrees when
  the other image has a dark pixel within one pixel of it. The score is the agreeing share
  of all dark pixels of both images (1.0: every stroke of each lies on a stroke of the
  other), not the share of equal pixels on a mostly white page.
- speed: LibreOffice's seconds (one batch run, its start-up paid once) over ours (one child
  process per file, the module's conversion time).

Prints the totals, the worst five files and, with --keep DIR, leaves both PNGs of every
file there for viewing.

Run: PYTHONPATH=python python3 bench/sheet_fidelity.py [--module-path DIR] [--keep DIR] FILE|DIR ...
The benches (xlsx_bench.py, xls_bench.py, charts_bench.py) call `fidelity_report` with their
sets when given --fidelity.
"""

import argparse
import html
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from scorecard.scores import lcs_length  # noqa: E402,F401 - the scorecard's ordered word match

ROOT = pathlib.Path(__file__).resolve().parent.parent
WORD = re.compile(r"\w+", re.UNICODE)
TSPAN = re.compile(r"<tspan[^>]*>([^<]*)</tspan>")
DPI = 96
DARK = 140  # grey level below which a pixel counts as ink
MAX_WORDS = 40000

CHILD = r"""
import json, sys, time
sys.path.insert(0, sys.argv[3])
from lanternquill import _native
t = time.perf_counter()
try:
    report = json.loads(_native._convert_json(sys.argv[1], sys.argv[2]))
    result = {"ok": True, "pages": report["page_count"]}
except Exception as e:
    result = {"ok": False, "error": f"{type(e).__name__}: {e}"}
result["seconds"] = time.perf_counter() - t
print(json.dumps(result))
"""

SPREADSHEET_SUFFIXES = (".xlsx", ".xlsm", ".xlsb", ".xls")


def our_words(out_dir):
    words = []
    for page in sorted(out_dir.glob("page-*.svg")):
        for t in TSPAN.findall(page.read_text(encoding="utf-8", errors="replace")):
            words.extend(WORD.findall(html.unescape(t).lower()))
    return words


BBOX_PAGE = re.compile(r'<page width="([\d.]+)" height="([\d.]+)">(.*?)</page>', re.S)
BBOX_WORD = re.compile(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>')


def peer_decoration(pdf):
    """Per page of LibreOffice's PDF, the header and footer it prints by default (the sheet
    name centred at the top, "Page N" centred at the bottom): (header text, footer text,
    boxes in points). Not the workbook's content, so neither score counts them."""
    xml = subprocess.run(["pdftotext", "-bbox", str(pdf), "-"], capture_output=True, text=True).stdout
    pages = []
    for width, height, body in BBOX_PAGE.findall(xml):
        width, height = float(width), float(height)
        words = [(float(a), float(b), float(c), float(d), html.unescape(t)) for a, b, c, d, t in BBOX_WORD.findall(body)]
        header = footer = None
        boxes = []
        if words:
            def line(pick):
                y = pick(w[1] for w in words)
                return [w for w in words if abs(w[1] - y) < 2]
            for part, band in ((line(min), "top"), (line(max), "bottom")):
                x0, x1 = min(w[0] for w in part), max(w[2] for w in part)
                centred = abs((x0 + x1) / 2 - width / 2) < width * 0.08
                text = " ".join(w[4] for w in sorted(part))
                if band == "top" and centred and max(w[3] for w in part) < height * 0.13:
                    header = text
                    boxes.extend(part)
                elif band == "bottom" and centred and min(w[1] for w in part) > height * 0.87 and re.fullmatch(r"Page \d+", text):
                    footer = text
                    boxes.extend(part)
        pages.append((header, footer, [w[:4] for w in boxes]))
    return pages


def peer_words(pdf, decoration=None):
    text = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True, text=True).stdout
    words = []
    for i, page in enumerate(text.split("\f")):
        lines = [ln for ln in page.splitlines() if ln.strip()]
        if decoration and i < len(decoration):
            header, footer, _ = decoration[i]
            if header and lines and " ".join(lines[0].split()) == header:
                lines = lines[1:]
            if footer and lines and " ".join(lines[-1].split()) == footer:
                lines = lines[:-1]
        for ln in lines:
            words.extend(WORD.findall(ln.lower()))
    return words


def blank_boxes(png, boxes):
    """Paints the given boxes (points) white in a page image rasterised at DPI."""
    if not boxes:
        return
    from PIL import Image, ImageDraw
    img = Image.open(png).convert("RGB")
    draw = ImageDraw.Draw(img)
    k = DPI / 72
    for x0, y0, x1, y1 in boxes:
        draw.rectangle([x0 * k - 1, y0 * k - 1, x1 * k + 1, y1 * k + 1], fill="white")
    img.save(png)


def run_ours(path, out, module_path):
    proc = subprocess.run([sys.executable, "-c", CHILD, str(path), str(out), str(module_path)],
                          capture_output=True, text=True, timeout=600)
    try:
        return json.loads(proc.stdout)
    except json.JSONDecodeError:
        return {"ok": False, "error": "crashed: " + proc.stderr[-200:], "seconds": 0}


def run_peer(files, outdir, timeout):
    profile = tempfile.mkdtemp(prefix="lq-lo-profile-")
    t = time.perf_counter()
    try:
        subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", "pdf",
                        "--outdir", str(outdir)] + [str(f) for f in files],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout, check=False)
    except subprocess.TimeoutExpired:
        return None
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    return time.perf_counter() - t


def ink_mask(png):
    """The dark pixels of an image, cropped to their box, as a 1-bit PIL image (None when
    the image holds no ink)."""
    from PIL import Image
    img = Image.open(png).convert("L")
    mask = img.point(lambda p: 255 if p < DARK else 0, mode="L")
    box = mask.getbbox()
    if box is None:
        return None
    return mask.crop(box)


def ink_agreement(ours_png, peer_png):
    from PIL import Image, ImageChops, ImageFilter
    a = ink_mask(ours_png)
    b = ink_mask(peer_png)
    if a is None and b is None:
        return None
    if a is None or b is None:
        return 0.0
    w, h = max(a.width, b.width), max(a.height, b.height)
    ca = Image.new("L", (w, h), 0)
    cb = Image.new("L", (w, h), 0)
    ca.paste(a, (0, 0))
    cb.paste(b, (0, 0))
    near_a = ca.filter(ImageFilter.MaxFilter(3))
    near_b = cb.filter(ImageFilter.MaxFilter(3))

    def count(img):
        return img.histogram()[255]

    dark_a, dark_b = count(ca), count(cb)
    agree_a = count(ImageChops.multiply(ca, near_b))
    agree_b = count(ImageChops.multiply(cb, near_a))
    return (agree_a + agree_b) / max(dark_a + dark_b, 1)


def rasterise_ours(svg, png):
    r = subprocess.run(["rsvg-convert", "-d", str(DPI), "-p", str(DPI), "-b", "white", "-o", str(png), str(svg)],
                       capture_output=True, timeout=300)
    return r.returncode == 0 and png.exists()


def rasterise_peer(pdf, png):
    stem = png.with_suffix("")
    r = subprocess.run(["pdftoppm", "-r", str(DPI), "-f", "1", "-l", "1", "-singlefile", "-png", str(pdf), str(stem)],
                       capture_output=True, timeout=300)
    return r.returncode == 0 and png.exists()


def fidelity_report(files, label, module_path=None, keep=None, peer_timeout=1800, worst=5):
    """Converts `files` with us and LibreOffice and prints recall, ink, speed ratio and the
    worst files; returns the per-file rows."""
    module_path = pathlib.Path(module_path or ROOT / "python")
    files = [pathlib.Path(f) for f in files]
    if not shutil.which("soffice"):
        print(f"{label}: LibreOffice is not installed; no fidelity figures")
        return []
    with tempfile.TemporaryDirectory(prefix="lq-fidelity-") as tmp:
        work = pathlib.Path(tmp)
        keep_dir = pathlib.Path(keep) if keep else None
        if keep_dir:
            keep_dir.mkdir(parents=True, exist_ok=True)
        rows = []
        ours_seconds = 0.0
        failures = {}
        # LibreOffice writes <stem>.pdf: files of equal stems are given distinct links.
        staged = work / "in"
        staged.mkdir()
        links = []
        for i, f in enumerate(files):
            link = staged / f"{i:04d}-{f.name}"
            os.symlink(f.resolve(), link)
            links.append(link)
        for f, link in zip(files, links):
            out = work / "ours" / link.name
            out.mkdir(parents=True)
            res = run_ours(f, out, module_path)
            row = {"file": f.name, "ok": res["ok"], "pages": res.get("pages", 0), "seconds": res["seconds"],
                   "recall": None, "ink": None, "out": out, "link": link}
            if not res["ok"]:
                failures[res["error"]] = failures.get(res["error"], 0) + 1
            else:
                ours_seconds += res["seconds"]
            rows.append(row)
        peer_dir = work / "peer"
        peer_dir.mkdir()
        peer_seconds = run_peer(links, peer_dir, peer_timeout)
        for row in rows:
            pdf = peer_dir / (row["link"].stem + ".pdf")
            if not pdf.exists():
                row["peer"] = False
                continue
            row["peer"] = True
            decoration = peer_decoration(pdf)
            words = peer_words(pdf, decoration)[:MAX_WORDS]
            if row["ok"]:
                ours = our_words(row["out"])[:MAX_WORDS]
                if words:
                    row["recall"] = lcs_length(words, ours) / len(words)
                first = row["out"] / "page-0001.svg"
                ours_png = work / (row["link"].stem + ".ours.png")
                peer_png = work / (row["link"].stem + ".peer.png")
                if first.exists() and rasterise_ours(first, ours_png) and rasterise_peer(pdf, peer_png):
                    if decoration:
                        blank_boxes(peer_png, decoration[0][2])
                    row["ink"] = ink_agreement(ours_png, peer_png)
                    if keep_dir:
                        shutil.copy(ours_png, keep_dir / (row["link"].stem + ".ours.png"))
                        shutil.copy(peer_png, keep_dir / (row["link"].stem + ".peer.png"))
        recalls = [r["recall"] for r in rows if r["recall"] is not None]
        inks = [r["ink"] for r in rows if r["ink"] is not None]
        print(f"\n== fidelity, {label}: {len(files)} files, {sum(1 for r in rows if r['ok'])} converted by us, "
              f"{sum(1 for r in rows if r.get('peer'))} by LibreOffice")
        print(f"failures: {failures if failures else 'none'}")
        if recalls:
            print(f"text recall in reading order: mean {sum(recalls) / len(recalls):.3f} over {len(recalls)} files")
        if inks:
            ordered = sorted(inks)
            middle = (ordered[(len(ordered) - 1) // 2] + ordered[len(ordered) // 2]) / 2
            print(f"ink agreement of page 1: mean {sum(inks) / len(inks):.3f}, median {middle:.3f} over {len(inks)} files")
        if peer_seconds is None:
            print(f"LibreOffice did not finish within {peer_timeout} s")
        elif ours_seconds > 0:
            print(f"speed: ours {ours_seconds:.2f} s, LibreOffice {peer_seconds:.2f} s, "
                  f"ratio {peer_seconds / ours_seconds:.1f}")

        def badness(r):
            vals = [v for v in (r["recall"], r["ink"]) if v is not None]
            return sum(vals) / len(vals) if vals else 2.0

        scored = sorted((r for r in rows if r["ok"] and (r["recall"] is not None or r["ink"] is not None)),
                        key=badness)
        print(f"worst {worst}:")
        for r in scored[:worst]:
            rec = "-" if r["recall"] is None else f"{r['recall']:.3f}"
            ink = "-" if r["ink"] is None else f"{r['ink']:.3f}"
            print(f"  {r['file']}: recall {rec}, ink {ink}, {r['pages']} pages")
        for r in rows:
            r.pop("out", None)
            r.pop("link", None)
        return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("paths", nargs="+")
    ap.add_argument("--module-path", default=None, help="folder holding the lanternquill package to measure")
    ap.add_argument("--keep", default=None, help="folder to keep both PNGs of page 1 of every file")
    ap.add_argument("--label", default="files")
    ap.add_argument("--json", default=None, help="write the per-file rows here")
    ap.add_argument("--peer-timeout", type=float, default=1800)
    args = ap.parse_args()
    files = []
    for p in map(pathlib.Path, args.paths):
        if p.is_dir():
            files.extend(sorted(f for f in p.iterdir() if f.suffix.lower() in SPREADSHEET_SUFFIXES))
        else:
            files.append(p)
    rows = fidelity_report(files, args.label, args.module_path, args.keep, args.peer_timeout)
    if args.json:
        pathlib.Path(args.json).write_text(json.dumps(rows, indent=1))


if __name__ == "__main__":
    main()
