"""Real mesh models through the mesh readers, with assimp (and meshio for OFF) as peers in
the same run: failures by message, face counts against the peer's, conversion time against
`assimp info` load time, and the silhouette agreement of our rasterised page with a peer
silhouette drawn from the geometry assimp loads (projected with the same isometric view,
ink boxes scaled to one size, intersection over union).

The models come from bench/fetch_mesh.sh (STL and AMF of the openscad test data, OFF and
STL of the CGAL demo data, VRML of the KiCad 3D package and of FreeCAD). OBJ, glTF, GLB,
COLLADA and X3D inputs are made from a sample of those with `assimp export`. The STL page
is a cross-section, not an isometric view, so STL files are scored by counts only; their
OBJ/GLB/... exports carry the isometric comparison.

Run: bench/fetch_mesh.sh && PYTHONPATH=python /usr/bin/python3 bench/mesh_real.py [--max N]
Needs assimp-utils, python3-meshio, librsvg2-bin and python3-pil. Scratch goes to a
temporary folder that is removed at the end.
"""

import argparse
import collections
import json
import math
import pathlib
import re
import shutil
import statistics
import subprocess
import tempfile
import time

from PIL import Image, ImageDraw

from lanternquill import _native

FILES = pathlib.Path.home() / ".cache/lanternquill-bench/mesh/files"
COS30, SIN30 = math.cos(math.pi / 6), 0.5
PANEL = (15, 23, 42)
SIDE = 160


def run(cmd, timeout=300):
    started = time.perf_counter()
    done = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    return done.returncode, done.stdout + done.stderr, time.perf_counter() - started


def assimp_info(path):
    code, text, seconds = run(["assimp", "info", str(path)])
    took = re.search(r"import took approx\. ([\d.e-]+) seconds", text)
    faces = re.search(r"^Faces:\s+(\d+)", text, re.M)
    if code != 0 or not faces:
        return None, None, (text.strip().splitlines() or ["assimp failed"])[-1][:120]
    return int(faces.group(1)), float(took.group(1)) if took else seconds, None


def meshio_faces(path):
    import meshio
    try:
        mesh = meshio.read(path)
    except BaseException as error:  # the peer's own failures (some exit) are reported, not raised
        return None, str(error)[:120]
    return sum(len(block.data) for block in mesh.cells if block.type != "vertex"), None


def obj_geometry(path):
    points, faces = [], []
    for line in path.read_text(errors="replace").splitlines():
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "v" and len(parts) >= 4:
            points.append(tuple(float(v) for v in parts[1:4]))
        elif parts[0] == "f":
            face = []
            for token in parts[1:]:
                i = int(token.split("/")[0])
                face.append(i - 1 if i > 0 else len(points) + i)
            faces.append(face)
    return points, faces


def peer_silhouette(path, scratch, y_up):
    """The peer's geometry (assimp, exported as OBJ with node transforms applied), drawn
    filled in our isometric projection, cropped to its ink and scaled to SIDE x SIDE."""
    out = scratch / "peer.obj"
    code, text, _ = run(["assimp", "export", str(path), str(out), "-fobj"])
    if code != 0 or not out.exists():
        return None
    points, faces = obj_geometry(out)
    out.unlink()
    if y_up:
        points = [(x, -z, y) for x, y, z in points]
    projected = [((y - x) * COS30, (x + y) * SIN30 - z) for x, y, z in points]
    if not projected:
        return None
    xs, ys = [p[0] for p in projected], [p[1] for p in projected]
    span = max(max(xs) - min(xs), max(ys) - min(ys)) or 1
    size = 600
    image = Image.new("L", (size + 2, size + 2), 0)
    draw = ImageDraw.Draw(image)
    for face in faces:
        if len(face) >= 3 and all(0 <= i < len(projected) for i in face):
            draw.polygon([((projected[i][0] - min(xs)) / span * size, (projected[i][1] - min(ys)) / span * size)
                          for i in face], fill=255, outline=255)
    return normalised(image)


def normalised(mask):
    box = mask.getbbox()
    if not box:
        return None
    return mask.crop(box).resize((SIDE, SIDE), Image.NEAREST)


def our_silhouette(svg_path, scratch):
    png = scratch / "ours.png"
    code, _, _ = run(["rsvg-convert", "-w", "600", str(svg_path), "-o", str(png)])
    if code != 0:
        return None
    image = Image.open(png).convert("RGB")
    png.unlink()
    # Ink is whatever differs from the dark panel and the white page behind it; the outer
    # two pixels are left out, where the panel's edge is blended with the page.
    mask = Image.new("L", image.size, 0)
    pixels, out = image.load(), mask.load()
    for y in range(2, image.size[1] - 2):
        for x in range(2, image.size[0] - 2):
            r, g, b = pixels[x, y]
            if abs(r - PANEL[0]) + abs(g - PANEL[1]) + abs(b - PANEL[2]) > 24 and (r, g, b) != (255, 255, 255):
                out[x, y] = 255
    return normalised(mask)


def iou(a, b):
    da, db = a.load(), b.load()
    both = either = 0
    for y in range(SIDE):
        for x in range(SIDE):
            p, q = da[x, y], db[x, y]
            both += bool(p and q)
            either += bool(p or q)
    return both / either if either else 1.0


def convert(path, out):
    out.mkdir()
    started = time.perf_counter()
    try:
        report = json.loads(_native._convert_json(str(path), str(out)))
    except Exception as error:  # a failure is a result of this bench
        return None, f"{type(error).__name__}: {error}"[:160], time.perf_counter() - started
    return report, None, time.perf_counter() - started


