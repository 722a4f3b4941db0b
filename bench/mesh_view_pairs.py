#!/usr/bin/env python3
"""One viewpoint for every model page, on real files nobody here wrote: each 3MF of cura's
printer beds beside the STL assimp exports from it, and each STL of cura and freecad-common
beside a 3MF written here from its triangles. Per pair: the ink agreement of our two pages
(each page rasterised by rsvg-convert, its ink the pixels unlike its corner, cropped to the
ink and fitted to one box; the pixels inked in either image that the other inks within one
pixel), for a build given by --before and for this one, side by side: median, worst, count
at 0.99 or more.

Run: bench/fetch_mesh_views.sh && PYTHONPATH=python /usr/bin/python3 bench/mesh_view_pairs.py \
     [--before DIR] [--root DIR]
Needs assimp-utils and librsvg2-bin.
"""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import zipfile

import numpy as np
from PIL import Image

from mesh_bench import read_stl as stl_triangles
from scorecard import scores

ROOT = pathlib.Path.home() / ".cache/lanternquill-bench/mesh-views"
NS = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02"
CHILD = r"""
import json, sys, tempfile, shutil
from lanternquill import _native
for path, out in zip(sys.argv[1::2], sys.argv[2::2]):
    with tempfile.TemporaryDirectory() as d:
        try:
            report = json.loads(_native._convert_json(path, d))
            shutil.copy(d + "/" + report["pages"][0]["svg"], out)
        except Exception as error:
            print(json.dumps({"path": path, "error": str(error)[:100]}))
"""


def write_3mf(path, triangles):
    points, index = np.unique(triangles.reshape(-1, 3), axis=0, return_inverse=True)
    index = index.reshape(-1, 3)
    vertices = "".join(f'<vertex x="{x!r}" y="{y!r}" z="{z!r}"/>' for x, y, z in points.tolist())
    faces = "".join(f'<triangle v1="{a}" v2="{b}" v3="{c}"/>' for a, b, c in index.tolist() if len({a, b, c}) == 3)
    model = (f'<?xml version="1.0"?><model unit="millimeter" xmlns="{NS}"><resources><object id="1" type="model">'
             f'<mesh><vertices>{vertices}</vertices><triangles>{faces}</triangles></mesh></object></resources>'
             f'<build><item objectid="1"/></build></model>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("3D/3dmodel.model", model)


def pairs(root, work):
    out = []
    for f in sorted(root.rglob("*")):
        if f.suffix.lower() == ".3mf":
            stl = work / (f.stem + ".from3mf.stl")
            done = subprocess.run(["assimp", "export", str(f), str(stl)], capture_output=True, timeout=120)
            if done.returncode == 0 and stl.exists():
                out.append((f, stl, "cura 3MF / assimp STL"))
        elif f.suffix.lower() == ".stl":
            triangles = stl_triangles(f)
            if len(triangles) == 0 or len(triangles) > 200000:
                continue
            twin = work / (f.stem + ".fromstl.3mf")
            write_3mf(twin, triangles)
            package = "freecad-common" if "freecad" in str(f) else "cura"
            out.append((twin, f, f"{package} STL / 3MF twin"))
    return out


def convert_all(package, jobs):
    env = dict(os.environ, PYTHONPATH=str(package))
    args = [str(p) for job in jobs for p in job]
    for k in range(0, len(args), 40):
        subprocess.run(["prlimit", "--as=4000000000", "--", sys.executable, "-c", CHILD, *args[k:k + 40]],
                       env=env, check=True)


def ink(svg, png):
    if not svg.exists():
        return None
    subprocess.run(["rsvg-convert", "-w", "400", "-o", str(png), str(svg)], check=True, capture_output=True)
    rgb = np.asarray(Image.open(png).convert("RGB")).astype(int)
    mask = np.abs(rgb - rgb[1, 1]).sum(axis=2) > 30
    ys, xs = np.nonzero(mask)
    if len(xs) == 0:
        return np.zeros((200, 200), bool)
    crop = Image.fromarray(mask[ys.min():ys.max() + 1, xs.min():xs.max() + 1])
    crop.thumbnail((200, 200), Image.NEAREST)
    box = np.zeros((200, 200), bool)
    box[:crop.size[1], :crop.size[0]] = np.asarray(crop)
    return box


def agreement(a, b):
    """The scorecard's ink agreement of two fitted masks; a page missing scores 0."""
    if a is None or b is None:
        return 0.0
    return scores.agreement(a, b)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--before")
    parser.add_argument("--root", default=str(ROOT))
    args = parser.parse_args()
    work = pathlib.Path(tempfile.mkdtemp(prefix="mesh-view-pairs-"))
    jobs = pairs(pathlib.Path(args.root), work)
    builds = {"after": pathlib.Path(__file__).resolve().parent.parent / "python"}
    if args.before:
        builds = {"before": pathlib.Path(args.before), **builds}
    for label, package in builds.items():
        pages = [(work / f"{label}-{k}-a.svg", work / f"{label}-{k}-b.svg") for k in range(len(jobs))]
        convert_all(package, [(a, pa) for (a, _, _), (pa, _) in zip(jobs, pages)] +
                    [(b, pb) for (_, b, _), (_, pb) in zip(jobs, pages)])
        scores = {}
        for (a, b, kind), (pa, pb) in zip(jobs, pages):
            score = agreement(ink(pa, pa.with_suffix(".png")), ink(pb, pb.with_suffix(".png")))
            scores.setdefault(kind, []).append((score, a.name))
            for page in (pa, pb):  # pages of big models run to tens of megabytes
                page.unlink(missing_ok=True)
                page.with_suffix(".png").unlink(missing_ok=True)
        print(f"{label}:")
        for kind, rows in scores.items():
            values = [s for s, _ in rows]
            worst = min(rows)
            print(f"  {kind}: {len(rows)} pairs, median {statistics.median(values):.3f}, "
                  f">= 0.99: {sum(v >= 0.99 for v in values)}, worst {worst[0]:.3f} ({worst[1]})")
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
