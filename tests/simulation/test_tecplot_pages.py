"""Tecplot ASCII end to end: the header scan, ordered and finite-element zones, point and
block packing, the scalar chosen by the variable count, notices and messages."""

import re

import pytest

from cad.cad_helpers import convert
from simulation.sim_cells import cell_outlines, mesh_cells, outlines_and_bar

INVALID, LIMIT, UNSUPPORTED = "invalid input: ", "safety limit exceeded: ", "unsupported input: "

FE_QUAD = ('TITLE = "plate"\nVARIABLES = "X", "Y"\n'
           "ZONE N=4, E=1, DATAPACKING=POINT, ZONETYPE=FEQUADRILATERAL\n0 0\n1 0\n1 1\n0 1\n1 2 3 4\n")
QUAD_PAGE = ["M 24 1176 L 1176 1176 L 1176 24 L 24 24 Z"]


def page(tmp_path, text, name="m.tec"):
    report, pages = convert(tmp_path, name, text.encode())
    assert len(pages) == 1
    return report, pages[0]


def error_of(tmp_path, text, name="m.tec"):
    with pytest.raises(Exception) as info:
        convert(tmp_path, name, text.encode())
    return str(info.value)


def cells(svg):
    return outlines_and_bar(svg)


def test_fe_quad_page(tmp_path):
    report, svg = page(tmp_path, FE_QUAD)
    assert report["source_format"] == "tecplot" and 'data-source-format="simulation"' in svg
    assert "<title>plate</title>" in svg
    assert cells(svg) == QUAD_PAGE
    assert report["warnings"] == []


@pytest.mark.parametrize("variant", [
    FE_QUAD.replace("DATAPACKING=POINT, ZONETYPE=FEQUADRILATERAL", "F=FEPOINT, ET=QUADRILATERAL"),
    FE_QUAD.replace('VARIABLES = "X", "Y"', "VARIABLES = X Y"),
    FE_QUAD.replace("ZONE N=4, E=1, ", 'ZONE T ="a b"\nN=4 E=1 ').replace("2 3 4\n", "2 3 4 9 9 # surplus\n"),
    # data spread over lines with commas
    FE_QUAD.replace("0 0\n1 0\n1 1\n0 1\n", "0,0,1,0\n1 1 0\n1\n"),
])
def test_variants_give_the_quad(tmp_path, variant):
    _, svg = page(tmp_path, variant, name="v.tec")
    assert cells(svg) == QUAD_PAGE


def test_block_packing_and_title_notice(tmp_path):
    text = ('VARIABLES = "X" "Y"\nZONE T="z" N=4 E=1 DATAPACKING=BLOCK ZONETYPE=FEQUADRILATERAL\n'
            "0 1 1 0\n0 0 1 1\n1 2 3 4\n")
    report, svg = page(tmp_path, text)
    assert "<title>Tecplot simulation</title>" in svg
    assert cells(svg) == QUAD_PAGE
    assert report["warnings"] == ["Tecplot zone 1 title is retained only in source metadata",
                                  "Tecplot zone 1 BLOCK variables were read as numeric arrays"]


def ordered(k=None, variables="X Y", rows=None):
    dims = "I=3, J=2" + (f", K={k}" if k else "")
    data = rows or "".join(f"{i % 3} {i % 6 // 3}\n" for i in range(6 * (k or 1)))
    return f"VARIABLES = {variables}\nZONE {dims}\n{data}"


def test_ordered_zone_and_its_k_layers(tmp_path):
    _, svg = page(tmp_path, ordered())
    assert len(cells(svg)) == 2
    report, layered = page(tmp_path, ordered(k=2), name="k.dat")
    assert cells(layered) == cells(svg)
    assert report["warnings"] == ["Tecplot ordered zone 1 K dimension is projected onto the first layer"]


def test_scalar_is_the_third_or_fourth_variable(tmp_path):
    xyz = ordered(variables="X Y Z", rows="".join(f"{i % 3} {i // 3} {i}\n" for i in range(6)))
    _, svg = page(tmp_path, xyz)
    assert "colorbar-max" in svg
    xyzp = ordered(variables="X Y Z P", rows="".join(f"{i % 3} {i // 3} 7 {i}\n" for i in range(6)))
    _, svg4 = page(tmp_path, xyzp, name="p.dat")
    assert svg4 == svg
    _, plain = page(tmp_path, ordered(), name="c.dat")
    assert "colorbar-max" not in plain


def test_multiple_zones_number_nodes_across_the_file(tmp_path):
    second = "ZONE N=3, E=1, ZONETYPE=FETRIANGLE\n2 0\n3 0\n3 1\n1 2 3\n"
    _, svg = page(tmp_path, FE_QUAD + second)
    assert len(cells(svg)) == 2


