#!/usr/bin/env python3
"""Point-cloud bench: real clouds grown to 10^5 ... 10^8 points, our pages per second and
peak memory against the peers' read times in one run, as ratios.

The base cloud is a real file nobody here wrote (by default the largest PLY or XYZ of the
CGAL demo data, fetched by bench/fetch_points.sh); it is tiled with offsets to each size and
written as binary PCD, LAS 1.2 (format 0), binary PLY and, up to 10^6 points, XYZ text. Each
file is converted by lanternquill in a fresh process (wall time and peak RSS of that process)
and read by the peers that know the format: Open3D (read_point_cloud), PCL (pcl_pcd2ply) and
CloudCompare (open and save as PLY). A ratio above 1 means we are faster than the peer.

    bench/points_bench.py [--max-exp 8] [--work /tmp/NAME/points-bench] [--json out.json]
"""

import argparse
import json
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import time

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parent.parent
FILES = pathlib.Path.home() / ".cache/lanternquill-bench/points/files"

# Both in-process timings leave out the interpreter's start and the module imports.
CONVERT = """
import json, sys, time
from lanternquill import _native
start = time.perf_counter()
json.loads(_native._convert_json(sys.argv[1], sys.argv[2], max_input_bytes=1 << 32))
elapsed = time.perf_counter() - start
# VmHWM is this process's own peak; ru_maxrss would count the forking parent's pages too.
hwm = next(l for l in open("/proc/self/status") if l.startswith("VmHWM")).split()[1]
print(hwm, elapsed)
"""

OPEN3D = """
import sys, time
import open3d as o3d
start = time.perf_counter()
n = len(o3d.io.read_point_cloud(sys.argv[1]).points)
print(time.perf_counter() - start)
"""


def base_cloud(path):
    if path.suffix.lower() == ".ply":
        import open3d as o3d
        return np.asarray(o3d.io.read_point_cloud(str(path)).points, dtype=np.float64)
    rows = []
    for line in path.read_text(errors="replace").splitlines():
        parts = line.replace(",", " ").split()
        if len(parts) >= 3:
            try:
                rows.append([float(v) for v in parts[:3]])
            except ValueError:
                continue
    return np.asarray(rows, dtype=np.float64)


