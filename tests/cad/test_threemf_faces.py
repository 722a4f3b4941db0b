"""The faces of 3MF preview pages against the STL page of the triangles worked out here from
the model alone (expansion through build items and component transforms, mirrored windings
turned back): a 3MF model is drawn by the shaded-mesh renderer, from the viewpoint of every
model page, so its page draws exactly the faces of its STL twin, in the same depth order
(ties kept in expansion order) and shades."""

import math

import pytest

from cad.cad_helpers import convert
from cad.test_threemf import component_object, faces, mesh_object, model, package

IDENTITY = (1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0)


def compose(c, p):
    """The component transform c followed by p (row vectors)."""
    out = []
    for r in range(4):
        for col in range(3):
            v = 0.0
            for k in range(3):
                v += c[r * 3 + k] * p[k * 3 + col]
            if r == 3:
                v += p[9 + col]
            out.append(v)
    return out


def expand(objects, items):
    """objects: id -> ("mesh", vertices, triangles) or ("components", [(id, transform)]);
    items: [(id, transform)]. World vertices and triangles in expansion order."""
    vertices, triangles = [], []

    def visit(oid, m):
        kind, *rest = objects[oid]
        det = (m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
               m[2] * (m[3] * m[7] - m[4] * m[6]))
        if kind == "mesh":
            base = len(vertices)
            for p in rest[0]:
                vertices.append([(p[0] * m[k] + p[1] * m[3 + k] + p[2] * m[6 + k] + m[9 + k]) * 1.0 for k in range(3)])
            for a, b, c in rest[1]:
                triangles.append((base + a, base + c, base + b) if det < 0 else (base + a, base + b, base + c))
        else:
            for child, t in rest[0]:
                visit(child, compose(t or IDENTITY, m))

    for oid, t in items:
        visit(oid, list(t or IDENTITY))
    return vertices, triangles


def stl_twin(objects, items):
    """The expanded triangles as ASCII STL, each coordinate as the double it is."""
    vertices, triangles = expand(objects, items)
    lines = ["solid twin"]
    for t in triangles:
        lines += ["facet normal 0 0 0", "outer loop"]
        lines += ["vertex " + " ".join(repr(float(c)) for c in vertices[v]) for v in t]
        lines += ["endloop", "endfacet"]
    return ("\n".join(lines + ["endsolid twin"]) + "\n").encode()


def document(objects, items, colored=False):
    parts = []
    if colored:
        parts.append('<basematerials id="900"><base name="red" displaycolor="#FF0000"/>'
                     '<base name="blue" displaycolor="#0000FF"/></basematerials>')
    for oid, (kind, *rest) in objects.items():
        if kind == "mesh":
            text = mesh_object(oid, (rest[0], rest[1]))
            if colored:
                # Every other triangle names a material of its own; the object a default.
                text = text.replace('type="model"', 'type="model" pid="900" pindex="0"', 1)
                pieces = text.split("<triangle ")
                text = pieces[0] + "".join(("<triangle " + p.replace("/>", ' pid="900" p1="1"/>', 1)) if i % 2 else
                                           "<triangle " + p for i, p in enumerate(pieces[1:]))
            parts.append(text)
        else:
            parts.append(component_object(oid, [(c, " ".join(map(str, t)) if t else None) for c, t in rest[0]]))
    build = "".join(f'<item objectid="{oid}"{f" transform={chr(34)}" + " ".join(map(str, t)) + chr(34) if t else ""}/>'
                    for oid, t in items)
    return package(model("".join(parts), build=f"<build>{build}</build>"))


def grid(n, size, z=0.0):
    """A flat n x n grid of squares cut in two: all its faces tie in depth pairwise."""
    vertices = [(i * size, j * size, z) for j in range(n + 1) for i in range(n + 1)]
    triangles = []
    for j in range(n):
        for i in range(n):
            a = j * (n + 1) + i
            triangles += [(a, a + 1, a + n + 2), (a, a + n + 2, a + n + 1)]
    return vertices, triangles


