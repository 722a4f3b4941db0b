"""ANSYS CDB archives end to end: NBLOCK records by columns and by tokens, EBLOCK solid and
compact records, N and EN commands, inert commands, notices and messages."""

import re

import pytest

from cad.cad_helpers import convert
from simulation.sim_cells import outlines_and_bar

INVALID, LIMIT = "invalid input: ", "safety limit exceeded: "
ALWAYS = ("Only ANSYS NBLOCK/EBLOCK (and basic N/EN) mesh data are rendered; loads, materials, components and "
          "solver settings remain inert")
POINTS = [(1, 0.0, 0.0, 0.0), (2, 1.0, 0.0, 0.0), (3, 1.0, 1.0, 0.0), (4, 0.0, 1.0, 0.0)]


def node_columns(i, x, y, z):
    return f"{i:8d}{0:8d}{0:8d}{x:21.13E}{y:21.13E}{z:21.13E}"


def nblock(rows=POINTS, form=node_columns):
    return "NBLOCK,6,SOLID\n(3i8,6e21.13)\n" + "".join(form(*r) + "\n" for r in rows) + "      -1\n"


def solid_record(element, nodes):
    values = [1, 1, 1, 1, 0, 0, 0, 0, len(nodes), 0, element] + nodes
    return "".join(f"{v:9d}" for v in values)


EBLOCK = "EBLOCK,19,SOLID\n(19i9)\n" + solid_record(1, [1, 2, 3, 4]) + "\n       -1\n"
QUAD_PAGE = ["M 24 1176 L 1176 1176 L 1176 24 L 24 24 Z"]


def page(tmp_path, text, name="m.cdb"):
    report, pages = convert(tmp_path, name, text.encode())
    assert len(pages) == 1
    return report, pages[0]


def error_of(tmp_path, text, name="m.cdb"):
    with pytest.raises(Exception) as info:
        convert(tmp_path, name, text.encode())
    return str(info.value)


def cells(svg):
    return outlines_and_bar(svg)


def test_blocks_page(tmp_path):
    text = "/COM, archive\n/PREP7\nET,1,185\n" + nblock() + EBLOCK + "FINISH\n"
    report, svg = page(tmp_path, text)
    assert report["source_format"] == "cdb" and 'data-source-format="simulation"' in svg
    assert "<title>ANSYS CDB mesh</title>" in svg
    assert cells(svg) == QUAD_PAGE
    assert report["warnings"] == [ALWAYS]


@pytest.mark.parametrize("nodes, elements", [
    # ids alone in columns 1-8, coordinates as tokens
    (nblock(form=lambda i, x, y, z: f"{i:8d} {x} {y} {z}"), EBLOCK),
    # compact element records
    (nblock(), "EBLOCK,19,SOLID,,1,COMPACT\n(15i9)\n" + "".join(f"{v:9d}" for v in [5, 1, 2, 3, 4]) + "\n-1\n"),
    # lower-case commands
    ("".join(f"n,{i},{x},{y},{z}\n" for i, x, y, z in POINTS), "en,1,1,2,3,4\n"),
])
def test_other_forms_give_the_same_page(tmp_path, nodes, elements):
    _, svg = page(tmp_path, nodes + elements)
    assert cells(svg) == QUAD_PAGE


def test_notices(tmp_path):
    text = ("/INPUT,loads,inp\n/input,more\nCDREAD,DB,other\n" + nblock() + "N,7,1.0,2.0,0.5\nN,8,1,2\n" +
            "EBLOCK,19,SOLID\n(19i9)\n" + solid_record(1, [1, 0, 2, 3]) + "\n-1\n")
    report, svg = page(tmp_path, text)
    assert len(cells(svg)) == 1
    assert report["warnings"] == ["3 APDL input command(s) were ignored; no command or include was executed", ALWAYS]


def test_nodes_without_elements_still_draw_a_page(tmp_path):
    """A page all the same, and a notice that nothing on it is drawn."""
    report, _ = page(tmp_path, nblock())
    assert report["warnings"] == [ALWAYS, "mesh has no drawable cells; only its background is shown"]


EB = "EBLOCK,19,SOLID\n(19i9)\n"


