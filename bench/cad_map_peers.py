#!/usr/bin/env python3
"""Maps, DXF drawings, Gerber/Excellon layers and HP-GL plots nobody here wrote, against the
peers a user would compare with, in one run: the ink agreement of the pages (bench/peer_ink.py:
rasterised at 1600 px, cropped to their ink, fitted to 600 x 600, agreeing within one pixel),
the counts of converted, refused (by message) and blank pages, the five worst files of each
family and peer, and speed as ours over the peer's wall time for named files (a command each:
our interpreter start, module import and conversion against the peer's command; one warm-up,
then five interleaved pairs, the median of the pair ratios).

Inputs, laid out under --cache (default ~/.cache/lanternquill-bench/peers/) by --fetch:
Debian librecad-data, freecad-common and openscad-testing-data (DXF), r-cran-rgdal and
r-cran-maptools (shapefiles), npm world-atlas and us-atlas (TopoJSON); the gerbv examples and
hp2xx's hp-tests come with the peers' own packages (/usr/share/doc/gerbv/examples,
/usr/share/doc/hp2xx/hp-tests). GeoPackages and GML are written from the shapefiles by ogr2ogr.

Peers: LibreCAD (`librecad dxf2pdf -a -m`, rasterised by pdftoppm) and ezdxf's drawing add-on
(matplotlib) for DXF; gerbv for Gerber and Excellon; hp2xx for HP-GL; mapshaper for
shapefiles, TopoJSON and GeoJSON (`-proj merc`, the page's Web Mercator; planar data as it is);
ogr2ogr for the GeoPackage and GML speed.

    python3 bench/cad_map_peers.py [--fetch] [--cache DIR] [--families dxf,gerber,hpgl,maps,gdal]
                                   [--dxf-sample N] [--jobs N] [--keep DIR]
"""

import argparse
import collections
import concurrent.futures
import gzip
import json
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "python"))
from lanternquill import _native  # noqa: E402
from peer_ink import agreement, ink_extent, ink_mask, rasterise_pdf, rasterise_svg  # noqa: E402

MAPSHAPER = pathlib.Path.home() / ".cache/lanternquill-peers/node_modules/.bin/mapshaper"
DEBIAN = ["librecad-data", "freecad-common", "openscad-testing-data", "r-cran-rgdal", "r-cran-maptools"]
NPM = ["world-atlas@2.0.2", "us-atlas@3.0.1"]
GERBV_EXAMPLES = pathlib.Path("/usr/share/doc/gerbv/examples")
HP_TESTS = pathlib.Path("/usr/share/doc/hp2xx/hp-tests")
SPEED = {
    "dxf": ["sheets/A0H.dxf", "A3_Landscape_ISO7200.dxf", "dxf/polygons.dxf"],
    "gerber": ["hellboard.front.gbr", "ekf2/drill0.exc", "ekf2/l1.grb", "hellboard.plated-drill.cnc"],
}
GERBER_SUFFIXES = {".gbr", ".grb", ".gbx", ".gtl", ".gbl", ".gto", ".gbo", ".gts", ".gbs", ".gm1", ".gm2", ".gg1",
                   ".gd1", ".gdo", ".pho", ".art", ".274", ".ger"}
DRILL_SUFFIXES = {".exc", ".drl", ".cnc", ".ncd", ".tap", ".txt", ".xln", ".drd"}
CONVERT = f"""
import sys
sys.path.insert(0, {str(HERE.parent / 'python')!r})
from lanternquill import _native
_native._convert_json(sys.argv[1], sys.argv[2])
"""
EZDXF = """
import sys, ezdxf, matplotlib
matplotlib.use("Agg")
from ezdxf.addons.drawing import matplotlib as draw
doc = ezdxf.readfile(sys.argv[1])
draw.qsave(doc.modelspace(), sys.argv[2], bg="#FFFFFF", dpi=250)
"""


def fetch(cache):
    deb = cache / "deb"
    deb.mkdir(parents=True, exist_ok=True)
    for package in DEBIAN:
        if not list(deb.glob(f"{package}_*.deb")):
            subprocess.run(["apt-get", "download", package], cwd=deb, check=True, capture_output=True)
    for d in deb.glob("*.deb"):
        subprocess.run(["dpkg-deb", "-x", str(d), str(cache / "pkg")], check=True)
    npm = cache / "npm"
    npm.mkdir(exist_ok=True)
    for package in NPM:
        folder = npm / package.split("@")[0]
        if not folder.exists():
            done = subprocess.run(["npm", "pack", package], cwd=npm, capture_output=True, text=True, check=True)
            tgz = npm / done.stdout.strip().splitlines()[-1]
            folder.mkdir()
            subprocess.run(["tar", "xzf", str(tgz), "-C", str(folder)], check=True)
            tgz.unlink()


