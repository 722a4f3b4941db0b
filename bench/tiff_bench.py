#!/usr/bin/env python3
"""TIFF converter against its peers on real and peer-made TIFFs (bench/fetch_raster.sh lays
them out under ~/.cache/lanternquill-bench/tiff/{real,peer}).

    PYTHONPATH=python python3 bench/tiff_bench.py [ROOT] [--limit N] [--worst K]

For every file, in order of growing size, in one run: our conversion (every directory to a
page), ImageMagick's PNG conversion (`convert x.tif y.png`, every directory) and libtiff's
`tiff2rgba x.tif y.tif`, each timed; then per page the ink agreement of our embedded PNG with
ImageMagick's decode of the same directory (pixels dark, luminance below 128 with alpha 128
or more, in either image, matched by a dark pixel of the other within one pixel) and the mean
absolute sample difference. Pages whose samples we grade from their value range (signed or
floating-point gray) are compared with ImageMagick's decoded sample values graded the same
way (its 16-bit gray less 32768 for signed samples, its floating-point gray for floats, which
it clamps to 0..1; NaN and the directory's no-data value left out of the range), since
ImageMagick itself offsets signed samples and clamps floats; pages of multiband images with
ImageMagick's first channel, its alpha (which it takes from the second band) ignored. Prints failing and disagreeing files, then per folder: files,
converted, failures by message, mean and worst agreement, and the peers' time over ours
(above 1 means we are faster). Needs numpy and Pillow."""

import base64
import collections
import io
import json
import os
import re
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

from lanternquill import _native

CONVERT = "/usr/bin/convert"
IDENTIFY = "/usr/bin/identify"
TIFF2RGBA = "/usr/bin/tiff2rgba"


