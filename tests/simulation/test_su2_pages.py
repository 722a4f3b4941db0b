"""SU2 meshes end to end: the 2-D and 3-D pages with the boundary-marker overlay, the
notices, the section scan's messages and the entry's limits."""

import re

import pytest

from cad.cad_helpers import convert
from simulation.sim_cells import outlines_and_bar

INVALID, LIMIT, UNSUPPORTED = "invalid input: ", "safety limit exceeded: ", "unsupported input: "

# Two cells side by side on a 2 by 1 rectangle: a triangle and a quadrilateral, one wall
# marker along the bottom edge.
SQUARE = """% two cells
NDIME= 2
NELEM= 2
5 0 1 3 0
9 1 2 5 3 1
NPOIN= 6
0 0 0
1 0 1
2 0
1 1
0 1
2 1
NMARK= 1
MARKER_TAG= wall
MARKER_ELEMS= 2
3 0 1
3 1 2
"""

# Two hexahedra sharing the face x = 1, a marker quadrilateral on the face z = 0 of the first.
HEXES = "NDIME= 3\nNELEM= 2\n12 0 1 2 3 4 5 6 7\n12 1 8 9 2 5 10 11 6\nNPOIN= 12\n" + "".join(
    f"{x} {y} {z}\n" for x, y, z in [
        (0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1),
        (2, 0, 0), (2, 1, 0), (2, 0, 1), (2, 1, 1)]
) + "NMARK= 1\nmarker_tag = floor\nMARKER_ELEMS= 1\n9 0 1 2 3\n"


def page(tmp_path, text, name="m.su2", **options):
    report, pages = convert(tmp_path, name, text.encode() if isinstance(text, str) else text, **options)
    assert len(pages) == 1
    return report, pages[0]


def error_of(tmp_path, text, name="m.su2", **options):
    with pytest.raises(Exception) as info:
        convert(tmp_path, name, text.encode() if isinstance(text, str) else text, **options)
    return str(info.value)


def cells(svg):
    return outlines_and_bar(svg)


def overlay(svg):
    match = re.search(r'<path id="su2-marker-boundaries" d="([^"]*)"([^>]*)>', svg)
    return match and (match.group(1), match.group(2))


def test_2d_page_draws_cells_and_marker_edges_on_the_mesh(tmp_path):
    report, svg = page(tmp_path, SQUARE)
    assert report["source_format"] == "su2"
    assert 'data-source-format="su2"' in svg and "<title>SU2 CFD mesh</title>" in svg
    assert (report["pages"][0]["width_points"], report["pages"][0]["height_points"]) == (1200, 624)
    # In 2-D the marker lines are cells of the mesh too.
    assert cells(svg) == ["M 24 600 L 600 600 L 600 24 Z", "M 600 600 L 1176 600 L 1176 24 L 600 24 Z",
                          "M 24 600 L 600 600", "M 600 600 L 1176 600"]
    d, attrs = overlay(svg)
    # Both marker lines, placed where the mesh draws their points; the overlay comes last.
    assert d == "M 24.000 600.000 L 600.000 600.000 M 600.000 600.000 L 1176.000 600.000 "
    assert svg.rindex("su2-marker-boundaries") > svg.rindex('<g id="mesh-cells"')
    assert 'stroke="#f97316"' in attrs and 'stroke-width="2"' in attrs and 'fill="none"' in attrs
    assert 'stroke-miterlimit="0"' not in attrs
    assert 'data-semantic-role="simulation:marker-boundary"' in attrs
    assert report["warnings"] == [
        "1 SU2 boundary marker name(s) and solver boundary conditions are not displayed; marker edges are highlighted"]


def test_3d_hexahedra_draw_their_boundary_in_depth(tmp_path):
    """Two hexahedra sharing a face are drawn as the ten faces of their boundary, seen from
    (1, 1, 1) as the other mesh readers draw a solid; the marker face lies on that boundary."""
    report, svg = page(tmp_path, HEXES)
    assert len(cells(svg)) == 10
    assert all(d.endswith(" Z") and d.count(" L ") == 3 for d in cells(svg))
    assert overlay(svg) is None
    assert report["warnings"] == ["1 SU2 boundary marker name(s) and solver boundary conditions are not displayed"]


