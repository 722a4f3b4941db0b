#!/usr/bin/env python3
"""Page formats against their peers, one run per format over the real files that
bench/fetch_pages.sh lays out (and any built inputs given with --files):

  * speed: our pages per second against the peer's SVG export of the same files in one
    run, and the ratio (above 1: we are faster);
  * pixels: each of our pages rasterised (rsvg-convert) beside the peer's own raster of the
    same page at the same size; agreement is the share of pixels inked in either picture
    that are inked in both (grey below 160 counts as ink), averaged over pages.

    bench/page_formats_bench.py [--formats xps,ps,vsdx] [--limit N] [--pixels-pages N]

Peers: XPS xpstosvg and xpstopng; PostScript and EPS ps2pdf + pdftocairo -svg, and gs
png16m; Visio vsd2xhtml (SVG inside XHTML), pixels from its SVG."""

import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "python"))
from lanternquill import _native  # noqa: E402
from PIL import Image  # noqa: E402

CACHE = pathlib.Path.home() / ".cache" / "lanternquill-bench" / "pages"


def run(cmd, timeout=300, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout, **kw)


def ours(path, out):
    try:
        report = json.loads(_native._convert_json(str(path), str(out)))
        return report, None
    except Exception as error:  # noqa: BLE001 - every failure is a row of the table
        return None, str(error)


def ink(image, size):
    grey = image.convert("L").resize(size)
    return [p < 160 for p in grey.getdata()]


def agreement(a_png, b_png):
    a, b = Image.open(a_png), Image.open(b_png)
    size = (min(a.width, 800), int(min(a.width, 800) * a.height / max(a.width, 1)))
    ia, ib = ink(a, size), ink(b, size)
    either = sum(1 for x, y in zip(ia, ib) if x or y)
    both = sum(1 for x, y in zip(ia, ib) if x and y)
    return 1.0 if either == 0 else both / either


def raster_ours(svg, png, width_px, height_px):
    r = run(["rsvg-convert", "-b", "white", "-w", str(width_px), "-h", str(height_px), "-o", str(png), str(svg)])
    return r.returncode == 0


# ---- peers ----

def peer_xps_svg(path, work):
    return run(["xpstosvg", str(path), str(work / "peer.svg")]).returncode == 0


def peer_xps_png(path, work, page):
    base = work / "peer"
    r = run(["xpstopng", "-r", "96", "-f", str(page), "-l", str(page), str(path), str(base)])
    found = sorted(work.glob("peer*.png"))
    return found[0] if r.returncode == 0 and found else None


def peer_ps_svg(path, work):
    pdf = work / "peer.pdf"
    if run(["ps2pdf", "-dSAFER", str(path), str(pdf)]).returncode != 0:
        return False
    return run(["pdftocairo", "-svg", str(pdf), str(work / "peer.svg")]).returncode == 0


def peer_ps_png(path, work, page):
    out = work / "peer-%d.png"
    args = ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r96",
            f"-dFirstPage={page}", f"-dLastPage={page}", "-o", str(out), str(path)]
    if path.suffix == ".eps":
        args.insert(4, "-dEPSCrop")
    r = run(args)
    found = sorted(work.glob("peer-*.png"))
    return found[0] if r.returncode == 0 and found else None


def peer_visio_svg(path, work):
    r = run(["vsd2xhtml", str(path)])
    (work / "peer.xhtml").write_bytes(r.stdout)
    return r.returncode == 0 and b"<svg" in r.stdout


def peer_visio_png(path, work, page):
    text = (work / "peer.xhtml").read_bytes() if (work / "peer.xhtml").exists() else run(["vsd2xhtml", str(path)]).stdout
    pieces = text.split(b"<svg:svg")[1:] or text.split(b"<svg")[1:]
    if len(pieces) < page:
        return None
    body = pieces[page - 1].split(b"</svg:svg>")[0].split(b"</svg>")[0]
    svg = (b'<svg xmlns="http://www.w3.org/2000/svg" xmlns:svg="http://www.w3.org/2000/svg"'
           + body.split(b">", 1)[0].replace(b'xmlns:svg="http://www.w3.org/2000/svg"', b"") + b">"
           + body.split(b">", 1)[1].replace(b"<svg:", b"<").replace(b"</svg:", b"</") + b"</svg>")
    (work / "peer-page.svg").write_bytes(svg)
    png = work / "peer-page.png"
    return png if run(["rsvg-convert", "-b", "white", "-o", str(png), str(work / "peer-page.svg")]).returncode == 0 else None


FORMATS = {
    "xps": (("*.xps",), CACHE / "xps", peer_xps_svg, peer_xps_png),
    "ps": (("*.ps", "*.eps"), CACHE / "ps", peer_ps_svg, peer_ps_png),
    "vsdx": (("*.vsdx", "*.vdx"), CACHE / "visio", peer_visio_svg, peer_visio_png),
}


def bench_format(name, files, limit, pixel_pages):
    patterns, folder, peer_svg, peer_png = FORMATS[name]
    if files is None:
        files = sorted(p for pattern in patterns for p in folder.glob(pattern))[:limit]
    our_time = peer_time = 0.0
    our_pages = peer_ok = 0
    failures, scores = {}, []
    for path in files:
        with tempfile.TemporaryDirectory() as tmp:
            work = pathlib.Path(tmp)
            t = time.perf_counter()
            report, error = ours(path, work / "ours")
            our_time += time.perf_counter() - t
            t = time.perf_counter()
            peer_ok += bool(peer_svg(path, work))
            peer_time += time.perf_counter() - t
            if error:
                failures[path.name] = error
                continue
            our_pages += report["page_count"]
            for page in report["pages"][:pixel_pages]:
                peer = peer_png(path, work, page["number"])
                if not peer:
                    continue
                with Image.open(peer) as im:
                    w, h = im.size
                mine = work / f"ours-{page['number']}.png"
                if raster_ours(work / "ours" / page["svg"], mine, w, h):
                    scores.append((agreement(mine, peer), path.name, page["number"]))
                for p in work.glob("peer*.png"):
                    p.unlink()
    ours_rate = our_pages / our_time if our_time else 0
    peer_rate = our_pages / peer_time if peer_time else 0
    scores.sort()
    return {
        "format": name, "files": len(files), "converted": len(files) - len(failures), "pages": our_pages,
        "ours_pages_per_s": round(ours_rate, 1), "peer_pages_per_s": round(peer_rate, 1),
        "speed_ratio": round(ours_rate / peer_rate, 2) if peer_rate else None, "peer_succeeded": peer_ok,
        "pixel_agreement_mean": round(sum(s for s, _, _ in scores) / len(scores), 3) if scores else None,
        "pixel_pages": len(scores), "worst": [(round(s, 3), f, p) for s, f, p in scores[:5]],
        "failures": failures,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--formats", default="xps,ps,vsdx")
    parser.add_argument("--limit", type=int, default=1000)
    parser.add_argument("--pixels-pages", type=int, default=2, help="pages per file compared in pixels")
    parser.add_argument("--files", nargs="*", help="inputs of one format instead of the fetched folder")
    args = parser.parse_args()
    for name in args.formats.split(","):
        files = [pathlib.Path(f) for f in args.files] if args.files else None
        print(json.dumps(bench_format(name, files, args.limit, args.pixels_pages), indent=1))


if __name__ == "__main__":
    main()
