#!/usr/bin/env python3
"""GeoPackages against the peers, on real files, in one run.

Inputs (bench/fetch_maps.sh lays them out under ~/.cache/lanternquill-bench/maps/gpkg/):
the GeoPackage Debian's r-cran-rgdal 1.6-4 ships (b_pump.gpkg), a WGS 84 copy of it, and
GeoPackages ogr2ogr wrote from the real shapefiles (one per shapefile, and one holding all
of them as layers).

Per file: whether it converts (failures by message); our page count against the catalogue
as `sqlite3 -readonly in.gpkg "select table_name,data_type from gpkg_contents"` lists it;
per feature layer the ink agreement of our page with our own GeoJSON page of what
`ogr2ogr -f GeoJSON` wrote from that layer (both rasterised by rsvg-convert, cropped,
scaled and compared as masks: intersection over union, exact and within 3 px); and our
time for the whole file (in process, best of --repeat) against ogr2ogr's for all layers,
as a ratio.

Tiles: no fetched package ships a tile GeoPackage, so one is written by GDAL itself (a
512-pixel checkerboard georeferenced over 20 degrees, warped to EPSG:3857, written by
`gdal_translate -of GPKG -co TILING_SCHEME=GoogleMapsCompatible` with `gdaladdo`
overviews) and our page is compared with `gdal_translate -of PNG` of it: our page
rasterised, cropped to its drawing, scaled to GDAL's size, mean absolute channel difference
(0-255), and the two times.

    python3 bench/map3_bench.py [--cache DIR] [--repeat 3] [--save F]
"""

import argparse
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from map_bench import agreement, ours_into, timed_best  # noqa: E402


def catalogue(path):
    out = subprocess.run(["sqlite3", "-readonly", str(path), "select table_name,data_type from gpkg_contents"],
                         capture_output=True, text=True).stdout
    return [tuple(line.split("|", 1)) for line in out.splitlines() if "|" in line]


def ogr_layers_geojson(path, layers, tmp):
    """{layer: GeoJSON path} written by ogr2ogr, and the time it took for all of them."""
    start = time.perf_counter()
    written = {}
    for layer in layers:
        dest = tmp / f"{layer}.geojson"
        # Reprojected to longitude/latitude, so that layers in other systems compare too.
        if subprocess.run(["ogr2ogr", "-f", "GeoJSON", "-t_srs", "EPSG:4326", str(dest), str(path), layer],
                          capture_output=True).returncode == 0:
            written[layer] = dest
    return written, time.perf_counter() - start


def run_file(path, tmp, repeat):
    row = {"file": path.name, "bytes": path.stat().st_size}
    layers = catalogue(path)
    features = [name for name, kind in layers if kind == "features"]
    row["catalogue"] = {"features": len(features), "tiles": sum(1 for _, k in layers if k == "tiles")}
    counter = iter(range(10 ** 6))

    def convert():
        return ours_into(path, tmp / f"ours-{next(counter)}")

    seconds, (error, report, out) = timed_best(convert, repeat)
    if error:
        row["error"] = error
        return row
    row["pages"] = len(report["pages"])
    row["ours_s"] = round(seconds, 4)
    peer_times = []
    for _ in range(repeat):
        geojson, peer_s = ogr_layers_geojson(path, features, tmp)
        peer_times.append(peer_s)
    row["ogr2ogr_s"] = round(min(peer_times), 4)
    row["speed_ratio"] = round(row["ours_s"] / row["ogr2ogr_s"], 3) if row["ogr2ogr_s"] else None
    # Our pages come in catalogue order (case-insensitive), empty layers taking none.
    ours_by_title = {}
    for page in report["pages"]:
        svg = out / page["svg"]
        ours_by_title[svg.read_text(encoding="utf-8").split("<title>", 1)[1].split("</title>", 1)[0]] = svg
    ordered = sorted(features, key=lambda n: (n.lower(), n))
    scores = {}
    for i, layer in enumerate(ordered, 1):
        ours_svg = ours_by_title.get(f"GeoPackage Feature Layer {i}")
        if ours_svg is None or layer not in geojson:
            continue
        err, peer_report, peer_out = ours_into(geojson[layer], tmp / f"peer-{layer}")
        if err:
            scores[layer] = {"peer_error": err}
            continue
        scores[layer] = agreement(ours_svg, peer_out / peer_report["pages"][0]["svg"], tmp)
    row["ink"] = scores
    return row


