#!/usr/bin/env python3
"""Real point clouds (fetched by bench/fetch_points.sh) through lanternquill and Open3D: per
file our result (pages, drawn points, or the error), Open3D's point count where it reads the
format, and the fidelity score: points we drew over min(Open3D's count, 200000), the most a
page holds (mesh pages, drawn as faces, are listed without a score). Prints a table, the failures by message and the worst files.

    bench/points_real.py [--files DIR]
"""

import argparse
import collections
import json
import pathlib
import re
import subprocess
import sys
import tempfile

from lanternquill import _native

FILES = pathlib.Path.home() / ".cache/lanternquill-bench/points/files"
OPEN3D = "import sys, open3d as o3d; print(len(o3d.io.read_point_cloud(sys.argv[1]).points))"
EXTS = {".ply", ".xyz", ".pts", ".ptx", ".pcd", ".las", ".laz", ".e57"}


def ours(path):
    with tempfile.TemporaryDirectory() as out:
        try:
            report = json.loads(_native._convert_json(str(path), out))
        except Exception as err:  # the converter's error names the format
            return {"error": re.sub(r"\d+", "N", str(err))[:120]}
        drawn = faces = 0
        for page in report["pages"]:
            svg = (pathlib.Path(out) / page["svg"]).read_text(encoding="utf-8")
            drawn += len(re.findall(r"a2\.5 2\.5 0 1 0 5 0", svg))
            faces += svg.count('data-content-kind="ply-face"')
        return {"pages": len(report["pages"]), "drawn": drawn, "faces": faces, "warnings": report["warnings"]}


def peer_count(path):
    if path.suffix.lower() not in (".ply", ".xyz", ".pts", ".pcd"):
        return None
    try:
        out = subprocess.run([sys.executable, "-c", OPEN3D, str(path)], capture_output=True, text=True, timeout=120)
        return int(out.stdout.split()[-1]) if out.returncode == 0 and out.stdout.split() else None
    except (subprocess.TimeoutExpired, ValueError):
        return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--files", type=pathlib.Path, default=FILES)
    args = ap.parse_args()
    files = sorted(p for p in args.files.rglob("*") if p.suffix.lower() in EXTS)
    failures = collections.Counter()
    scores = []
    for path in files:
        us = ours(path)
        theirs = peer_count(path)
        score = None
        if "drawn" in us and theirs and not us["faces"]:
            score = us["drawn"] / min(theirs, 200000)
            scores.append((score, path.name))
        if "error" in us:
            failures[us["error"]] += 1
        shown = us.get("error") or f"{us['pages']} page(s), {us['drawn']} points, {us['faces']} faces"
        print(f"{path.name[:48]:<48} {shown[:70]:<70} open3d={theirs} score={score if score is None else round(score, 3)}")
    print(f"\n{len(files)} files, {sum(failures.values())} failures")
    for message, n in failures.most_common():
        print(f"  {n} x {message}")
    if scores:
        print(f"mean score {sum(s for s, _ in scores) / len(scores):.3f} over {len(scores)} files; worst:")
        for s, name in sorted(scores)[:5]:
            print(f"  {s:.3f} {name}")


if __name__ == "__main__":
    main()
