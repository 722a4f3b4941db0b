"""Views, page fit and reading of 3D models and simulation meshes on files nobody here wrote,
in one run, with the peers beside them:

- STEP page fit: the share of the page the drawing's ink box covers, over the STEP parts of
  freecad-common (median, count under a quarter);
- binary MSH 4.1 as gmsh writes it beside the mesh (periodic curves, partitions, ghost
  cells), when gmsh is installed: files converted, against meshio's read of the same file;
- Abaqus decks written by meshio from the sfepy 2-D meshes (triangles become R3D3): cells
  drawn against meshio's cells;
- speed: a cube of tetrahedra written by meshio as binary MSH 4.1, binary MSH 2.2, zlib VTU
  and MEDIT, our whole conversion against meshio's read (a warm-up, then 5 rounds, median
  pair ratio).

Run: PYTHONPATH=python python3 bench/mesh_views_bench.py [--cache DIR]
The Debian packages are fetched with apt-get download into the cache folder (default
~/.cache/lanternquill-bench/mesh-views) and unpacked there; nothing is written elsewhere.
"""

import argparse
import json
import pathlib
import re
import shutil
import statistics
import subprocess
import tempfile
import time

from lanternquill import _native

PACKAGES = ["freecad-common", "python3-sfepy"]


def fetch(cache):
    cache.mkdir(parents=True, exist_ok=True)
    for name in PACKAGES:
        tree = cache / name
        if tree.exists():
            continue
        subprocess.run(["apt-get", "download", name], cwd=cache, check=True, capture_output=True)
        deb = next(cache.glob(f"{name}_*.deb"))
        subprocess.run(["dpkg-deb", "-x", str(deb), str(tree)], check=True)


