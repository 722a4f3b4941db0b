"""Views, page fit and reading of 3D models and simulation meshes on files nobody here wrote,
in one run, with the peers beside them:

- STEP page fit: the share of the page the drawing's ink box covers, over the STEP parts of
  freecad-common (median, count under a quarter);
- binary MSH 4.1 as gmsh writes it beside the mesh (periodic curves, partitions, ghost
  cells), when gmsh is installed: files converted, against meshio's read of the same file;
- Abaqus decks written by meshio from the sfepy 2-D meshes (triangles become R3D3): cells
  drawn against meshio's cells;
- speed: a cube of tetrahedra written by meshio as binary MSH 4.1, binary MSH 2.2, zlib VTU
  and MEDIT, our whole conversion against meshio's read; and a wavy terrain surface written
  as GLB and OFF (180,000 triangles) and as 3MF and COLLADA (45,000 triangles), our whole
  conversion against the import time `assimp info` reports (each a warm-up, then 5 rounds,
  median pair ratio).

- speed on real models: the gmsh demos (gmsh-doc) meshed by gmsh as binary MSH 4.1 and 2.2
  and re-saved by meshio as zlib VTU and MEDIT, against meshio's read; assimp's larger GLB,
  OFF and COLLADA test models (assimp-testmodels) and cura's 3MF printer beds against
  assimp's import.

Run: PYTHONPATH=python python3 bench/mesh_views_bench.py [--cache DIR] [--speed]
(--speed runs only the speed rows on built meshes, which need no fetched packages.)
The Debian packages are fetched with apt-get download into the cache folder (default
~/.cache/lanternquill-bench/mesh-views) and unpacked there; nothing is written elsewhere.
"""

import argparse
import json
import pathlib
import re
import shutil
import statistics
import struct
import subprocess
import tempfile
import time
import zipfile

from lanternquill import _native

PACKAGES = ["freecad-common", "python3-sfepy", "gmsh-doc", "assimp-testmodels", "cura"]


def fetch(cache):
    cache.mkdir(parents=True, exist_ok=True)
    for name in PACKAGES:
        tree = cache / name
        if tree.exists():
            continue
        subprocess.run(["apt-get", "download", name], cwd=cache, check=True, capture_output=True)
        deb = next(cache.glob(f"{name}_*.deb"))
        subprocess.run(["dpkg-deb", "-x", str(deb), str(tree)], check=True)