def ours(path, out):
    """Our page as SVG, or the refusal's message."""
    out.mkdir(parents=True, exist_ok=True)
    try:
        report = json.loads(_native._convert_json(str(path), str(out)))
    except Exception as error:  # noqa: BLE001 - every refusal is a figure
        return None, str(error).split(": ", 1)[-1][:90]
    if not report["pages"]:
        return None, "no page"
    return out / report["pages"][0]["svg"], None


def recolour_fabrication(svg, kind, out):
    """Our board page as dark artwork on white, as gerbv is asked to draw it."""
    text = svg.read_text(encoding="utf-8")
    if kind == "drill":
        text = text.replace("#0c2014", "#000000").replace("#e8be38", "#ffffff").replace("#143d22", "#ffffff")
        text = text.replace('stroke="#000000"', 'stroke="none"')
    else:
        text = text.replace("#e8be38", "#000000").replace("#143d22", "#ffffff")
    out.write_text(text, encoding="utf-8")
    return out


def run(cmd, timeout=300, **kw):
    start = time.perf_counter()
    try:
        done = subprocess.run(cmd, capture_output=True, timeout=timeout, **kw)
    except subprocess.TimeoutExpired:
        return time.perf_counter() - start, None
    return time.perf_counter() - start, done


# --- peers: each returns a PNG or None ---------------------------------------------------

def peer_librecad(path, work):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    outdir = work / "librecad"
    outdir.mkdir(exist_ok=True)
    _, done = run(["librecad", "dxf2pdf", "-a", "-m", "-t", str(outdir), str(path)], env=env, timeout=120)
    pdf = outdir / (path.stem + ".pdf")
    if done is None or not pdf.exists():
        return None
    return rasterise_pdf(pdf, work / "librecad.png")


def peer_ezdxf(path, work):
    png = work / "ezdxf.png"
    _, done = run(["/usr/bin/python3", "-c", EZDXF, str(path), str(png)], timeout=180)
    return png if done is not None and done.returncode == 0 and png.exists() else None


def peer_gerbv(path, work):
    png = work / "gerbv.png"
    _, done = run(["gerbv", "-x", "png", "-a", "-w", "1600x1600", "-b", "#ffffff", "-f", "#000000ff", "-o", str(png),
                   str(path)], timeout=120)
    return png if done is not None and done.returncode == 0 and png.exists() else None


def peer_hp2xx(path, work):
    svg = work / "hp2xx.svg"
    _, done = run(["hp2xx", "-q", "-m", "svg", "-f", str(svg), str(path)], timeout=120)
    if done is None or not svg.exists() or svg.stat().st_size == 0:
        return None
    try:
        return rasterise_svg(svg, work / "hp2xx.png")
    except subprocess.CalledProcessError:
        return None


def mapshaper_command(path, svg, planar):
    cmd = [str(MAPSHAPER), "-i", str(path)]
    if not planar:
        cmd += ["-clip", "bbox=-180,-85.0511,180,85.0511", "target=*", "-proj", "merc", "target=*"]
    return cmd + ["-style", "fill=#BFDBFE", "stroke=#2563EB", "target=*", "-o", "format=svg", "target=*", str(svg)]


def peer_mapshaper(path, work, planar):
    svg = work / "mapshaper.svg"
    _, done = run(mapshaper_command(path, svg, planar), timeout=300)
    if done is None or done.returncode != 0 or not svg.exists():
        return None
    return rasterise_svg(svg, work / "mapshaper.png")


# --- families -------------------------------------------------------------------------------

def score_one(path, kind, peers, work):
    """Our page against each peer's for one file: {peer: score}, our refusal, and blankness."""
    work.mkdir(parents=True, exist_ok=True)
    svg, refused = ours(path, work / "ours")
    result = {"file": path, "refused": refused, "blank": False, "scores": {}, "peer_failed": []}
    if svg is None:
        return result
    if kind in ("gerber", "drill"):
        svg = recolour_fabrication(svg, kind, work / "mono.svg")
    mine = ink_mask(rasterise_svg(svg, work / "ours.png"))
    result["blank"] = mine is None
    for name, peer in peers.items():
        png = peer(path, work)
        # A peer page whose ink fits in a few pixels drew a point, not the drawing (LibreCAD
        # fits its page to the header's $EXTMIN/$EXTMAX, which many files leave at 0, 0).
        if png is None or max(ink_extent(png)) < 16 <= max(ink_extent(work / "ours.png")):
            result["peer_failed"].append(name)
            continue
        result["scores"][name] = agreement(mine, ink_mask(png))
    return result