def convert(path):
    out = pathlib.Path(tempfile.mkdtemp())
    try:
        report = json.loads(_native._convert_json(str(path), str(out)))
        return report, (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")
    finally:
        shutil.rmtree(out)


def step_ink_shares(cache):
    shares, failures = [], 0
    for path in sorted((cache / "freecad-common").rglob("*")):
        if path.suffix.lower() not in (".step", ".stp"):
            continue
        try:
            _, svg = convert(path)
        except Exception:
            failures += 1
            continue
        width, height = map(float, re.search(r'viewBox="0 0 ([\d.]+) ([\d.]+)"', svg).groups())
        group = svg[svg.find('id="step-edges"'):]
        group = group[:group.find("</g>")]
        xy = [tuple(map(float, p)) for d in re.findall(r' d="([^"]*)"', group)
              for p in re.findall(r"(-?[\d.]+) (-?[\d.]+)", d)]
        if xy:
            xs, ys = [p[0] for p in xy], [p[1] for p in xy]
            shares.append((max(xs) - min(xs)) * (max(ys) - min(ys)) / (width * height))
    if shares:
        print(f"STEP: {len(shares)} drawn, {failures} failed; ink box share median {statistics.median(shares):.3f}, "
              f"{sum(s < 0.25 for s in shares)} under a quarter")


GEO_SQUARE = """SetFactory("Built-in");
Point(1) = {0, 0, 0, 0.1}; Point(2) = {1, 0, 0, 0.1}; Point(3) = {1, 1, 0, 0.1}; Point(4) = {0, 1, 0, 0.1};
Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};
Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};
Periodic Curve {2} = {-4} Translate {1, 0, 0};
"""
GEO_BOX = 'SetFactory("OpenCASCADE");\nBox(1) = {0, 0, 0, 1, 2, 3};\nMesh.CharacteristicLengthMax = 0.3;\n'


def gmsh_sections():
    if not shutil.which("gmsh"):
        print("binary MSH 4.1: gmsh is not installed; skipped")
        return
    import meshio
    work = pathlib.Path(tempfile.mkdtemp())
    (work / "sq.geo").write_text(GEO_SQUARE)
    (work / "box.geo").write_text(GEO_BOX)
    runs = [("sq.geo", "-2", []), ("sq.geo", "-2", ["-part", "2"]), ("box.geo", "-3", ["-part", "2"]),
            ("box.geo", "-3", ["-part", "3", "-part_ghosts"]), ("box.geo", "-3", [])]
    ours = peer = 0
    for k, (geo, dim, extra) in enumerate(runs):
        out = work / f"m{k}.msh"
        subprocess.run(["gmsh", dim, geo, "-format", "msh41", "-bin", *extra, "-o", out.name], cwd=work,
                       check=True, capture_output=True)
        try:
            convert(out)
            ours += 1
        except Exception as exc:
            print(f"  {out.name} {' '.join(extra)}: {exc}")
        try:
            meshio.read(out)
            peer += 1
        except BaseException:
            pass
    print(f"binary MSH 4.1 beside-the-mesh sections: ours {ours}/{len(runs)}, meshio {peer}/{len(runs)}")
    shutil.rmtree(work)


def abaqus_cells(cache):
    import meshio
    equal = tried = 0
    for path in sorted((cache / "python3-sfepy").rglob("meshes/2d/*.mesh")):
        try:
            mesh = meshio.read(path)
        except BaseException:
            continue
        cells = [(c.type, c.data) for c in mesh.cells if c.type in ("triangle", "quad")]
        if not cells:
            continue
        tried += 1
        work = pathlib.Path(tempfile.mkdtemp())
        meshio.write(work / "m.inp", meshio.Mesh(mesh.points, cells), file_format="abaqus")
        try:
            _, svg = convert(work / "m.inp")
            group = svg[svg.find('id="mesh-cells"'):]
            drawn = sum(d.count("M") for d in re.findall(r' d="([^"]*)"', group[:group.find("</g>")]))
        except Exception:
            drawn = -1
        equal += drawn == sum(len(c[1]) for c in cells)
        shutil.rmtree(work)
    print(f"Abaqus written by meshio: cells equal to meshio's in {equal}/{tried} decks")


def speed(n=24):
    import meshio
    import numpy as np
    points = np.stack(np.meshgrid(*(np.arange(n + 1.0),) * 3, indexing="ij"), -1).reshape(-1, 3)
    i, j, k = (a.ravel() for a in np.meshgrid(np.arange(n), np.arange(n), np.arange(n), indexing="ij"))
    v = [((i + dx) * (n + 1) + j + dy) * (n + 1) + k + dz for dx in (0, 1) for dy in (0, 1) for dz in (0, 1)]
    a, b, c, d, e, f, g, h = v
    tets = np.concatenate([np.stack(t, 1) for t in ((a, b, d, h), (a, d, c, h), (a, c, g, h), (a, g, e, h),
                                                   (a, e, f, h), (a, f, b, h))])
    mesh = meshio.Mesh(points, [("tetra", tets)])
    work = pathlib.Path(tempfile.mkdtemp())
    layouts = {"binary MSH 4.1": ("m41.msh", dict(file_format="gmsh", binary=True)),
               "binary MSH 2.2": ("m22.msh", dict(file_format="gmsh22", binary=True)),
               "zlib VTU": ("m.vtu", dict(binary=True, compression="zlib")), "MEDIT": ("m.mesh", {})}
    print(f"speed, {len(tets)} tetrahedra, our whole conversion / meshio.read:")
    for label, (name, options) in layouts.items():
        path = work / name
        meshio.write(path, mesh, **options)

        def ours():
            t0 = time.perf_counter()
            convert(path)
            return time.perf_counter() - t0

        def peer():
            t0 = time.perf_counter()
            meshio.read(path)
            return time.perf_counter() - t0
        ours(), peer()
        pairs = [(ours(), peer()) for _ in range(5)]
        print(f"  {label}: ours {statistics.median(p[0] for p in pairs) * 1000:.0f} ms, "
              f"ratio {statistics.median(p[0] / p[1] for p in pairs):.2f}")
    shutil.rmtree(work)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cache", type=pathlib.Path,
                        default=pathlib.Path.home() / ".cache/lanternquill-bench/mesh-views")
    args = parser.parse_args()
    fetch(args.cache)
    step_ink_shares(args.cache)
    gmsh_sections()
    abaqus_cells(args.cache)
    speed()


if __name__ == "__main__":
    main()
