"""Every model, mesh and cloud page is seen from one viewpoint, that of the shaded-mesh
renderer: from (1, 1, 1) towards the origin, Z up, +x to the lower left and +y to the lower
right. The tetrahedron (0,0,0), (10,0,0), (0,1,0), (0,0,1) in each format places its four
corners where that view puts them. (OBJ is drawn Y up, as its files are written: the same
view of the model turned Y up, which leaves x where it was.)"""

import itertools
import math
import re

import pytest

from cad.cad_helpers import convert
from cad.test_threemf import mesh_object, model, package
from points.points_builder import las, pcd, ply
from simulation import sim_builder as sb

TET = [(0, 0, 0), (10, 0, 0), (0, 1, 0), (0, 0, 1)]
FACES = [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)]
XYZ = [("float", "x"), ("float", "y"), ("float", "z")]
_names = itertools.count()


def stl():
    lines = ["solid t"]
    for f in FACES:
        lines += ["facet normal 0 0 0", "outer loop", *(f"vertex {' '.join(map(str, TET[v]))}" for v in f),
                  "endloop", "endfacet"]
    return ("\n".join(lines + ["endsolid t"]) + "\n").encode()


def obj():
    lines = [f"v {x} {y} {z}" for x, y, z in TET] + [f"f {a + 1} {b + 1} {c + 1}" for a, b, c in FACES]
    return ("\n".join(lines) + "\n").encode()


FORMATS = {
    "t.stl": stl,
    "t.obj": obj,
    "t.3mf": lambda: package(model(mesh_object(1, (TET, FACES)))),
    "mesh.ply": lambda: ply("ascii", XYZ, [tuple(map(float, p)) for p in TET], faces=[list(f) for f in FACES]),
    "cloud.ply": lambda: ply("ascii", XYZ, [tuple(map(float, p)) for p in TET]),
    "t.pcd": lambda: pcd("ascii", [("x", "F", 4), ("y", "F", 4), ("z", "F", 4)], TET),
    "t.xyz": lambda: "".join(f"{x} {y} {z}\n" for x, y, z in TET).encode(),
    "t.las": lambda: las([(100 * x, 100 * y, 100 * z) for x, y, z in TET], fmt=0),
    "t.vtk": lambda: sb.legacy_text(sb.Mesh(TET, [(10, [0, 1, 2, 3])])),
}

# Path ids that are no part of the drawing of the model.
FRAME_IDS = ("obj-background", "sim-background")


def placed_points(svg):
    """The distinct page points of the model's faces, or of its cloud markers (a marker
    starts 2.5 to the left of its point, which moves every point alike)."""
    points = set()
    for attrs in re.findall(r"<path ([^>]*)>", svg):
        ident = re.search(r'id="([^"]*)"', attrs)
        d = re.search(r'(?:^| )d="([^"]*)"', attrs)
        if not d or (ident and ident.group(1) in FRAME_IDS):
            continue
        if " a2.5" in d.group(1):
            points |= {tuple(map(float, m)) for m in re.findall(r"M (-?\d+\.\d+) (-?\d+\.\d+) a2\.5", d.group(1))}
        else:
            points |= {tuple(map(float, m)) for m in re.findall(r"(-?\d+(?:\.\d+)?)[ ,](-?\d+(?:\.\d+)?)", d.group(1))}
    return points


def normalised(points):
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    span = max(max(xs) - min(xs), max(ys) - min(ys))
    return sorted((round((x - min(xs)) / span, 3), round((y - min(ys)) / span, 3)) for x, y in points)


def viewed(p):
    """Page x and page y (growing downward) of a point seen from (1, 1, 1), Z up."""
    x, y, z = p
    return (y - x) * math.cos(math.pi / 6), (x + y) * 0.5 - z


@pytest.mark.parametrize("name", FORMATS)
def test_the_tetrahedron_is_seen_from_one_viewpoint(tmp_path, name):
    folder = tmp_path / f"run{next(_names)}"
    folder.mkdir()
    _, pages = convert(folder, name, FORMATS[name]())
    corners = [(x, -z, y) for x, y, z in TET] if name.endswith(".obj") else TET
    placed = placed_points(pages[0])
    assert normalised(placed) == pytest.approx(normalised([viewed(p) for p in corners]), abs=0.002)
    # The +x tip is the leftmost corner, in the lower half of the drawing.
    tip = min(placed)
    ys = [p[1] for p in placed]
    assert tip[1] > (min(ys) + max(ys)) / 2