def drawn_faces(svg):
    triangles = re.search(r"Triangles: (\d+)", svg)
    if triangles:  # the STL cross-section page counts the triangles it read
        return int(triangles.group(1))
    group = re.search(r'data-semantic-role="[a-z]+:mesh">(.*?)</g>', svg, re.S)
    return group.group(1).count("<path") if group else 0


def exports(sources, scratch):
    """OBJ, GLB, glTF, COLLADA and X3D files made by assimp from the given sources."""
    made = []
    for source in sources:
        for suffix, fmt in (("obj", "obj"), ("glb", "glb2"), ("gltf", "gltf2"), ("dae", "collada"), ("x3d", "x3d")):
            target = scratch / "exports" / f"{source.stem}.{suffix}"
            target.parent.mkdir(exist_ok=True)
            code, _, _ = run(["assimp", "export", str(source), str(target), f"-f{fmt}"])
            if code == 0 and target.exists():
                made.append(("assimp-export-" + source.parent.name, target))
    return made


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--max", type=int, default=0, help="at most this many files per package")
    parser.add_argument("--exports", type=int, default=12, help="sources exported to the other formats")
    args = parser.parse_args()
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="mesh-real-"))
    try:
        inputs = []
        for package in sorted(FILES.iterdir()):
            files = sorted(p for p in package.iterdir() if p.is_file())
            inputs += [(package.name, p) for p in (files[:args.max] if args.max else files)]
        sources = [p for _, p in inputs if p.suffix.lower() in (".stl", ".off")]
        sources = sorted(sources, key=lambda p: p.stat().st_size)[::max(1, len(sources) // args.exports)][:args.exports]
        inputs += exports(sources, scratch)
        rows, failures = [], collections.Counter()
        for n, (package, path) in enumerate(inputs):
            report, error, ours = convert(path, scratch / f"out{n}")
            suffix = path.suffix.lower().lstrip(".")
            peer_faces, peer_time, peer_error = (None, None, None)
            if suffix == "off":
                peer_faces, peer_error = meshio_faces(path)
                assimp_faces, peer_time, _ = assimp_info(path)
            elif suffix != "wrl":
                peer_faces, peer_time, peer_error = assimp_info(path)
            row = {"package": package, "file": path.name, "format": suffix, "bytes": path.stat().st_size,
                   "ours_s": ours, "peer_s": peer_time, "peer_faces": peer_faces, "peer_error": peer_error}
            if error:
                failures[re.sub(r"\d+", "N", error)] += 1
                row["error"] = error
            else:
                svg_path = scratch / f"out{n}" / report["pages"][0]["svg"]
                svg = svg_path.read_text()
                row["faces"] = drawn_faces(svg)
                if suffix not in ("stl", "wrl") and peer_faces is not None:
                    peer = peer_silhouette(path, scratch, y_up=suffix in ("glb", "gltf"))
                    mine = our_silhouette(svg_path, scratch)
                    if peer is not None and mine is not None:
                        row["iou"] = iou(peer, mine)
            shutil.rmtree(scratch / f"out{n}")
            rows.append(row)
        print_summary(rows, failures)
    finally:
        shutil.rmtree(scratch)


def print_summary(rows, failures):
    by_format = collections.defaultdict(list)
    for row in rows:
        by_format[row["format"]].append(row)
    print(f"{'format':7} {'files':>5} {'ok':>4} {'faces=peer':>10} {'iou med':>8} {'iou min':>8} {'ours s':>8} "
          f"{'assimp s':>9} {'ratio':>6}")
    for fmt, group in sorted(by_format.items()):
        ok = [r for r in group if "error" not in r]
        counted = [r for r in ok if r["peer_faces"] is not None]
        same = sum(1 for r in counted if r["faces"] == r["peer_faces"])
        ious = [r["iou"] for r in ok if "iou" in r]
        ours = sum(r["ours_s"] for r in group)
        peer = sum(r["peer_s"] for r in group if r["peer_s"])
        timed = [r for r in group if r["peer_s"]]
        ratio = sum(r["ours_s"] for r in timed) / peer if peer else float("nan")
        print(f"{fmt:7} {len(group):5} {len(ok):4} {f'{same}/{len(counted)}':>10} "
              f"{statistics.median(ious) if ious else float('nan'):8.3f} {min(ious) if ious else float('nan'):8.3f} "
              f"{ours:8.2f} {peer:9.2f} {ratio:6.2f}")
    print("\nfailures by message:")
    for message, count in failures.most_common():
        print(f"  {count:4}  {message}")
    print("\nlowest silhouette agreement:")
    for row in sorted((r for r in rows if "iou" in r), key=lambda r: r["iou"])[:8]:
        print(f"  {row['iou']:.3f}  {row['package']}/{row['file']}  faces {row['faces']} peer {row['peer_faces']}")
    print("\nface counts that differ from the peer:")
    for row in [r for r in rows if "faces" in r and r["peer_faces"] is not None and r["faces"] != r["peer_faces"]][:12]:
        print(f"  {row['package']}/{row['file']}: ours {row['faces']}, peer {row['peer_faces']}")
    print("\npeer failures:")
    for row in [r for r in rows if r["peer_error"]][:10]:
        print(f"  {row['package']}/{row['file']}: {row['peer_error']}")
    slow = sorted(rows, key=lambda r: -r["ours_s"])[:5]
    print("\nslowest:")
    for row in slow:
        print(f"  {row['ours_s']:.3f}s ({row['bytes']} bytes)  {row['package']}/{row['file']}  assimp {row['peer_s']}")


if __name__ == "__main__":
    main()
