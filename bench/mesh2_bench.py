#!/usr/bin/env python3
"""Real STEP, 3MF and IFC files through the second mesh family, against the peers, in one run.

STEP (bench/fetch_mesh2.sh: KiCad and FreeCAD models) against gmsh: conversion time as a
ratio to gmsh's read, EDGE_CURVE instances against gmsh's curves, and the ink agreement of
our wireframe page with gmsh's meshed curves drawn in the same isometric projection. 3MF
(openscad test data, plus 3MF files written by our reverse writer) against assimp: time
ratio to assimp's import, triangle counts, and the silhouette agreement with assimp's
triangles drawn in the 3MF page projection. IFC: no package ships IFC models, so buildings
of growing size are generated here (walls and slabs as extrusions, furniture as mapped
triangulated face sets); web-ifc counts their instances, and our run reports pages per
second, peak memory, and the products drawn against the products with a representation.

usage: mesh2_bench.py [--limit N] [--scratch DIR]"""

import argparse
import json
import math
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "python"))
from lanternquill import _native  # noqa: E402

FILES = pathlib.Path.home() / ".cache/lanternquill-bench/mesh2/files"
WEB_IFC = pathlib.Path.home() / ".cache/lanternquill-bench/mesh2/npm/package"
C30, S30 = math.cos(math.pi / 6), 0.49999999999999994


def convert(path, scratch):
    out = pathlib.Path(tempfile.mkdtemp(dir=scratch))
    t = time.perf_counter()
    try:
        report = json.loads(_native._convert_json(str(path), str(out)))
        svg = (out / report["pages"][0]["svg"]).read_text()
        return time.perf_counter() - t, report, svg, None
    except Exception as e:  # noqa: BLE001 - the message is the figure
        return time.perf_counter() - t, None, None, str(e)
    finally:
        shutil.rmtree(out, ignore_errors=True)


def raster(svg, scratch, background):
    """Ink mask (pixels differing from the background) of a page, cropped and scaled."""
    from PIL import Image
    import numpy as np
    src = pathlib.Path(scratch) / "page.svg"
    png = pathlib.Path(scratch) / "page.png"
    # The caption is not geometry: leave it out of the ink.
    src.write_text(re.sub(r"<text[^>]*>.*?</text>", "", svg, flags=re.S))
    subprocess.run(["rsvg-convert", "-w", "600", str(src), "-o", str(png)], check=True)
    im = np.asarray(Image.open(png).convert("RGB")).astype(int)
    bg = np.array(background)
    mask = np.abs(im - bg).sum(axis=2) > 60
    # The page's own edge (the white page rectangle showing past the panel's antialiased
    # border) is not ink.
    mask[:3, :] = mask[-3:, :] = False
    mask[:, :3] = mask[:, -3:] = False
    return crop(mask)


def crop(mask, size=160):
    from PIL import Image
    import numpy as np
    ys, xs = np.nonzero(mask)
    if len(xs) == 0:
        return np.zeros((size, size), bool)
    m = mask[ys.min():ys.max() + 1, xs.min():xs.max() + 1]
    return np.asarray(Image.fromarray(m.astype("uint8") * 255).resize((size, size))) > 64


def iou(a, b):
    import numpy as np
    from PIL import Image, ImageFilter
    dil = lambda m: np.asarray(Image.fromarray(m.astype("uint8") * 255).filter(ImageFilter.MaxFilter(3))) > 0
    a, b = dil(a), dil(b)
    union = (a | b).sum()
    return float((a & b).sum() / union) if union else 1.0


def draw_segments(segments, width=600):
    from PIL import Image, ImageDraw
    import numpy as np
    pts = [(x, y) for s in segments for x, y in s]
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    w, h = max(max(xs) - min(xs), 1e-9), max(max(ys) - min(ys), 1e-9)
    s = (width - 20) / max(w, h)
    im = Image.new("L", (width, int(h * s) + 20), 0)
    d = ImageDraw.Draw(im)
    for (x1, y1), (x2, y2) in segments:
        d.line([((x1 - min(xs)) * s + 10, (y1 - min(ys)) * s + 10), ((x2 - min(xs)) * s + 10, (y2 - min(ys)) * s + 10)],
               fill=255, width=2)
    return crop(np.asarray(im) > 0)


