"""Abaqus input decks end to end: top-level meshes, parts and instances placed in the
assembly, the element table, notices and the reader's messages."""

import re

import pytest

from cad.cad_helpers import convert
from simulation.sim_cells import outlines_and_bar

INVALID, LIMIT, UNSUPPORTED = "invalid input: ", "safety limit exceeded: ", "unsupported input: "

QUAD_NODES = "*NODE\n1, 0.0, 0.0\n2, 1.0, 0.0\n3, 1.0, 1.0\n4, 0.0, 1.0\n"
QUAD = QUAD_NODES + "*ELEMENT, TYPE=CPS4R, ELSET=E\n1, 1, 2, 3, 4\n"


def page(tmp_path, text, name="m.inp"):
    report, pages = convert(tmp_path, name, text.encode())
    assert len(pages) == 1
    return report, pages[0]


def error_of(tmp_path, text, name="m.inp"):
    with pytest.raises(Exception) as info:
        convert(tmp_path, name, text.encode())
    return str(info.value)


def cells(svg):
    return outlines_and_bar(svg)


def test_top_level_deck_with_heading(tmp_path):
    report, svg = page(tmp_path, "*HEADING\ndemo deck\nsecond line\n** comment\n" + QUAD)
    assert report["source_format"] == "abaqus" and 'data-source-format="simulation"' in svg
    assert "<title>demo deck</title>" in svg
    assert cells(svg) == ["M 24 1176 L 1176 1176 L 1176 24 L 24 24 Z"]
    assert report["warnings"] == []
    _, plain = page(tmp_path, QUAD, name="plain.inp")
    assert "<title>Abaqus finite-element mesh</title>" in plain


def test_keywords_any_case_fortran_exponents_and_split_records(tmp_path):
    text = ("*node\n1, 0.0D0, 0.0\n2, 1.0d0, 0.0\n3, 1.0, 1.0D0\n4, 0.0, 1.0\n*Element, type=cps4\n1, 1, 2,\n\n"
            "** between the lines of one record\n3, 4\n")
    _, svg = page(tmp_path, text)
    _, expected = page(tmp_path, QUAD, name="q.inp")
    assert cells(svg) == cells(expected)


def test_blank_node_fields_are_zero_and_normals_are_not_drawn(tmp_path):
    # As CalculiX's own test decks write nodes: a blank z, then a direction cosine of the
    # node's normal; and a node with all three cosines.
    text = QUAD.replace("3, 1.0, 1.0\n", "3, 1.0, 1.0, ,0.0 \n").replace("1, 0.0, 0.0\n", "1, , 0.0, 0, 0, 0, 1\n")
    _, svg = page(tmp_path, text)
    _, expected = page(tmp_path, QUAD, name="q.inp")
    assert cells(svg) == cells(expected)


PART = "*PART, NAME=Plate\n" + QUAD + "*END PART\n"


def test_instances_draw_the_part_twice(tmp_path):
    text = (PART + "*ASSEMBLY, NAME=A\n*INSTANCE, NAME=left, PART=plate\n*END INSTANCE\n"
            "*Instance, name=right, part=PLATE\n3.0, 0.0, 0.0\n*End Instance\n*END ASSEMBLY\n")
    report, svg = page(tmp_path, text)
    drawn = cells(svg)
    assert len(drawn) == 2
    # The right copy stands 3 units to the right: the page spans 0..4 in x.
    xs = sorted({float(v) for d in drawn for v in re.findall(r"[ML] ([-\d.]+)", d)})
    assert len(xs) == 4 and xs[0] == 24 and xs[-1] == 1176
    assert report["warnings"] == []


def test_rotated_instance_leaves_the_plane(tmp_path):
    text = (PART + "*ASSEMBLY, NAME=A\n*INSTANCE, NAME=i, PART=Plate\n0, 0, 0\n0, 0, 0, 1, 0, 0, 90\n"
            "*END INSTANCE\n*END ASSEMBLY\n")
    report, svg = page(tmp_path, text)
    # The plate now stands in the plane y = 0 and is drawn face-on there, not as a line.
    assert report["warnings"] == []
    assert cells(svg) == ["M 24 1176 L 1176 1176 L 1176 24 L 24 24 Z"]


