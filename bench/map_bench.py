#!/usr/bin/env python3
"""Maps against mapshaper and GDAL, on the same files in one run.

Inputs: the shapefiles and the ESRI ASCII grid of Debian's r-cran-rgdal and r-cran-maptools,
turned by bench/fetch_maps.sh into GeoJSON, TopoJSON (quantized and not) and WKT under
~/.cache/lanternquill-bench/maps/, and files of growing size (about 1, 10 and 100 MB) made
from them: the GeoJSON and TopoJSON by repeating the counties of one real map side by side
(each copy shifted east), the grid by resampling the real grid to more cells.

Per file the bench converts it with lanternquill and with the peers and prints:
- real files: whether each converts (failures by message); for GeoJSON and TopoJSON our
  feature count against `ogrinfo -al -so`, for WKT the geometry type against Shapely, for
  grids our value range against `gdalinfo -stats`;
- the pixel agreement of our page with mapshaper's SVG of the same file (`-proj merc`, so
  both are Web Mercator): both rasterised with rsvg-convert, cropped to their drawing, scaled
  to one size and compared as masks of drawn pixels (intersection over union);
- sized files: maps per second of each (best of --repeat) and their ratio (peer's time over
  ours),
  and the peak memory of each (`ru_maxrss`) with ours as a multiple of the input size. Our
  time is taken in process (as the module is used) and also as a child process with the
  interpreter's start, the peers' as the commands they are. The
  vector files race mapshaper's SVG export, the grids `gdal_translate -of PNG -scale`; GDAL's
  TopoJSON read (`ogr2ogr -f GeoJSON`) is timed beside them.

The XML map files (KML, KMZ, GML, GPX: the packages' own and those ogr2ogr wrote from the
shapefiles, see bench/fetch_maps.sh) are converted beside `ogr2ogr -f GeoJSON` (and, for GPX,
`gpsbabel -o csv`): whether each converts, our feature count against `ogrinfo -al -so`, our
time against the peers', and the pixel agreement of our page with mapshaper's SVG of the
GeoJSON ogr2ogr read from the same file (mapshaper reads no KML or GPX). The sized files also
come as Shapefile, KML and GPX, written by ogr2ogr from the sized GeoJSON; they race mapshaper's
SVG export of the same map (the Shapefile itself, the GeoJSON twin of the KML and GPX) and
ogr2ogr's (and gpsbabel's) read of the same file.

    python3 bench/map_bench.py [--cache DIR] [--sizes 1,10,100] [--repeat N] [--save F]
                               [--groups geojson,topojson,wkt,grid,xml,gdal] [--kinds geojson,topojson,grid,shapefile,kml,gpx]
"""

import argparse
import json
import os
import pathlib
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageChops, ImageFilter

ROOT = pathlib.Path(__file__).resolve().parent.parent
PEERS = pathlib.Path.home() / ".cache/lanternquill-peers/node_modules/.bin"
MAPSHAPER = str(PEERS / "mapshaper")

CONVERT = f"""
import sys
sys.path.insert(0, {str(ROOT / 'python')!r})
from lanternquill import _native
_native._convert_json(sys.argv[1], sys.argv[2])
"""


def gdal_peer_speed(cache, tmp):
    """The largest shapefile of the cache as a GeoPackage and reprojected to Web Mercator
    (EPSG:3857) and Albers (EPSG:5070), each timed against `ogr2ogr -f GeoJSON` reading it."""
    sys.path.insert(0, str(ROOT / "bench"))
    import peer_speed
    if shutil.which("ogr2ogr") is None:
        print("speed: ogr2ogr is not installed")
        return
    shapes = sorted(cache.rglob("*.shp"), key=lambda p: p.stat().st_size)
    if not shapes:
        return
    source = shapes[-1]
    # Shapefiles without a .prj hold longitude/latitude: say so, or the GeoPackage gets SRS 0.
    known = source.with_suffix(".prj").exists()
    targets = []
    for name, extra in (("largest.gpkg", ["-f", "GPKG"] + ([] if known else ["-a_srs", "EPSG:4326"])),
                        ("largest-3857.shp", ([] if known else ["-s_srs", "EPSG:4326"]) + ["-t_srs", "EPSG:3857"]),
                        ("largest-5070.shp", ([] if known else ["-s_srs", "EPSG:4326"]) + ["-t_srs", "EPSG:5070"])):
        target = pathlib.Path(tmp) / name
        done = subprocess.run(["ogr2ogr", *extra, str(target), str(source)], capture_output=True, check=False)
        if done.returncode == 0:
            targets.append(target)
    print(f"GDAL peer speed on {source.name} and its GeoPackage and reprojected twins:")
    peer_speed.report(targets, "ogr2ogr", "ogr2ogr",
                      lambda path, out: ["ogr2ogr", "-f", "GeoJSON", "-overwrite", str(out / "peer.geojson"),
                                         str(path)])