def tile_peer(tmp, repeat):
    from PIL import Image, ImageChops, ImageStat
    image = Image.new("RGB", (512, 512))
    px = image.load()
    for y in range(512):
        for x in range(512):
            px[x, y] = (x // 2, y // 2, 128 if (x // 64 + y // 64) % 2 else 30)
    image.save(tmp / "g.png")
    steps = [["gdal_translate", "-q", "-of", "GTiff", "-a_srs", "EPSG:4326", "-a_ullr", "-10", "50", "10", "30",
              str(tmp / "g.png"), str(tmp / "g.tif")],
             ["gdalwarp", "-q", "-t_srs", "EPSG:3857", str(tmp / "g.tif"), str(tmp / "g3857.tif")],
             ["gdal_translate", "-q", "-of", "GPKG", "-co", "TILING_SCHEME=GoogleMapsCompatible", "-co",
              "TILE_FORMAT=PNG", str(tmp / "g3857.tif"), str(tmp / "tiles.gpkg")],
             ["gdaladdo", "-q", str(tmp / "tiles.gpkg"), "2", "4", "8"]]
    for cmd in steps:
        if subprocess.run(cmd, capture_output=True).returncode != 0:
            return {"error": "could not write the tile GeoPackage: " + " ".join(cmd[:1])}
    counter = iter(range(10 ** 6))
    seconds, (error, report, out) = timed_best(lambda: ours_into(tmp / "tiles.gpkg", tmp / f"t{next(counter)}"),
                                               repeat)
    if error:
        return {"error": error}
    peer_times = []
    for _ in range(repeat):
        start = time.perf_counter()
        subprocess.run(["gdal_translate", "-q", "-of", "PNG", str(tmp / "tiles.gpkg"), str(tmp / "peer.png")],
                       capture_output=True)
        peer_times.append(time.perf_counter() - start)
    subprocess.run(["rsvg-convert", "-w", "600", str(out / report["pages"][0]["svg"]), "-o", str(tmp / "ours.png")],
                   capture_output=True)
    peer = Image.open(tmp / "peer.png").convert("RGB")
    ours = Image.open(tmp / "ours.png").convert("RGB")
    box = ImageChops.difference(ours, Image.new("RGB", ours.size, (255, 255, 255))).getbbox()
    ours = ours.crop(box).resize(peer.size, Image.BILINEAR)
    diff = ImageStat.Stat(ImageChops.difference(peer, ours)).mean
    return {"pages": len(report["pages"]), "tiles": report["pages"][0]["node_count"],
            "mean_abs_diff": [round(v, 2) for v in diff], "ours_s": round(seconds, 4),
            "gdal_translate_s": round(min(peer_times), 4)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cache", default=str(pathlib.Path.home() / ".cache/lanternquill-bench/maps"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--save")
    args = parser.parse_args()
    rows = []
    for path in sorted(pathlib.Path(args.cache, "gpkg").glob("*.gpkg")):
        tmp = pathlib.Path(tempfile.mkdtemp(prefix="map3-"))
        try:
            rows.append(run_file(path, tmp, args.repeat))
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
        print(json.dumps(rows[-1]), flush=True)
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="map3-tiles-"))
    try:
        tiles = tile_peer(tmp, args.repeat)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print(json.dumps({"tiles": tiles}), flush=True)
    converted = [r for r in rows if "error" not in r]
    inks = [s["exact"] for r in converted for s in r["ink"].values() if s and "exact" in s and s["exact"] is not None]
    ratios = sorted(r["speed_ratio"] for r in converted if r.get("speed_ratio"))
    summary = {"files": len(rows), "converted": len(converted),
               "failures": {r["file"]: r["error"] for r in rows if "error" in r},
               "ink_exact_min": min(inks) if inks else None,
               "ink_exact_mean": round(sum(inks) / len(inks), 4) if inks else None,
               "speed_ratio_median": ratios[len(ratios) // 2] if ratios else None, "tiles": tiles}
    print(json.dumps(summary, indent=1))
    if args.save:
        pathlib.Path(args.save).write_text(json.dumps({"rows": rows, "summary": summary}, indent=1), encoding="utf-8")


if __name__ == "__main__":
    main()
