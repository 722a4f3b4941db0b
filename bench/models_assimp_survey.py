"""Every model file of the real sets the benches fetch (assimp-testmodels and cura from
mesh_views_bench.py's cache, the fetch_mesh.sh and fetch_mesh3.sh trees), converted in one
run with assimp beside it: files converted and refusals by message, each refusal marked with
whether `assimp info` reads the file, and the silhouette agreement of each page with the
geometry `assimp export` writes (mesh_real.py's measure; STL pages are cross-sections and are
left out of it).

Run: PYTHONPATH=python /usr/bin/python3 bench/models_assimp_survey.py [--no-silhouettes]
         [--suffixes .x3d,.wrl] [--json per-file.json]
--suffixes keeps only files of those suffixes; --json writes each file's result (message or
page hash, and silhouette agreement) so that two builds can be compared file by file.
Needs assimp-utils, librsvg2-bin and python3-pil. Scratch goes to a temporary folder.
"""

import argparse
import collections
import hashlib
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
    parser.add_argument("--suffixes", help="comma-separated suffixes to keep, e.g. .x3d,.wrl")
    parser.add_argument("--json", type=pathlib.Path, help="write each file's result here")
    args = parser.parse_args()
    keep = set(args.suffixes.lower().split(",")) if args.suffixes else SUFFIXES
    files = sorted(p for root in ROOTS if root.exists() for p in root.rglob("*")
                   if p.is_file() and p.suffix.lower() in SUFFIXES and p.suffix.lower() in keep)
    refusals, scores = collections.Counter(), []
    per_file = {}
    peer_reads = collections.Counter()
    scratch = pathlib.Path(tempfile.mkdtemp())
    try:
        for k, path in enumerate(files):
            out = scratch / f"out{k}"
            report, error, _ = mesh_real.convert(path, out)
            if error:
                per_file[str(path)] = {"error": error}
                refusals[error] += 1
                faces, _, _ = mesh_real.assimp_info(path)
                if faces:
                    peer_reads[error] += 1
                    print(f"assimp reads ({faces} faces), we refuse: {path}: {error}")
            else:
                page = out / report["pages"][0]["svg"]
                per_file[str(path)] = {"page": hashlib.sha256(page.read_bytes()).hexdigest()}
            if not error and not args.no_silhouettes and path.suffix.lower() != ".stl":
                ours = mesh_real.our_silhouette(page, scratch)
                peer = mesh_real.peer_silhouette(path, scratch, path.suffix.lower() in Y_UP)
                if ours and peer:
                    scores.append((mesh_real.iou(ours, peer), str(path)))
                    per_file[str(path)]["silhouette"] = scores[-1][0]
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
    if args.json:
        args.json.write_text(json.dumps(per_file, indent=1, sort_keys=True))


if __name__ == "__main__":
    main()
