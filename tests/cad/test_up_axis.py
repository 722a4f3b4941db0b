"""Models stand on the up axis of their format: a tall box drawn from each format must give a
tall ink box on the page, and the page description names the axis taken as up."""

import re

import pytest

from cad.cad_helpers import convert
from cad.mesh_builders import gltf_bytes, gltf_doc
from cad.test_threemf import mesh_object, model, package

CALLS = iter(range(10**9))

# The corners of a box and its twelve triangles, outward wound.
QUADS = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]
TRIS = [t for a, b, c, d in QUADS for t in ((a, b, c), (a, c, d))]


def box(sx, sy, sz):
    return [(x, y, z) for z in (0, sz) for x, y in ((0, 0), (sx, 0), (sx, sy), (0, sy))]


def obj(points):
    return ("".join(f"v {x} {y} {z}\n" for x, y, z in points)
            + "".join(f"f {a + 1} {b + 1} {c + 1}\n" for a, b, c in TRIS)).encode()


def x3d(points):
    coords = " ".join(f"{x} {y} {z}" for x, y, z in points)
    index = " ".join(f"{a} {b} {c} -1" for a, b, c in TRIS)
    return (f'<?xml version="1.0"?><X3D><Scene><Shape><IndexedFaceSet coordIndex="{index}">'
            f'<Coordinate point="{coords}"/></IndexedFaceSet></Shape></Scene></X3D>').encode()


def vrml(points, comments=""):
    coords = ", ".join(f"{x} {y} {z}" for x, y, z in points)
    index = ", ".join(f"{a}, {b}, {c}, -1" for a, b, c in TRIS)
    return (f"#VRML V2.0 utf8\n{comments}Shape {{ geometry IndexedFaceSet {{\n  coord Coordinate {{ point [ {coords} ] }}\n"
            f"  coordIndex [ {index} ]\n}} }}\n").encode()


def collada(points, up=None):
    asset = f"<asset><up_axis>{up}</up_axis></asset>" if up else "<asset/>"
    values = " ".join(f"{x} {y} {z}" for x, y, z in points)
    p = " ".join(str(i) for t in TRIS for i in t)
    return f"""<?xml version="1.0"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">{asset}
<library_geometries><geometry id="g"><mesh>
<source id="pos"><float_array id="pa" count="24">{values}</float_array>
<technique_common><accessor source="#pa" count="8" stride="3"/></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#pos"/></vertices>
<triangles count="12"><input semantic="VERTEX" source="#v" offset="0"/><p>{p}</p></triangles>
</mesh></geometry></library_geometries></COLLADA>""".encode()


def gltf(points):
    doc, _ = gltf_doc(points=points, indices=[i for t in TRIS for i in t])
    return gltf_bytes(doc)


def threemf(points):
    return package(model(mesh_object(1, (points, TRIS))))


Y_LONG, Z_LONG, X_LONG = box(1, 10, 1), box(1, 1, 10), box(10, 1, 1)

CASES = [
    ("collada Y_UP", "box.dae", collada(Y_LONG, "Y_UP"), "Y"),
    ("collada without up_axis", "box.dae", collada(Y_LONG), "Y"),
    ("collada Z_UP", "box.dae", collada(Z_LONG, "Z_UP"), "Z"),
    ("collada X_UP", "box.dae", collada(X_LONG, "X_UP"), "X"),
    ("obj", "box.obj", obj(Y_LONG), "Y"),
    ("x3d", "box.x3d", x3d(Y_LONG), "Y"),
    ("vrml", "box.wrl", vrml(Y_LONG), "Y"),
    ("vrml with a comment", "box.wrl", vrml(Y_LONG, "# exported by a modeller\n"), "Y"),
    # KiCad's part models are Z-up and say so in their second line.
    ("vrml from kicad", "box.wrl", vrml(Z_LONG, "#kicad StepUp wrl exported\n"), "Z"),
    ("vrml from kicad, crlf", "box.wrl", vrml(Z_LONG, "#kicad StepUp wrl exported\r\n").replace(b"\n", b"\r\n"), "Z"),
    ("gltf", "box.gltf", gltf(Y_LONG), "Y"),
    ("3mf", "box.3mf", threemf(Z_LONG), "Z"),
]


def ink_box(svg):
    """Width and height of the faces' points on the page (the background panel left out)."""
    xs, ys = [], []
    for d in re.findall(r'<path id="(?:|face_\d+)" d="([^"]*)"', svg):
        values = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", d)]
        xs += values[0::2]
        ys += values[1::2]
    return max(xs) - min(xs), max(ys) - min(ys)


@pytest.mark.parametrize("name,data,up", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_tall_box_stands_on_the_formats_up_axis(tmp_path, name, data, up):
    folder = tmp_path / f"run{next(CALLS)}"
    folder.mkdir()
    _, pages = convert(folder, name, data)
    width, height = ink_box(pages[0])
    assert height / width > 3, (width, height)
    assert f"{up} is drawn as the up axis" in pages[0]


def test_kicad_vrml_says_why_it_is_z_up(tmp_path):
    _, pages = convert(tmp_path, "part.wrl", vrml(Z_LONG, "#kicad StepUp wrl exported\n"))
    assert "<desc>Z is drawn as the up axis, as KiCad writes its VRML models</desc>" in pages[0]
    # The y-long box of a KiCad file lies flat: its y axis is not taken as up.
    _, flat = convert(tmp_path, "flat.wrl", vrml(Y_LONG, "#kicad StepUp wrl exported\n"))
    width, height = ink_box(flat[0])
    assert height / width < 1
