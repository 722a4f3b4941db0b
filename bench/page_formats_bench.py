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
png16m; Visio vsd2xhtml (SVG inside XHTML), pixels from its SVG.

Three further rows, each against its peer at 50 dpi in one run, with ink agreement that
forgives one pixel (a pixel dark in either picture counts as agreeing when the other has ink
within one pixel of it):

    --pdftops PDF...    page 1 of each PDF through pdftops -eps, ours against gs -dEPSCrop;
                        pages we blacken (over half our page inked where the peer inks under
                        a fifth) are counted apart; beside it, ours against gs with
                        anti-aliasing, gs against itself, ours against mutool's drawing of
                        the source PDF, and the most an anti-aliased drawing can score: the
                        source PDF through pdftocairo -svg and rsvg-convert (our rasteriser)
                        against gs; speed is our conversion alone against gs's drawing
                        (bench/fetch_pdftops_fonts.sh lays out three sets)
    --pdftops-level3    pdftops writes level 3 PostScript instead (CIDFontType 2 fonts)
    --eps FILE...       EPS and PostScript files: those Ghostscript draws and we refuse
    --xps-mutool FILE...  XPS files with pictures, ours against mutool draw
    --module DIR        the lanternquill package folder to measure (another build, for before
                        and after figures in one run)"""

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


def ink_near(image, size):
    """Ink (grey below 160) of a picture at `size`, and the same grown by one pixel."""
    from PIL import ImageFilter
    grey = image.convert("L").resize(size)
    ink = grey.point(lambda p: 255 if p < 160 else 0)
    return list(ink.getdata()), list(ink.filter(ImageFilter.MaxFilter(3)).getdata())


def tolerant_agreement(ours_png, peer_png):
    """The share of pixels inked in either picture whose ink the other has within one pixel,
    and the inked share of each."""
    with Image.open(peer_png) as b, Image.open(ours_png) as a:
        size = (b.width, b.height)
        ia, na = ink_near(a, size)
        ib, nb = ink_near(b, size)
    either = agree = 0
    for x, gx, y, gy in zip(ia, na, ib, nb):
        if x or y:
            either += 1
            agree += bool((x and gy) or (y and gx))
    total = max(len(ia), 1)
    return (1.0 if either == 0 else agree / either), sum(1 for v in ia if v) / total, sum(1 for v in ib if v) / total


def gs_png(path, out, eps=True, antialias=False):
    args = ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r50", "-dFirstPage=1",
            "-dLastPage=1", "-o", str(out), str(path)]
    if eps:
        args.insert(4, "-dEPSCrop")
    if antialias:
        args[4:4] = ["-dTextAlphaBits=4", "-dGraphicsAlphaBits=4"]
    return run(args, timeout=120).returncode == 0 and out.exists()


def ours_png(path, work, timing=None):
    """Our first page at the peer's 50 dpi, or the error; the conversion's seconds are added
    to timing[0] when given."""
    t = time.perf_counter()
    report, error = ours(path, work / "ours")
    if timing is not None:
        timing[0] += time.perf_counter() - t
    if error:
        return None, error
    svg = work / "ours" / report["pages"][0]["svg"]
    png = work / "ours.png"
    width, height = report["pages"][0].get("width"), report["pages"][0].get("height")
    r = run(["rsvg-convert", "-b", "white", "-z", str(50 / 72), "-o", str(png), str(svg)])
    return (png if r.returncode == 0 else None), (None if r.returncode == 0 else "rsvg failed")


def mean(values):
    return round(sum(values) / len(values), 3) if values else None


def pdftops_row(pdfs, pdftops_args=("-eps",)):
    """Ink of our page against Ghostscript's (the row's score), and three figures that tell the
    rasteriser from the drawing: against Ghostscript with anti-aliased text and graphics (as
    our SVG is rasterised), Ghostscript's two rasters against each other (the most the score
    can reach for a page drawn exactly as Ghostscript draws it), and against the source PDF
    drawn by mutool."""
    scores, blackened, failures = [], [], {}
    antialiased, peer_self, source, ceiling = [], [], [], []
    t_ours, t_peer = [0.0], 0.0
    for pdf in pdfs:
        with tempfile.TemporaryDirectory() as tmp:
            work = pathlib.Path(tmp)
            eps = work / (pathlib.Path(pdf).stem + ".eps")
            command = ["pdftops", *pdftops_args, "-f", "1", "-l", "1", str(pdf), str(eps)]
            if run(command, timeout=120).returncode != 0:
                continue
            t = time.perf_counter()
            peer_ok = gs_png(eps, work / "peer.png")
            t_peer += time.perf_counter() - t
            mine, error = ours_png(eps, work, t_ours)
            if error:
                failures[pathlib.Path(pdf).name] = error
                continue
            if not peer_ok:
                continue
            score, our_ink, peer_ink = tolerant_agreement(mine, work / "peer.png")
            scores.append((round(score, 3), pathlib.Path(pdf).name))
            if our_ink > 0.5 and peer_ink < 0.2:
                blackened.append(pathlib.Path(pdf).name)
            if gs_png(eps, work / "peer-aa.png", antialias=True):
                antialiased.append(tolerant_agreement(mine, work / "peer-aa.png")[0])
                peer_self.append(tolerant_agreement(work / "peer-aa.png", work / "peer.png")[0])
            if run(["mutool", "draw", "-q", "-r", "50", "-o", str(work / "pdf.png"), str(pdf), "1"]).returncode == 0:
                source.append(tolerant_agreement(mine, work / "pdf.png")[0])
            if svg_through_rsvg(pdf, work):
                ceiling.append(tolerant_agreement(work / "cairo.png", work / "peer.png")[0])
    scores.sort()
    return {"row": "pdftops " + " ".join(pdftops_args) + " page 1", "files": len(pdfs), "pages": len(scores),
            "ink_mean": mean([s for s, _ in scores]),
            "ink_mean_vs_antialiased_peer": mean(antialiased), "peer_self_agreement": mean(peer_self),
            "ink_mean_vs_source_pdf": mean(source), "source_pdf_through_rsvg_vs_peer": mean(ceiling),
            "blackened": blackened, "worst": scores[:5], "failures": failures,
            "speed_ratio_ours_over_peer": round(t_ours[0] / t_peer, 2) if t_peer else None}


def svg_through_rsvg(pdf, work):
    """Page 1 of the source PDF as pdftocairo's SVG, rasterised as ours is (work/cairo.png)."""
    svg, png = work / "cairo.svg", work / "cairo.png"
    if run(["pdftocairo", "-svg", "-f", "1", "-l", "1", str(pdf), str(svg)]).returncode != 0:
        return False
    return run(["rsvg-convert", "-b", "white", "-z", str(50 / 72), "-o", str(png), str(svg)]).returncode == 0


