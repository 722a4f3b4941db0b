"""Real simulation meshes through the simulation entry, with meshio, gmsh and python3-vtk9 as
peers in the same run.

Inputs (bench/fetch_sim.sh): the sfepy meshes (legacy VTK, Gmsh 2.2, .geo files that gmsh
meshes into MSH 4.1), every Gmsh file re-saved by gmsh as MSH 2.2/4.0/4.1 text and binary,
the OpenFOAM tutorial surfaces (.vtk), VTK XML files written by python3-vtk9 (default
appended, ascii, inline binary, raw appended) and by meshio from the legacy files, and the
OpenFOAM tutorial field files and the tutorials' ready polyMesh folders (each copied into a
case of its own with a .foam marker).

Per file: our conversion (time, error by message), meshio's read time and counts, and an
ink agreement: the mesh cells of our page against the cells meshio read, both drawn in plan
view, cropped to their ink and compared as masks (intersection over union).

Run: bench/fetch_sim.sh && PYTHONPATH=python python3 bench/sim_real.py [--max N] [--keep DIR]
"""

import argparse
import collections
import gzip
import io
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

from lanternquill import _native

ROOT = pathlib.Path.home() / ".cache/lanternquill-bench/sim"
SIZE = 160


def run(cmd, timeout=120):
    try:
        done = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
        return done.returncode, done.stdout + done.stderr
    except subprocess.TimeoutExpired:
        return -1, "timeout"


def prepare(scratch):
    """(kind, path, source) of every input, written under scratch."""
    files = []
    sfepy = ROOT / "sfepy"
    msh = []
    for f in sorted(sfepy.iterdir()):
        short = f.name.replace("usr_lib_python3_dist-packages_sfepy_meshes_", "")
        if f.suffix == ".vtk":
            files.append(("vtk", f, "python3-sfepy"))
        elif f.suffix == ".msh":
            files.append(("msh", f, "python3-sfepy"))
            msh.append((f, "python3-sfepy"))
        elif f.suffix == ".geo":
            out = scratch / (short[:-4] + ".geo41.msh")
            code, _ = run(["gmsh", "-2", str(f), "-o", str(out)], timeout=60)
            if code == 0 and out.exists():
                files.append(("msh", out, "python3-sfepy .geo meshed by gmsh -2"))
                msh.append((out, "python3-sfepy .geo meshed by gmsh -2"))
    for f, source in msh:
        for fmt, binary in (("msh22", False), ("msh22", True), ("msh40", False), ("msh40", True), ("msh41", True)):
            out = scratch / f"{f.stem}.{fmt}{'b' if binary else ''}.msh"
            cmd = ["gmsh", str(f), "-0", "-format", fmt, "-o", str(out)] + (["-bin"] if binary else [])
            code, _ = run(cmd, timeout=60)
            if code == 0 and out.exists():
                files.append(("msh", out, f"{source}, re-saved by gmsh -format {fmt}{' -bin' if binary else ''}"))
    for f in sorted((ROOT / "openfoam").rglob("*.vtk*")):
        if f.name.endswith(".vtk.gz"):
            out = scratch / (f.name[:-3])
            out.write_bytes(gzip.decompress(f.read_bytes()))
            files.append(("vtk", out, "openfoam-examples (gunzipped)"))
        elif f.suffix == ".vtk":
            files.append(("vtk", f, "openfoam-examples"))
    legacy = [p for k, p, _ in files if k == "vtk"]
    import vtk
    for f in legacy:
        reader = vtk.vtkDataSetReader()
        reader.SetFileName(str(f))
        reader.Update()
        data = reader.GetOutput()
        if data is None or data.GetNumberOfPoints() == 0:
            continue
        ext = {"vtkUnstructuredGrid": "vtu", "vtkPolyData": "vtp", "vtkStructuredGrid": "vts",
               "vtkRectilinearGrid": "vtr", "vtkImageData": "vti", "vtkStructuredPoints": "vti"}.get(data.GetClassName())
        if not ext:
            continue
        for mode in ("default", "ascii", "binary", "raw"):
            out = scratch / f"{f.stem}.{mode}.{ext}"
            writer = vtk.vtkXMLDataSetWriter()
            writer.SetFileName(str(out))
            writer.SetInputData(data)
            if mode == "ascii":
                writer.SetDataModeToAscii()
            elif mode == "binary":
                writer.SetDataModeToBinary()
            elif mode == "raw":
                writer.SetDataModeToAppended()
                writer.EncodeAppendedDataOff()
            if writer.Write():
                files.append(("vtkxml", out, f"legacy file written by python3-vtk9 ({mode})"))
    import meshio
    for f in legacy:
        try:
            m = meshio.read(f)
            out = scratch / f"{f.stem}.meshio.vtu"
            meshio.write(out, m)
            files.append(("vtkxml", out, "legacy file written by meshio"))
        except BaseException:  # meshio exits on some legacy files it cannot read
            pass
    for f in sorted((ROOT / "openfoam").rglob("*")):
        if f.is_file() and re.search(r"/0(\.orig)?/", str(f)) and f.suffix != ".gz":
            head = f.read_bytes()[:4096]
            if b"FoamFile" in head and b"internalField" in head:
                files.append(("field", f, "openfoam-examples"))
    return files


