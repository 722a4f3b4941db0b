#!/usr/bin/env python3
"""Mesh conversion speed and memory against `assimp info` load time, in one run, on models
of growing face count (10^3 ... 10^6).

The models are real: the largest STL of the fetched openscad/CGAL data (bench/fetch_mesh.sh)
subdivided (every triangle split in four, repeated) until it reaches each face count, so the
shape stays that of a real model. Each is written as binary STL (the cross-section page,
which takes up to 10^6 triangles) and, up to the renderer's face cap of 200000, as OBJ and
GLB (the shaded isometric page). For every file: our conversion in a child process (wall
time and peak RSS from /usr/bin/time), `assimp info` load time, the ratio ours / assimp,
and our peak memory as a multiple of the input size.

    PYTHONPATH=python /usr/bin/python3 bench/mesh_bench.py [--top 1000000]
"""

import argparse
import json
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
FILES = pathlib.Path.home() / ".cache/lanternquill-bench/mesh/files"
FACE_CAP = 200000

CHILD = """
import json, sys
from lanternquill import _native
json.loads(_native._convert_json(sys.argv[1], sys.argv[2]))
"""


def read_stl(path):
    """The triangles of an STL file as an (n, 3, 3) array."""
    data = path.read_bytes()
    if len(data) >= 84 and len(data) == 84 + 50 * struct.unpack_from("<I", data, 80)[0]:
        records = np.frombuffer(data, dtype=np.uint8, offset=84).reshape(-1, 50)
        return records[:, 12:48].copy().view("<f4").reshape(-1, 3, 3).astype(np.float64)
    corners = [tuple(float(v) for v in line.split()[1:4])
               for line in data.decode(errors="replace").splitlines() if line.split()[:1] == ["vertex"]]
    return np.array(corners[:len(corners) // 3 * 3], dtype=np.float64).reshape(-1, 3, 3)


def subdivide(triangles, target):
    """Every triangle split in four at its edge midpoints until there are enough."""
    while len(triangles) < target:
        a, b, c = triangles[:, 0], triangles[:, 1], triangles[:, 2]
        ab, bc, ca = (a + b) / 2, (b + c) / 2, (c + a) / 2
        triangles = np.concatenate([np.stack(t, axis=1) for t in ((a, ab, ca), (ab, b, bc), (ca, bc, c), (ab, bc, ca))])
    return triangles[:target]


def write_stl(path, triangles):
    records = np.zeros((len(triangles), 50), dtype=np.uint8)
    records[:, 12:48] = triangles.astype("<f4").reshape(-1, 9).view(np.uint8)
    path.write_bytes(b"mesh bench".ljust(80) + struct.pack("<I", len(triangles)) + records.tobytes())


def write_obj(path, triangles):
    n = len(triangles)
    with open(path, "w") as f:
        np.savetxt(f, triangles.reshape(-1, 3), fmt="v %.6g %.6g %.6g")
        np.savetxt(f, np.arange(1, 3 * n + 1).reshape(-1, 3), fmt="f %d %d %d")


def write_glb(path, triangles):
    # Positions in metres with Y up, as glTF keeps them: (x, z, -y) of the model's millimetres.
    points = triangles.reshape(-1, 3) / 1000
    data = np.stack([points[:, 0], points[:, 2], -points[:, 1]], axis=1).astype("<f4").tobytes()
    doc = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
           "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
           "accessors": [{"bufferView": 0, "componentType": 5126, "count": len(points), "type": "VEC3"}],
           "bufferViews": [{"buffer": 0, "byteLength": len(data)}], "buffers": [{"byteLength": len(data)}]}
    text = json.dumps(doc).encode()
    text += b" " * (-len(text) % 4)
    body = struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", len(data), 0x004E4942) + data
    path.write_bytes(b"glTF" + struct.pack("<II", 2, 12 + len(body)) + body)


def ours(path, out):
    out.mkdir()
    done = subprocess.run(["/usr/bin/time", "-f", "%e %M", sys.executable, "-c", CHILD, str(path), str(out)],
                          capture_output=True, text=True, env={"PYTHONPATH": str(HERE.parent / "python")})
    shutil.rmtree(out)
    seconds, rss_kb = done.stderr.strip().splitlines()[-1].split()
    error = None if done.returncode == 0 else done.stderr.strip().splitlines()[-2][:100]
    return float(seconds), int(rss_kb) * 1024, error


def assimp(path):
    started = time.perf_counter()
    done = subprocess.run(["assimp", "info", str(path)], capture_output=True, text=True)
    took = re.search(r"import took approx\. ([\d.e-]+) seconds", done.stdout)
    return float(took.group(1)) if took else time.perf_counter() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--top", type=int, default=1000000)
    args = parser.parse_args()
    stls = sorted(FILES.glob("*/*.stl"), key=lambda p: p.stat().st_size)
    source = stls[-1]
    base = read_stl(source)
    print(f"model: {source.parent.name}/{source.name} ({len(base)} triangles), subdivided")
    # The Python child alone, to subtract from our time and memory.
    idle = subprocess.run(["/usr/bin/time", "-f", "%e %M", sys.executable, "-c", "from lanternquill import _native"],
                          capture_output=True, text=True, env={"PYTHONPATH": str(HERE.parent / "python")})
    idle_s, idle_kb = idle.stderr.strip().splitlines()[-1].split()
    print(f"child process with the module loaded: {idle_s} s, {int(idle_kb) // 1024} MiB\n")
    print(f"{'format':6} {'faces':>8} {'MiB in':>7} {'ours s':>7} {'pages/s':>8} {'assimp s':>9} {'ratio':>6} "
          f"{'peak MiB':>9} {'x input':>8}")
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="mesh-bench-"))
    try:
        for count in [n for n in (1000, 10000, 100000, FACE_CAP, 1000000) if n <= args.top]:
            triangles = subdivide(base, count)
            for fmt, writer in (("stl", write_stl), ("obj", write_obj), ("glb", write_glb)):
                if fmt != "stl" and count > FACE_CAP:
                    continue
                path = scratch / f"m{count}.{fmt}"
                writer(path, triangles)
                seconds, rss, error = ours(path, scratch / "out")
                peer = assimp(path)
                size = path.stat().st_size
                net = max(seconds - float(idle_s), 0.01)  # the child's start-up is noise below this
                extra = max(rss - int(idle_kb) * 1024, 0)
                print(f"{fmt:6} {count:8} {size / 2**20:7.1f} {seconds:7.2f} {1 / net:8.2f} {peer:9.3f} "
                      f"{net / peer if peer else float('nan'):6.2f} {rss / 2**20:9.1f} {extra / size:8.2f}"
                      + (f"  {error}" if error else ""))
                path.unlink()
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
