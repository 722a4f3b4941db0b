#!/usr/bin/env python3
"""The seven formats of the second map family (GML, GeoRSS, KML, KMZ, GPX, Shapefile, dBASE)
against the peers, on real files, in one run.

Inputs (bench/fetch_maps.sh lays them out under ~/.cache/lanternquill-bench/maps/):
- the files Debian's r-cran-rgdal 1.6-4, r-cran-maptools 1.1-6 and r-cran-terra 1.7-3 ship
  (shapefiles with their sidecars, dBASE tables, one KML, one GML, one GPX) and a KMZ zipped
  from the KML;
- KML, KMZ, GML 2 and 3, GPX and GeoRSS (RSS and Atom with GeoRSS Simple, RSS with
  GeoRSS-GML) written by ogr2ogr from every shapefile (in WGS 84);
- the shapefiles with a projection written again in WGS 84 by ogr2ogr (bench/map2_bench.py's
  shp84/), since the reader draws longitude/latitude only.

Per file: whether it converts (failures grouped by message); our feature count against
`ogrinfo -al -so` (for GPX the waypoints, routes and tracks: GDAL's route_points and
track_points layers are left out); our time (in process, best of --repeat, and as a child
process with the interpreter's start) against `ogr2ogr -f GeoJSON` (and `gpsbabel -o csv`
for GPX, mapshaper's SVG export for Shapefile) as ratios; the ink agreement of our page
and mapshaper's SVG of the same map (the Shapefile itself, else the GeoJSON ogr2ogr read from
the file): both rasterised by rsvg-convert, cropped to their drawing, scaled to one size and
compared as masks (intersection over union, exact and within 3 px).

Map pages draw no names (the readers say so in a notice), so whole-word recall applies to
the dBASE tables only: the words of `ogr2ogr -f CSV` of the table, in reading order (row by
row, field by field), found in order in the text of our pages (numbers compared by value, to one decimal).

    python3 bench/map_formats_bench.py [--cache DIR] [--repeat 3] [--save F] [--formats gml,...]
"""

import argparse
import csv
import difflib
import html
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import map2_bench  # noqa: E402  (reprojected shapefiles)
import map_bench  # noqa: E402  (ours_into, agreement, mapshaper_svg, ogr_feature_count, child_peak)

SOURCES = {
    "cities": "r-cran-rgdal", "scot_BNG": "r-cran-rgdal", "kiritimati_primary_roads": "r-cran-rgdal",
    "trin_inca_pl03": "r-cran-rgdal", "point": "r-cran-rgdal", "airports": "r-cran-rgdal",
    "test_trk2": "r-cran-rgdal", "co37_d90": "r-cran-maptools", "co45_d90": "r-cran-maptools",
    "co51_d90": "r-cran-maptools", "fylk-val": "r-cran-maptools", "fylk-val-ll": "r-cran-maptools",
    "Testing": "r-cran-maptools", "nc_xtra": "r-cran-maptools", "lux": "r-cran-terra",
}

FORMATS = ("gml", "georss", "kml", "kmz", "gpx", "shapefile", "dbf")


def source_of(path):
    stem = path.name.split(".")[0]
    origin = SOURCES.get(stem, "?")
    written = ".ogr" in path.name or "-gml" in path.name
    return f"{origin} (ogr2ogr)" if written else origin


def format_of(path):
    suffix = path.suffix.lower()
    return {".gml": "gml", ".georss": "georss", ".atom": "georss", ".rss": "georss", ".kml": "kml",
            ".kmz": "kmz", ".gpx": "gpx", ".shp": "shapefile", ".dbf": "dbf"}.get(suffix)


def inputs(cache):
    files = [p for p in sorted((cache / "xml").iterdir()) if format_of(p)]
    files += map2_bench.reprojected(cache)
    files += sorted((cache / "shp").glob("*.dbf"))
    return files


def ogr_source(path):
    return map_bench.ogr_source(path)


GPX_LAYERS = ("waypoints", "routes", "tracks")


def gpx_layer_counts(path):
    # GDAL reads a GPX file as five layers; the route and track points repeat the lines.
    text = subprocess.run(["ogrinfo", "-so", str(path), *GPX_LAYERS], capture_output=True, text=True).stdout
    names = re.findall(r"Layer name: (\w+)", text)
    counts = [int(n) for n in re.findall(r"Feature Count: (\d+)", text)]
    return dict(zip(names, counts))