def summarise(family, results, peers):
    print(f"\n== {family}: {len(results)} files")
    refused = collections.Counter(r["refused"] for r in results if r["refused"])
    converted = len(results) - sum(refused.values())
    blank = [r for r in results if r["blank"]]
    print(f"converted {converted}, refused {sum(refused.values())}, blank pages {len(blank)}")
    for message, n in refused.most_common():
        print(f"  refused {n}: {message}")
    for r in blank:
        print(f"  blank: {r['file'].name}")
    for name in peers:
        scored = [r for r in results if name in r["scores"]]
        failed = sum(1 for r in results if name in r["peer_failed"])
        if not scored:
            print(f"{name}: no page scored ({failed} peer failures)")
            continue
        values = [r["scores"][name] for r in scored]
        print(f"against {name}: {len(scored)} pages, mean {statistics.mean(values):.3f}, "
              f"median {statistics.median(values):.3f}, under 0.5: {sum(v < 0.5 for v in values)} "
              f"({failed} files the peer could not draw)")
        for r in sorted(scored, key=lambda r: r["scores"][name])[:5]:
            print(f"  worst {r['scores'][name]:.3f}  {r['file']}")


def speed_ratio(path, peer_cmd, work, pairs=5):
    ours_cmd = [sys.executable, "-c", CONVERT, str(path), str(work / "speed")]
    (work / "speed").mkdir(parents=True, exist_ok=True)
    run(ours_cmd), run(peer_cmd)  # warm-up
    ratios = []
    for _ in range(pairs):
        a, _ = run(ours_cmd)
        b, _ = run(peer_cmd)
        ratios.append(a / b)
    return statistics.median(ratios)


def score_all(jobs, items, peers, work):
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = [pool.submit(score_one, path, kind, peers, work / f"{i:04d}") for i, (path, kind) in
                   enumerate(items)]
        return [f.result() for f in futures]


def dxf_family(cache, work, args):
    files = sorted(p for p in (cache / "pkg").rglob("*") if p.suffix.lower() == ".dxf" and p.is_file())
    named = ["Bathroom-toilet-E.dxf", "Junction-cross1.dxf", "r9.dxf", "elk55.dxf", "Square.dxf", "ellipse-arc.dxf",
             "ellipse-reverse.dxf", "ellipse-arc-rot.dxf", "dim-all.dxf", "A0H.dxf", "A3_Landscape_ISO7200.dxf",
             "polygons.dxf"]
    chosen = [p for p in files if p.name in named]
    step = max(1, len(files) // max(1, args.dxf_sample))
    chosen += [p for p in files[::step] if p not in chosen]
    peers = {"librecad": peer_librecad, "ezdxf": peer_ezdxf}
    results = score_all(args.jobs, [(p, "dxf") for p in chosen], peers, work / "dxf")
    print(f"(DXF: {len(chosen)} of {len(files)} files: the named ones and every {step}th)")
    summarise("DXF", results, peers)
    for name in SPEED["dxf"]:
        path = next((p for p in files if str(p).endswith(name)), None)
        if path is None:
            continue
        peer = ["env", "QT_QPA_PLATFORM=offscreen", "librecad", "dxf2pdf", "-a", "-m", "-t", str(work / "speedpdf"),
                str(path)]
        (work / "speedpdf").mkdir(exist_ok=True)
        print(f"speed {name}: ours/LibreCAD {speed_ratio(path, peer, work):.2f}")


def fabrication_kind(path):
    """Gerber, drill or neither (read-me files and mail, whatever their suffix)."""
    suffix = path.suffix.lower()
    if path.name.lower().startswith("readme") or suffix in (".pdf", ".png", ".ps", ".pcb", ".csv", ".rep", ".rul"):
        return None
    head = path.read_bytes()[:4096].decode("latin-1")
    if "M48" in head or (suffix in DRILL_SUFFIXES - {".txt"} and re.search(r"^T\d", head, re.M)):
        return "drill"
    if suffix != ".txt" and ("%FS" in head or "%MO" in head or "%AD" in head or suffix in GERBER_SUFFIXES):
        return "gerber"
    return None


def gerber_family(cache, work, args):
    files = sorted(p for p in GERBV_EXAMPLES.rglob("*") if p.is_file() and fabrication_kind(p))
    peers = {"gerbv": peer_gerbv}
    items = [(p, fabrication_kind(p)) for p in files]
    results = score_all(args.jobs, items, peers, work / "fab")
    summarise("Gerber", [r for r, (_, k) in zip(results, items) if k == "gerber"], peers)
    summarise("Excellon", [r for r, (_, k) in zip(results, items) if k == "drill"], peers)
    for name in SPEED["gerber"]:
        path = next((p for p in files if str(p).endswith(name)), None)
        if path is None:
            continue
        peer = ["gerbv", "-x", "svg", "-B", "0", "-b", "#FFFFFF", "-f", "#000000FF", "-o", str(work / "g.svg"),
                str(path)]
        print(f"speed {name}: ours/gerbv {speed_ratio(path, peer, work):.2f}")


def hpgl_family(cache, work, args):
    plain = work / "hpgl-in"
    plain.mkdir(parents=True, exist_ok=True)
    files = []
    for p in sorted(HP_TESTS.iterdir()):
        if p.suffix == ".gz":
            target = plain / p.stem
            target.write_bytes(gzip.decompress(p.read_bytes()))
            p = target
        if p.suffix.lower() in (".hp", ".hpg", ".plt", ".hpgl"):
            files.append(p)
    peers = {"hp2xx": peer_hp2xx}
    summarise("HP-GL", score_all(args.jobs, [(p, "hpgl") for p in files], peers, work / "hpgl"), peers)


def map_files(cache):
    pkg = cache / "pkg/usr/lib/R/site-library"
    shapes = sorted(set(pkg.glob("rgdal/vectors/*.shp")) | set(pkg.glob("maptools/shapes/*.shp")) |
                    set(pkg.glob("rgdal/etc/*.shp")))
    topo = sorted(p for p in (cache / "npm").glob("*/package/*.json") if p.name != "package.json")
    return shapes, topo


def maps_family(cache, work, args):
    shapes, topo = map_files(cache)
    items = []
    for p in shapes + topo:
        planar = "albers" in p.name or (p.suffix == ".shp" and not p.with_suffix(".prj").exists())
        items.append((p, planar))

    def one(i, path, planar):
        w = work / "maps" / f"{i:03d}"
        w.mkdir(parents=True, exist_ok=True)
        return score_one(path, "map", {"mapshaper": lambda p, ww: peer_mapshaper(p, ww, planar)}, w)

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(lambda t: one(t[0], *t[1]), enumerate(items)))
    summarise("Shapefile", [r for r in results if r["file"].suffix == ".shp"], {"mapshaper": None})
    summarise("TopoJSON", [r for r in results if r["file"].suffix == ".json"], {"mapshaper": None})
    for path in [p for p in topo if p.name in ("countries-10m.json", "counties-albers-10m.json")] + shapes[:2]:
        planar = "albers" in path.name
        print(f"speed {path.name}: ours/mapshaper "
              f"{speed_ratio(path, mapshaper_command(path, work / 'm.svg', planar), work):.2f}")


