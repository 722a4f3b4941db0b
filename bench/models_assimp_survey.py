"""Every model file of the real sets the benches fetch (assimp-testmodels and cura from
mesh_views_bench.py's cache, the fetch_mesh.sh and fetch_mesh3.sh trees), converted in one
run with assimp beside it: files converted and refusals by message, each refusal marked with
whether `assimp info` reads the file, and the silhouette agreement of each page with the
geometry `assimp export` writes (mesh_real.py's measure; STL pages are cross-sections and are
left out of it).

Run: PYTHONPATH=python /usr/bin/python3 bench/models_assimp_survey.py [--no-silhouettes]
Needs assimp-utils, librsvg2-bin and python3-pil. Scratch goes to a temporary folder.
"""

import argparse
import collections
import json
import pathlib
import shutil
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import mesh_real  # noqa: E402

CACHE = pathlib.Path.home() / ".cache/lanternquill-bench"
ROOTS = [CACHE / "mesh-views/assimp-testmodels", CACHE / "mesh-views/cura", CACHE / "mesh/files", CACHE / "mesh3"]
SUFFIXES = {".dae", ".obj", ".stl", ".ply", ".off", ".glb", ".gltf", ".3mf", ".x3d", ".wrl", ".vrml"}
Y_UP = {".dae", ".obj", ".glb", ".gltf", ".x3d", ".wrl", ".vrml"}  # as assimp exports them


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--no-silhouettes", action="store_true")
    args = parser.parse_args()
    files = sorted(p for root in ROOTS if root.exists() for p in root.rglob("*")
                   if p.is_file() and p.suffix.lower() in SUFFIXES)
    refusals, scores = collections.Counter(), []
    peer_reads = collections.Counter()
    scratch = pathlib.Path(tempfile.mkdtemp())
    try:
        for k, path in enumerate(files):
            out = scratch / f"out{k}"
            report, error, _ = mesh_real.convert(path, out)
            if error:
                refusals[error] += 1
                faces, _, _ = mesh_real.assimp_info(path)
                if faces:
                    peer_reads[error] += 1
                    print(f"assimp reads ({faces} faces), we refuse: {path}: {error}")
            elif not args.no_silhouettes and path.suffix.lower() != ".stl":
                ours = mesh_real.our_silhouette(out / report["pages"][0]["svg"], scratch)
                peer = mesh_real.peer_silhouette(path, scratch, path.suffix.lower() in Y_UP)
                if ours and peer:
                    scores.append((mesh_real.iou(ours, peer), str(path)))
            shutil.rmtree(out, ignore_errors=True)
    finally:
        shutil.rmtree(scratch)
    print(f"{len(files)} files, {len(files) - sum(refusals.values())} converted")
    for message, n in refusals.most_common():
        print(f"  {n:4d} {message}  (assimp reads {peer_reads[message]})")
    if scores:
        scores.sort()
        print(f"silhouette agreement over {len(scores)} pages: median {scores[len(scores) // 2][0]:.3f}")
        for score, path in scores[:10]:
            print(f"  {score:.3f} {path}")


if __name__ == "__main__":
    main()