def child_peak(cmd, timeout=900):
    """Peak memory of one child alone: run through a wrapper process so that ru_maxrss of
    RUSAGE_CHILDREN is not the maximum over every earlier child."""
    wrapper = ("import resource,subprocess,sys,time;s=time.perf_counter();"
               "r=subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL,stderr=subprocess.PIPE);"
               "e=time.perf_counter()-s;"
               "print(e, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, r.returncode);"
               "sys.stderr.buffer.write(r.stderr[-400:])")
    proc = subprocess.run([sys.executable, "-c", wrapper, *cmd], capture_output=True, timeout=timeout)
    fields = proc.stdout.split()
    return float(fields[0]), int(fields[1]), int(fields[2]), proc.stderr


def ours_cmd(path, out):
    return [sys.executable, "-c", CONVERT, str(path), str(out)]


def ours_into(path, out):
    """(error text or None, report, output directory) of one in-process conversion."""
    sys.path.insert(0, str(ROOT / "python"))
    from lanternquill import _native
    try:
        return None, json.loads(_native._convert_json(str(path), str(out))), out
    except Exception as error:  # noqa: BLE001 - every failure is reported by its message
        return str(error), None, None


def ours(path, tmp):
    return ours_into(path, pathlib.Path(tempfile.mkdtemp(dir=tmp)) / "o")


def drawn_mask(png_path, size=(400, 400)):
    """The drawn pixels of a raster, cropped to their box and scaled to `size`."""
    image = Image.open(png_path).convert("RGBA")
    background = Image.new("RGBA", image.size, (255, 255, 255, 255))
    flat = Image.alpha_composite(background, image).convert("L")
    mask = flat.point(lambda v: 255 if v < 245 else 0)
    box = mask.getbbox()
    if box is None:
        return None
    return mask.crop(box).resize(size, Image.NEAREST)


def agreement(ours_svg, peer_svg, tmp):
    masks = []
    for name, svg in (("ours", ours_svg), ("peer", peer_svg)):
        png = pathlib.Path(tmp) / f"{name}.png"
        if subprocess.run(["rsvg-convert", "-w", "1200", str(svg), "-o", str(png)],
                          capture_output=True).returncode != 0:
            return None
        masks.append(drawn_mask(png))
    if None in masks:
        return None
    return {"exact": iou(*masks), "within_3px": iou(*(m.filter(ImageFilter.MaxFilter(7)) for m in masks))}


def iou(a, b):
    both = ImageChops.multiply(a, b).histogram()[255]
    either = ImageChops.lighter(a, b).histogram()[255]
    return round(both / either, 4) if either else None


def paths_of(svg):
    text = pathlib.Path(svg).read_text(encoding="utf-8")
    return re.findall(r'<path id="[a-z]+-(\w+)" d="([^"]*)"', text)


def mapshaper_svg(path, svg):
    return subprocess.run([MAPSHAPER, str(path), "-proj", "merc", "-o", "format=svg", str(svg)],
                          capture_output=True, timeout=900).returncode == 0


def ogr_feature_count(path):
    text = subprocess.run(["ogrinfo", "-al", "-so", str(path)], capture_output=True, text=True).stdout
    return sum(int(n) for n in re.findall(r"Feature Count: (\d+)", text))


def ogr_source(path):
    """The name GDAL reads a file under: a KMZ through its virtual ZIP file system."""
    if path.suffix.lower() != ".kmz":
        return str(path)
    import zipfile
    with zipfile.ZipFile(path) as z:
        names = [n for n in z.namelist() if n.lower().endswith(".kml")]
    name = "doc.kml" if "doc.kml" in names else (names[0] if names else "doc.kml")
    return f"/vsizip/{path}/{name}"


def timed_best(fn, repeat):
    best_s, value = None, None
    for _ in range(repeat):
        start = time.perf_counter()
        value = fn()
        elapsed = time.perf_counter() - start
        best_s = elapsed if best_s is None else min(best_s, elapsed)
    return best_s, value