def convert(path):
    out = pathlib.Path(tempfile.mkdtemp())
    try:
        report = json.loads(_native._convert_json(str(path), str(out)))
        return report, (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")
    finally:
        shutil.rmtree(out)


def conversion_seconds(path):
    """Our whole conversion into a fresh folder, timed without reading the page back."""
    out = pathlib.Path(tempfile.mkdtemp())
    try:
        t0 = time.perf_counter()
        _native._convert_json(str(path), str(out))
        return time.perf_counter() - t0
    finally:
        shutil.rmtree(out)


def step_ink_shares(cache):
    shares, failures = [], 0
    for path in sorted((cache / "freecad-common").rglob("*")):
        if path.suffix.lower() not in (".step", ".stp"):
            continue
        try:
            _, svg = convert(path)
        except Exception:
            failures += 1
            continue
        width, height = map(float, re.search(r'viewBox="0 0 ([\d.]+) ([\d.]+)"', svg).groups())
        group = svg[svg.find('id="step-edges"'):]
        group = group[:group.find("</g>")]
        xy = [tuple(map(float, p)) for d in re.findall(r' d="([^"]*)"', group)
              for p in re.findall(r"(-?[\d.]+) (-?[\d.]+)", d)]
        if xy:
            xs, ys = [p[0] for p in xy], [p[1] for p in xy]
            shares.append((max(xs) - min(xs)) * (max(ys) - min(ys)) / (width * height))
    if shares:
        print(f"STEP: {len(shares)} drawn, {failures} failed; ink box share median {statistics.median(shares):.3f}, "
              f"{sum(s < 0.25 for s in shares)} under a quarter")


GEO_SQUARE = """SetFactory("Built-in");
Point(1) = {0, 0, 0, 0.1}; Point(2) = {1, 0, 0, 0.1}; Point(3) = {1, 1, 0, 0.1}; Point(4) = {0, 1, 0, 0.1};
Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};
Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};
Periodic Curve {2} = {-4} Translate {1, 0, 0};
"""
GEO_BOX = 'SetFactory("OpenCASCADE");\nBox(1) = {0, 0, 0, 1, 2, 3};\nMesh.CharacteristicLengthMax = 0.3;\n'


def gmsh_sections():
    if not shutil.which("gmsh"):
        print("binary MSH 4.1: gmsh is not installed; skipped")
        return
    import meshio
    work = pathlib.Path(tempfile.mkdtemp())
    (work / "sq.geo").write_text(GEO_SQUARE)
    (work / "box.geo").write_text(GEO_BOX)
    runs = [("sq.geo", "-2", []), ("sq.geo", "-2", ["-part", "2"]), ("box.geo", "-3", ["-part", "2"]),
            ("box.geo", "-3", ["-part", "3", "-part_ghosts"]), ("box.geo", "-3", [])]
    ours = peer = 0
    for k, (geo, dim, extra) in enumerate(runs):
        out = work / f"m{k}.msh"
        subprocess.run(["gmsh", dim, geo, "-format", "msh41", "-bin", *extra, "-o", out.name], cwd=work,
                       check=True, capture_output=True)
        try:
            convert(out)
            ours += 1
        except Exception as exc:
            print(f"  {out.name} {' '.join(extra)}: {exc}")
        try:
            meshio.read(out)
            peer += 1
        except BaseException:
            pass
    print(f"binary MSH 4.1 beside-the-mesh sections: ours {ours}/{len(runs)}, meshio {peer}/{len(runs)}")
    shutil.rmtree(work)


def abaqus_cells(cache):
    import meshio
    equal = tried = 0
    for path in sorted((cache / "python3-sfepy").rglob("meshes/2d/*.mesh")):
        try:
            mesh = meshio.read(path)
        except BaseException:
            continue
        cells = [(c.type, c.data) for c in mesh.cells if c.type in ("triangle", "quad")]
        if not cells:
            continue
        tried += 1
        work = pathlib.Path(tempfile.mkdtemp())
        meshio.write(work / "m.inp", meshio.Mesh(mesh.points, cells), file_format="abaqus")
        try:
            _, svg = convert(work / "m.inp")
            group = svg[svg.find('id="mesh-cells"'):]
            drawn = sum(d.count("M") for d in re.findall(r' d="([^"]*)"', group[:group.find("</g>")]))
        except Exception:
            drawn = -1
        equal += drawn == sum(len(c[1]) for c in cells)
        shutil.rmtree(work)
    print(f"Abaqus written by meshio: cells equal to meshio's in {equal}/{tried} decks")


def speed(n=24):
    import meshio
    import numpy as np
    points = np.stack(np.meshgrid(*(np.arange(n + 1.0),) * 3, indexing="ij"), -1).reshape(-1, 3)
    i, j, k = (a.ravel() for a in np.meshgrid(np.arange(n), np.arange(n), np.arange(n), indexing="ij"))
    v = [((i + dx) * (n + 1) + j + dy) * (n + 1) + k + dz for dx in (0, 1) for dy in (0, 1) for dz in (0, 1)]
    a, b, c, d, e, f, g, h = v
    tets = np.concatenate([np.stack(t, 1) for t in ((a, b, d, h), (a, d, c, h), (a, c, g, h), (a, g, e, h),
                                                   (a, e, f, h), (a, f, b, h))])
    mesh = meshio.Mesh(points, [("tetra", tets)])
    work = pathlib.Path(tempfile.mkdtemp())
    layouts = {"binary MSH 4.1": ("m41.msh", dict(file_format="gmsh", binary=True)),
               "binary MSH 2.2": ("m22.msh", dict(file_format="gmsh22", binary=True)),
               "zlib VTU": ("m.vtu", dict(binary=True, compression="zlib")), "MEDIT": ("m.mesh", {})}
    print(f"speed, {len(tets)} tetrahedra, our whole conversion / meshio.read:")
    for label, (name, options) in layouts.items():
        path = work / name
        meshio.write(path, mesh, **options)

        def ours():
            return conversion_seconds(path)

        def peer():
            t0 = time.perf_counter()
            meshio.read(path)
            return time.perf_counter() - t0
        ours(), peer()
        pairs = [(ours(), peer()) for _ in range(5)]
        print(f"  {label}: ours {statistics.median(p[0] for p in pairs) * 1000:.0f} ms, "
              f"ratio {statistics.median(p[0] / p[1] for p in pairs):.2f}")
    shutil.rmtree(work)


def terrain(faces):
    """A wavy height field of about `faces` triangles: its points and triangles."""
    import numpy as np
    n = int((faces / 2) ** 0.5) + 1
    xs, ys = np.meshgrid(np.linspace(0, 100, n), np.linspace(0, 80, n))
    points = np.stack([xs.ravel(), ys.ravel(), (10 * np.sin(xs / 9) * np.cos(ys / 7)).ravel()], 1)
    i = np.arange(n - 1)
    a = (i[None, :] + n * i[:, None]).ravel()
    return points, np.concatenate([np.stack([a, a + 1, a + n], 1), np.stack([a + 1, a + n + 1, a + n], 1)])


def write_off(path, points, tri):
    import numpy as np
    with open(path, "w") as f:
        f.write(f"OFF\n{len(points)} {len(tri)} 0\n")
        np.savetxt(f, points, fmt="%.6g")
        np.savetxt(f, np.hstack([np.full((len(tri), 1), 3), tri]), fmt="%d")


def write_glb(path, points, tri):
    import numpy as np
    pos = (np.stack([points[:, 0], points[:, 2], -points[:, 1]], 1) / 1000).astype("<f4")
    data = pos.tobytes() + tri.astype("<u4").tobytes()
    doc = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
           "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
           "accessors": [{"bufferView": 0, "componentType": 5126, "count": len(pos), "type": "VEC3",
                          "min": pos.min(0).tolist(), "max": pos.max(0).tolist()},
                         {"bufferView": 1, "componentType": 5125, "count": tri.size, "type": "SCALAR"}],
           "bufferViews": [{"buffer": 0, "byteLength": pos.nbytes},
                           {"buffer": 0, "byteOffset": pos.nbytes, "byteLength": tri.size * 4}],
           "buffers": [{"byteLength": len(data)}]}
    text = json.dumps(doc).encode()
    text += b" " * (-len(text) % 4)
    body = struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", len(data), 0x004E4942) + data
    path.write_bytes(b"glTF" + struct.pack("<II", 2, 12 + len(body)) + body)


