#!/usr/bin/env python3
"""3-D cells listed more than once, on meshes made fresh by gmsh: solids (box, cylinder,
sphere, torus, a box less a sphere) put in two or three physical volumes at three mesh sizes
and saved as MSH 2.2, which lists each element once per physical group; each mesh is
re-saved by meshio, repeats kept, as VTU, legacy VTK, MEDIT and Abaqus. Per file: the faces
our page draws against those of the page of the same mesh with the repeats removed (meshio
reads the tetrahedra either way), for a build given by --before (a package folder of another
build) and for this one, side by side.

Run: PYTHONPATH=python /usr/bin/python3 bench/mesh_repeats_bench.py [--before DIR] [--work DIR]
Needs gmsh and python3-meshio (Debian 12).
"""

import argparse
import collections
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile

CHILD = r"""
import json, re, sys, tempfile
from lanternquill import _native
out = []
for path in sys.argv[1:]:
    with tempfile.TemporaryDirectory() as d:
        try:
            report = json.loads(_native._convert_json(path, d))
            svg = open(d + "/" + report["pages"][0]["svg"], encoding="utf-8").read()
            group = re.search(r'<g id="mesh-cells"[^>]*>(.*?)</g>', svg, re.S)
            out.append({"faces": len(re.findall(r"<path ", group.group(1))) if group else 0,
                        "warnings": report["warnings"]})
        except Exception as error:
            out.append({"error": str(error)[:120]})
print(json.dumps(out))
"""

SOLIDS = {
    "box": "Box(1) = {0,0,0,1,1,1};",
    "cylinder": "Cylinder(1) = {0,0,0,0,0,2,0.5};",
    "sphere": "Sphere(1) = {0,0,0,1};",
    "torus": "Torus(1) = {0,0,0,1,0.3};",
    "holed": "Box(1) = {0,0,0,2,2,2}; Sphere(2) = {1,1,2,0.8}; BooleanDifference(3) = {Volume{1}; Delete;}{Volume{2}; Delete;};",
}


def make_set(work):
    import meshio
    import numpy as np
    files = []
    for name, solid in SOLIDS.items():
        for groups in (2, 3):
            for scale in (0.5, 1, 2):
                stem = f"{name}-g{groups}-s{scale}"
                geo = work / f"{stem}.geo"
                physicals = "".join(f"Physical Volume({g}) = {{v()}};" for g in range(1, groups + 1))
                geo.write_text(f'SetFactory("OpenCASCADE");\n{solid}\nv() = Volume{{:}};\n{physicals}\n')
                msh = work / f"{stem}.msh"
                subprocess.run(["gmsh", str(geo), "-3", "-format", "msh22", "-clscale", str(scale), "-o", str(msh)],
                               capture_output=True, check=True)
                mesh = meshio.read(str(msh))
                tets = np.concatenate([c.data for c in mesh.cells if c.type == "tetra"])
                kept = np.unique(np.sort(tets, axis=1), axis=0, return_index=True)[1]
                once = meshio.Mesh(mesh.points, [("tetra", tets[np.sort(kept)])])
                twice = meshio.Mesh(mesh.points, [("tetra", tets)])
                unique = work / f"{stem}-once.msh"
                meshio.write(str(unique), once, file_format="gmsh22", binary=False)
                files.append((msh, unique, len(tets) - len(kept)))
                for ext, fmt in ((".vtu", "vtu"), (".vtk", "vtk"), (".mesh", "medit"), (".inp", "abaqus")):
                    a, b = work / f"{stem}{ext}", work / f"{stem}-once{ext}"
                    meshio.write(str(a), twice, file_format=fmt)
                    meshio.write(str(b), once, file_format=fmt)
                    files.append((a, b, len(tets) - len(kept)))
    return files


def run(package, paths):
    env = dict(os.environ, PYTHONPATH=str(package))
    done = subprocess.run(["prlimit", "--as=4000000000", "--", sys.executable, "-c", CHILD, *map(str, paths)],
                          capture_output=True, text=True, env=env, check=True)
    return json.loads(done.stdout.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--before", help="package folder (holding lanternquill/) of the build to compare")
    parser.add_argument("--work", help="folder for the made meshes (default: a temporary one)")
    args = parser.parse_args()
    work = pathlib.Path(args.work or tempfile.mkdtemp(prefix="mesh-repeats-"))
    work.mkdir(parents=True, exist_ok=True)
    files = make_set(work)
    builds = {"after": pathlib.Path(__file__).resolve().parent.parent / "python"}
    if args.before:
        builds = {"before": pathlib.Path(args.before), **builds}
    flat = [p for pair in files for p in pair[:2]]
    for label, package in builds.items():
        results = run(package, flat)
        by_format = collections.defaultdict(collections.Counter)
        worst = []
        for k, (path, _, repeats) in enumerate(files):
            got, want = results[2 * k], results[2 * k + 1]
            fmt = re.sub(r".*\.", "", path.name)
            by_format[fmt]["files"] += 1
            if "error" in got:
                by_format[fmt]["refused"] += 1
                continue
            same = got["faces"] == want.get("faces")
            by_format[fmt]["as once" if same else "differ"] += 1
            by_format[fmt]["noticed"] += any("again on the corners" in w for w in got["warnings"])
            if not same:
                worst.append((got["faces"] / max(want.get("faces", 1), 1), path.name, got["faces"], want.get("faces")))
        print(f"{label}:")
        for fmt, counts in sorted(by_format.items()):
            print(f"  {fmt}: {counts['files']} files with repeats, {counts['as once']} drawn as the mesh listed once, "
                  f"{counts['differ']} not, {counts['refused']} refused, {counts['noticed']} with the notice")
        for ratio, name, got, want in sorted(worst)[:5]:
            print(f"  worst: {name} draws {got} faces of {want} ({ratio:.2f})")


if __name__ == "__main__":
    main()