def xml_real_files(cache, tmp, repeat):
    print("== real XML map files")
    results = []
    failures = {}
    scores = []
    files = sorted(p for p in (cache / "xml").iterdir() if p.suffix.lower() in (".kml", ".kmz", ".gml", ".gpx"))
    for path in files:
        def run(path=path):
            return ours(path, tmp)
        seconds, (error, report, out) = timed_best(run, repeat)
        row = {"file": path.name, "bytes": path.stat().st_size, "error": error}
        source = ogr_source(path)
        row["ogr_features"] = ogr_feature_count(source)
        geojson = pathlib.Path(tmp) / "ogr.geojson"
        if geojson.exists():
            geojson.unlink()
        start = time.perf_counter()
        # A GPX file is several layers to GDAL; its tracks are the lines mapshaper can draw.
        layers = ["tracks"] if path.suffix.lower() == ".gpx" else []
        ogr_ok = subprocess.run(["ogr2ogr", "-f", "GeoJSON", str(geojson), source, *layers],
                                capture_output=True).returncode == 0 and geojson.exists()
        row["ogr2ogr_s"] = round(time.perf_counter() - start, 3)
        if path.suffix.lower() == ".gpx":
            start = time.perf_counter()
            babel = subprocess.run(["gpsbabel", "-i", "gpx", "-f", str(path), "-o", "csv", "-F",
                                    str(pathlib.Path(tmp) / "babel.csv")], capture_output=True)
            row["gpsbabel_s"] = round(time.perf_counter() - start, 3)
            row["gpsbabel_rows"] = (sum(1 for _ in open(pathlib.Path(tmp) / "babel.csv", encoding="utf-8",
                                                          errors="replace")) if babel.returncode == 0 else None)
        if error:
            failures.setdefault(error, []).append(path.name)
        else:
            desc = open(out / "page-0001.svg", encoding="utf-8").read()
            counts = re.search(r"map with (\d+) features, (\d+) geometries, and (\d+) positions", desc)
            row["features"], row["positions"] = int(counts.group(1)), int(counts.group(3))
            row["ours_s"] = round(seconds, 4)
            row["ratio_ogr2ogr"] = round(row["ogr2ogr_s"] / seconds, 1)
            if "gpsbabel_s" in row:
                row["ratio_gpsbabel"] = round(row["gpsbabel_s"] / seconds, 1)
            row["warnings"] = len(report["warnings"])
            svg = pathlib.Path(tmp) / "peer.svg"
            if ogr_ok and mapshaper_svg(geojson, svg):
                row["agreement"] = agreement(out / "page-0001.svg", svg, tmp)
                if row["agreement"] is not None:
                    scores.append((path.name, row["agreement"]))
                else:
                    row["agreement_note"] = "mapshaper's page draws nothing visible (no point symbol)"
        results.append(row)
        print("  ", json.dumps(row))
    print(f"-- xml: {len(files)} files, {len(files) - sum(map(len, failures.values()))} converted")
    for message, names in failures.items():
        print(f"   {len(names)} failed: {message}: {', '.join(names)}")
    for key in ("exact", "within_3px"):
        values = [(a[key], n) for n, a in scores if a[key] is not None]
        if values:
            print(f"   pixel agreement with mapshaper ({key}): mean {sum(v for v, _ in values) / len(values):.3f}, "
                  f"worst {min(values)[0]:.3f} ({min(values)[1]})")
    return results