def test_notices(tmp_path):
    hexa = "".join(f"{i}, {i % 2}, {(i // 2) % 2}, {i // 4}\n" for i in range(1, 21))
    text = ("*INCLUDE, INPUT=a.inp\n*PART, NAME=b\n*NODE\n" + hexa +
            "*ELEMENT, TYPE=C3D20R\n1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,\n16, 17, 18, 19, 20\n"
            "*ELEMENT, TYPE=C3D27\n2, 1, 2\n*ELEMENT, TYPE=DC3D8\n3, 1\n*ELEMENT, TYPE=C3D27\n4, 1\n"
            "*NODE OUTPUT\n1, 2, 3\n*END PART\n*PART, NAME=a\n" + QUAD + "*END PART\n*INCLUDE, INPUT=c.inp\n")
    report, svg = page(tmp_path, text)
    assert len(cells(svg)) == 7
    assert report["warnings"] == [
        "Abaqus parts were rendered in their part-local positions because no instances were defined",
        "Abaqus ignored 3 unsupported element block(s); element type examples: C3D27, DC3D8",
        "Abaqus references 2 external *INCLUDE file(s); external files were not read",
        "Abaqus higher-order element midside nodes are not used; straight corner-node edges are shown"]


def test_assembly_level_records_and_unused_instances_are_counted(tmp_path):
    text = (QUAD + "*PART, NAME=P\n" + QUAD + "*END PART\n*PART, NAME=EMPTY\n*END PART\n*ASSEMBLY, NAME=A\n"
            "*NODE\n9, 0, 0\n*INSTANCE, NAME=I1, PART=P\n*END INSTANCE\n*INSTANCE, NAME=I2, PART=EMPTY\n"
            "*END INSTANCE\n*END ASSEMBLY\n")
    report, svg = page(tmp_path, text)
    assert len(cells(svg)) == 1
    assert report["warnings"] == ["Abaqus ignored 3 assembly-level or empty instance mesh block(s)"]


ASM = "*ASSEMBLY, NAME=A\n"