def dark_mask(rgba):
    r, g, b, a = (rgba[..., k].astype(np.int32) for k in range(4))
    return (a >= 128) & ((299 * r + 587 * g + 114 * b) // 1000 < 128)


def grow(mask):
    """Pixels within one pixel of a set pixel."""
    out = mask.copy()
    h, w = mask.shape
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            ys, yd = (slice(max(dy, 0), h + min(dy, 0)), slice(max(-dy, 0), h + min(-dy, 0)))
            xs, xd = (slice(max(dx, 0), w + min(dx, 0)), slice(max(-dx, 0), w + min(-dx, 0)))
            out[yd, xd] |= mask[ys, xs]
    return out


def ink_agreement(a, b):
    da, db = dark_mask(a), dark_mask(b)
    total = int(da.sum() + db.sum())
    if total == 0:
        return 1.0
    matched = int((da & grow(db)).sum() + (db & grow(da)).sum())
    return matched / total


def our_pages(svg_dir, report):
    for page in report["pages"]:
        text = open(os.path.join(svg_dir, page["svg"]), encoding="utf-8").read()
        href = re.search(r'href="data:image/png;base64,([^"]*)"', text).group(1)
        yield np.asarray(Image.open(io.BytesIO(base64.b64decode(href))).convert("RGBA"))


def peer_page(path, index):
    ident = subprocess.run([IDENTIFY, "-format", "%w %h\n", f"{path}[{index}]"], capture_output=True, check=True)
    w, h = (int(v) for v in ident.stdout.split()[:2])
    raw = subprocess.run([CONVERT, f"{path}[{index}]", "-depth", "8", "rgba:-"], capture_output=True,
                         check=True).stdout
    return np.frombuffer(raw[:w * h * 4], dtype=np.uint8).reshape(h, w, 4)


GRADED = "signed or floating-point samples were scaled from their value range"
BANDS = "bands were left out"


def no_data_of(path, index):
    """The directory's no-data value (tag 42113, decimal text), or None."""
    try:
        with Image.open(path) as im:
            im.seek(index)
            text = im.tag_v2.get(42113)
        return float(str(text).strip("\0 ")) if text is not None else None
    except Exception:
        return None


def peer_graded_page(path, index, floating):
    ident = subprocess.run([IDENTIFY, "-format", "%w %h\n", f"{path}[{index}]"], capture_output=True, check=True)
    w, h = (int(v) for v in ident.stdout.split()[:2])
    if floating:
        raw = subprocess.run([CONVERT, f"{path}[{index}]", "-define", "quantum:format=floating-point", "-depth", "32",
                              "gray:-"], capture_output=True, check=True).stdout
        values = np.frombuffer(raw[:w * h * 4], dtype="<f4").astype(np.float64)
    else:
        raw = subprocess.run([CONVERT, f"{path}[{index}]", "-depth", "16", "gray:-"], capture_output=True,
                             check=True).stdout
        values = np.frombuffer(raw[:w * h * 2], dtype="<u2").astype(np.float64) - 32768
    blank = no_data_of(path, index)
    if blank is not None:
        values = np.where(values == blank, np.nan, values)
    finite = values[np.isfinite(values)]
    gray = np.zeros(values.shape, dtype=np.uint8)
    if finite.size and finite.min() < finite.max():
        lo, hi = finite.min(), finite.max()
        t = np.clip((np.nan_to_num(values, nan=lo) - lo) / (hi - lo), 0, 1)
        gray = np.floor(t * 255 + 0.5).astype(np.uint8)
        gray[np.isnan(values)] = 0
    rgba = np.full((h, w, 4), 255, dtype=np.uint8)
    rgba[..., 0] = rgba[..., 1] = rgba[..., 2] = gray.reshape(h, w)
    return rgba


def sample_format(path, index):
    info = subprocess.run(["tiffinfo", path], capture_output=True, text=True).stdout
    formats = re.findall(r"Sample Format: (.*)", info)
    return formats[index] if index < len(formats) else ""


def timed(args):
    start = time.perf_counter()
    ok = subprocess.run(args, capture_output=True).returncode == 0
    return time.perf_counter() - start, ok


def main(argv):
    root = argv[1] if len(argv) > 1 and not argv[1].startswith("--") else os.path.expanduser(
        "~/.cache/lanternquill-bench/tiff")
    limit = int(argv[argv.index("--limit") + 1]) if "--limit" in argv else 10**9
    worst_k = int(argv[argv.index("--worst") + 1]) if "--worst" in argv else 8
    files = []
    for kind in ("real", "peer"):
        folder = os.path.join(root, kind)
        files += [(kind, os.path.join(folder, f)) for f in sorted(os.listdir(folder))][:limit]
    files.sort(key=lambda kf: os.path.getsize(kf[1]))
    stats = collections.defaultdict(lambda: {"files": 0, "ok": 0, "pages": 0, "fail": collections.Counter(),
                                             "agree": [], "mad": [], "ours": 0.0, "magick": 0.0, "tiff2rgba": 0.0,
                                             "peer_fail": 0})
    worst = []
    with tempfile.TemporaryDirectory() as tmp:
        for n, (kind, path) in enumerate(files):
            s = stats[kind]
            s["files"] += 1
            out = os.path.join(tmp, f"o{n}")
            start = time.perf_counter()
            try:
                report = json.loads(_native._convert_json(path, out))
                ours = time.perf_counter() - start
            except (ValueError, OSError, RuntimeError) as error:
                message = re.sub(r"\d+", "N", str(error))
                s["fail"][message] += 1
                print(f"FAIL {kind}/{os.path.basename(path)}: {error}")
                continue
            magick, magick_ok = timed([CONVERT, path, os.path.join(tmp, f"m{n}.png")])
            t2r, _ = timed([TIFF2RGBA, path, os.path.join(tmp, f"r{n}.tif")])
            s["ok"] += 1
            s["pages"] += len(report["pages"])
            s["ours"] += ours
            s["magick"] += magick
            s["tiff2rgba"] += t2r
            if not magick_ok:
                s["peer_fail"] += 1
                print(f"PEER-FAIL {kind}/{os.path.basename(path)}")
                continue
            for index, ours_px in enumerate(our_pages(out, report)):
                notices = " ".join(report["pages"][index].get("warnings", []))
                try:
                    if GRADED in notices:
                        peer_px = peer_graded_page(path, index, "floating" in sample_format(path, index))
                    else:
                        peer_px = peer_page(path, index)
                        if BANDS in notices:
                            peer_px = peer_px.copy()
                            peer_px[..., 3] = 255
                except subprocess.CalledProcessError:
                    continue
                if peer_px.shape != ours_px.shape:
                    print(f"SHAPE {kind}/{os.path.basename(path)}[{index}]: ours {ours_px.shape}, peer {peer_px.shape}")
                    s["agree"].append(0.0)
                    continue
                agree = ink_agreement(ours_px, peer_px)
                mad = float(np.abs(ours_px.astype(np.int32) - peer_px.astype(np.int32)).mean())
                s["agree"].append(agree)
                s["mad"].append(mad)
                worst.append((agree, -mad, f"{kind}/{os.path.basename(path)}[{index}]"))
    worst.sort()
    print("\nworst pages (ink agreement, mean absolute sample difference):")
    for agree, mad, name in worst[:worst_k]:
        print(f"  {agree:.4f}  {-mad:6.2f}  {name}")
    print("\n| folder | files | converted | pages | failures | ink agreement mean / worst | mean abs diff | "
          "ImageMagick/ours | tiff2rgba/ours |")
    print("|---|---|---|---|---|---|---|---|---|")
    for kind, s in stats.items():
        fails = "; ".join(f"{c} x {m}" for m, c in s["fail"].most_common()) or "-"
        agree = s["agree"]
        mean = sum(agree) / len(agree) if agree else float("nan")
        low = min(agree) if agree else float("nan")
        mad = sum(s["mad"]) / len(s["mad"]) if s["mad"] else float("nan")
        ratio = s["magick"] / s["ours"] if s["ours"] else float("nan")
        ratio2 = s["tiff2rgba"] / s["ours"] if s["ours"] else float("nan")
        print(f"| {kind} | {s['files']} | {s['ok']} | {s['pages']} | {fails} | {mean:.4f} / {low:.4f} | {mad:.2f} | "
              f"{ratio:.1f} | {ratio2:.1f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