def real_files(cache, tmp, wanted=("geojson", "topojson", "wkt", "grid")):
    print("== real files")
    results = []
    groups = [("geojson", sorted((cache / "geojson").glob("*.geojson"))),
              ("topojson", sorted((cache / "topojson").glob("*.json"))),
              ("wkt", sorted((cache / "wkt").glob("*.wkt"))),
              ("grid", sorted((cache / "grid").glob("*.asc")))]
    for kind, files in groups:
        if kind not in wanted:
            continue
        failures = {}
        scores = []
        for path in files:
            error, report, out = ours(path, tmp)
            row = {"file": f"{kind}/{path.name}", "error": error}
            if error:
                failures.setdefault(error, []).append(path.name)
                results.append(row)
                continue
            desc = open(out / "page-0001.svg", encoding="utf-8").read()
            row["nodes"] = report["pages"][0]["node_count"]
            if kind in ("geojson", "topojson"):
                features = int(re.search(r"map with (\d+) features", desc).group(1))
                row["features"], row["ogr_features"] = features, ogr_feature_count(path)
            if kind == "wkt":
                shapely = subprocess.run(
                    [sys.executable, "-c",
                     "import shapely.wkt,sys;print(shapely.wkt.loads(open(sys.argv[1]).read()).geom_type)", str(path)],
                    capture_output=True, text=True).stdout.strip()
                row["shapely"] = shapely
            if kind == "grid":
                stats = subprocess.run(["gdalinfo", "-stats", str(path)], capture_output=True, text=True).stdout
                low = re.search(r"STATISTICS_MINIMUM=(\S+)", stats)
                high = re.search(r"STATISTICS_MAXIMUM=(\S+)", stats)
                ours_range = re.search(r"values (\S+) to (\S+)</desc>", desc)
                row["gdal_range"] = (low.group(1), high.group(1)) if low and high else None
                row["our_range"] = ours_range.groups() if ours_range else None
                for aux in path.parent.glob(path.name + ".aux.xml"):
                    aux.unlink()
            if kind == "wkt":
                # The same shapefile as GeoJSON: the two pages must draw the same paths.
                twin = cache / "geojson" / (path.stem + ".geojson")
                twin_error, _, twin_out = ours(twin, tmp) if twin.exists() else ("missing", None, None)
                if not twin_error:
                    row["same_paths_as_geojson"] = (paths_of(out / "page-0001.svg") ==
                                                    paths_of(twin_out / "page-0001.svg"))
            elif kind == "topojson":
                twin = cache / "geojson" / (path.name.split(".")[0] + ".geojson")
                twin_error, _, twin_out = ours(twin, tmp) if twin.exists() else ("missing", None, None)
                if not twin_error:
                    row["same_paths_as_geojson"] = (paths_of(out / "page-0001.svg") ==
                                                    paths_of(twin_out / "page-0001.svg"))
            if kind != "grid":
                svg = pathlib.Path(tmp) / "peer.svg"
                if mapshaper_svg(path, svg):
                    row["agreement"] = agreement(out / "page-0001.svg", svg, tmp)
                    if row["agreement"] is not None:
                        scores.append(row["agreement"])
                    else:
                        row["agreement_note"] = "mapshaper's page draws nothing visible (no point symbol)"
            results.append(row)
            print("  ", json.dumps(row))
        print(f"-- {kind}: {len(files)} files, {len(files) - sum(map(len, failures.values()))} converted")
        for message, names in failures.items():
            print(f"   {len(names)} failed: {message}: {', '.join(names)}")
        for key in ("exact", "within_3px"):
            values = [a[key] for a in scores if a[key] is not None]
            if values:
                print(f"   pixel agreement with mapshaper ({key}): mean {sum(values) / len(values):.3f}, "
                      f"worst {min(values):.3f}")
        same = [r.get("same_paths_as_geojson") for r in results if r["file"].startswith(kind + "/")]
        if any(v is not None for v in same):
            print(f"   same paths as our GeoJSON page of the same shapefile: {sum(bool(v) for v in same)} of "
                  f"{sum(v is not None for v in same)}")
    return results


