"""The faces of 3MF preview pages against the page worked out here from the model alone:
expansion through build items and component transforms, the isometric projection, the
depth order (ties kept in expansion order), the shade of each face and its fill, and the
page's node count (one per face)."""

import math
import re

import pytest

from cad.cad_helpers import convert
from cad.test_threemf import component_object, mesh_object, model, package

C45, S45 = 0.7071067811865476, 0.7071067811865475
CA, SA = 0.8165005076106897, 0.5773447159812637
LIGHT = (0.4472135954999579, -0.7155417527999327, 0.5366563145999494)
IDENTITY = (1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0)
FACE = re.compile(r'  <path id="(face_\d+)" d="([^"]*)" fill-rule="nonzero" transform="matrix\(1 0 0 1 0 0\)" '
                  r'fill="(#[0-9A-F]{6})" fill-opacity="1" stroke="#1e293b" stroke-opacity="1" stroke-width="0.5" '
                  r'stroke-linecap="round" stroke-linejoin="round" stroke-miterlimit="4" '
                  r'data-content-kind="3mf:triangle"/>')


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


def expected_faces(objects, items):
    vertices, triangles = expand(objects, items)
    turned = [(x, z, -y) for x, y, z in vertices]
    screen = []
    for vx, vy, vz in turned:
        e = vz * C45 - vx * S45
        screen.append((vx * C45 + vz * S45, e * SA - vy * CA, e * CA + vy * SA))
    min_x, max_x = min(s[0] for s in screen), max(s[0] for s in screen)
    min_y, max_y = min(s[1] for s in screen), max(s[1] for s in screen)
    scale = 1100 / max(max(max_x - min_x, 0.0001), max(max_y - min_y, 0.0001))

    def point(v):
        return f"{(screen[v][0] - min_x) * scale + 50:.3f},{(screen[v][1] - min_y) * scale + 50:.3f}"

    def fill(t):
        a, b, c = (turned[i] for i in t)
        u = [b[k] - a[k] for k in range(3)]
        w = [c[k] - a[k] for k in range(3)]
        n = (u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0])
        length = math.sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])
        n = tuple(x / length for x in n) if length > 1e-9 else (0, 0, 1)
        shade = min(max(abs(n[0] * LIGHT[0] + n[1] * LIGHT[1] + n[2] * LIGHT[2]) * 0.75 + 0.25, 0.0), 1.0)
        return "#" + "".join(f"{int(min(max(shade * f, 0.0), 255.0)):02X}" for f in (100, 180, 230))

    depth = [(screen[t[0]][2] + screen[t[1]][2] + screen[t[2]][2]) / 3 for t in triangles]
    order = sorted(range(len(triangles)), key=lambda j: depth[j])
    return [(f"face_{j}", "M {} L {} L {} Z".format(*map(point, triangles[k])), fill(triangles[k]))
            for j, k in enumerate(order)]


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
def test_faces_are_the_model_projected_sorted_and_shaded(tmp_path, name):
    objects, items = CASES[name]
    report, pages = convert(tmp_path, "m.3mf", document(objects, items))
    want = expected_faces(objects, items)
    lines = [line for line in pages[0].splitlines() if "<path" in line]
    got = [FACE.fullmatch(line) for line in lines]
    assert all(got), [line for line, m in zip(lines, got) if not m][:1]
    assert [m.groups() for m in got] == want
    assert len({fill for _, _, fill in want}) >= 3
    assert report["pages"][0]["node_count"] == len(want)
    assert f'{{"page":1,"nodes":{len(want)},' in pages[0]


def test_colors_per_triangle_and_base_materials_leave_the_shading(tmp_path):
    objects, items = CASES["components"]
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    plain_report, plain = convert(tmp_path / "a", "p.3mf", document(objects, items))
    report, colored = convert(tmp_path / "b", "c.3mf", document(objects, items, colored=True))
    assert report["warnings"] == ["3MF material and property colors are not rendered in this preview"]
    assert colored == plain
    assert report["pages"] == plain_report["pages"]
