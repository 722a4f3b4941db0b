"""Vertex and poly-vertex cells (particles, probe points) are drawn as round markers, one per
point, in every VTK form, coloured by a scalar when there is one; a mesh with nothing drawable
says so. Once a particle file was an empty page reported as success, and a poly-vertex was
filled as a polygon."""

import re

import pytest

from cad.cad_helpers import convert
from simulation import sim_builder as sb

NOTHING = "mesh has no drawable cells; only its background is shown"
TRIANGLE = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]


def markers(svg):
    """{fill colour: number of markers} of the vertex paths."""
    found = {}
    for d, fill in re.findall(r'<path id="mesh-vertices-\d+" d="([^"]*)"[^>]*fill="([^"]*)"', svg):
        found[fill] = found.get(fill, 0) + d.count("a2.5 2.5 0 1 0 5 0")
    return found


def legacy_polydata(cells):
    return ("# vtk DataFile Version 3.0\np\nASCII\nDATASET POLYDATA\nPOINTS 3 float\n0 0 0 1 0 0 0 1 0\n"
            + cells).encode()


def vtp_verts():
    return ('<?xml version="1.0"?><VTKFile type="PolyData" version="1.0"><PolyData>'
            '<Piece NumberOfPoints="3" NumberOfVerts="3"><Points><DataArray type="Float32" NumberOfComponents="3" '
            'format="ascii">0 0 0 1 0 0 0 1 0</DataArray></Points><Verts>'
            '<DataArray type="Int64" Name="connectivity" format="ascii">0 1 2</DataArray>'
            '<DataArray type="Int64" Name="offsets" format="ascii">1 2 3</DataArray></Verts></Piece>'
            '</PolyData></VTKFile>').encode()


FORMS = [
    ("legacy POLYDATA VERTICES", "p.vtk", legacy_polydata("VERTICES 3 6\n1 0\n1 1\n1 2\n")),
    ("legacy VERTICES of several ids", "p.vtk", legacy_polydata("VERTICES 1 4\n3 0 1 2\n")),
    ("legacy vertex cells", "g.vtk", sb.legacy_text(sb.Mesh(TRIANGLE, [(1, [0]), (1, [1]), (1, [2])]))),
    ("legacy poly-vertex", "g.vtk", sb.legacy_text(sb.Mesh(TRIANGLE, [(2, [0, 1, 2])]))),
    ("VTU vertex cells", "p.vtu", sb.vtu(sb.Mesh(TRIANGLE, [(1, [0]), (1, [1]), (1, [2])]))),
    ("VTU poly-vertex", "p.vtu", sb.vtu(sb.Mesh(TRIANGLE, [(2, [0, 1, 2])]))),
    ("VTU base64", "p.vtu", sb.vtu(sb.Mesh(TRIANGLE, [(1, [0]), (1, [1]), (1, [2])]), mode="binary")),
    ("VTP Verts", "p.vtp", vtp_verts()),
]


@pytest.mark.parametrize("form, name, data", FORMS, ids=[f[0] for f in FORMS])
def test_vertex_cells_are_points(tmp_path, form, name, data):
    report, pages = convert(tmp_path, name, data)
    svg = pages[0]
    assert sum(markers(svg).values()) == 3
    assert "mesh-cells" not in svg  # no polygon filled over the points
    assert NOTHING not in report["warnings"]


def test_vertex_markers_take_the_point_scalar(tmp_path):
    mesh = sb.Mesh(TRIANGLE, [(1, [0]), (1, [1]), (1, [2])], point_scalars=[0, 1, 2])
    _, pages = convert(tmp_path, "s.vtu", sb.vtu(mesh))
    assert sorted(markers(pages[0]).values()) == [1, 1, 1]  # three colours of the map
    assert "colorbar-max" in pages[0]


def test_vertices_beside_other_cells(tmp_path):
    mesh = sb.Mesh(TRIANGLE + [(2, 2, 0)], [(5, [0, 1, 2]), (1, [3])])
    _, pages = convert(tmp_path, "m.vtk", sb.legacy_text(mesh))
    assert "mesh-cells" in pages[0] and sum(markers(pages[0]).values()) == 1


def test_nothing_drawable_is_said(tmp_path):
    report, pages = convert(tmp_path, "e.vtk", legacy_polydata(""))
    assert NOTHING in report["warnings"]