def tiled_geojson(source, copies):
    """The features of a real map repeated in rows and columns across the globe, every copy
    shifted by whole multiples of the map's width and height."""
    data = json.loads(source.read_text(encoding="utf-8"))
    pairs = re.findall(r"\[(-?\d+\.?\d*(?:[eE][-+]?\d+)?), (-?\d+\.?\d*(?:[eE][-+]?\d+)?)", json.dumps(data))
    xs = [float(x) for x, _ in pairs]
    ys = [float(y) for _, y in pairs]
    width, height = (max(xs) - min(xs)) * 1.05, (max(ys) - min(ys)) * 1.1
    columns = max(1, int(340 // width))
    features = []
    for k in range(copies):
        dx = -170 - min(xs) + (k % columns) * width
        dy = -75 - min(ys) + (k // columns) * height

        def shift(c):
            if isinstance(c[0], (int, float)):
                return [round(c[0] + dx, 7), round(c[1] + dy, 7)] + c[2:]
            return [shift(x) for x in c]
        for f in data["features"]:
            g = json.loads(json.dumps(f["geometry"]))
            if g:
                g["coordinates"] = shift(g["coordinates"])
            features.append({"type": "Feature", "properties": f.get("properties"), "geometry": g})
    return {"type": "FeatureCollection", "features": features}


def sized_inputs(cache, sizes, tmp):
    """The sized files, made once into <cache>/sized/."""
    tmp = cache / "sized"
    tmp.mkdir(exist_ok=True)
    source = cache / "geojson" / "co51_d90.geojson"
    base = source.stat().st_size
    made = []
    for mb in sizes:
        copies = max(1, round(mb * 1e6 / base))
        path = pathlib.Path(tmp) / f"counties-{mb}mb.geojson"
        if not path.exists():
            path.write_text(json.dumps(tiled_geojson(source, copies)), encoding="utf-8")
        made.append(("geojson", path))
        # The same map as Shapefile, KML and GPX (polygon outlines as tracks), by ogr2ogr.
        for kind, suffix, extra in (("shapefile", ".shp", ["-f", "ESRI Shapefile"]), ("kml", ".kml", ["-f", "KML"]),
                                    ("gpx", ".gpx", ["-f", "GPX", "-lco", "FORCE_GPX_TRACK=YES", "-nlt",
                                                     "MULTILINESTRING"])):
            derived = pathlib.Path(tmp) / f"counties-{mb}mb{suffix}"
            if not derived.exists():
                subprocess.run(["ogr2ogr", *extra, str(derived), str(path)], capture_output=True, timeout=3600)
            if derived.exists():
                made.append((kind, derived))
        topo = pathlib.Path(tmp) / f"counties-{mb}mb.topo.json"
        if not topo.exists():
                subprocess.run([MAPSHAPER, str(path), "-o", "format=topojson", "no-quantization", str(topo)],
                           capture_output=True, timeout=1800)
        if topo.exists():
            made.append(("topojson", topo))
    grid_source = cache / "grid" / "big_int_arc_file.asc"
    lines = grid_source.read_text().split("\n")
    header = [l for l in lines if l.split() and l.split()[0].lower() in
              ("ncols", "nrows", "xllcorner", "yllcorner", "cellsize", "nodata_value")]
    cells = [float(v) for l in lines[len(header):] for v in l.split()]
    n = int(header[0].split()[1])
    for mb in sizes:
        # At most 4.8 million cells (the reader takes 5 million), each written with its value
        # and a fraction of its index with as many decimals as the size asks for.
        side = min(int((mb * 1e6 / 12) ** 0.5), 2200)
        decimals = max(3, min(12, round(mb * 1e6 / side / side) - 7))
        path = pathlib.Path(tmp) / f"grid-{mb}mb.asc"
        if not path.exists():
            with path.open("w") as f:
                f.write(f"ncols {side}\nnrows {side}\nxllcorner 592000\nyllcorner 4919000\n"
                        f"cellsize {7000 / side}\nNODATA_value -9999\n")
                for r in range(side):
                    row = []
                    for c in range(side):
                        v = cells[(r * n // side) * n + c * n // side]
                        row.append("-9999" if v == -9999 else f"{v + (r * side + c) % 997 / 1000:.{decimals}f}")
                    f.write(" ".join(row) + "\n")
        made.append(("grid", path))
    return made


def best(cmd, repeat):
    runs = [child_peak(cmd) for _ in range(repeat)]
    ok = [r for r in runs if r[2] == 0]
    if not ok:
        return None, max(r[1] for r in runs), runs[-1][3].decode("utf-8", "replace")[-200:]
    return min(r[0] for r in ok), max(r[1] for r in ok), None


def sized_race(cache, sizes, repeat, tmp, kinds=("geojson", "topojson", "grid")):
    print("== sized files (maps per second, peak memory)")
    baseline_cmd = [sys.executable, "-c", f"import sys; sys.path.insert(0, {str(ROOT / 'python')!r}); "
                    "from lanternquill import _native"]
    baseline = child_peak(baseline_cmd)[1]
    print(f"   interpreter and module alone: {baseline / 1024:.1f} MB")
    rows = []
    for kind, path in sized_inputs(cache, sizes, tmp):
        if kind not in kinds:
            continue
        size = path.stat().st_size
        if kind == "shapefile":
            size += sum(path.with_suffix(e).stat().st_size for e in (".shx", ".dbf") if path.with_suffix(e).exists())
        out = pathlib.Path(tmp) / "race"
        # Our time in process, as the module is used; the peak memory of one conversion in a
        # child process of its own (interpreter and module included; their share alone is
        # printed first).
        seconds, error = None, None
        times = []
        for _ in range(repeat):
            shutil.rmtree(out, ignore_errors=True)
            start = time.perf_counter()
            failure, _, _ = ours_into(path, out)
            if failure:
                error = failure[:160]
                break
            times.append(time.perf_counter() - start)
        seconds = min(times) if times else None
        shutil.rmtree(out, ignore_errors=True)
        wall, peak, rc, _ = child_peak(ours_cmd(path, out))
        # A refused file keeps its peak too: a limit must be met in bounded memory.
        row = {"kind": kind, "file": path.name, "mb": round(size / 1e6, 1), "ours_s": seconds,
               "ours_process_s": wall if rc == 0 else None, "ours_refused_after_s": wall if rc != 0 else None,
               "ours_peak_mb": round(peak / 1024, 1) if peak else None, "ours_error": error}
        if peak:
            row["peak_over_input"] = round(peak * 1024 / size, 1)
            row["conversion_mb_over_input"] = round((peak - baseline) * 1024 / size, 1)
        if kind == "grid":
            png = pathlib.Path(tmp) / "gdal.png"
            t, p, err = best(["gdal_translate", "-q", "-of", "PNG", "-scale", str(path), str(png)], repeat)
            row.update(peer="gdal_translate", peer_s=t, peer_peak_mb=round(p / 1024, 1), peer_error=err)
            for aux in pathlib.Path(tmp).glob("gdal.png*"):
                aux.unlink()
        else:
            svg = pathlib.Path(tmp) / "ms.svg"
            # mapshaper reads no KML or GPX: it draws the GeoJSON the two were written from.
            twin = path.with_suffix(".geojson") if kind in ("kml", "gpx") else path
            t, p, err = best([MAPSHAPER, str(twin), "-proj", "merc", "-o", "format=svg", str(svg)], repeat)
            row.update(peer="mapshaper", peer_s=t, peer_peak_mb=round(p / 1024, 1), peer_error=err)
            if seconds and svg.exists():
                row["agreement"] = agreement(out / "page-0001.svg", svg, tmp)
            if kind in ("topojson", "shapefile", "kml", "gpx"):
                gj = pathlib.Path(tmp) / "ogr.geojson"
                if gj.exists():
                    gj.unlink()
                # GDAL reads a GPX file as five layers; GeoJSON holds one: its tracks.
                layers = ["tracks"] if kind == "gpx" else []
                t2, _, err2 = best(["ogr2ogr", "-f", "GeoJSON", str(gj), str(path), *layers], 1)
                row.update(ogr2ogr_s=t2, ogr2ogr_error=err2)
            if kind == "gpx":
                t3, _, err3 = best(["gpsbabel", "-i", "gpx", "-f", str(path), "-o", "csv", "-F",
                                    str(pathlib.Path(tmp) / "babel.csv")], 1)
                row.update(gpsbabel_s=t3, gpsbabel_error=err3)
        if row.get("ours_s") and row.get("peer_s"):
            row["maps_per_s"] = round(1 / row["ours_s"], 2)
            row["process_speed_ratio"] = round(row["peer_s"] / row["ours_process_s"], 2) if row["ours_process_s"] else None
            row["peer_maps_per_s"] = round(1 / row["peer_s"], 2)
            row["speed_ratio"] = round(row["peer_s"] / row["ours_s"], 2)
        rows.append(row)
        print("  ", json.dumps(row))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cache", default=str(pathlib.Path.home() / ".cache/lanternquill-bench/maps"))
    parser.add_argument("--sizes", default="1,10,100")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--save")
    parser.add_argument("--groups", default="geojson,topojson,wkt,grid,xml,gdal", help="real-file groups to run")
    parser.add_argument("--kinds", default="geojson,topojson,grid,shapefile,kml,gpx", help="sized kinds to run")
    args = parser.parse_args()
    groups = args.groups.split(",") if args.groups else []
    cache = pathlib.Path(args.cache)
    if not (cache / "geojson").is_dir():
        sys.exit("run bench/fetch_maps.sh first")
    with tempfile.TemporaryDirectory() as tmp:
        result = {"real": real_files(cache, tmp, groups),
                  "xml": xml_real_files(cache, tmp, args.repeat) if "xml" in groups else [],
                  "sized": sized_race(cache, [int(s) for s in args.sizes.split(",") if s], args.repeat, tmp,
                                      args.kinds.split(","))}
        if "gdal" in groups:
            gdal_peer_speed(cache, tmp)
    if args.save:
        pathlib.Path(args.save).write_text(json.dumps(result, indent=1) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
