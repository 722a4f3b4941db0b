#!/usr/bin/env python3
"""Shapefile and dBASE readers against the peers, on the real files of bench/fetch_maps.sh.

Each shapefile with a projection is first written again in WGS 84 longitude/latitude by
ogr2ogr (the reader draws only longitude/latitude) under <cache>/shp84/; one without a .prj
is copied as it is. For every file: our conversion (in
process, best of --repeat), mapshaper's SVG export (timed as a command), the speed ratio,
the pixel agreement of both pictures rasterised by rsvg-convert (as bench/map_bench.py), and
the feature count against ogrinfo. dBASE tables: ours against ogr2ogr to CSV.

    python3 bench/map2_bench.py [--cache DIR] [--repeat 3]
"""

import argparse
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import map_bench  # noqa: E402  (shared helpers: ours_into, agreement, mapshaper_svg)


def timed(fn, repeat):
    best, value = None, None
    for _ in range(repeat):
        start = time.perf_counter()
        value = fn()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, value


def reprojected(cache):
    out = cache / "shp84"
    out.mkdir(exist_ok=True)
    for shp in sorted((cache / "shp").glob("*.shp")):
        target = out / shp.name
        if target.exists():
            continue
        if not shp.with_suffix(".prj").exists():  # no projection: taken as longitude/latitude already
            for ext in ("shp", "shx", "dbf", "cpg"):
                if shp.with_suffix("." + ext).exists():
                    shutil.copy(shp.with_suffix("." + ext), target.with_suffix("." + ext))
        else:
            subprocess.run(["ogr2ogr", "-f", "ESRI Shapefile", "-t_srs", "EPSG:4326", str(target), str(shp)],
                           capture_output=True)
    return sorted(out.glob("*.shp"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cache", default=str(pathlib.Path.home() / ".cache/lanternquill-bench/maps"))
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    cache = pathlib.Path(args.cache)
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="map2-bench-"))
    try:
        print("file | ours s | mapshaper s | ratio | exact | 3 px | ogr features | error")
        for shp in reprojected(cache):
            def run_ours(shp=shp):
                return map_bench.ours(shp, tmp)
            ours_s, (error, report, out) = timed(run_ours, args.repeat)
            peer_svg = tmp / (shp.stem + ".peer.svg")
            start = time.perf_counter()
            peer_ok = map_bench.mapshaper_svg(shp, peer_svg)
            peer_s = time.perf_counter() - start
            score = {}
            if error is None and peer_ok:
                score = map_bench.agreement(out / report["pages"][0]["svg"], peer_svg, tmp) or {}
            count = map_bench.ogr_feature_count(shp)
            ratio = f"{peer_s / ours_s:.1f}" if error is None else ""
            print(f"{shp.stem} | {ours_s:.3f} | {peer_s:.2f} | {ratio} | {score.get('exact', '')} | "
                  f"{score.get('within_3px', '')} | {count} | {error or ''}")
        print()
        print("dbf | ours s | ogr2ogr csv s | ratio | pages | error")
        for table in sorted((cache / "shp").glob("*.dbf")):
            def run_ours(table=table):
                return map_bench.ours(table, tmp)
            ours_s, (error, report, _) = timed(run_ours, args.repeat)
            start = time.perf_counter()
            subprocess.run(["ogr2ogr", "-f", "CSV", str(tmp / (table.stem + ".csv")), str(table)], capture_output=True)
            peer_s = time.perf_counter() - start
            pages = len(report["pages"]) if report else ""
            ratio = f"{peer_s / ours_s:.1f}" if error is None else ""
            print(f"{table.stem} | {ours_s:.3f} | {peer_s:.2f} | {ratio} | {pages} | {error or ''}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