def write_3mf(path, points, tri):
    vertices = "".join(f'<vertex x="{x:.6g}" y="{y:.6g}" z="{z:.6g}"/>' for x, y, z in points)
    triangles = "".join(f'<triangle v1="{a}" v2="{b}" v3="{c}"/>' for a, b, c in tri)
    core = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02"
    model = (f'<?xml version="1.0" encoding="UTF-8"?><model unit="millimeter" xmlns="{core}"><resources>'
             f'<object id="1" type="model"><mesh><vertices>{vertices}</vertices><triangles>{triangles}</triangles>'
             '</mesh></object></resources><build><item objectid="1"/></build></model>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.'
                   'openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/'
                   'vnd.openxmlformats-package.relationships+xml"/><Default Extension="model" ContentType="application/'
                   'vnd.ms-package.3dmanufacturing-3dmodel+xml"/></Types>')
        z.writestr("_rels/.rels", '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.'
                   'openxmlformats.org/package/2006/relationships"><Relationship Target="/3D/3dmodel.model" Id="rel0" '
                   'Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>')
        z.writestr("3D/3dmodel.model", model)


def write_dae(path, points, tri):
    floats = " ".join(f"{v:.6g}" for v in points.ravel())
    path.write_text(
        '<?xml version="1.0" encoding="utf-8"?>\n<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" '
        'version="1.4.1"><asset><unit name="meter" meter="1"/><up_axis>Z_UP</up_axis></asset>'
        f'<library_geometries><geometry id="g"><mesh><source id="p"><float_array id="pa" count="{points.size}">'
        f'{floats}</float_array><technique_common><accessor source="#pa" count="{len(points)}" stride="3">'
        '<param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor>'
        '</technique_common></source><vertices id="v"><input semantic="POSITION" source="#p"/></vertices>'
        f'<triangles count="{len(tri)}"><input semantic="VERTEX" source="#v" offset="0"/>'
        f'<p>{" ".join(map(str, tri.ravel()))}</p></triangles></mesh></geometry></library_geometries>'
        '<library_visual_scenes><visual_scene id="s"><node id="n"><instance_geometry url="#g"/></node>'
        '</visual_scene></library_visual_scenes><scene><instance_visual_scene url="#s"/></scene></COLLADA>')


def assimp_import(path):
    done = subprocess.run(["assimp", "info", str(path)], capture_output=True, text=True)
    took = re.search(r"import took approx\. ([\d.e-]+) seconds", done.stdout)
    return float(took.group(1)) if took else float("nan")


def model_speed():
    if not shutil.which("assimp"):
        print("model speed: assimp (assimp-utils) is not installed; skipped")
        return
    work = pathlib.Path(tempfile.mkdtemp())
    print("speed, our whole conversion / assimp's import:")
    for label, name, faces, writer in (("GLB", "m.glb", 180000, write_glb), ("OFF", "m.off", 180000, write_off),
                                       ("3MF", "m.3mf", 45000, write_3mf), ("COLLADA", "m.dae", 45000, write_dae)):
        path = work / name
        writer(path, *terrain(faces))

        def ours():
            return conversion_seconds(path)
        ours(), assimp_import(path)
        pairs = [(ours(), assimp_import(path)) for _ in range(5)]
        print(f"  {label}, {faces} triangles: ours {statistics.median(p[0] for p in pairs) * 1000:.0f} ms, "
              f"ratio {statistics.median(p[0] / p[1] for p in pairs):.2f}")
    shutil.rmtree(work)