def eps_row(files):
    refused, drawn_by_peer = {}, 0
    for path in files:
        with tempfile.TemporaryDirectory() as tmp:
            work = pathlib.Path(tmp)
            if not gs_png(path, work / "peer.png", eps=str(path).endswith(".eps")):
                continue
            drawn_by_peer += 1
            _, error = ours(path, work / "ours")
            if error:
                refused[pathlib.Path(path).name] = error
    return {"row": "EPS refused where Ghostscript draws", "files": len(files), "peer_drew": drawn_by_peer,
            "refused": len(refused), "refusals": refused}


def xps_mutool_row(files):
    scores, failures = [], {}
    for path in files:
        with tempfile.TemporaryDirectory() as tmp:
            work = pathlib.Path(tmp)
            peer = work / "peer.png"
            if run(["mutool", "draw", "-q", "-r", "50", "-o", str(peer), str(path), "1"]).returncode != 0:
                continue
            mine, error = ours_png(path, work)
            if error:
                failures[pathlib.Path(path).name] = error
                continue
            score, _, _ = tolerant_agreement(mine, peer)
            scores.append((round(score, 3), pathlib.Path(path).name))
    scores.sort()
    return {"row": "XPS pictures against mutool", "files": len(files),
            "ink_mean": round(sum(s for s, _ in scores) / len(scores), 3) if scores else None,
            "worst": scores[:5], "failures": failures}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pdftops", nargs="*")
    parser.add_argument("--pdftops-level3", action="store_true")
    parser.add_argument("--eps", nargs="*")
    parser.add_argument("--xps-mutool", nargs="*")
    parser.add_argument("--module")
    parser.add_argument("--formats", default="xps,ps,vsdx")
    parser.add_argument("--limit", type=int, default=1000)
    parser.add_argument("--pixels-pages", type=int, default=2, help="pages per file compared in pixels")
    parser.add_argument("--files", nargs="*", help="inputs of one format instead of the fetched folder")
    args = parser.parse_args()
    if args.module:
        global _native
        sys.path.insert(0, args.module)
        for name in [m for m in sys.modules if m.startswith("lanternquill")]:
            del sys.modules[name]
        from lanternquill import _native as chosen
        _native = chosen
    pdftops_args = ("-eps", "-level3") if args.pdftops_level3 else ("-eps",)
    rows = [(args.pdftops, lambda files: pdftops_row(files, pdftops_args)), (args.eps, eps_row),
            (args.xps_mutool, xps_mutool_row)]
    if any(files for files, _ in rows):
        for files, row in rows:
            if files:
                print(json.dumps(row([pathlib.Path(f) for f in files]), indent=1))
        return
    for name in args.formats.split(","):
        files = [pathlib.Path(f) for f in args.files] if args.files else None
        print(json.dumps(bench_format(name, files, args.limit, args.pixels_pages), indent=1))


if __name__ == "__main__":
    main()
