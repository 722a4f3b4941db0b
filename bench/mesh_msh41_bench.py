#!/usr/bin/env python3
"""Binary MSH 4.1 against meshio's read, in one run: a cube of about 110,000 tetrahedra and a
flat sheet of 120,000 triangles, both written by meshio.write(..., file_format="gmsh",
binary=True), and a 2-D mesh gmsh writes itself (-format msh41 -bin) when gmsh is
installed. Per file: our whole conversion (in this process, into a fresh folder) and
meshio.read, interleaved, one warm-up and then --rounds rounds; the medians and the median
of the pair ratios ours / meshio.

Run: PYTHONPATH=python /usr/bin/python3 bench/mesh_msh41_bench.py [--rounds 7]
Needs python3-meshio (Debian 12).
"""

import argparse
import pathlib
import shutil
import statistics
import subprocess
import tempfile

import meshio
import numpy as np

from mesh_caps_bench import meshio_read as peer, ours


def tetra_cube(n):
    """An n x n x n grid of cubes, each cut into five tetrahedra."""
    g = np.arange(n + 1)
    x, y, z = np.meshgrid(g, g, g, indexing="ij")
    points = np.stack([x.ravel(), y.ravel(), z.ravel()], 1).astype(float)
    i, j, k = (a.ravel() for a in np.meshgrid(np.arange(n), np.arange(n), np.arange(n), indexing="ij"))
    at = lambda a, b, c: ((i + a) * (n + 1) + (j + b)) * (n + 1) + (k + c)
    c = [at(a, b, d) for a, b, d in [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1),
                                     (0, 1, 1)]]
    tets = [(0, 1, 3, 4), (1, 2, 3, 6), (1, 4, 5, 6), (3, 4, 6, 7), (1, 3, 4, 6)]
    return meshio.Mesh(points, [("tetra", np.concatenate([np.stack([c[p], c[q], c[r], c[s]], 1)
                                                          for p, q, r, s in tets]))])


def sheet(n):
    g = np.arange(n + 1)
    x, y = np.meshgrid(g, g, indexing="ij")
    points = np.stack([x.ravel(), y.ravel(), np.zeros(x.size)], 1).astype(float)
    i, j = (a.ravel() for a in np.meshgrid(np.arange(n), np.arange(n), indexing="ij"))
    q = lambda a, b: (i + a) * (n + 1) + (j + b)
    return meshio.Mesh(points, [("triangle", np.concatenate([np.stack([q(0, 0), q(1, 0), q(1, 1)], 1),
                                                             np.stack([q(0, 0), q(1, 1), q(0, 1)], 1)]))])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()
    work = pathlib.Path(tempfile.mkdtemp(prefix="msh41-bench-"))
    files = []
    for name, mesh in (("tetra-cube", tetra_cube(28)), ("triangle-sheet", sheet(245))):
        path = work / f"{name}.msh"
        meshio.write(str(path), mesh, file_format="gmsh", binary=True)
        files.append(path)
    if shutil.which("gmsh"):
        geo = work / "disc.geo"
        geo.write_text('SetFactory("OpenCASCADE");\nDisk(1) = {0,0,0,1};\n')
        path = work / "gmsh-disc.msh"
        subprocess.run(["gmsh", str(geo), "-2", "-clscale", "0.012", "-format", "msh41", "-bin", "-o", str(path)],
                       capture_output=True, check=True)
        files.append(path)
    for path in files:
        ours(path), peer(path)
        pairs = [(ours(path), peer(path)) for _ in range(args.rounds)]
        mine, theirs = statistics.median(p[0] for p in pairs), statistics.median(p[1] for p in pairs)
        ratio = statistics.median(a / b for a, b in pairs)
        print(f"{path.name} ({path.stat().st_size / 1e6:.1f} MB): ours {mine * 1e3:.1f} ms, meshio.read "
              f"{theirs * 1e3:.1f} ms, ours / meshio {ratio:.2f}")
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