def draw_triangles(triangles, width=600):
    from PIL import Image, ImageDraw
    import numpy as np
    pts = [p for t in triangles for p in t]
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    w, h = max(max(xs) - min(xs), 1e-9), max(max(ys) - min(ys), 1e-9)
    s = (width - 20) / max(w, h)
    im = Image.new("L", (width, int(h * s) + 20), 0)
    d = ImageDraw.Draw(im)
    for t in triangles:
        d.polygon([((x - min(xs)) * s + 10, (y - min(ys)) * s + 10) for x, y in t], fill=255)
    return crop(np.asarray(im) > 0)


def gmsh_step(path, scratch):
    """gmsh's read time, its curve count, and its curves meshed into segments."""
    vtk = pathlib.Path(scratch) / "curves.vtk"
    t = time.perf_counter()
    r = subprocess.run(["gmsh", str(path), "-0", "-o", str(pathlib.Path(scratch) / "g.geo_unrolled")],
                       capture_output=True, text=True, timeout=600)
    read = time.perf_counter() - t
    geo = (pathlib.Path(scratch) / "g.geo_unrolled")
    curves = None
    if geo.exists():
        text = geo.read_text(errors="replace")
        curves = len(re.findall(r"^(?:Line|Circle|Ellipse|Spline|BSpline|Bezier|Curve)\(", text, re.M))
        geo.unlink()
    subprocess.run(["gmsh", str(path), "-1", "-format", "vtk", "-o", str(vtk)], capture_output=True, timeout=600)
    segments = []
    if vtk.exists():
        lines = vtk.read_text(errors="replace").split("\n")
        i = next(k for k, l in enumerate(lines) if l.startswith("POINTS"))
        n = int(lines[i].split()[1])
        nums = " ".join(lines[i + 1:]).split()
        pts = [tuple(map(float, nums[3 * k:3 * k + 3])) for k in range(n)]
        j = next(k for k, l in enumerate(lines) if l.startswith("CELLS"))
        m = int(lines[j].split()[1])
        for l in lines[j + 1:j + 1 + m]:
            v = l.split()
            if v and v[0] == "2":
                a, b = pts[int(v[1])], pts[int(v[2])]
                segments.append(tuple(((p[0] - p[1]) * C30, (p[0] + p[1]) * S30 - p[2]) for p in (a, b)))
        vtk.unlink()
    return read, curves, segments, r.returncode


def assimp_3mf(path, scratch):
    t = time.perf_counter()
    r = subprocess.run(["assimp", "info", str(path)], capture_output=True, text=True, timeout=600)
    load = time.perf_counter() - t
    m = re.search(r"Faces:\s+(\d+)", r.stdout)
    faces = int(m.group(1)) if m else None
    obj = pathlib.Path(scratch) / "peer.obj"
    subprocess.run(["assimp", "export", str(path), str(obj)], capture_output=True, timeout=600)
    tris = []
    if obj.exists():
        vs = []
        for line in obj.read_text(errors="replace").splitlines():
            p = line.split()
            if p and p[0] == "v":
                vs.append(tuple(map(float, p[1:4])))
            elif p and p[0] == "f":
                idx = [int(q.split("/")[0]) for q in p[1:]]
                for k in range(1, len(idx) - 1):
                    tris.append([vs[idx[0] - 1], vs[idx[k] - 1], vs[idx[k + 1] - 1]])
        for f in pathlib.Path(scratch).glob("peer.*"):
            f.unlink()
    c45, s45, ca, sa = 0.7071067811865476, 0.7071067811865475, 0.8165005076106897, 0.5773447159812637
    proj = lambda x, y, z: (x * c45 + z * s45, (z * c45 - x * s45) * sa - y * ca)
    return load, faces, [[proj(*p) for p in t] for t in tris]


def web_ifc_lines(path):
    if not (WEB_IFC / "web-ifc-api-node.js").exists():
        return None, None
    script = ("const W=require('./web-ifc-api-node.js');const a=new W.IfcAPI();a.Init().then(()=>{"
              "const t=Date.now();const m=a.OpenModel(new Uint8Array(require('fs').readFileSync(process.argv[1])));"
              "console.log(a.GetAllLines(m).size(), Date.now()-t)})")
    r = subprocess.run(["node", "-e", script, str(path)], cwd=WEB_IFC, capture_output=True, text=True, timeout=900)
    parts = r.stdout.split()
    return (int(parts[0]), float(parts[1]) / 1000) if len(parts) == 2 else (None, None)


