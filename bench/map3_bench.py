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
        if subprocess.run(["ogr2ogr", "-f", "GeoJSON", str(dest), str(path), layer],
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
    converted = [r for r in rows if "error" not in r]
    inks = [s["exact"] for r in converted for s in r["ink"].values() if s and "exact" in s and s["exact"] is not None]
    ratios = sorted(r["speed_ratio"] for r in converted if r.get("speed_ratio"))
    summary = {"files": len(rows), "converted": len(converted),
               "failures": {r["file"]: r["error"] for r in rows if "error" in r},
               "ink_exact_min": min(inks) if inks else None,
               "ink_exact_mean": round(sum(inks) / len(inks), 4) if inks else None,
               "speed_ratio_median": ratios[len(ratios) // 2] if ratios else None}
    print(json.dumps(summary, indent=1))
    if args.save:
        pathlib.Path(args.save).write_text(json.dumps({"rows": rows, "summary": summary}, indent=1), encoding="utf-8")


if __name__ == "__main__":
    main()
