"""Visual fidelity of PDF pages: each page of a set of real PDFs is converted by us,
rasterised from our SVG with rsvg-convert and, at the same pixel size, from the PDF with
pdftoppm; the score of a page is the share of pixels whose channels differ by more than a
threshold. Prints every page's score and the worst pages. Text is not drawn yet, so pages
of running text score poorly until the text code lands; vector pages should be near 0.

Run: PYTHONPATH=python python3 bench/pdf_fidelity.py [pdf ...] [--width 400] [--worst 10]
"""

import argparse
import glob
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("pdfs", nargs="*")
    ap.add_argument("--width", type=int, default=300)
    ap.add_argument("--threshold", type=int, default=48)
    ap.add_argument("--worst", type=int, default=10)
    ap.add_argument("--max-pages", type=int, default=8)
    args = ap.parse_args()
    for tool in ("rsvg-convert", "pdftoppm"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed")
    pdfs = args.pdfs or sorted(glob.glob("/usr/share/doc/*/*.pdf") + glob.glob("/usr/share/doc/*/*/*.pdf"))[:6]
    scores = []
    for pdf in pdfs:
        work = tempfile.mkdtemp()
        try:
            report = json.loads(_native._convert_json(pdf, work))
        except Exception as e:  # noqa: BLE001 - reported, not fatal
            print(f"{os.path.basename(pdf)}: conversion failed: {e}")
            continue
        for page in report["pages"][:args.max_pages]:
            n = page["number"]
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
            print(f"{os.path.basename(pdf):40} page {n:4} differing pixels {score * 100:6.2f}%")
        shutil.rmtree(work, ignore_errors=True)
    print("worst pages:")
    for score, name, n in sorted(scores, reverse=True)[:args.worst]:
        print(f"  {name} page {n}: {score * 100:.2f}%")


if __name__ == "__main__":
    main()