@pytest.mark.parametrize("text, message", [
    ("ZONE I=2\n0 0\n", INVALID + "Tecplot requires at least X and Y variables"),
    ("VARIABLES = X\nZONE I=2\n0\n1\n", INVALID + "Tecplot requires at least X and Y variables"),
    ("VARIABLES =\nZONE I=2\n", INVALID + "Tecplot VARIABLES list is empty"),
    ("VARIABLES X Y\n", INVALID + "Tecplot VARIABLES declaration is missing '='"),
    ('VARIABLES = "X Y\n', INVALID + "Tecplot VARIABLES has an unterminated quote"),
    ("VARIABLES = " + " ".join(f"v{i}" for i in range(257)) + "\n", LIMIT + "Tecplot exceeds 256 variables"),
    ("VARIABLES = X Y\n", INVALID + "Tecplot contains no ZONE"),
    ("VARIABLES = X Y\nZONE T=x\n" + "a\n" * 20, INVALID + "Tecplot ZONE header is incomplete"),
    ("VARIABLES = X Y\n" + "ZONE I=2, J=2\n0 0 1 0 0 1 1 1\n" * 257, LIMIT + "Tecplot input exceeds 256 zones"),
    ("VARIABLES = X Y\nZONE N=3, E=1, DATAPACKING=ROWS, ZONETYPE=FETRIANGLE\n",
     UNSUPPORTED + "Tecplot data packing ROWS is unsupported"),
    ("VARIABLES = X Y\nZONE N=3, E=1, ZONETYPE=FEPOLYGON\n", UNSUPPORTED + "Tecplot zone type FEPOLYGON is unsupported"),
    ("VARIABLES = X Y\nZONE N=3, E=1\n", INVALID + "Tecplot FE zone is missing ZONETYPE"),
    ("VARIABLES = X Y\nZONE N=3, ZONETYPE=ORDERED\n", LIMIT + "Tecplot zone node count 0 is invalid"),
    ("VARIABLES = X Y\nZONE N=0, E=1, ZONETYPE=FETRIANGLE\n", LIMIT + "Tecplot zone node count 0 is invalid"),
    ("VARIABLES = X Y\nZONE N=3, E=1000001, ZONETYPE=FETRIANGLE\n", LIMIT + "Tecplot zone element count 1000001 is invalid"),
    ("VARIABLES = X Y\nZONE I=1001, J=1000\n", LIMIT + "Tecplot zone node count 1001000 is invalid"),
    ("VARIABLES = X Y\nZONE I=2, J=2\n0 0 1 0 0 1 1 1D0\n", INVALID + "Tecplot data token 1D0 is not numeric"),
    ("VARIABLES = X Y\nZONE I=2, J=2\n0 0 1 0 0 1 1 nan\n", INVALID + "Tecplot data contains non-finite value"),
    (FE_QUAD.replace("1 2 3 4\n", "1 2 3\n"), INVALID + "Tecplot zone 1 is truncated: need 12 numeric values, found 11"),
    (FE_QUAD.replace("1 2 3 4\n", "1 2 3 0\n"), INVALID + "Tecplot zone 1 has invalid connectivity index 0"),
    (FE_QUAD.replace("1 2 3 4\n", "1 2 3 5\n"), INVALID + "Tecplot zone 1 has invalid connectivity index 5"),
    (FE_QUAD.replace("1 2 3 4\n", "1 2 3 2.5\n"), INVALID + "Tecplot zone 1 has invalid connectivity index 2.5"),
    ("VARIABLES = X Y\nZONE I=3, J=1\n0 0 1 0 2 0\n", INVALID + "Tecplot ordered zone 1 needs I and J >= 2"),
])
def test_messages(tmp_path, text, message):
    assert error_of(tmp_path, text) == message


# As meshio writes Tecplot: long parameter names with blanks around "=", and the header's
# DATAPACKING and ZONETYPE on a line of their own after the counts.
MESHIO_QUAD = ('TITLE = "Written by meshio"\nVARIABLES = "X", "Y", "Z"\nZONE NODES = 4, ELEMENTS = 1,\n'
               "DATAPACKING = BLOCK, ZONETYPE = FEQUADRILATERAL\n0.0 1.0 1.0 0.0\n0.0 0.0 1.0 1.0\n"
               "0.0 0.0 0.0 0.0\n1 2 3 4\n")