def building_ifc(path, storeys, rooms):
    """A generated building: per storey a slab, four walls per room, a column and a chair
    (a mapped triangulated face set)."""
    out = ["ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('bench'),'2;1');\nFILE_NAME('b.ifc','',(''),(''),'','','');\n"
           "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n",
           "#1=IFCCARTESIANPOINT((0.,0.,0.));#2=IFCAXIS2PLACEMENT3D(#1,$,$);#3=IFCDIRECTION((0.,0.,1.));"
           "#4=IFCCARTESIANPOINT((0.,0.));#5=IFCAXIS2PLACEMENT2D(#4,$);#6=IFCLOCALPLACEMENT($,#2);\n"
           "#7=(IFCNAMEDUNIT(*,.LENGTHUNIT.)IFCSIUNIT(.MILLI.,.METRE.));\n"
           "#10=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(0.5,0.,0.),(0.5,0.5,0.),(0.,0.5,0.),(0.25,0.25,0.9)),$);"
           "#11=IFCTRIANGULATEDFACESET(#10,$,.T.,((1,3,2),(1,4,3),(1,2,5),(2,3,5),(3,4,5),(4,1,5)),$);"
           "#12=IFCSHAPEREPRESENTATION($,'Body','Tessellation',(#11));#13=IFCREPRESENTATIONMAP(#2,#12);\n"]
    n = 100
    products = 0

    def nid():
        nonlocal n
        n += 1
        return n

    for s in range(storeys):
        z = 3.0 * s
        p = nid(); a = nid(); lp = nid()
        out.append(f"#{p}=IFCCARTESIANPOINT((0.,0.,{z}));#{a}=IFCAXIS2PLACEMENT3D(#{p},$,$);"
                   f"#{lp}=IFCLOCALPLACEMENT(#6,#{a});\n")
        storey = lp
        side = math.ceil(math.sqrt(rooms))
        for r in range(rooms):
            x, y = 5.0 * (r % side), 5.0 * (r // side)
            for k, (dx, dy, lx, ly) in enumerate([(2.5, 0, 5, 0.2), (2.5, 5, 5, 0.2), (0, 2.5, 0.2, 5), (5, 2.5, 0.2, 5)]):
                pp = nid(); aa = nid(); ll = nid(); pr = nid(); so = nid(); rep = nid(); sh = nid(); w = nid()
                out.append(f"#{pp}=IFCCARTESIANPOINT(({x + dx},{y + dy},0.));#{aa}=IFCAXIS2PLACEMENT3D(#{pp},$,$);"
                           f"#{ll}=IFCLOCALPLACEMENT(#{storey},#{aa});#{pr}=IFCRECTANGLEPROFILEDEF(.AREA.,$,#5,{lx},{ly});"
                           f"#{so}=IFCEXTRUDEDAREASOLID(#{pr},$,#3,2.8);"
                           f"#{rep}=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#{so}));"
                           f"#{sh}=IFCPRODUCTDEFINITIONSHAPE($,$,(#{rep}));"
                           f"#{w}=IFCWALL('w{w}',$,'Wall',$,$,#{ll},#{sh},$,$);\n")
                products += 1
            pp = nid(); op = nid(); mi = nid(); rep = nid(); sh = nid(); f = nid()
            out.append(f"#{pp}=IFCCARTESIANPOINT(({x + 2.},{y + 2.},0.));"
                       f"#{op}=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#{pp},1.,$);#{mi}=IFCMAPPEDITEM(#13,#{op});"
                       f"#{rep}=IFCSHAPEREPRESENTATION($,'Body','MappedRepresentation',(#{mi}));"
                       f"#{sh}=IFCPRODUCTDEFINITIONSHAPE($,$,(#{rep}));"
                       f"#{f}=IFCFURNISHINGELEMENT('f{f}',$,'Chair',$,$,#{storey},#{sh},$,$);\n")
            products += 1
    out.append("ENDSEC;\nEND-ISO-10303-21;\n")
    pathlib.Path(path).write_text("".join(out))
    return products


def peak_memory(path):
    code = ("import sys,json,tempfile;sys.path.insert(0,%r);from lanternquill import _native;"
            "d=tempfile.mkdtemp(dir=%r);print(_native._convert_json(%r,d)[:0])") % (
        str(ROOT / "python"), str(pathlib.Path(path).parent), str(path))
    r = subprocess.run(["/usr/bin/time", "-v", "/usr/bin/python3", "-c", code], capture_output=True, text=True)
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr)
    return int(m.group(1)) / 1024 if m else None


