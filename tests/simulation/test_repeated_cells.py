"""3-D cells listed more than once on the same corners: a face is inside the mesh only when
two different cells share it, so a repeated cell draws as the cell it is, in every reader
that builds 3-D cells, and the report says that cells were repeated."""

import itertools

import pytest

from cad.cad_helpers import convert
from simulation import sim_builder as sb
from simulation.sim_cells import cell_outlines, mesh_cells

_names = itertools.count()

CUBE = [(i, j, k) for k in (0, 1) for j in (0, 1) for i in (0, 1)]
# The unit cube cut into six tetrahedra around its diagonal 0-7 (ids into CUBE).
CUBE_TETS = [(0, 1, 3, 7), (0, 3, 2, 7), (0, 2, 6, 7), (0, 6, 4, 7), (0, 4, 5, 7), (0, 5, 1, 7)]
TET = [(0, 0, 0), (10, 0, 0), (0, 1, 0), (0, 0, 1)]


def repeated(points, tets, again):
    """The mesh of `tets` with the tetrahedra at positions `again` listed a second time, at
    the end and turned to another corner order."""
    cells = [(10, list(t)) for t in tets] + [(10, [tets[k][1], tets[k][2], tets[k][0], tets[k][3]]) for k in again]
    return sb.Mesh(points, cells)


def medit(mesh):
    lines = ["MeshVersionFormatted 2", "Dimension 3", "Vertices", str(len(mesh.points))]
    lines += [f"{x} {y} {z} 0" for x, y, z in mesh.points]
    lines += ["Tetrahedra", str(len(mesh.cells))] + [" ".join(str(i + 1) for i in ids) + " 1" for _, ids in mesh.cells]
    return ("\n".join(lines + ["End"]) + "\n").encode()


def abaqus(mesh):
    lines = ["*NODE"] + [f"{n + 1}, {x}, {y}, {z}" for n, (x, y, z) in enumerate(mesh.points)]
    lines += ["*ELEMENT, TYPE=C3D4"] + [f"{n + 1}, " + ", ".join(str(i + 1) for i in ids)
                                        for n, (_, ids) in enumerate(mesh.cells)]
    return ("\n".join(lines) + "\n").encode()


WRITERS = {
    "msh22.msh": sb.gmsh22,
    "msh22-binary.msh": lambda m: sb.gmsh_binary(m, version="2.2"),
    "msh41.msh": sb.gmsh4_text,
    "msh41-binary.msh": sb.gmsh_binary,
    "legacy.vtk": sb.legacy_text,
    "legacy-binary.vtk": sb.legacy_binary,
    "grid.vtu": sb.vtu,
    "grid-zlib.vtu": lambda m: sb.vtu(m, mode="appended", compress=True),
    "mesh.mesh": medit,
    "deck.inp": abaqus,
}

# (mesh, faces drawn, cells repeated): a tetrahedron listed twice keeps its four faces; a cube
# of six tetrahedra with three of them listed twice keeps its twelve boundary triangles; two
# tetrahedra on one face, one of them listed twice, still hide the face they share.
CASES = {
    "tetrahedron twice": (repeated(TET, [(0, 1, 2, 3)], [0]), 4, 1),
    "cube, three twice": (repeated(CUBE, CUBE_TETS, [0, 2, 4]), 12, 3),
    "shared face, one twice": (repeated(CUBE, CUBE_TETS[:2], [1]), 6, 1),
    "cube, none twice": (repeated(CUBE, CUBE_TETS, []), 12, 0),
}


def page(tmp_path, name, data):
    folder = tmp_path / f"run{next(_names)}"
    folder.mkdir()
    report, pages = convert(folder, name, data)
    return report, pages[0]


@pytest.mark.parametrize("case", CASES)
@pytest.mark.parametrize("name", WRITERS)
def test_a_repeated_3d_cell_draws_as_the_cell_it_is(tmp_path, name, case):
    mesh, faces, repeats = CASES[case]
    report, svg = page(tmp_path, name, WRITERS[name](mesh))
    drawn = cell_outlines(svg)
    assert len(drawn) == faces and all(d.count(" L ") == 2 for d in drawn)
    notes = [w for w in report["warnings"] if "again on the corners" in w]
    cells = "3-D cell" if repeats == 1 else "3-D cells"
    assert notes == ([f"mesh lists {repeats} {cells} again on the corners of an earlier one; each is drawn once"]
                     if repeats else [])


def test_a_repeat_page_equals_the_page_without_the_repeat(tmp_path):
    # The repeated cells change nothing drawn: the page is that of the cube listed once.
    _, once = page(tmp_path, "a.msh", sb.gmsh22(repeated(CUBE, CUBE_TETS, [])))
    _, twice = page(tmp_path, "b.msh", sb.gmsh22(repeated(CUBE, CUBE_TETS, range(6))))
    assert twice == once


def physical_groups_msh22(points, tets, groups):
    """MSH 2.2 as Gmsh writes a volume in several physical groups: each element once per
    group, one line after another, numbered on, with the group as its first tag."""
    lines = ["$MeshFormat", "2.2 0 8", "$EndMeshFormat", "$Nodes", str(len(points))]
    lines += [f"{n + 1} {x} {y} {z}" for n, (x, y, z) in enumerate(points)]
    listed = [(g, t) for t in tets for g in range(1, groups + 1)]
    elements = [f"{n + 1} 4 2 {g} 1 " + " ".join(str(i + 1) for i in t) for n, (g, t) in enumerate(listed)]
    lines += ["$EndNodes", "$Elements", str(len(elements)), *elements, "$EndElements"]
    return ("\n".join(lines) + "\n").encode()


@pytest.mark.parametrize("points, tets, faces", [(TET, [(0, 1, 2, 3)], 4), (CUBE, CUBE_TETS, 12)])
def test_an_element_in_two_physical_groups_is_drawn(tmp_path, points, tets, faces):
    # The smallest: 4 nodes, the elements "1 4 2 1 1 1 2 3 4" and "2 4 2 2 1 1 2 3 4".
    report, svg = page(tmp_path, "c.msh", physical_groups_msh22(points, tets, 2))
    assert len(cell_outlines(svg)) == faces
    assert any("again on the corners" in w for w in report["warnings"])


def test_a_repeat_keeps_the_first_listings_value(tmp_path):
    # Two tetrahedra on one face with the values 1 and 5, the first listed again with 9: the
    # first listing is drawn with its value, and the repeat's value takes no part in the
    # colour range, so the page is that of the two listed once.
    mesh = repeated(CUBE, CUBE_TETS[:2], [0])
    mesh.cell_scalars = [1.0, 5.0, 9.0]
    twin = repeated(CUBE, CUBE_TETS[:2], [])
    twin.cell_scalars = [1.0, 5.0]
    _, svg = page(tmp_path, "a.vtk", sb.legacy_text(mesh))
    _, once = page(tmp_path, "b.vtk", sb.legacy_text(twin))
    assert sorted(fill for _, fill, _, _ in mesh_cells(svg)) == ["#000080"] * 3 + ["#600000"] * 3
    assert svg == once