@pytest.mark.parametrize("text", [
    MESHIO_QUAD,
    FE_QUAD.replace("ZONE N=4, E=1, DATAPACKING=POINT, ZONETYPE=FEQUADRILATERAL",
                    "ZONE N = 4, E = 1, DATAPACKING = POINT, ZONETYPE = FEQUADRILATERAL"),
    FE_QUAD.replace("ZONE N=4, E=1, DATAPACKING=POINT, ZONETYPE=FEQUADRILATERAL",
                    'ZONE T = "a", N=4, E=1\nDATAPACKING=POINT\nZONETYPE=FEQUADRILATERAL'),
    # An empty value before the next parameter stays empty: N keeps its count.
    FE_QUAD.replace("ZONE N=4, E=1, ", "ZONE T= N=4, E=1, "),
    FE_QUAD.replace("ZONE N=4, E=1, ", "ZONE T= , N=4, E=1, "),
])
def test_blanks_around_the_equals_sign_and_parameter_lines(tmp_path, text):
    _, svg = page(tmp_path, text, name="b.tec")
    assert cells(svg) == QUAD_PAGE


def test_meshio_layout_is_found_by_content(tmp_path):
    report, svg = page(tmp_path, MESHIO_QUAD, name="mesh.dat")
    assert report["source_format"] == "tecplot"
    assert cells(svg) == QUAD_PAGE


def test_cell_centred_block_variables_hold_one_value_per_cell(tmp_path):
    # As meshio writes cell data: the cell-centred variable has E values, so the connectivity
    # starts after them; a cell-centred scalar colours the cells.
    two = ('VARIABLES = "X", "Y", "c"\nZONE NODES = 4, ELEMENTS = 2,\nDATAPACKING = BLOCK, ZONETYPE = FETRIANGLE,\n'
           "VARLOCATION = ([3] = CELLCENTERED), DT=(SINGLE SINGLE SINGLE)\n0 1 1 0\n0 0 1 1\n-2 2\n1 2 3\n1 3 4\n")
    report, svg = page(tmp_path, two)
    assert [c[1] for c in mesh_cells(svg)] == ["#000080", "#600000"]
    assert "colorbar-max" in svg
    # Nodal values for the same scalar colour by point means instead.
    nodal = two.replace("VARLOCATION = ([3] = CELLCENTERED), ", "").replace("-2 2\n", "-2 2 2 -2\n")
    _, svg2 = page(tmp_path, nodal, name="n.tec")
    assert cell_outlines(svg2) == cell_outlines(svg)
    # A range of centred variables; the fourth (the scalar of four variables) among them.
    four = two.replace('"c"', '"c", "d"').replace("[3] = CELLCENTERED", "[3-4]=CELLCENTERED").replace(
        "-2 2\n", "7 7\n-2 2\n")
    _, svg4 = page(tmp_path, four, name="f.tec")
    assert [c[1] for c in mesh_cells(svg4)] == ["#000080", "#600000"]


@pytest.mark.parametrize("zone_type, nodes, corners, faces, sides", [
    ("FETETRAHEDRON", ["0 0", "1 0", "0 1", "0.3 0.3"], "1 2 3 4", 4, 3),
    ("FEBRICK", ["0 0", "1 0", "1 1", "0 1", "0.2 0.2", "1.2 0.2", "1.2 1.2", "0.2 1.2"], "1 2 3 4 5 6 7 8", 6, 4),
])
def test_solid_elements_are_drawn_by_their_faces(tmp_path, zone_type, nodes, corners, faces, sides):
    # Not as one outline through the corners, which would cross itself.
    text = f"VARIABLES = X Y\nZONE N={len(nodes)}, E=1, ZONETYPE={zone_type}\n" + "\n".join(nodes) + f"\n{corners}\n"
    _, svg = page(tmp_path, text)
    drawn = mesh_cells(svg)
    assert len(drawn) == faces
    assert all(d.count(" L ") == sides - 1 for d, _, _, _ in drawn)


def test_lower_case_zone_keeps_its_word(tmp_path):
    # The leading word of a lower-case zone line stays in the first key: "zone N" is no N.
    text = 'VARIABLES = X Y\nzone N=4, E=1, ZONETYPE=FEQUADRILATERAL\n0 0\n1 0\n1 1\n0 1\n1 2 3 4\n'
    assert error_of(tmp_path, text) == LIMIT + "Tecplot zone node count 0 is invalid"


def test_text_check(tmp_path):
    with pytest.raises(Exception) as info:
        convert(tmp_path, "bad.tec", FE_QUAD.encode() + b"#\xff\n")
    assert str(info.value) == (INVALID + "Tecplot ASCII is not UTF-8: 1 byte at offset "
                               f"{len(FE_QUAD) + 1} forms no character")