@pytest.mark.parametrize("text, message", [
    ("NBLOCK,6\n", INVALID + "ANSYS NBLOCK format line is missing"),
    ("NBLOCK,6\n(3i8,6e21.13)\n", INVALID + "ANSYS NBLOCK is missing its -1 terminator"),
    ("NBLOCK,6\n(3i8,6e21.13)\n" + node_columns(*POINTS[0]) + "\n", INVALID + "ANSYS NBLOCK is missing its -1 terminator"),
    ("NBLOCK,6\n(f)\n1 0.5 0.5 0.5\n-1\n", INVALID + "ANSYS NBLOCK line 3 has no node ID"),
    ("NBLOCK,6\n(f)\n" + f"{'12':>8}x" + "\n-1\n", INVALID + "ANSYS NBLOCK line 3 has incomplete coordinates"),
    ("NBLOCK,6\n(f)\n" + f"{1:8d} 0.0 y 0.0" + "\n-1\n", INVALID + "ANSYS NBLOCK line 3 has incomplete coordinates"),
    ("NBLOCK,6\n(f)\n" + node_columns(-2, 0, 0, 0) + "\n-1\n", INVALID + "negative ANSYS node ID"),
    ("NBLOCK,6\n(f)\n" + node_columns(0, 0, 0, 0) + "\n-1\n", INVALID + "ANSYS NBLOCK line 3 has node ID 0"),
    (nblock(POINTS + POINTS[:1]), INVALID + "duplicate ANSYS node ID 1"),
    ("EBLOCK,19\n", INVALID + "ANSYS EBLOCK format line is missing"),
    (nblock() + EB, INVALID + "ANSYS EBLOCK is missing its -1 terminator"),
    (nblock() + EB + "        1      abc\n-1\n", INVALID + "invalid ANSYS integer field `abc`"),
    (nblock() + EB + "\n-1\n", INVALID + "ANSYS EBLOCK line 10 has invalid fields"),
    (nblock() + EB + solid_record(1, [1, 0, 0, 0]) + "\n-1\n", INVALID + "ANSYS EBLOCK line 10 has incomplete connectivity"),
    (nblock() + EB + solid_record(1, list(range(1, 9))) + "\n" + "".join(f"{v:9d}" for v in range(9, 21)) + "\n-1\n",
     INVALID + "ANSYS element 1 references an unknown node"),
    (nblock() + EB + solid_record(1, [1, 2, 3]) + "\n" + solid_record(1, [2, 3, 4]) + "\n-1\n",
     INVALID + "duplicate ANSYS element ID 1"),
    (EB + solid_record(1, [1, 2, 3]) + "\n-1\n" + nblock(), INVALID + "ANSYS element 1 references an unknown node"),
    ("N,x,1,2,3\n", INVALID + "invalid ANSYS node ID at line 1"),
    ("N,1,1,q,3\n", INVALID + "invalid ANSYS Y at line 1"),
    ("N,-1,1,2,3\n", INVALID + "negative ANSYS node ID"),
    ("N,1,1,2,3\nN,1,1,2,3\n", INVALID + "duplicate ANSYS node ID 1"),
    ("N,1,1,2,3\nEN,-4,1,1\n", INVALID + "negative ANSYS element ID"),
    ("N,1,1,2,3\nEN,4,1\n", INVALID + "ANSYS element 4 references an unknown or incomplete node"),
    ("N,1,1,2,3\nN,2,1,2,3\nEN,4,1,2\nEN,4,1,2\n", INVALID + "duplicate ANSYS element ID 4"),
    ("! only comments\n/PREP7\nET,1,185\n", INVALID + "ANSYS CDB input contains no NBLOCK/EBLOCK or N/EN mesh data"),
])
def test_messages(tmp_path, text, message):
    assert error_of(tmp_path, text) == message


def test_twenty_node_record_on_two_lines(tmp_path):
    # The second line is read as a record of its own: 12 values, the ninth a node id, one node left.
    rows = [(i, float(i % 3), float(i // 3), 0.0) for i in range(1, 21)]
    text = nblock(rows) + EB + solid_record(1, list(range(1, 9))) + "\n" + "".join(
        f"{v:9d}" for v in range(9, 21)) + "\n-1\n"
    assert error_of(tmp_path, text) == INVALID + "ANSYS EBLOCK line 27 has incomplete connectivity"


def test_text_check_and_line_limit(tmp_path):
    with pytest.raises(Exception) as info:
        convert(tmp_path, "bad.cdb", b"N,1,1,2,3\n!\x80\n")
    assert str(info.value) == INVALID + "ANSYS CDB input must be UTF-8/ASCII: 1 byte at offset 11 forms no character"
    assert error_of(tmp_path, nblock() + "!" * 1048577 + "\n", name="long.cdb") == (
        LIMIT + "ANSYS CDB line 8 exceeds 1048576 bytes")