CUBE_POINTS = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0), (0, 0, 1), (1, 0, 1), (0, 1, 1), (1, 1, 1)]
CUBE_TETS = [[0, 1, 3, 7], [0, 1, 5, 7], [0, 2, 3, 7], [0, 2, 6, 7], [0, 4, 5, 7], [0, 4, 6, 7]]
CUBE = ("NDIME= 3\nNELEM= 6\n" + "".join(f"10 {' '.join(map(str, t))} {i}\n" for i, t in enumerate(CUBE_TETS))
        + "NPOIN= 8\n" + "".join(f"{x} {y} {z}\n" for x, y, z in CUBE_POINTS) + "NMARK= 0\n")


def test_3d_cube_of_tetrahedra_is_drawn_as_its_legacy_vtk_twin(tmp_path):
    """The unit cube as six tetrahedra: its twelve boundary triangles, the page its legacy VTK
    twin gives (once 19 two-point paths in plan)."""
    from simulation import sim_builder as sb
    (tmp_path / "s").mkdir()
    (tmp_path / "v").mkdir()
    _, su2 = page(tmp_path / "s", CUBE)
    _, twin = page(tmp_path / "v", sb.legacy_text(sb.Mesh(CUBE_POINTS, [(10, t) for t in CUBE_TETS])), name="m.vtk")
    assert len(cells(su2)) == 12
    assert cells(su2) == cells(twin)


def test_notices_count_elements_names_and_stray_text(tmp_path):
    keys = "".join(f"KEY{i:02d}= 1\n" for i in range(65))
    text = ("NDIME= 2\n" + keys + "stray words\nKEY00= 2\n"
            "NELEM= 5\n5 0 1 2\n22 0 1 2 9 9 9 x\n10 0 1 2 3\n10 0 1 2 3 7\n12 0 1 2 3 0 1 2 3\n"
            "NPOIN= 4\n0 0\n1 0\n0 1\n1 1\n")
    report, svg = page(tmp_path, text)
    names = [f"SU2 section or option 'KEY{i:02d}' was ignored" for i in range(64)]
    assert report["warnings"] == (
        ["1 SU2 element(s) use unsupported or high-order VTK types and were omitted"] + names +
        ["2 additional SU2 section/option name(s) were omitted from warnings",
         "unrecognized text between SU2 mesh sections was ignored",
         # each omitted volume element counted once: two tetrahedra and a hexahedron
         "3 SU2 element(s) incompatible with the declared dimension or supported topology were omitted"])
    assert len(cells(svg)) == 1 and overlay(svg) is None


def test_coordinate_magnitude_of_exactly_1e12_passes(tmp_path):
    page(tmp_path, "NDIME= 2\nNELEM= 1\n3 0 1\nNPOIN= 2\n-1e12 0\n1E12 1\n")


def rows(points="NPOIN= 3\n0 0\n1 0\n0 1\n", elements="NELEM= 1\n5 0 1 2\n", head="NDIME= 2\n"):
    return head + elements + points


