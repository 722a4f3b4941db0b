"""The view a mesh page takes from the extent of its points, and 3-D cells drawn as their
boundary faces: a mesh flat in z keeps the plan view, a mesh flat in x or y is drawn face-on
in the plane of its other two axes, a mesh with depth in all three in the Z-up isometric view,
and a face two cells share is left out."""

import itertools
import re

import pytest

from cad.cad_helpers import convert
from simulation.sim_cells import cell_outlines

_names = itertools.count()


def page(tmp_path, name, text):
    folder = tmp_path / f"run{next(_names)}"
    folder.mkdir()
    report, pages = convert(folder, name, text.encode())
    return report, pages[0]


def shell_deck(plane):
    """Abaqus S4 quads, 4 x 4 over a 4 x 4 square in the given plane."""
    def at(i, j):
        return {"z": (i, j, 0), "y": (i, 0, j), "x": (0, i, j)}[plane]
    nodes = "".join(f"{5 * j + i + 1}, {', '.join(map(str, at(i, j)))}\n" for j in range(5) for i in range(5))
    quads = "".join(f"{4 * j + i + 1}, {5 * j + i + 1}, {5 * j + i + 2}, {5 * j + i + 7}, {5 * j + i + 6}\n"
                    for j in range(4) for i in range(4))
    return "*NODE\n" + nodes + "*ELEMENT, TYPE=S4\n" + quads


def corners(svg):
    return [tuple(map(float, p)) for d in cell_outlines(svg) for p in re.findall(r"([-\d.]+) ([-\d.]+)", d)]


def box(points):
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return max(xs) - min(xs), max(ys) - min(ys)


# A shell in any axis plane is drawn as the square it is, and its page does not depend on
# the plane; the plan view of the z-flat shell is today's.
@pytest.mark.parametrize("plane", ["z", "y", "x"])
def test_a_flat_shell_is_drawn_face_on(tmp_path, plane):
    report, svg = page(tmp_path, "shell.inp", shell_deck(plane))
    _, plan = page(tmp_path, "plan.inp", shell_deck("z"))
    width, height = box(corners(svg))
    assert width == pytest.approx(height) and width > 1000
    assert len(cell_outlines(svg)) == 16 and report["warnings"] == []
    assert svg == plan


def cube_msh(n):
    """MSH 2.2: a cube of n x n x n cells, each cut into six tetrahedra around its diagonal."""
    def node(i, j, k):
        return (k * (n + 1) + j) * (n + 1) + i + 1
    nodes = [f"{node(i, j, k)} {i} {j} {k}" for k in range(n + 1) for j in range(n + 1) for i in range(n + 1)]
    tets = []
    for i, j, k in itertools.product(range(n), repeat=3):
        v = [node(i + dx, j + dy, k + dz) for dx in (0, 1) for dy in (0, 1) for dz in (0, 1)]
        a, b, c, d, e, f, g, h = v
        tets += [(a, b, d, h), (a, d, c, h), (a, c, g, h), (a, g, e, h), (a, e, f, h), (a, f, b, h)]
    lines = ["$MeshFormat", "2.2 0 8", "$EndMeshFormat", "$Nodes", str(len(nodes)), *nodes, "$EndNodes",
             "$Elements", str(len(tets))]
    lines += [f"{k + 1} 4 2 0 1 {p} {q} {r} {s}" for k, (p, q, r, s) in enumerate(tets)]
    return "\n".join(lines + ["$EndElements"]) + "\n"


def test_a_tetrahedral_cube_is_drawn_as_its_boundary_triangles_in_depth(tmp_path):
    # 384 tetrahedra, 1,536 faces: the 192 triangles of the six sides remain.
    report, svg = page(tmp_path, "cube.msh", cube_msh(4))
    drawn = cell_outlines(svg)
    assert len(drawn) == 192 and all(d.count(" L ") == 2 for d in drawn)
    # The isometric view of a cube: a hexagon as wide as it is tall times cos 30 / (1 - ...):
    # 2 cos 30 wide and 2 tall for a unit cube.
    width, height = box(corners(svg))
    assert width / height == pytest.approx(0.8660254, rel=1e-3)
    assert report["warnings"] == []


def test_a_surface_triangle_on_a_solid_face_stays(tmp_path):
    # Gmsh writes the boundary triangles beside the tetrahedra: each lies on a boundary face
    # of a tetrahedron and both are drawn; faces inside the cube are not.
    text = cube_msh(1)
    lines = text.split("\n")
    at = lines.index("$Elements")
    count = int(lines[at + 1])
    lines[at + 1] = str(count + 1)
    lines.insert(lines.index("$EndElements"), f"{count + 1} 2 2 0 1 1 2 4")
    report, svg = page(tmp_path, "cube.msh", "\n".join(lines))
    assert len(cell_outlines(svg)) == 12 + 1
