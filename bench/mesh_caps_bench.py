"""Meshes past the old million-element caps, as the mesher writes them: a unit box meshed
into tetrahedra and a unit square into triangles at several -clscale values (MSH 4.1 text
and binary), each also written as zlib VTU through meshio. Per file: elements, what we draw
(sampled or not, joined paths), page elements and size, whether rsvg-convert opens the page,
cells against meshio's, and the turn-about speed against meshio's read (one warm-up, then
five rounds of [our conversion into a fresh folder; meshio.read], the median ratio).

Run: PYTHONPATH=python /usr/bin/python3 bench/mesh_caps_bench.py [--root DIR] [--quick]
Needs gmsh, python3-meshio and librsvg2-bin (Debian 12). The meshes are written under DIR
(default ~/.cache/lanternquill-bench/mesh-caps) and never committed.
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

GEOMETRY = {
    # 0.1: 919,357 elements (a minute of meshing); 0.07: about 2.7 million.
    "box": ('SetFactory("OpenCASCADE");\nBox(1) = {0,0,0,1,1,1};\n', "-3", (0.1, 0.07)),
    # 0.01: 1,161,512 elements (two minutes of meshing).
    "square": ('SetFactory("OpenCASCADE");\nRectangle(1) = {0,0,0,1,1};\n', "-2", (0.01,)),
}


def ours(f):
    """Seconds of our whole conversion of one file into a fresh folder."""
    with tempfile.TemporaryDirectory() as out:
        started = time.perf_counter()
        _native._convert_json(str(f), out)
        return time.perf_counter() - started


def meshio_read(f):
    """Seconds of meshio's read of one file (the peer)."""
    import meshio
    started = time.perf_counter()
    meshio.read(str(f))
    return time.perf_counter() - started


def mesh_files(root, quick):
    files = []
    for name, (geo, dim, scales) in GEOMETRY.items():
        source = root / f"{name}.geo"
        source.write_text(geo)
        for scale in scales[:1] if quick else scales:
            text, binary, vtu = (root / f"{name}-{scale}{suffix}" for suffix in (".msh", ".bin.msh", ".vtu"))
            if not text.exists():
                args = ["gmsh", dim, "-clscale", str(scale), str(source), "-format", "msh41", "-o", str(text)]
                subprocess.run(args, check=True, capture_output=True)
            if not binary.exists():
                args = ["gmsh", str(text), "-save", "-bin", "-format", "msh41", "-o", str(binary)]
                subprocess.run(args, check=True, capture_output=True)
            if not vtu.exists():
                import meshio
                meshio.write(str(vtu), meshio.read(str(text)), compression="zlib")
            files += [text, binary, vtu]
    return files


def page_of(path):
    out = pathlib.Path(tempfile.mkdtemp())
    try:
        report = json.loads(_native._convert_json(str(path), str(out)))
    except (OSError, ValueError, RuntimeError) as error:
        shutil.rmtree(out)
        return None, str(error)
    return report, out


def rsvg_opens(page):
    if not shutil.which("rsvg-convert"):
        return "no rsvg-convert"
    done = subprocess.run(["rsvg-convert", "-w", "400", "-o", str(page.with_suffix(".png")), str(page)],
                          capture_output=True)
    return "opens" if done.returncode == 0 else "refuses"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=str(pathlib.Path.home() / ".cache/lanternquill-bench/mesh-caps"))
    parser.add_argument("--quick", action="store_true", help="one scale per geometry")
    args = parser.parse_args()
    root = pathlib.Path(args.root)
    root.mkdir(parents=True, exist_ok=True)
    import meshio
    for path in mesh_files(root, args.quick):
        peer = meshio.read(str(path))
        cells = sum(len(block.data) for block in peer.cells)
        report, out = page_of(path)
        if report is None:
            print(f"{path.name}: {cells} meshio cells; refused: {out}")
            continue
        page = out / report["pages"][0]["svg"]
        svg = page.read_text(encoding="utf-8")
        notes = "; ".join(w for w in report["warnings"] if "sampled" in w or "joined" in w) or "drawn whole"
        elements = len(re.findall(r"<[A-Za-z]", svg))
        opened = rsvg_opens(page)
        shutil.rmtree(out)
        ours(path), meshio_read(path)
        ratio = statistics.median(ours(path) / meshio_read(path) for _ in range(5))
        print(f"{path.name} ({path.stat().st_size / 1e6:.1f} MB, {cells} meshio cells): {notes}; "
              f"{elements} elements, {len(svg) / 1e6:.1f} MB page, rsvg-convert {opened}; ours / meshio {ratio:.2f}")


if __name__ == "__main__":
    main()
