"""Real models, clouds and meshes through the readers: converted and refused per family with
the refusals by message, STL pages without a drawn face (models of at least 100 triangles),
the pages' element counts against the million that SVG viewers accept (with rsvg-convert
opening the largest pages), and, with --speed, the turn-about speed against assimp's import
time (STL, OBJ, 3MF) and meshio's read (MEDIT, VTK): one warm-up, then five rounds of [our
conversion into a fresh folder; the peer], the median ratio per file.

Run: bench/fetch_mesh3.sh && PYTHONPATH=python /usr/bin/python3 bench/mesh3_real.py [--speed]
Needs librsvg2-bin; --speed needs assimp-utils and python3-meshio.
"""

import argparse
import collections
import json
import pathlib
import re
import shutil
import statistics
import subprocess
import tempfile
import time

from lanternquill import _native

ROOT = pathlib.Path.home() / ".cache/lanternquill-bench/mesh3"
FAMILIES = {".stl": "STL", ".obj": "OBJ", ".3mf": "3MF", ".amf": "AMF", ".mesh": "MEDIT", ".vtk": "VTK legacy",
            ".pcd": "PCD"}
ELEMENT_LIMIT = 1000000


def convert(path, out):
    report = json.loads(_native._convert_json(str(path), str(out)))
    return report, (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")


def census(files):
    by_family = collections.defaultdict(collections.Counter)
    messages = collections.Counter()
    empty_stl, over_limit, largest = [], [], []
    for f in files:
        family = FAMILIES[f.suffix.lower()]
        with tempfile.TemporaryDirectory() as scratch:
            try:
                report, svg = convert(f, pathlib.Path(scratch))
            except (OSError, ValueError, RuntimeError) as error:
                by_family[family]["refused"] += 1
                messages[f"{family}: {str(error)[:100]}"] += 1
                continue
            by_family[family]["converted"] += 1
            elements = len(re.findall(r"<[A-Za-z]", svg))
            if elements > ELEMENT_LIMIT:
                over_limit.append((f.name, elements))
            if family == "STL" and f.stat().st_size > 100 * 50 and not re.search(r'<path id="" d="', svg):
                empty_stl.append(f.name)
            largest.append((len(svg), f, svg))
            largest = sorted(largest, key=lambda t: -t[0])[:3]
    for family, counts in sorted(by_family.items()):
        print(f"{family}: {counts['converted']} converted, {counts['refused']} refused")
    for message, n in messages.most_common():
        print(f"  {n} x {message}")
    print(f"STL pages without a face: {len(empty_stl)} {empty_stl[:5]}")
    print(f"pages over {ELEMENT_LIMIT} elements: {len(over_limit)} {over_limit[:5]}")
    if shutil.which("rsvg-convert"):
        for size, f, svg in largest:
            with tempfile.TemporaryDirectory() as scratch:
                page = pathlib.Path(scratch) / "page.svg"
                page.write_text(svg, encoding="utf-8")
                opened = subprocess.run(["rsvg-convert", "-w", "400", "-o", str(page.with_suffix(".png")), str(page)],
                                        capture_output=True).returncode == 0
            print(f"largest page {f.name}: {size / 1e6:.1f} MB, rsvg-convert {'opens it' if opened else 'refuses it'}")


def ours(f):
    with tempfile.TemporaryDirectory() as out:
        started = time.perf_counter()
        _native._convert_json(str(f), out)
        return time.perf_counter() - started


def assimp_import(f):
    text = subprocess.run(["assimp", "info", str(f)], capture_output=True, text=True).stdout
    return float(re.search(r"import took approx\. ([\d.e-]+) seconds", text).group(1))


def meshio_read(f):
    import meshio
    started = time.perf_counter()
    meshio.read(str(f))
    return time.perf_counter() - started


def speed(files):
    largest = collections.defaultdict(list)
    for f in files:
        largest[f.suffix.lower()].append(f)
    for suffix, peer, name in ((".stl", assimp_import, "assimp"), (".obj", assimp_import, "assimp"),
                               (".3mf", assimp_import, "assimp"), (".mesh", meshio_read, "meshio"),
                               (".vtk", meshio_read, "meshio")):
        for f in sorted(largest[suffix], key=lambda p: -p.stat().st_size)[:2]:
            try:
                ours(f), peer(f)
                ratios = [ours(f) / peer(f) for _ in range(5)]
            except Exception as error:  # the peer's failures are reported, not raised
                print(f"{f.name}: {str(error)[:80]}")
                continue
            print(f"{f.name} ({f.stat().st_size / 1e6:.1f} MB): ours / {name} {statistics.median(ratios):.2f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--speed", action="store_true")
    args = parser.parse_args()
    files = sorted(p for p in ROOT.rglob("*") if p.is_file() and p.suffix.lower() in FAMILIES)
    census(files)
    if args.speed:
        speed(files)


if __name__ == "__main__":
    main()
