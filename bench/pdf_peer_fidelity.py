"""Fidelity of PDF pages against poppler's raster, ours side by side with mutool and
pdftocairo, by producer class.

Every chosen page is rasterised by pdftoppm (the reference) and, from each tool's SVG, by
rsvg-convert at the same pixel size. Ink agreement of one image with the reference: the
pixels dark in either image, and the share of them that have a dark pixel of the other
image within one pixel (1 is perfect, a page without ink on both sides scores 1). Whole-word
text recall: the words pdftotext finds on the page and the share of them that occur as
whole words of our page's text (text elements and glyph outline labels, each node its own
words; compared after NFKD without case, accents and surrounding punctuation). The peers
keep no text, so only ours has a recall.

Prints per page, the worst five pages of each class, and per class the median ink agreement
of each tool and our recall.

Run: PYTHONPATH=python /usr/bin/python3 bench/pdf_peer_fidelity.py --dir ~/.cache/lanternquill-bench/pdf/files
     [--max-pages 2] [--width 300] [--classes] [--json out.json]
"""

import argparse
import glob
import html
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import unicodedata

from PIL import Image, ImageFilter

from lanternquill import _native

DARK = 160  # grey level below which a pixel is ink


def producer_class(pdf):
    out = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, errors="replace").stdout
    fields = {}
    for line in out.splitlines():
        key, _, value = line.partition(":")
        fields[key.strip()] = value.strip()
    text = (fields.get("Producer", "") + " " + fields.get("Creator", "")).lower()
    for needle, name in (("cairo", "cairo"), ("luatex", "LuaTeX"), ("pdftex", "pdfTeX"), ("xdvipdfmx", "XeTeX"),
                         ("dvipdfm", "dvipdfm"), ("fop", "FOP"), ("reportlab", "ReportLab"),
                         ("ghostscript", "Ghostscript"), ("libreoffice", "LibreOffice"), ("word", "Word"),
                         ("metapost", "MetaPost"), ("htmldoc", "htmldoc"), ("groff", "groff")):
        if needle in text:
            return name
    return "other"


def ink(path, size):
    image = Image.open(path).convert("L")
    if image.size != size:
        image = image.resize(size)
    mask = image.point(lambda v: 255 if v < DARK else 0)
    return mask, mask.filter(ImageFilter.MaxFilter(3))


def count(mask):
    return mask.histogram()[255]


def agreement(a, b):
    """Ink agreement of two (mask, dilated mask) pairs."""
    from PIL import ImageChops
    dark = count(a[0]) + count(b[0])
    if dark == 0:
        return 1.0
    held = count(ImageChops.multiply(a[0], b[1])) + count(ImageChops.multiply(b[0], a[1]))
    return held / dark


TEXT_ELEMENT = re.compile(r"<text\b[^>]*>(.*?)</text>", re.S)
OUTLINE_LABEL = re.compile(r'<path\b[^>]*data-content-kind="text-outline"[^>]*?aria-label="([^"]*)"')
TAG = re.compile(r"<[^>]+>")
DROPPED = {"Mn", "Mc", "Me", "Sk", "Cc", "Cf"}
EDGE_PUNCT = ".,;:!?()[]{}\"'`\u2018\u2019\u201c\u201d-\u2013\u2014*/\\<>|"


def squeeze(word):
    decomposed = unicodedata.normalize("NFKD", word).casefold()
    kept = "".join(c for c in decomposed if unicodedata.category(c) not in DROPPED)
    return kept.strip(EDGE_PUNCT)


def our_words(svg_path):
    data = open(svg_path, encoding="utf-8").read()
    words = set()
    for m in re.finditer(TEXT_ELEMENT.pattern + "|" + OUTLINE_LABEL.pattern, data, re.S):
        body = m.group(1) if m.group(1) is not None else m.group(2)
        for w in html.unescape(TAG.sub("", body)).split():
            w = squeeze(w)
            if w:
                words.add(w)
                for piece in re.split(r"[-\u2013\u2014/]", w):  # parts of hyphenated words
                    if piece.strip(EDGE_PUNCT):
                        words.add(piece.strip(EDGE_PUNCT))
    return words


def reference_words(pdf, n):
    out = subprocess.run(["pdftotext", "-q", "-f", str(n), "-l", str(n), pdf, "-"],
                         capture_output=True, text=True, errors="replace").stdout
    return [w for w in (squeeze(w) for w in out.split()) if w]


def recall(pdf, n, svg):
    words = reference_words(pdf, n)
    if not words:
        return None, 0
    ours = our_words(svg)
    # A word hyphenated at a line end comes whole from pdftotext; its halves are two words here.
    return sum(1 for w in words if w in ours) / len(words), len(words)