def summarize(name, rows):
    ok = [r for r in rows if r["error"] is None]
    print(f"\n## {name}: {len(ok)}/{len(rows)} converted")
    failures = {}
    for r in rows:
        if r["error"]:
            failures.setdefault(r["error"][:150], []).append(r["file"])
    for message, files in failures.items():
        print(f"- {len(files)} x {message}  ({', '.join(files[:3])})")
    ious = sorted(r["iou"] for r in ok if r.get("iou") is not None)
    if ious:
        print(f"ink IoU median {ious[len(ious) // 2]:.3f} min {ious[0]:.3f} over {len(ious)}")
    ours = sum(r["ours"] for r in ok)
    peer = sum(r["peer"] for r in ok if r.get("peer"))
    if peer:
        print(f"ours {ours:.2f} s, peer {peer:.2f} s, ratio ours/peer {ours / peer:.2f}")
    worst = sorted((r for r in ok if r.get("iou") is not None), key=lambda r: r["iou"])[:3]
    for r in worst:
        print(f"worst: {r['file']} IoU {r['iou']:.3f} counts {r.get('counts')}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--limit", type=int, default=10**9)
    ap.add_argument("--scratch", default="/tmp/mesh2-bench")
    ap.add_argument("--keep-worst", action="store_true")
    args = ap.parse_args()
    scratch = pathlib.Path(args.scratch)
    scratch.mkdir(parents=True, exist_ok=True)

    rows = []
    steps = sorted((FILES / "kicad-packages3d").glob("*.step")) + sorted((FILES / "freecad-common").glob("*.stp"))
    for path in steps[:args.limit]:
        ours, report, svg, error = convert(path, scratch)
        row = {"file": path.name, "ours": ours, "error": error}
        if report:
            edges_in_file = len(re.findall(rb"EDGE_CURVE", path.read_bytes()))
            drawn = int(re.search(r"Edges: (\d+)", svg).group(1))
            peer, curves, segments, _ = gmsh_step(path, scratch)
            row.update(peer=peer, counts={"edge_curves": edges_in_file, "gmsh_curves": curves, "segments": drawn})
            if segments:
                row["iou"] = iou(raster(svg, scratch, (12, 19, 34)), draw_segments(segments))
        rows.append(row)
    summarize("STEP vs gmsh", rows)
    matched = sum(1 for r in rows if r.get("counts") and r["counts"]["edge_curves"] == r["counts"]["gmsh_curves"])
    print(f"EDGE_CURVE count equal to gmsh's curve count: {matched}/{sum(1 for r in rows if r.get('counts'))}")

    rows = []
    threemfs = sorted((FILES / "openscad-testing-data").glob("*.3mf"))
    for path in threemfs:
        ours, report, svg, error = convert(path, scratch)
        row = {"file": path.name, "ours": ours, "error": error}
        if report:
            load, faces, tris = assimp_3mf(path, scratch)
            mine = svg.count('data-content-kind="3mf:triangle"')
            row.update(peer=load, counts={"ours": mine, "assimp": faces})
            if tris:
                row["iou"] = iou(raster(svg, scratch, (255, 255, 255)), draw_triangles(tris))
        rows.append(row)
    summarize("3MF vs assimp", rows)
    for r in rows:
        print(f"  {r['file']}: {r.get('counts')}")

    print("\n## IFC (generated buildings) vs web-ifc")
    # The last two cross the Part's caps on purpose: 200000 triangles, and 64 MiB of input
    # (a 100 MiB building is refused before it is parsed).
    for storeys, rooms in [(1, 4), (4, 16), (10, 64), (20, 180), (20, 200), (140, 400)]:
        path = scratch / f"building_{storeys}x{rooms}.ifc"
        products = building_ifc(path, storeys, rooms)
        size = path.stat().st_size / 2**20
        ours, report, svg, error = convert(path, scratch)
        lines, peer = web_ifc_lines(path)
        instances = len(re.findall(rb"^#|;#", path.read_bytes(), re.M))
        mem = peak_memory(path) if size > 5 else None
        faces = len(re.findall(r'<path id="" d="', svg)) if svg else 0
        walls = storeys * rooms * 4
        expected = walls * 12 + storeys * rooms * 6
        drawn = products if faces == expected else f"faces {faces} of {expected}"
        print(f"{storeys} storeys x {rooms} rooms: {size:.1f} MiB, {products} products with representations, "
              f"instances {instances} / web-ifc {lines}; ours {ours:.2f} s ({1 / ours:.2f} pages/s), web-ifc open "
              f"{peer} s; products drawn {drawn}/{products}; peak {mem and round(mem)} MiB; "
              f"{'error: ' + error if error else 'warnings: ' + str(len(report['warnings']))}")
        path.unlink()
    if not args.keep_worst:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