def polymesh_cases(scratch):
    """Each polyMesh folder of the tutorials as a case of its own under scratch, with its
    .foam marker: (folder name, marker, source)."""
    cases = []
    for n, poly in enumerate(sorted((ROOT / "openfoam").rglob("polyMesh"))):
        if not poly.is_dir() or not any(poly.glob("faces*")):
            continue
        case = scratch / f"case{n}"
        shutil.copytree(poly, case / "constant" / "polyMesh")
        marker = case / "case.foam"
        marker.write_text("")
        cases.append((str(poly.relative_to(ROOT / "openfoam")), marker, "openfoam-examples"))
    return cases


def ours(path, out):
    out.mkdir()
    t0 = time.perf_counter()
    try:
        report = json.loads(_native._convert_json(str(path), str(out)))
    except Exception as exc:
        return time.perf_counter() - t0, str(exc), None
    elapsed = time.perf_counter() - t0
    svg = (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")
    return elapsed, None, svg


def our_mask(svg):
    from PIL import Image
    group = re.search(r'<g id="mesh-cells".*?</g>', svg, re.S)
    if not group:
        return None
    head = re.match(r"(<\?xml[^>]*>\s*)?<svg[^>]*>", svg).group(0)
    png = subprocess.run(["rsvg-convert", "-w", "600"], input=(head + group.group(0) + "</svg>").encode(),
                         capture_output=True).stdout
    if not png:  # rsvg-convert refuses some very large pages
        return None
    img = Image.open(io.BytesIO(png)).convert("RGBA").split()[-1]
    return crop(img.point(lambda a: 255 if a > 0 else 0))


def peer_mask(mesh):
    from PIL import Image, ImageDraw
    pts = mesh.points
    xs, ys = pts[:, 0], pts[:, 1]
    w = max(float(xs.max() - xs.min()), 1e-12)
    h = max(float(ys.max() - ys.min()), 1e-12)
    scale = 600 / max(w, h)
    img = Image.new("L", (int(w * scale) + 3, int(h * scale) + 3), 0)
    draw = ImageDraw.Draw(img)

    def p(i):
        return (float(xs[i] - xs.min()) * scale + 1, float(ys.max() - ys[i]) * scale + 1)

    faces = {"triangle", "quad", "polygon", "triangle6", "quad8", "quad9", "triangle7"}
    for block in mesh.cells:
        if block.type == "vertex":
            continue
        for cell in block.data:
            corners = [p(i) for i in cell[: {"triangle6": 3, "triangle7": 3, "quad8": 4, "quad9": 4}.get(block.type,
                                                                                                   len(cell))]]
            if block.type in faces and len(corners) >= 3:
                draw.polygon(corners, fill=255, outline=255)
            else:
                draw.line(corners, fill=255, width=1)
    return crop(img)


def crop(img):
    box = img.getbbox()
    if not box:
        return None
    return img.crop(box).resize((SIZE, SIZE))


def iou(a, b):
    import numpy as np
    x, y = np.array(a) > 0, np.array(b) > 0
    union = (x | y).sum()
    return float((x & y).sum() / union) if union else 1.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--max", type=int, default=0)
    ap.add_argument("--keep", type=pathlib.Path)
    args = ap.parse_args()
    import meshio
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="sim-real-"))
    try:
        files = prepare(scratch)
        files += [("case", marker, source) for _, marker, source in polymesh_cases(scratch)]
        if args.max:
            files = files[: args.max]
        sources = collections.Counter((k, s) for k, _, s in files)
        failures = collections.Counter()
        rows = []
        times = collections.defaultdict(lambda: [0.0, 0.0, 0])
        for n, (kind, path, source) in enumerate(files):
            elapsed, error, svg = ours(path, scratch / f"out{n}")
            row = {"kind": kind, "file": str(path), "source": source, "ours_s": elapsed, "error": error}
            if error:
                failures[(kind, re.sub(r"\d+", "N", error))] += 1
            if kind == "case" and not error:
                row["edges"] = svg.count(" L ")
            if kind not in ("field", "case"):
                t0 = time.perf_counter()
                try:
                    mesh = meshio.read(path)
                    row["meshio_s"] = time.perf_counter() - t0
                    row["points"] = len(mesh.points)
                    row["cells"] = sum(len(b.data) for b in mesh.cells)
                except BaseException as exc:  # meshio exits on some legacy files it cannot read
                    mesh, row["meshio_error"] = None, str(exc)[:120]
                if mesh is not None and not error:
                    t = times[kind]
                    t[0] += elapsed
                    t[1] += row["meshio_s"]
                    t[2] += 1
                    a, b = our_mask(svg), peer_mask(mesh) if len(mesh.points) else None
                    if a is not None and b is not None:
                        row["iou"] = iou(a, b)
            rows.append(row)
            shutil.rmtree(scratch / f"out{n}", ignore_errors=True)
        print("files by kind and source:")
        for (k, s), c in sorted(sources.items()):
            print(f"  {c:5d} {k:7s} {s}")
        print("failures by message:")
        for (k, m), c in failures.most_common():
            print(f"  {c:5d} {k:7s} {m[:150]}")
        for kind in ("vtk", "vtkxml", "msh", "field", "case"):
            mine = [r for r in rows if r["kind"] == kind]
            ok = sum(1 for r in mine if not r["error"])
            scored = [r["iou"] for r in mine if "iou" in r]
            line = f"{kind}: {ok}/{len(mine)} converted"
            if scored:
                scored.sort()
                line += f"; ink IoU median {scored[len(scored) // 2]:.3f}, min {scored[0]:.3f}, " \
                        f"{sum(1 for s in scored if s >= 0.8)}/{len(scored)} at 0.8 or more"
            t = times.get(kind)
            if t and t[1]:
                line += f"; our page time / meshio read time = {t[0] / t[1]:.2f} over {t[2]} files"
            print(line)
        for r in rows:
            if r["kind"] == "case":
                print(f"  case {r['file']}: {r['error'] or 'converted'} in {r['ours_s']:.2f} s")
        worst = sorted((r for r in rows if "iou" in r), key=lambda r: r["iou"])[:8]
        print("lowest ink agreement:")
        for r in worst:
            print(f"  {r['iou']:.3f} {r['file']} ({r.get('points')} points, {r.get('cells')} cells)")
        if args.keep:
            args.keep.mkdir(parents=True, exist_ok=True)
            (args.keep / "rows.json").write_text(json.dumps(rows, indent=1))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
