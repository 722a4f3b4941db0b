"""Simulation meshes of growing cell count through the simulation entry against meshio's read
alone, in one run: our pages per second and peak memory (of a child process per conversion)
next to meshio's read time, for a triangulated square written by meshio as VTU (appended,
zlib), as binary MSH 4.1 and as binary legacy VTK.

Run: PYTHONPATH=python python3 bench/sim_bench.py [--sizes 1e4,1e5,1e6,1e7]
Meshes above the readers' limits (1000000 cells, 2000000 drawn cells) are refused with the
limit's message; the bench prints it in place of a time.

With --real (after bench/fetch_sim.sh) it runs the text mesh formats over files nobody here
wrote instead: the Abaqus-style decks of calculix-ccx-test and calculix-cgx-examples, the
sfepy Abaqus, Nastran and MEDIT meshes, and the sfepy Gmsh and MEDIT meshes re-saved by gmsh as UNV,
Nastran, SU2, Abaqus and MEDIT and by meshio as Tecplot. Per format: files, conversions,
failures by message, the ink agreement of our page with the mesh meshio reads (the source
Gmsh mesh where meshio has no reader), and our conversion time against meshio's read and
gmsh's read-and-save of the same file.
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

CHILD = r"""
import json, resource, sys, time
from lanternquill import _native
t0 = time.perf_counter()
try:
    _native._convert_json(sys.argv[1], sys.argv[2])
    error = None
except Exception as exc:
    error = str(exc)
print(json.dumps({"s": time.perf_counter() - t0, "rss_kb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss,
                  "error": error}))