def gdal_family(cache, work, args):
    shapes, _ = map_files(cache)
    out = work / "gdal"
    out.mkdir(parents=True, exist_ok=True)
    results, timings = [], []
    for shp in shapes:
        if not shp.with_suffix(".prj").exists():
            continue
        for fmt, suffix, extra in (("GPKG", ".gpkg", []), ("GML", ".gml", ["-dsco", "FORMAT=GML3"])):
            target = out / (shp.stem + suffix)
            target.unlink(missing_ok=True)
            _, done = run(["ogr2ogr", "-f", fmt, *extra, str(target), str(shp)])
            if done is None or done.returncode != 0 or not target.exists():
                continue
            svg, refused = ours(target, out / ("ours-" + target.name))
            results.append((target.name, refused or "converted"))
            if svg is not None and len(timings) < 4:
                peer = ["ogr2ogr", "-f", "GeoJSON", "-t_srs", "EPSG:4326", str(out / "peer.geojson"), str(target)]
                (out / "peer.geojson").unlink(missing_ok=True)
                ratio = speed_ratio(target, ["sh", "-c", f"rm -f {out / 'peer.geojson'}; " + " ".join(peer)], work)
                timings.append((target.name, ratio))
    print(f"\n== GeoPackage and GML written by ogr2ogr: {len(results)} files")
    for message, n in collections.Counter(m for _, m in results).most_common():
        print(f"  {n}: {message}")
    for name, ratio in timings:
        print(f"speed {name}: ours/ogr2ogr {ratio:.2f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cache", type=pathlib.Path, default=pathlib.Path.home() / ".cache/lanternquill-bench/peers")
    parser.add_argument("--fetch", action="store_true")
    parser.add_argument("--families", default="dxf,gerber,hpgl,maps,gdal")
    parser.add_argument("--dxf-sample", type=int, default=60)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--keep", type=pathlib.Path)
    args = parser.parse_args()
    if args.fetch:
        fetch(args.cache)
    work = args.keep or pathlib.Path(tempfile.mkdtemp(prefix="peers-"))
    work.mkdir(parents=True, exist_ok=True)
    runners = {"dxf": dxf_family, "gerber": gerber_family, "hpgl": hpgl_family, "maps": maps_family,
               "gdal": gdal_family}
    try:
        for family in args.families.split(","):
            runners[family](args.cache, work, args)
    finally:
        if args.keep is None:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