def run(argv, timeout=300):
    try:
        return subprocess.run(argv, capture_output=True, timeout=timeout).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("pdfs", nargs="*")
    ap.add_argument("--dir")
    ap.add_argument("--width", type=int, default=300)
    ap.add_argument("--max-pages", type=int, default=2)
    ap.add_argument("--json")
    args = ap.parse_args()
    pdfs = list(args.pdfs)
    if args.dir:
        pdfs += sorted(glob.glob(os.path.join(os.path.expanduser(args.dir), "*.pdf")))
    rows, failures = [], {}
    for pdf in pdfs:
        name = os.path.basename(pdf)
        klass = producer_class(pdf)
        work = tempfile.mkdtemp()
        try:
            os.mkdir(os.path.join(work, "ours"))
            report = json.loads(_native._convert_json(pdf, os.path.join(work, "ours"), jobs=2))
        except Exception as e:  # noqa: BLE001 - counted, not fatal
            failures.setdefault(str(e)[:120], []).append(name)
            shutil.rmtree(work, ignore_errors=True)
            continue
        pages = report["pages"]
        picks = pages[:1] + ([pages[len(pages) // 2]] if len(pages) > 2 else pages[1:2])
        for page in picks[:args.max_pages]:
            n = page["number"]
            w = args.width
            h = max(1, round(w * page["height_points"] / page["width_points"]))
            ref = os.path.join(work, f"ref-{n}")
            if not run(["pdftoppm", "-f", str(n), "-l", str(n), "-scale-to-x", str(w), "-scale-to-y", str(h),
                        "-singlefile", "-gray", pdf, ref]):
                continue
            ref_ink = ink(ref + ".pgm", (w, h))
            svgs = {"ours": os.path.join(work, "ours", page["svg"])}
            # mutool puts a page number at %d (not always the page's own): the one file it writes.
            if run(["mutool", "draw", "-q", "-F", "svg", "-o", os.path.join(work, f"mu-{n}-%d.svg"), pdf, str(n)]):
                made = glob.glob(os.path.join(work, f"mu-{n}-*.svg"))
                if made:
                    svgs["mutool"] = made[0]
            ca = os.path.join(work, f"ca-{n}.svg")
            if run(["pdftocairo", "-svg", "-f", str(n), "-l", str(n), pdf, ca]):
                svgs["pdftocairo"] = ca
            scores = {}
            for tool, svg in svgs.items():
                png = svg[:-4] + f"-{tool}.png"
                if run(["rsvg-convert", "-w", str(w), "-h", str(h), "-b", "white", "-o", png, svg]):
                    scores[tool] = agreement(ink(png, (w, h)), ref_ink)
            text, words = recall(pdf, n, svgs["ours"])
            size = os.path.getsize(svgs["ours"])
            rows.append({"file": name, "page": n, "class": klass, "ink": scores, "recall": text, "words": words,
                         "bytes": size})
            cells = " ".join(f"{t} {s:.3f}" for t, s in scores.items())
            rec = f"recall {text:.3f} of {words}" if text is not None else "recall -"
            print(f"{klass:12} {name[:50]:50} p{n:<4} {cells}  {rec}  {size} B", flush=True)
        shutil.rmtree(work, ignore_errors=True)
    print(f"\nfiles {len(pdfs)}, failed {sum(len(v) for v in failures.values())}")
    for message, names in sorted(failures.items()):
        print(f"  {len(names)} x {message}: {', '.join(names[:4])}")
    classes = sorted({r["class"] for r in rows})
    print(f"\n{'class':12} {'pages':>5} {'ours':>6} {'mutool':>7} {'cairo':>6} {'recall':>7} {'B/page':>8}")
    for klass in classes + ["all"]:
        sel = [r for r in rows if klass in ("all", r["class"])]
        med = {t: statistics.median([r["ink"][t] for r in sel if t in r["ink"]] or [float("nan")])
               for t in ("ours", "mutool", "pdftocairo")}
        held = sum(r["recall"] * r["words"] for r in sel if r["recall"] is not None)
        total = sum(r["words"] for r in sel if r["recall"] is not None)
        rec = held / total if total else float("nan")
        size = statistics.mean(r["bytes"] for r in sel)
        print(f"{klass:12} {len(sel):5} {med['ours']:6.3f} {med['mutool']:7.3f} {med['pdftocairo']:6.3f} "
              f"{rec:7.3f} {size:8.0f}")
    print("\nworst five pages per class by ink agreement (ours):")
    for klass in classes:
        sel = sorted((r for r in rows if r["class"] == klass and "ours" in r["ink"]), key=lambda r: r["ink"]["ours"])
        print(f"  {klass}: " + "; ".join(f"{r['file']} p{r['page']} {r['ink']['ours']:.3f}"
                                          f" (mutool {r['ink'].get('mutool', float('nan')):.3f})" for r in sel[:5]))
    print("worst five pages per class by text recall:")
    for klass in classes:
        sel = sorted((r for r in rows if r["class"] == klass and r["recall"] is not None), key=lambda r: r["recall"])
        print(f"  {klass}: " + "; ".join(f"{r['file']} p{r['page']} {r['recall']:.3f}" for r in sel[:5]))
    if args.json:
        json.dump({"rows": rows, "failures": failures}, open(args.json, "w"), indent=1)


if __name__ == "__main__":
    main()