def peer_layers(path):
    """The layer GDAL's GeoJSON (one layer) is written from: for GPX the fullest of the three."""
    if path.suffix.lower() != ".gpx":
        return []
    counts = gpx_layer_counts(path)
    return [max(GPX_LAYERS, key=lambda name: (counts.get(name, 0), name == "tracks"))]


def ogr_features(path):
    if path.suffix.lower() != ".gpx":
        return map_bench.ogr_feature_count(ogr_source(path))
    return sum(gpx_layer_counts(path).values())


def timed_command(cmd, repeat):
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        ok = subprocess.run(cmd, capture_output=True, timeout=900).returncode == 0
        elapsed = time.perf_counter() - start
        if not ok:
            return None
        best = elapsed if best is None else min(best, elapsed)
    return best


def page_texts(out, report):
    """The text of our pages in page order, as the SVG <text> elements hold it."""
    words = []
    for page in report["pages"]:
        svg = (out / page["svg"]).read_text(encoding="utf-8")
        for chunk in re.findall(r"<text\b[^>]*>(.*?)</text>", svg, flags=re.S):
            words.extend(html.unescape(re.sub(r"<[^>]+>", "", chunk)).split())
    return words


def normal_word(word):
    """A number by its value to one decimal: ogr2ogr writes a real with the field's declared
    decimals (0.111), the table stores and our cell shows the text as written
    (1.111049E-01)."""
    try:
        value = float(word)
    except ValueError:
        return word
    return f"{value:.1f}"


def dbf_recall(table, our_words, tmp):
    csv_path = pathlib.Path(tmp) / "peer.csv"
    if csv_path.exists():
        csv_path.unlink()
    if subprocess.run(["ogr2ogr", "-f", "CSV", str(csv_path), str(table)], capture_output=True).returncode != 0:
        return None, None
    with csv_path.open(newline="", encoding="utf-8", errors="replace") as f:
        rows = list(csv.reader(f))
    peer = [normal_word(w) for row in rows for cell in row for w in cell.split()]
    ours = [normal_word(w) for w in our_words]
    if not peer:
        return None, 0
    matcher = difflib.SequenceMatcher(None, peer, ours, autojunk=False)
    found = sum(block.size for block in matcher.get_matching_blocks())
    return round(found / len(peer), 4), len(peer)