def grow_chunks(base, n):
    """The base cloud tiled on a square grid of copies up to n points, one copy at a time."""
    reps = -(-n // len(base))
    extent = base.max(axis=0) - base.min(axis=0) + 1e-9
    side = int(np.ceil(np.sqrt(reps)))
    left = n
    for k in range(reps):
        tile = base + np.array([(k % side) * extent[0] * 1.1, (k // side) * extent[1] * 1.1, 0.0])
        yield tile[:left]
        left -= len(tile[:left])


def grow(base, n):
    return np.concatenate(list(grow_chunks(base, n)))


def write_pcd(path, pts):
    n = len(pts)
    head = (f"VERSION .7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH {n}\nHEIGHT 1\n"
            f"VIEWPOINT 0 0 0 1 0 0 0\nPOINTS {n}\nDATA binary\n").encode()
    with open(path, "wb") as f:
        f.write(head)
        f.write(pts.astype("<f4").tobytes())


def write_ply(path, pts):
    head = (f"ply\nformat binary_little_endian 1.0\nelement vertex {len(pts)}\nproperty float x\n"
            "property float y\nproperty float z\nend_header\n").encode()
    with open(path, "wb") as f:
        f.write(head)
        f.write(pts.astype("<f4").tobytes())


def write_las(path, chunks, n, lo):
    scale = 0.001
    head = bytearray(227)
    head[0:4] = b"LASF"
    head[24], head[25] = 1, 2
    struct.pack_into("<HIIBHI", head, 94, 227, 227, 0, 0, 20, n)
    struct.pack_into("<3d3d", head, 131, scale, scale, scale, *lo)
    with open(path, "wb") as f:
        f.write(head)
        for pts in chunks:
            rec = np.zeros(len(pts), dtype=[("xyz", "<i4", 3), ("rest", "V8")])
            rec["xyz"] = np.round((pts - lo) / scale).astype("<i4")
            f.write(rec.tobytes())


def write_xyz(path, pts):
    np.savetxt(path, pts, fmt="%.6f")


def timed(cmd, cwd=None, env=None):
    """(seconds, peak RSS in MiB, return code) of one process: the seconds it prints on its
    last line when it does (in-process timing), else its wall time."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    rc = os.waitstatus_to_exitcode(status)
    words = out.decode(errors="replace").split()
    peak = usage.ru_maxrss / 1024
    if cmd[0] == sys.executable and rc == 0 and words:
        elapsed = float(words[-1])
        if len(words) >= 2 and words[-2].isdigit():
            peak = int(words[-2]) / 1024
    return elapsed, peak, rc


def ours(path, work):
    out = work / "pages"
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir()
    env = dict(os.environ, PYTHONPATH=str(ROOT / "python"))
    t, rss, rc = timed([sys.executable, "-c", CONVERT, str(path), str(out)], env=env)
    pages = len(list(out.glob("*.svg")))
    shutil.rmtree(out, ignore_errors=True)
    return {"seconds": t, "peak_mib": rss, "ok": rc == 0, "pages": pages}


def peers(path, fmt, work):
    result = {}
    if fmt in ("pcd", "ply", "xyz"):
        t, rss, rc = timed([sys.executable, "-c", OPEN3D, str(path)])
        if rc == 0:
            result["open3d"] = t
    if fmt == "pcd" and shutil.which("pcl_pcd2ply"):
        t, _, rc = timed(["pcl_pcd2ply", str(path), str(work / "pcl.ply")])
        if rc == 0:
            result["pcl"] = t
        (work / "pcl.ply").unlink(missing_ok=True)
    if fmt in ("ply", "xyz") and shutil.which("CloudCompare"):
        cc = work / "cc"
        shutil.rmtree(cc, ignore_errors=True)
        cc.mkdir()
        copy = cc / path.name
        os.link(path, copy)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        t, _, rc = timed(["CloudCompare", "-SILENT", "-NO_TIMESTAMP", "-O", str(copy), "-C_EXPORT_FMT", "PLY",
                          "-SAVE_CLOUDS"], env=env)
        if rc == 0:
            result["cloudcompare"] = t
        shutil.rmtree(cc, ignore_errors=True)
    return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--max-exp", type=int, default=8)
    ap.add_argument("--base", type=pathlib.Path)
    ap.add_argument("--work", type=pathlib.Path, default=pathlib.Path("/tmp/points-bench"))
    ap.add_argument("--json", type=pathlib.Path)
    args = ap.parse_args()
    base_path = args.base or max((p for p in FILES.rglob("*") if p.suffix.lower() in (".ply", ".xyz")),
                                 key=lambda p: p.stat().st_size)
    base = base_cloud(base_path)
    args.work.mkdir(parents=True, exist_ok=True)
    writers = {"pcd": write_pcd, "las": None, "ply": write_ply, "xyz": write_xyz}
    rows = []
    print(f"base cloud {base_path.name}: {len(base)} points")
    print(f"{'points':>10} {'fmt':>4} {'MB':>8} {'ours s':>8} {'pages/s':>8} {'peak MiB':>9}  peers (peer s / ours s)")
    for exp in range(5, args.max_exp + 1):
        n = 10 ** exp
        # Only LAS goes to 10^8 points (2 GB): it is written copy by copy, never held whole.
        pts = grow(base, n) if exp <= 7 else None
        for fmt, write in writers.items():
            if pts is None and fmt != "las":
                continue
            if fmt == "xyz" and exp > 6:
                continue
            if fmt == "pcd" and n * 12 > 134217728:
                continue  # beyond the PCD point-data cap
            if fmt == "ply" and exp > 6:
                continue  # PLY clouds above 200000 points are refused, not sampled
            path = args.work / f"cloud{exp}.{fmt}"
            if fmt == "las":
                write_las(path, grow_chunks(base, n), n, base.min(axis=0))
            else:
                write(path, pts)
            size_mb = path.stat().st_size / 1e6
            us = ours(path, args.work)
            theirs = peers(path, fmt, args.work)
            path.unlink()
            ratios = {k: v / us["seconds"] for k, v in theirs.items()}
            rows.append({"points": n, "format": fmt, "megabytes": size_mb, "ours": us, "peers": theirs,
                         "ratios": ratios})
            peer_text = "  ".join(f"{k} {v:.3f}s x{ratios[k]:.2f}" for k, v in theirs.items())
            status = "" if us["ok"] else " (refused)"
            print(f"{n:>10} {fmt:>4} {size_mb:>8.1f} {us['seconds']:>8.3f} {us['pages'] / us['seconds']:>8.2f} "
                  f"{us['peak_mib']:>9.1f}  {peer_text}{status}", flush=True)
        del pts
    if args.json:
        args.json.write_text(json.dumps(rows, indent=1))
    shutil.rmtree(args.work, ignore_errors=True)


if __name__ == "__main__":
    main()