GMSH_DEMOS = ["boolean/simple.geo", "boolean/primitives.geo", "boolean/pipe.geo", "boolean/fillet.geo",
              "boolean/compsolid.geo", "boolean/chamfer.geo", "boolean/thrusections.geo"]


def real_speed(cache):
    """Real models: the gmsh demos meshed in 3-D by gmsh as binary MSH 4.1 and 2.2 and
    re-saved by meshio as zlib VTU and MEDIT (ours / meshio.read), and the larger GLB, OFF
    and COLLADA test models of assimp (ours / assimp's import); the median ratio per format
    of each file's median of 3 pairs."""
    import meshio
    work = pathlib.Path(tempfile.mkdtemp())
    rows = {}

    def pair_ratio(path, peer):
        conversion_seconds(path), peer(path)
        return statistics.median(conversion_seconds(path) / peer(path) for _ in range(3))

    def meshio_read(path):
        t0 = time.perf_counter()
        meshio.read(path)
        return time.perf_counter() - t0
    demos = cache / "gmsh-doc/usr/share/doc/gmsh-doc/doc/gmsh/demos"
    if shutil.which("gmsh") and demos.exists():
        for k, geo in enumerate(GMSH_DEMOS):
            source = demos / geo
            if not source.exists():
                continue
            for label, fmt in (("binary MSH 4.1", "msh41"), ("binary MSH 2.2", "msh22")):
                out = work / f"d{k}-{fmt}.msh"
                done = subprocess.run(["gmsh", "-3", str(source), "-clscale", "0.25", "-format", fmt, "-bin", "-o",
                                       str(out)], cwd=source.parent, capture_output=True, timeout=600)
                if done.returncode != 0 or not out.exists():
                    continue
                rows.setdefault(label, []).append((source.name, pair_ratio(out, meshio_read)))
                if fmt == "msh41":
                    try:
                        mesh = meshio.read(out)
                        mesh = meshio.Mesh(mesh.points, [c for c in mesh.cells if c.type in ("tetra", "triangle")])
                        meshio.write(work / f"d{k}.vtu", mesh, binary=True, compression="zlib")
                        meshio.write(work / f"d{k}.mesh", mesh)
                    except BaseException:
                        continue
                    rows.setdefault("zlib VTU", []).append((source.name, pair_ratio(work / f"d{k}.vtu", meshio_read)))
                    rows.setdefault("MEDIT", []).append((source.name, pair_ratio(work / f"d{k}.mesh", meshio_read)))
    models = cache / "assimp-testmodels/usr/share/assimp/models"
    if shutil.which("assimp") and models.exists():
        for path in sorted(models.rglob("*")):
            label = {".glb": "GLB", ".off": "OFF", ".dae": "COLLADA"}.get(path.suffix.lower())
            if label is None or path.stat().st_size < 100000:
                continue
            try:
                rows.setdefault(label, []).append((path.name, pair_ratio(path, assimp_import)))
            except Exception as exc:
                print(f"  {path.name}: {exc}")
    beds = cache / "cura/usr/share/cura/resources/meshes"
    if shutil.which("assimp") and beds.exists():
        for path in sorted(beds.glob("*.3mf")):
            try:
                rows.setdefault("3MF (cura beds)", []).append((path.name, pair_ratio(path, assimp_import)))
            except Exception as exc:
                print(f"  {path.name}: {exc}")
    print("speed on real models, median ratio (worst file):")
    for label, found in rows.items():
        worst = max(found, key=lambda r: r[1])
        print(f"  {label}: {len(found)} files, ours / peer {statistics.median(r[1] for r in found):.2f} "
              f"(worst {worst[1]:.2f} {worst[0]})")
    shutil.rmtree(work)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cache", type=pathlib.Path,
                        default=pathlib.Path.home() / ".cache/lanternquill-bench/mesh-views")
    parser.add_argument("--speed", action="store_true", help="only the speed rows on built meshes")
    args = parser.parse_args()
    if not args.speed:
        fetch(args.cache)
        step_ink_shares(args.cache)
        gmsh_sections()
        abaqus_cells(args.cache)
    speed()
    model_speed()
    if not args.speed:
        real_speed(args.cache)


if __name__ == "__main__":
    main()