@pytest.mark.parametrize("text, message", [
    ("*NODE\n7, 1, 2, 3, 0, 0, 1, 5\n", INVALID + "Abaqus node data at line 2 has more than three coordinates"),
    ("*NODE\n7, 1, 2, 3, x\n", INVALID + "invalid Abaqus coordinate 'x' at line 2"),
    ("*NODE\n0, 1, 2\n", INVALID + "Abaqus node label must be positive at line 2"),
    ("*NODE\n-3, 1, 2\n", INVALID + "invalid Abaqus node label '-3' at line 2"),
    ("*NODE\n1, x, 2\n", INVALID + "invalid Abaqus coordinate 'x' at line 2"),
    ("*NODE\n1, 2e12, 2\n", INVALID + "Abaqus coordinate is non-finite or outside ±1e12 at line 2"),
    ("*NODE\n1, 0, 0\n1, 1, 1\n", INVALID + "duplicate Abaqus node label 1 in one mesh scope"),
    (QUAD_NODES + "*ELEMENT, TYPE=CPS4\n1, 1,, 3, 4\n", INVALID + "Abaqus element data at line 7 contains an empty field"),
    (QUAD_NODES + "*ELEMENT, TYPE=CPS4\n1, 1, 2,\n*NODE\n",
     INVALID + "Abaqus element data at line 7 ended before all connectivity values were supplied"),
    (QUAD_NODES + "*ELEMENT, TYPE=CPS4\n1, 1, 2,\n",
     INVALID + "Abaqus element data at line 7 ends with incomplete connectivity"),
    (QUAD_NODES + "*ELEMENT, TYPE=CPS4\n1, 1, 2\n", INVALID + "Abaqus element data at line 7 has incomplete connectivity"),
    ("*ELEMENT, TYPE=CPS3\n1, 1, 2, 3\n" + QUAD_NODES, INVALID + "Abaqus element 1 references unknown node 1"),
    (QUAD_NODES + "*ELEMENT, TYPE=CPS3\n1, 1, 2, 9\n", INVALID + "Abaqus element 1 references unknown node 9"),
    (QUAD + "1, 1, 2, 3, 4\n", INVALID + "duplicate Abaqus element label 1 in one mesh scope"),
    (QUAD_NODES + "*ELEMENT\n", INVALID + "Abaqus keyword at line 6 is missing TYPE="),
    ("*\n", INVALID + "empty Abaqus keyword at line 1"),
    ("*NODE,\nNSET=A\n", UNSUPPORTED + "Abaqus keyword continuation at line 1 is unsupported"),
    ("*Element, TYPE=CPS4 ,\nELSET=E\n", UNSUPPORTED + "Abaqus keyword continuation at line 1 is unsupported"),
    ("*HEADING,\n", UNSUPPORTED + "Abaqus keyword continuation at line 1 is unsupported"),
    ("*INCLUDE,\nINPUT=a.inp\n", UNSUPPORTED + "Abaqus keyword continuation at line 1 is unsupported"),
    ("*PART, NAME=P,\n", UNSUPPORTED + "Abaqus keyword continuation at line 1 is unsupported"),
    ("*PART, NAME=P\n*END PART,\n", UNSUPPORTED + "Abaqus keyword continuation at line 2 is unsupported"),
    (PART + "*ASSEMBLY, NAME=A,\n", UNSUPPORTED + "Abaqus keyword continuation at line 10 is unsupported"),
    (PART + ASM + "*INSTANCE, NAME=I,\nPART=PLATE\n", UNSUPPORTED + "Abaqus keyword continuation at line 11 is unsupported"),
    ("*,\n", UNSUPPORTED + "Abaqus keyword continuation at line 1 is unsupported"),
    # A trailing comma ends a node line, and what stands before it keeps the node grammar.
    ("*NODE\n7, 1, 2, 3, 0, 0, 1, 5,\n", INVALID + "Abaqus node data at line 2 has more than three coordinates"),
    ("*NODE\n,\n", INVALID + "invalid Abaqus node label '' at line 2"),
    ("*NODE\n7, x,\n", INVALID + "invalid Abaqus coordinate 'x' at line 2"),
    # Node fields past the type's count are still checked as labels and fields.
    (QUAD_NODES + "*ELEMENT, TYPE=CPS4\n1, 1, 2, 3, 4, x\n", INVALID + "invalid Abaqus element node label 'x' at line 7"),
    (QUAD_NODES + "*ELEMENT, TYPE=CPS4\n1, 1, 2, 3, 4, 0,\n",
     INVALID + "Abaqus element node label must be positive at line 7"),
    (QUAD_NODES + "*ELEMENT, TYPE=CPS4\n1, 1, 2, 3, 4, , 9\n", INVALID + "Abaqus element data at line 7 contains an empty field"),
    (QUAD_NODES + "*ELEMENT, TYPE=CPS4\n1, 1, 2, 3, 4,,\n", INVALID + "Abaqus element data at line 7 contains an empty field"),
    ("*NODE, SYSTEM=C\n", UNSUPPORTED + "Abaqus node coordinate system 'C' is unsupported; SYSTEM=R is Cartesian"),
    ("*NODE, INPUT=n.inp\n", UNSUPPORTED + "Abaqus *NODE INPUT= external data files are not read"),
    ("*ELEMENT, TYPE=S4, INPUT=e.inp\n", UNSUPPORTED + "Abaqus *ELEMENT INPUT= external data files are not read"),
    ("*SYSTEM\n", UNSUPPORTED + "Abaqus *SYSTEM coordinate transformations are not applied"),
    ("*PART, NAME=P\n" + QUAD + "*End  Part\n", INVALID + "Abaqus PART, INSTANCE, or ASSEMBLY block is not terminated"),
    ("*PART, NAME=P\n*PART, NAME=Q\n", INVALID + "Abaqus PART blocks must be top-level and cannot be nested"),
    (ASM + "*END ASSEMBLY\n*PART, NAME=Q\n", INVALID + "Abaqus PART blocks must be top-level and cannot be nested"),
    ("*PART, NAME=P\n*END PART\n*PART, NAME=p\n", INVALID + "duplicate Abaqus part name 'P'"),
    ("*PART\n", INVALID + "Abaqus keyword at line 1 is missing NAME="),
    ("*PART, NAME=" + "x" * 257 + "\n", LIMIT + "Abaqus part name exceeds 256 bytes"),
    ("*END PART\n", INVALID + "Abaqus END PART does not match an open PART"),
    (ASM + "*END ASSEMBLY\n*ASSEMBLY, NAME=B\n", INVALID + "Abaqus ASSEMBLY is nested or inside a PART"),
    ("*END ASSEMBLY\n", INVALID + "Abaqus END ASSEMBLY does not match a closed set of instances"),
    ("*INSTANCE, NAME=I, PART=P\n", UNSUPPORTED + "Abaqus INSTANCE blocks must be directly inside ASSEMBLY"),
    (ASM + "*INSTANCE, NAME=I, INSTANCE=J\n", UNSUPPORTED + "Abaqus imported/restart part instances are not supported"),
    (ASM + "*INSTANCE, NAME=I, PART=P\n", INVALID + "Abaqus instance 'I' references undefined part 'P'"),
    (PART + ASM + "*INSTANCE, NAME=I, PART=PLATE\n*END INSTANCE\n*INSTANCE, NAME=i, PART=PLATE\n",
     INVALID + "duplicate Abaqus instance name 'I'"),
    ("*END INSTANCE\n", INVALID + "Abaqus END INSTANCE does not match an open INSTANCE"),
    (PART + ASM + "*INSTANCE, NAME=I, PART=PLATE\n0, 0, 0, 0, 0, 1, 90\n",
     INVALID + "Abaqus instance positioning at line 12 must start with a 3-value translation and may then include a "
     "7-value axis-angle rotation"),
    (PART + ASM + "*INSTANCE, NAME=I, PART=PLATE\n1, , 0\n", INVALID + "Abaqus data record at line 12 contains an empty field"),
    (PART + ASM + "*INSTANCE, NAME=I, PART=PLATE\n1, 0, 0,\n",
     INVALID + "Abaqus data record at line 12 ends with an unsupported continuation comma"),
    (PART + ASM + "*INSTANCE, NAME=I, PART=PLATE\n0, 0, 0\n1, 1, 1, 1, 1, 1, 0\n*END INSTANCE\n*END ASSEMBLY\n",
     INVALID + "Abaqus instance 'I' has a degenerate rotation axis"),
    (PART + ASM + "*INSTANCE, NAME=I, PART=PLATE\n1e12, 0, 0\n*END INSTANCE\n*END ASSEMBLY\n",
     INVALID + "Abaqus instance 'I' transformed a node outside ±1e12"),
    (PART + ASM + "*INSTANCE, NAME=I, PART=PLATE\n" + QUAD + "*END INSTANCE\n*END ASSEMBLY\n",
     INVALID + "Abaqus instance 'I' defines a mesh while its part also has one"),
    (PART + ASM + "*END ASSEMBLY\n", UNSUPPORTED + "Abaqus ASSEMBLY contains no renderable part instances"),
    ("*PART, NAME=E\n*END PART\n" + ASM + "*INSTANCE, NAME=I, PART=E\n*END INSTANCE\n*END ASSEMBLY\n",
     UNSUPPORTED + "Abaqus input has no supported node-and-element mesh; supported structural types include common "
     "C3D, CPS, CPE, CAX, shell, and beam elements"),
    (QUAD_NODES, UNSUPPORTED + "Abaqus input has no supported node-and-element mesh; supported structural types "
     "include common C3D, CPS, CPE, CAX, shell, and beam elements"),
])
def test_deck_messages(tmp_path, text, message):
    assert error_of(tmp_path, text) == message


