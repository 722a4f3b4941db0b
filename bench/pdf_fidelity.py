"""Fidelity of PDF pages against poppler, two scores per page.

Pixels: each page is converted by us, rasterised from our SVG with rsvg-convert and, at the
same pixel size, from the PDF with pdftoppm; the pixel score is the share of pixels whose
channels differ by more than a threshold (0 is identical).

Text: the words pdftotext finds on the page, and the share of them that our page's text
holds (the characters of its text nodes and the labels of its glyph outlines, in page
order, compared after NFKD without spaces, case, control characters and accents, so a
word split by kerning, a ligature or an accent drawn as its own glyph still counts). 100%
keeps every word; pages without words are not scored.

Prints every page's scores, the worst pages by each, and the totals.

Run: PYTHONPATH=python python3 bench/pdf_fidelity.py [pdf ...] [--width 400] [--worst 10]
     PYTHONPATH=python python3 bench/pdf_fidelity.py --dir ~/.cache/lanternquill-bench/pdf/files
"""

import argparse
import glob
import html
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unicodedata
import zlib

from lanternquill import _native


def read_png_rgb(path):
    """(width, height, rows of RGB bytes) of an 8-bit non-interlaced PNG (RGB or RGBA)."""
    data = open(path, "rb").read()
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
            channels = {2: 3, 6: 4}[color]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prior = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prior[i]
            c = prior[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prior = line
        if channels == 4:  # composite over white
            rgb = bytearray()
            for i in range(0, stride, 4):
                alpha = line[i + 3]
                for k in range(3):
                    rgb.append((line[i + k] * alpha + 255 * (255 - alpha)) // 255)
            rows.append(bytes(rgb))
        else:
            rows.append(bytes(line))
    return width, height, rows


def read_ppm(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    width, height = int(parts[1]), int(parts[2])
    pixels = parts[4]
    return width, height, [pixels[y * width * 3:(y + 1) * width * 3] for y in range(height)]


def difference(a, b, threshold):
    width = min(a[0], b[0])
    height = min(a[1], b[1])
    differing = 0
    for y in range(height):
        ra, rb = a[2][y], b[2][y]
        for x in range(width):
            i = 3 * x
            if max(abs(ra[i] - rb[i]), abs(ra[i + 1] - rb[i + 1]), abs(ra[i + 2] - rb[i + 2])) > threshold:
                differing += 1
    return differing / max(1, width * height)


TEXT_ELEMENT = re.compile(r"<text\b[^>]*>(.*?)</text>", re.S)
OUTLINE_LABEL = re.compile(r'<path\b[^>]*data-content-kind="text-outline"[^>]*?aria-label="([^"]*)"')
TAG = re.compile(r"<[^>]+>")


DROPPED_CATEGORIES = {"Mn", "Mc", "Me", "Sk", "Cc", "Cf"}


def squeeze(text):
    """Text compared: case-folded, without whitespace, control characters and accents.
    Accents go because TeX draws many as a separate glyph over the letter, which pdftotext
    merges into one character and a glyph-by-glyph page keeps as two."""
    decomposed = unicodedata.normalize("NFKD", text).casefold()
    return "".join(c for c in decomposed if not c.isspace() and unicodedata.category(c) not in DROPPED_CATEGORIES)


def page_text(svg_path):
    """Our page's text in document order: text elements and glyph outline labels."""
    data = open(svg_path, encoding="utf-8").read()
    pieces = []
    for m in re.finditer(TEXT_ELEMENT.pattern + "|" + OUTLINE_LABEL.pattern, data, re.S):
        body = m.group(1) if m.group(1) is not None else m.group(2)
        pieces.append(html.unescape(TAG.sub("", body)))
    return squeeze("".join(pieces))


def reference_words(pdf, n):
    out = subprocess.run(["pdftotext", "-q", "-f", str(n), "-l", str(n), pdf, "-"],
                         capture_output=True, text=True, errors="replace").stdout
    words = []
    for w in out.split():
        w = squeeze(w.strip(".,;:!?()[]{}\"'"))
        if w:
            words.append(w)
    return words


def text_score(pdf, n, svg_path):
    """(words held, words found by pdftotext) for one page."""
    words = reference_words(pdf, n)
    if not words:
        return 0, 0
    ours = page_text(svg_path)
    # pdftotext joins words hyphenated at a line end; our text keeps the hyphen.
    joined = ours.replace("-", "").replace("\u00ad", "")
    return sum(1 for w in words if w in ours or w.replace("-", "") in joined), len(words)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("pdfs", nargs="*")
    ap.add_argument("--width", type=int, default=300)
    ap.add_argument("--threshold", type=int, default=48)
    ap.add_argument("--worst", type=int, default=10)
    ap.add_argument("--max-pages", type=int, default=8)
    ap.add_argument("--dir", help="score every PDF in this folder")
    ap.add_argument("--no-pixels", action="store_true", help="text score only (fast)")
    args = ap.parse_args()
    for tool in ("rsvg-convert", "pdftoppm", "pdftotext"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed")
    pdfs = list(args.pdfs)
    if args.dir:
        pdfs += sorted(glob.glob(os.path.join(os.path.expanduser(args.dir), "*.pdf")))
    if not pdfs:
        pdfs = sorted(glob.glob("/usr/share/doc/*/*.pdf") + glob.glob("/usr/share/doc/*/*/*.pdf"))[:6]
    scores, text_scores, failures = [], [], {}
    words_held = words_total = 0
    for pdf in pdfs:
        work = tempfile.mkdtemp()
        try:
            report = json.loads(_native._convert_json(pdf, work))
        except Exception as e:  # noqa: BLE001 - reported, not fatal
            print(f"{os.path.basename(pdf)}: conversion failed: {e}")
            failures.setdefault(f"{type(e).__name__}: {e}", []).append(os.path.basename(pdf))
            shutil.rmtree(work, ignore_errors=True)
            continue
        for page in report["pages"][:args.max_pages]:
            n = page["number"]
            held, total = text_score(pdf, n, os.path.join(work, page["svg"]))
            words_held += held
            words_total += total
            text = f"text {100 * held / total:6.2f}% of {total:4} words" if total else "text    -"
            if total:
                text_scores.append((held / total, os.path.basename(pdf), n, total))
            if args.no_pixels:
                print(f"{os.path.basename(pdf):40} page {n:4} {text}")
                continue
            ours_png = os.path.join(work, f"ours-{n}.png")
            w = args.width
            h = max(1, round(w * page["height_points"] / page["width_points"]))
            subprocess.run(["rsvg-convert", "-w", str(w), "-h", str(h), "-b", "white", "-o", ours_png,
                            os.path.join(work, page["svg"])], check=True)
            ref = os.path.join(work, f"ref-{n}")
            subprocess.run(["pdftoppm", "-f", str(n), "-l", str(n), "-scale-to-x", str(w), "-scale-to-y", str(h),
                            "-singlefile", pdf, ref], check=True)
            score = difference(read_png_rgb(ours_png), read_ppm(ref + ".ppm"), args.threshold)
            scores.append((score, os.path.basename(pdf), n))
            print(f"{os.path.basename(pdf):40} page {n:4} differing pixels {score * 100:6.2f}%  {text}")
        shutil.rmtree(work, ignore_errors=True)
    if scores:
        print("worst pages by pixels:")
        for score, name, n in sorted(scores, reverse=True)[:args.worst]:
            print(f"  {name} page {n}: {score * 100:.2f}%")
    if text_scores:
        print("worst pages by text:")
        for score, name, n, total in sorted(text_scores)[:args.worst]:
            print(f"  {name} page {n}: {score * 100:.2f}% of {total} words")
    print(f"files {len(pdfs)}, failed {sum(len(v) for v in failures.values())}")
    for message, names in sorted(failures.items()):
        print(f"  {len(names)} x {message}: {', '.join(names[:5])}")
    if scores:
        mean = sum(s for s, _, _ in scores) / len(scores)
        median = sorted(s for s, _, _ in scores)[len(scores) // 2]
        print(f"pages {len(scores)}: mean differing pixels {100 * mean:.2f}%, median {100 * median:.2f}%")
    if words_total:
        print(f"text: {words_held} of {words_total} words kept ({100 * words_held / words_total:.2f}%) "
              f"on {len(text_scores)} pages")


if __name__ == "__main__":
    main()