def run_file(path, tmp, repeat):
    kind = format_of(path)
    row = {"file": path.name, "format": kind, "source": source_of(path), "bytes": path.stat().st_size}
    out_root = pathlib.Path(tempfile.mkdtemp(dir=tmp))
    best, result = None, None
    for i in range(repeat):
        out = out_root / f"o{i}"
        start = time.perf_counter()
        result = map_bench.ours_into(path, out)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
        if result[0]:
            break
    error, report, out = result
    row["error"] = error
    if error:
        shutil.rmtree(out_root, ignore_errors=True)
        return row
    row["ours_s"] = round(best, 4)
    wall, _, rc, _ = map_bench.child_peak(map_bench.ours_cmd(path, out_root / "cold"))
    row["ours_process_s"] = round(wall, 3) if rc == 0 else None
    row["pages"] = len(report["pages"])
    row["warnings"] = len(report["warnings"])
    if kind == "dbf":
        row["recall"], row["peer_words"] = dbf_recall(path, page_texts(out, report), tmp)
        peer_s = timed_command(["ogr2ogr", "-f", "CSV", str(pathlib.Path(tmp) / "t.csv"), str(path)], repeat)
        row["ogr2ogr_s"] = round(peer_s, 3) if peer_s else None
    else:
        desc = (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")
        counts = re.search(r"map with (\d+) features, (\d+) geometries, and (\d+) positions", desc)
        row["features"], row["positions"] = int(counts.group(1)), int(counts.group(3))
        row["ogr_features"] = ogr_features(path)
        geojson = pathlib.Path(tmp) / "ogr.geojson"
        if geojson.exists():
            geojson.unlink()
        cmd = ["ogr2ogr", "-f", "GeoJSON", str(geojson), ogr_source(path), *peer_layers(path)]
        peer_s = timed_command(cmd, repeat)
        row["ogr2ogr_s"] = round(peer_s, 3) if peer_s else None
        if path.suffix.lower() == ".gpx":
            babel_s = timed_command(["gpsbabel", "-i", "gpx", "-f", str(path), "-o", "csv", "-F",
                                     str(pathlib.Path(tmp) / "babel.csv")], repeat)
            row["gpsbabel_s"] = round(babel_s, 3) if babel_s else None
        # mapshaper reads Shapefile and GeoJSON: the picture of the same map by another hand.
        drawn = path if kind == "shapefile" else geojson
        svg = pathlib.Path(tmp) / "peer.svg"
        if svg.exists():
            svg.unlink()
        if drawn.exists():
            start = time.perf_counter()
            drew = map_bench.mapshaper_svg(drawn, svg)
            if kind == "shapefile":
                row["mapshaper_s"] = round(time.perf_counter() - start, 3)
            if drew:
                row["ink"] = map_bench.agreement(out / report["pages"][0]["svg"], svg, tmp)
    for peer in ("ogr2ogr_s", "gpsbabel_s", "mapshaper_s"):
        if row.get(peer):
            row["ratio_" + peer[:-2]] = round(row[peer] / best, 1)
            if row.get("ours_process_s"):
                row["process_ratio_" + peer[:-2]] = round(row[peer] / row["ours_process_s"], 2)
    shutil.rmtree(out_root, ignore_errors=True)
    return row


def summary(rows):
    print("\n== summary by format")
    for kind in FORMATS:
        mine = [r for r in rows if r["format"] == kind]
        if not mine:
            continue
        converted = [r for r in mine if not r["error"]]
        print(f"-- {kind}: {len(mine)} files, {len(converted)} converted")
        failures = {}
        for r in mine:
            if r["error"]:
                failures.setdefault(r["error"], []).append(r["file"])
        for message, names in failures.items():
            print(f"   {len(names)} failed: {message}: {', '.join(names)}")
        same = [r for r in converted if "ogr_features" in r]
        if same:
            print(f"   feature count equal to GDAL's: {sum(r['features'] == r['ogr_features'] for r in same)} of "
                  f"{len(same)}")
        inks = [(r["ink"][key], r["file"]) for r in converted if r.get("ink") for key in ("within_3px",)
                if r["ink"][key] is not None]
        if inks:
            print(f"   ink agreement (within 3 px): mean {sum(v for v, _ in inks) / len(inks):.3f}, worst "
                  f"{min(inks)[0]:.3f} ({min(inks)[1]}), {len(inks)} pictures")
        recalls = [(r["recall"], r["file"]) for r in converted if r.get("recall") is not None]
        if recalls:
            print(f"   whole-word recall in reading order: mean {sum(v for v, _ in recalls) / len(recalls):.3f}, "
                  f"worst {min(recalls)[0]:.3f} ({min(recalls)[1]})")
        for peer in ("ogr2ogr", "gpsbabel", "mapshaper"):
            ratios = sorted(r["process_ratio_" + peer] for r in converted if r.get("process_ratio_" + peer))
            if ratios:
                print(f"   speed ratio, {peer} command / our process: median {ratios[len(ratios) // 2]}, "
                      f"range {ratios[0]}..{ratios[-1]}")
            ratios = sorted(r["ratio_" + peer] for r in converted if r.get("ratio_" + peer))
            if ratios:
                print(f"   speed ratio, {peer} command / our call in process: median {ratios[len(ratios) // 2]}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cache", default=str(pathlib.Path.home() / ".cache/lanternquill-bench/maps"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--save")
    parser.add_argument("--formats", default=",".join(FORMATS))
    args = parser.parse_args()
    cache = pathlib.Path(args.cache)
    if not (cache / "xml").is_dir():
        sys.exit("run bench/fetch_maps.sh first")
    wanted = set(args.formats.split(","))
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for path in inputs(cache):
            if format_of(path) not in wanted:
                continue
            row = run_file(path, tmp, args.repeat)
            rows.append(row)
            print(json.dumps(row), flush=True)
    summary(rows)
    if args.save:
        pathlib.Path(args.save).write_text(json.dumps(rows, indent=1) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