"""


def grid(cells):
    import numpy as np
    n = max(2, int((cells / 2) ** 0.5) + 1)
    xs, ys = np.meshgrid(np.arange(n, dtype=float), np.arange(n, dtype=float))
    points = np.stack([xs.ravel(), ys.ravel(), np.zeros(n * n)], axis=1)
    i = np.arange(n - 1)
    a = (i[None, :] + n * i[:, None]).ravel()
    tri = np.concatenate([np.stack([a, a + 1, a + n], 1), np.stack([a + 1, a + n + 1, a + n], 1)])
    return points, tri, points[:, 0] * 0.001


MESHIO_READS = {".inp": "abaqus", ".bdf": "nastran", ".mesh": "medit", ".su2": "su2", ".tec": "tecplot"}
GMSH_READS = {".unv", ".bdf", ".mesh"}


def real_inputs(scratch, limit):
    """(format label, file, reference mesh file for meshio) of every real and re-saved file."""
    root = pathlib.Path.home() / ".cache/lanternquill-bench/sim"
    out = []
    for folder in ("ccx", "cgx", "sfepy-decks"):
        out += [("abaqus" if f.suffix == ".inp" else "nastran", f, f) for f in sorted((root / folder).glob("*"))]
    out += [("medit", f, f) for f in sorted((root / "sfepy").glob("*.mesh"))]
    import meshio
    sources = (sorted((root / "sfepy").glob("*.msh")) + sorted((root / "sfepy").glob("*.mesh")))[:limit]
    for src in sources:
        stem = scratch / src.stem
        for fmt, ext in (("unv", ".unv"), ("bdf", ".bdf"), ("su2", ".su2"), ("inp", ".inp"), ("mesh", ".mesh")):
            target = stem.with_name(stem.name + "-resaved" + ext)
            done = subprocess.run(["gmsh", str(src), "-format", fmt, "-save", "-o", str(target)],
                                  capture_output=True, timeout=120)
            if done.returncode == 0 and target.exists():
                label = {"bdf": "nastran", "inp": "abaqus", "mesh": "medit"}.get(fmt, fmt)
                out.append((label + " (gmsh)", target, src))
        try:
            target = stem.with_name(stem.name + "-resaved.tec")
            meshio.write(target, meshio.read(src), file_format="tecplot")
            out.append(("tecplot (meshio)", target, src))
        except (Exception, SystemExit):  # meshio's Tecplot writer takes only some cell kinds
            pass
    return out


def real_files(args):
    sys.path.insert(0, str(pathlib.Path(__file__).parent))
    import collections
    import statistics
    import meshio
    import sim_real
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="sim-real-"))
    rows = collections.defaultdict(list)
    try:
        for label, path, reference in real_inputs(scratch, args.max):
            out = scratch / "out"
            shutil.rmtree(out, ignore_errors=True)
            ours_s, error, svg = sim_real.ours(path, out)
            peer_s = score = None
            ext = path.suffix.lower()
            try:
                t0 = time.perf_counter()
                mesh = meshio.read(path, file_format=MESHIO_READS[ext]) if ext in MESHIO_READS else None
                peer_s = time.perf_counter() - t0 if mesh is not None else None
                if mesh is None or reference != path:
                    mesh = meshio.read(reference)
            except (Exception, SystemExit):  # meshio 5 exits on a file it cannot read
                mesh = None
            gmsh_s = None
            if ext in GMSH_READS:
                t0 = time.perf_counter()
                done = subprocess.run(["gmsh", str(path), "-format", "vtk", "-save", "-o", str(scratch / "g.vtk")],
                                      capture_output=True, timeout=300)
                gmsh_s = time.perf_counter() - t0 if done.returncode == 0 else None
            if svg is not None and mesh is not None and len(mesh.points):
                a, b = sim_real.our_mask(svg), sim_real.peer_mask(mesh)
                score = sim_real.iou(a, b) if a is not None and b is not None else None
            rows[label].append({"file": path.name, "ours": ours_s, "error": error, "meshio": peer_s,
                                "gmsh": gmsh_s, "iou": score, "bytes": path.stat().st_size})
            shutil.rmtree(out, ignore_errors=True)
        for label, items in sorted(rows.items()):
            ok = [r for r in items if not r["error"]]
            scores = [r["iou"] for r in ok if r["iou"] is not None]
            ratios = [r["ours"] / r["meshio"] for r in ok if r["meshio"]]
            gratios = [r["ours"] / r["gmsh"] for r in ok if r["gmsh"]]
            print(f"{label}: {len(items)} files, {len(ok)} converted, ours {sum(r['ours'] for r in ok):.2f} s"
                  + (f", IoU mean {statistics.mean(scores):.3f} min {min(scores):.3f}" if scores else "")
                  + (f", ours/meshio median {statistics.median(ratios):.2f}" if ratios else "")
                  + (f", ours/gmsh median {statistics.median(gratios):.2f}" if gratios else ""))
            for message, count in collections.Counter(re.sub(r"\d+", "N", r["error"])[:120]
                                                      for r in items if r["error"]).most_common():
                print(f"    {count} x {message}")
            for r in sorted((r for r in ok if r["iou"] is not None), key=lambda r: r["iou"])[:3]:
                print(f"    low IoU {r['iou']:.3f} {r['file']}")
            for r in sorted((r for r in ok if r["meshio"]), key=lambda r: -r["ours"] / r["meshio"])[:2]:
                print(f"    slowest vs meshio {r['ours'] / r['meshio']:.1f}x {r['file']} ({r['bytes']} bytes)")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="1e4,1e5,1e6,1e7")
    ap.add_argument("--real", action="store_true", help="run the real and re-saved text mesh files")
    ap.add_argument("--max", type=int, default=20, help="sfepy Gmsh meshes to re-save (--real)")
    args = ap.parse_args()
    if args.real:
        return real_files(args)
    import meshio
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="sim-bench-"))
    baseline = None
    try:
        print(f"{'cells':>10} {'format':8} {'bytes':>11} {'ours s':>8} {'pages/s':>8} {'peak MB':>8} "
              f"{'meshio s':>9} {'ratio':>6}")
        for size in (int(float(s)) for s in args.sizes.split(",")):
            points, tri, field = grid(size)
            mesh = meshio.Mesh(points, [("triangle", tri)], point_data={"p": field})
            for fmt, name in (("vtu", "m.vtu"), ("gmsh", "m.msh"), ("vtk-bin", "m.vtk")):
                path = scratch / name
                if fmt == "gmsh":
                    meshio.write(path, mesh, file_format="gmsh", binary=True)
                elif fmt == "vtk-bin":
                    meshio.write(path, mesh, binary=True)
                else:
                    meshio.write(path, mesh)
                out = scratch / "out"
                shutil.rmtree(out, ignore_errors=True)
                out.mkdir()
                env = dict(os.environ)
                done = subprocess.run([sys.executable, "-c", CHILD, str(path), str(out)], capture_output=True,
                                      text=True, env=env)
                ours = json.loads(done.stdout.strip().splitlines()[-1])
                if baseline is None:
                    idle = subprocess.run([sys.executable, "-c", "import resource; from lanternquill import _native;"
                                           "print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)"],
                                          capture_output=True, text=True, env=env)
                    baseline = int(idle.stdout.strip())
                t0 = time.perf_counter()
                meshio.read(path)
                peer = time.perf_counter() - t0
                size_bytes = path.stat().st_size
                if ours["error"]:
                    print(f"{len(tri):>10} {fmt:8} {size_bytes:>11} {'-':>8} {'-':>8} "
                          f"{(ours['rss_kb'] - baseline) / 1024:>8.1f} {peer:>9.3f}  {ours['error'][:70]}")
                    continue
                print(f"{len(tri):>10} {fmt:8} {size_bytes:>11} {ours['s']:>8.3f} {1 / ours['s']:>8.2f} "
                      f"{(ours['rss_kb'] - baseline) / 1024:>8.1f} {peer:>9.3f} {ours['s'] / peer:>6.2f}")
        print("peak MB is the child's peak resident size above an idle interpreter with the module loaded")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