EXTRA_FIELDS = "Abaqus element records with more node fields than their type were read up to the type's node count"
TWO_QUADS_NODES = QUAD_NODES + "5, 2.0, 0.0\n6, 2.0, 1.0\n"
TWO_QUADS = TWO_QUADS_NODES + "*ELEMENT, TYPE=CPS4\n1, 1, 2, 3, 4\n2, 2, 5, 6, 3\n"


# Valid decks as solvers write and read them (each as CalculiX runs it), drawn as the plain
# deck beside them.
@pytest.mark.parametrize("text, reference, warnings", [
    # A trailing comma ends a node line; white space may follow it.
    ("*NODE\n1, 0.0, 0.0,\n2, 1.0, 0.0, 0, \n3, 1.0, 1.0, 0, 0, 0, 1,\n4, 0.0, 1.0\n"
     "*ELEMENT, TYPE=CPS4R, ELSET=E\n1, 1, 2, 3, 4\n", QUAD, []),
    # Coordinates left out are zero: a node line with only its label is at the origin.
    ("*NODE\n1\n2, 1.0\n3, 1.0, 1.0\n4, 0.0, 1.0\n*ELEMENT, TYPE=CPS4R, ELSET=E\n1, 1, 2, 3, 4\n", QUAD, []),
    ("*NODE\n1,\n2 , 1.0,\n3, 1.0, 1.0\n4, 0.0, 1.0\n*ELEMENT, TYPE=CPS4R, ELSET=E\n1, 1, 2, 3, 4\n", QUAD, []),
    # A keyword the reader skips is skipped with its data when its line ends with a comma;
    # the node-like data under it is not read as nodes.
    (QUAD_NODES + "*NSET, NSET=A,\n9, 9.0, 9.0\n*ELEMENT, TYPE=CPS4R, ELSET=E\n1, 1, 2, 3, 4\n*BOUNDARY,\n1, 1, 2\n"
     "*FLUID SECTION, ELSET=E, TYPE=RESTRICTOR ENLARGEMENT ,\n0.1, 0.2\n", QUAD, []),
    # Every line a new element, each ending in a comma.
    (TWO_QUADS_NODES + "*ELEMENT, TYPE=CPS4\n1, 1, 2, 3, 4,\n2, 2, 5, 6, 3, \n", TWO_QUADS, []),
    # Node fields past the type's count on the line that completes a record are not used
    # (node 9 does not exist); the record continued over two lines completes on the second.
    (TWO_QUADS_NODES + "*ELEMENT, TYPE=CPS4\n1, 1, 2, 3, 4, 9, 10,\n2, 2, 5,\n6, 3, 9\n", TWO_QUADS, [EXTRA_FIELDS]),
    (TWO_QUADS_NODES + "*ELEMENT, TYPE=CPS4\n1, 1, 2, 3, 4\n2, 2, 5, 6, 3, 1, 2\n", TWO_QUADS, [EXTRA_FIELDS]),
])
def test_solver_written_decks(tmp_path, text, reference, warnings):
    report, svg = page(tmp_path, text)
    _, expected = page(tmp_path, reference, name="reference.inp")
    assert cells(svg) == cells(expected) and cells(svg)
    assert report["warnings"] == warnings