TETRA = ([(0, 0, 0), (10, 0, 0), (0, 10, 0), (0, 0, 10)], [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)])
BOX = ([(x, y, z) for z in (0, 4) for y in (0, 3) for x in (0, 7)],
       [(0, 2, 3), (0, 3, 1), (4, 5, 7), (4, 7, 6), (0, 1, 5), (0, 5, 4), (2, 6, 7), (2, 7, 3), (0, 4, 6), (0, 6, 2),
        (1, 3, 7), (1, 7, 5)])
TURN = (0.8, 0.6, 0, -0.6, 0.8, 0, 0, 0, 1, 5, -3, 2)
MIRROR = (-1, 0, 0, 0, 1, 0, 0, 0, 1, 30, 0, 0)
TILT = (1, 0, 0, 0, 0.6, 0.8, 0, -0.8, 0.6, 0, 0, 12)

CASES = {
    # Three grids of one height side by side: ties within and across objects; a box among
    # them gives other shades.
    "ties": ({1: ("mesh", *grid(4, 5)), 2: ("mesh", *grid(3, 5, 0.0)), 3: ("mesh", *grid(2, 10, 0.0)),
              4: ("mesh", *BOX)},
             [(1, None), (2, (1, 0, 0, 0, 1, 0, 0, 0, 1, 20, 0, 0)), (4, (1, 0, 0, 0, 1, 0, 0, 0, 1, 35, 35, 0)),
              (3, (1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 20, 0))]),
    # A component tree: a child used twice under different transforms, a mirrored branch,
    # transforms composed over three levels.
    "components": ({1: ("mesh", *BOX), 2: ("mesh", *TETRA),
                    3: ("components", [(1, TURN), (2, None), (2, MIRROR)]),
                    4: ("components", [(3, TILT), (1, None)])},
                   [(4, (2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0)), (3, (1, 0, 0, 0, 1, 0, 0, 0, 1, -40, 10, 0))]),
    # Many objects, each its own build item, turned each a different way: many shades.
    "many objects": ({k: ("mesh", *(BOX if k % 2 else TETRA)) for k in range(1, 41)},
                     [(k, (math.cos(k / 3), math.sin(k / 3), 0, -math.sin(k / 3) * math.cos(k / 5),
                           math.cos(k / 3) * math.cos(k / 5), math.sin(k / 5), math.sin(k / 3) * math.sin(k / 5),
                           -math.cos(k / 3) * math.sin(k / 5), math.cos(k / 5), 15 * (k % 7), 15 * (k // 7), k % 3))
                      for k in range(1, 41)]),
}


@pytest.mark.parametrize("name", CASES)
def test_faces_are_those_of_the_stl_twin(tmp_path, name):
    objects, items = CASES[name]
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    report, pages = convert(tmp_path / "a", "m.3mf", document(objects, items))
    twin_report, twin = convert(tmp_path / "b", "m.stl", stl_twin(objects, items))
    got, want = faces(pages[0]), faces(twin[0])
    assert got == want and len(want) == len(expand(objects, items)[1])
    assert len({fill for _, fill in want}) >= 2
    assert pages[0].split("<metadata")[1] == twin[0].split("<metadata")[1]
    assert report["pages"][0]["node_count"] == twin_report["pages"][0]["node_count"]


def test_colors_per_triangle_and_base_materials_leave_the_shading(tmp_path):
    objects, items = CASES["components"]
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    plain_report, plain = convert(tmp_path / "a", "p.3mf", document(objects, items))
    report, colored = convert(tmp_path / "b", "c.3mf", document(objects, items, colored=True))
    assert report["warnings"] == ["3MF material and property colors are not rendered in this preview"]
    assert colored == plain
    assert report["pages"] == plain_report["pages"]