@pytest.mark.parametrize("text, message", [
    ("NDIME = 2\nNELEM= 1\n5 0 1 2\n", INVALID + "SU2 mesh is missing NDIME"),
    ("", INVALID + "SU2 mesh is missing NDIME"),
    ("NDIME= 1\n", UNSUPPORTED + "SU2 NDIME 1 is unsupported; only 2D and 3D are previewed"),
    ("NDIME= 4\n", LIMIT + "SU2 NDIME count exceeds 3"),
    ("NDIME= two\n", INVALID + "invalid SU2 NDIME count 'two'"),
    ("NDIME= 2\nNDIME= 2\n", INVALID + "SU2 mesh repeats NDIME"),
    ("NPOIN= 1\n0 0\n", INVALID + "SU2 NDIME must appear before NPOIN"),
    ("NMARK= 0\n", INVALID + "SU2 NDIME must appear before NMARK"),
    (rows(points="NPOIN= 0\n"), UNSUPPORTED + "SU2 mesh contains no points"),
    (rows(elements=""), INVALID + "SU2 mesh is missing NELEM"),
    (rows(points=""), INVALID + "SU2 mesh is missing NPOIN"),
    (rows(elements="NELEM= 1000001\n"), LIMIT + "SU2 NELEM count exceeds 1000000"),
    (rows(elements="NELEM= 2\n5 0 1 2\n% note\n5 0 1 2\n"),
     INVALID + "SU2 element record is blank or is not a data row"),
    (rows(elements="NELEM= 2\n5 0 1 2\n"), INVALID + "invalid SU2 VTK element type 'NPOIN='"),
    (rows(points="NPOIN= 3\n0 0\n\n0 1\n"), INVALID + "SU2 point record is blank or is not a data row"),
    (rows(points="NPOIN= 4\n0 0\n1 0\n0 1\n"), INVALID + "SU2 point record is missing"),
    (rows(elements="NELEM= 1\n5 0 1 2 0 7\n"), INVALID + "SU2 element type 5 has extra connectivity fields"),
    (rows(elements="NELEM= 1\n5 0 1\n"), INVALID + "SU2 element type 5 has incomplete connectivity"),
    (rows(elements="NELEM= 1\n5 0 -1 2\n"), INVALID + "invalid SU2 node index '-1' in SU2 element"),
    (rows(elements="NELEM= 1\n5 0 1 2 x\n"), INVALID + "invalid optional SU2 cell index 'x'"),
    (rows(elements="NELEM= 1\nfive 0 1 2\n"), INVALID + "invalid SU2 VTK element type 'five'"),
    (rows(elements="NELEM= 1\n5 0 1 3\n"), INVALID + "SU2 element references a node outside the NPOIN range"),
    (rows(points="NPOIN= 3\n0 0\n1\n0 1\n"), INVALID + "SU2 point 2 has too few coordinates"),
    (rows(points="NPOIN= 3\n0 0\n1 0\n0 y\n"), INVALID + "invalid SU2 coordinate 'y' at point 3"),
    (rows(points="NPOIN= 3\n0 0\n1.0000001e12 0\n0 1\n"),
     INVALID + "SU2 point 2 coordinate is non-finite or outside ±1e12"),
    (rows(points="NPOIN= 3\nnan 0\n1 0\n0 1\n"), INVALID + "SU2 point 1 coordinate is non-finite or outside ±1e12"),
    (rows(points="NPOIN= 3\n0 0 +1\n1 0 q\n0 1\n"), INVALID + "invalid optional SU2 point index 'q'"),
    (rows(points="NPOIN= 3\n0 0 1 2\n1 0\n0 1\n"), INVALID + "SU2 point 1 has extra coordinate fields"),
    (rows() + "NMARK= 1\nMARKER_ELEMS= 1\n", INVALID + "SU2 marker is missing MARKER_TAG"),
    (rows() + "NMARK= 1\nMARKER_TAG= a\nMARKER= 1\n", INVALID + "SU2 marker is missing MARKER_ELEMS"),
    (rows() + "NMARK= 1\nMARKER_TAG=\n", INVALID + "SU2 marker tag must be 1..=1024 bytes"),
    (rows() + "NMARK= 1\nMARKER_TAG= " + "t" * 1025 + "\n", INVALID + "SU2 marker tag must be 1..=1024 bytes"),
    (rows() + "NMARK= 1\nMARKER_TAG= a\n", INVALID + "SU2 marker elements record is missing"),
    (rows() + "NMARK= 10001\n", LIMIT + "SU2 NMARK count exceeds 10000"),
    (rows(elements="NELEM= 999999\n" + "5 0 1 2\n" * 999999) + "NMARK= 1\nMARKER_TAG= a\nMARKER_ELEMS= 2\n",
     LIMIT + "SU2 total cells exceed 1000000"),
    (rows() + "NMARK= 1\nMARKER_TAG= a\nMARKER_ELEMS= 1\n3 0\n", INVALID + "SU2 marker type 3 has incomplete connectivity"),
    (rows(elements="NELEM= 1\n10 0 1 2 0\n"),
     UNSUPPORTED + "SU2 mesh contains no supported line, surface, or volume elements"),
])
def test_scan_messages(tmp_path, text, message):
    assert error_of(tmp_path, text) == message


def test_line_limits(tmp_path):
    assert error_of(tmp_path, "\n" * 2000001) == LIMIT + "SU2 mesh exceeds 2000000 lines"
    long = "NDIME= 2\n%" + "x" * 1048576 + "\n"
    assert error_of(tmp_path, long, name="long.su2") == LIMIT + "SU2 line 2 exceeds 1048576 bytes"
    # A carriage return before each line feed is not part of the line.
    page(tmp_path, SQUARE.replace("\n", "\r\n"), name="crlf.su2")


def test_entry_byte_limit_and_text_check(tmp_path):
    data = SQUARE.encode()
    page(tmp_path, data, name="fits.su2", max_input_bytes=len(data))
    # One byte more is refused (by the driver's own size check, which comes first).
    assert error_of(tmp_path, data, name="over.su2", max_input_bytes=len(data) - 1).startswith(LIMIT)
    bad = data.replace(b"% two cells", b"% two \xff cells")
    assert error_of(tmp_path, bad, name="bad.su2") == (
        UNSUPPORTED + "SU2 mesh is not UTF-8/ASCII: 1 byte at offset 6 forms no character")