def test_extra_node_fields_of_a_solid_deck(tmp_path):
    # Eight-node bricks written with two more node numbers and a trailing comma on each line,
    # as a twenty-node mesh cut down to eight: one hexahedron each, drawn from its 8 corners;
    # the face the two share lies inside and is not drawn.
    nodes = "*NODE\n" + "".join(f"{i + 1}, {i % 2}, {(i // 2) % 2}, {i // 4}\n" for i in range(12))
    text = nodes + "*ELEMENT, TYPE=C3D8I\n1, 1, 2, 4, 3, 5, 6, 8, 7, 9, 10,\n2, 5, 6, 8, 7, 9, 10, 12, 11, 1, 2,\n"
    plain = nodes + "*ELEMENT, TYPE=C3D8I\n1, 1, 2, 4, 3, 5, 6, 8, 7\n2, 5, 6, 8, 7, 9, 10, 12, 11\n"
    report, svg = page(tmp_path, text)
    plain_report, expected = page(tmp_path, plain, name="plain.inp")
    assert len(cells(svg)) == 10 and cells(svg) == cells(expected)
    assert report["warnings"] == plain_report["warnings"] + [EXTRA_FIELDS]


# Rigid surface elements, as mesh libraries write triangles and quads, are drawn as the
# shell facets of the same nodes; a deck of only rigid triangles is drawn too.
@pytest.mark.parametrize("rigid, shell, records", [
    ("R3D3", "S3", "1, 1, 2, 3\n2, 1, 3, 4\n"),
    ("R3D4", "S4", "1, 1, 2, 3, 4\n"),
])
def test_rigid_surface_elements_draw_as_shells(tmp_path, rigid, shell, records):
    report, svg = page(tmp_path, QUAD_NODES + f"*ELEMENT, TYPE={rigid}, ELSET=R\n" + records)
    _, expected = page(tmp_path, QUAD_NODES + f"*ELEMENT, TYPE={shell}, ELSET=R\n" + records, name="shell.inp")
    assert cells(svg) == cells(expected) and len(cells(svg)) == records.count("\n")
    assert report["warnings"] == []


def test_three_node_beam_joins_its_ends(tmp_path):
    # B32 lists end, middle, end: the line runs from node 1 to node 3, not to the middle node.
    text = "*NODE\n1, 0, 0\n2, 1, 0.5\n3, 2, 0\n*ELEMENT, TYPE=B32\n1, 1, 2, 3\n"
    report, svg = page(tmp_path, text)
    assert cells(svg) == ["M 24 344 L 1176 344"]
    assert report["warnings"] == [
        "Abaqus higher-order element midside nodes are not used; straight corner-node edges are shown"]


def test_same_labels_in_two_parts(tmp_path):
    text = "*PART, NAME=A\n" + QUAD + "*END PART\n*PART, NAME=B\n" + QUAD + "*END PART\n"
    _, svg = page(tmp_path, text)
    assert len(cells(svg)) == 2


def test_line_limit(tmp_path):
    # A comment line of exactly 1048576 bytes is read; one byte more is refused.
    ok = QUAD + "**" + "x" * (1048576 - 2) + "\n"
    page(tmp_path, ok)
    assert error_of(tmp_path, QUAD + "**" + "x" * (1048576 - 1) + "\n", name="long.inp") == (
        LIMIT + "Abaqus line 8 exceeds 1048576 bytes")


def test_text_check(tmp_path):
    with pytest.raises(Exception) as info:
        convert(tmp_path, "bad.inp", QUAD.encode() + b"** \xff\n")
    assert str(info.value) == (INVALID + "Abaqus input must be UTF-8/ASCII: 1 byte at offset "
                               f"{len(QUAD) + 3} forms no character")
