"""Simulation meshes of growing cell count through the simulation entry against meshio's read
alone, in one run: our pages per second and peak memory (of a child process per conversion)
next to meshio's read time, for a triangulated square written as VTU (appended, zlib) by
meshio and as binary MSH 4.1 by meshio.

Run: PYTHONPATH=python python3 bench/sim_bench.py [--sizes 1e4,1e5,1e6,1e7]
Meshes above the readers' limits (1000000 cells, 2000000 drawn cells) are refused with the
limit's message; the bench prints it in place of a time.
"""

import argparse
import json
import os
import pathlib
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="1e4,1e5,1e6,1e7")
    args = ap.parse_args()
    import meshio
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="sim-bench-"))
    baseline = None
    try:
        print(f"{'cells':>10} {'format':8} {'bytes':>11} {'ours s':>8} {'pages/s':>8} {'peak MB':>8} "
              f"{'meshio s':>9} {'ratio':>6}")
        for size in (int(float(s)) for s in args.sizes.split(",")):
            points, tri, field = grid(size)
            mesh = meshio.Mesh(points, [("triangle", tri)], point_data={"p": field})
            for fmt, name in (("vtu", "m.vtu"), ("gmsh", "m.msh")):
                path = scratch / name
                if fmt == "gmsh":
                    meshio.write(path, mesh, file_format="gmsh", binary=True)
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
