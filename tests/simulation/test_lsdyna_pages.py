"""LS-DYNA keyword decks end to end: node and element blocks in either order, keyword
forms, shell, solid and beam records, notices and messages."""

import re

import pytest

from cad.cad_helpers import convert
from simulation.sim_cells import outlines_and_bar

INVALID, LIMIT, UNSUPPORTED = "invalid input: ", "safety limit exceeded: ", "unsupported input: "

NODES = "*NODE\n1, 0.0, 0.0, 0.0\n2, 1.0, 0.0, 0.0\n3, 1.0, 1.0, 0.0\n4, 0.0, 1.0, 0.0\n"
SHELL = "*ELEMENT_SHELL\n1, 1, 1, 2, 3, 4\n"
QUAD_PAGE = ["M 24 1176 L 1176 1176 L 1176 24 L 24 24 Z"]


def page(tmp_path, text, name="m.k"):
    report, pages = convert(tmp_path, name, text.encode() if isinstance(text, str) else text)
    assert len(pages) == 1
    return report, pages[0]


def error_of(tmp_path, text, name="m.k"):
    with pytest.raises(Exception) as info:
        convert(tmp_path, name, text.encode())
    return str(info.value)


def cells(svg):
    return outlines_and_bar(svg)


def test_shell_deck_title_and_any_block_order(tmp_path):
    text = "*KEYWORD\n*TITLE\n\n$ comment\n  crash box  \n" + SHELL + NODES + "*END\n*NODE\nnot read\n"
    report, svg = page(tmp_path, text)
    assert report["source_format"] == "lsdyna" and 'data-source-format="simulation"' in svg
    assert "<title>crash box</title>" in svg
    assert cells(svg) == QUAD_PAGE
    assert report["warnings"] == []
    _, plain = page(tmp_path, NODES.replace(",", " ") + SHELL, name="p.k")
    assert "<title>LS-DYNA Keyword mesh</title>" in plain and cells(plain) == QUAD_PAGE


def test_byte_order_mark_is_removed(tmp_path):
    _, svg = page(tmp_path, b"\xef\xbb\xbf" + (NODES + SHELL).encode())
    assert cells(svg) == QUAD_PAGE


@pytest.mark.parametrize("keyword", ["*node", "   *NODE", "*NODE%", "*NODE-", "*NODE, extra"])
def test_node_keyword_forms(tmp_path, keyword):
    _, svg = page(tmp_path, NODES.replace("*NODE", keyword) + SHELL)
    assert cells(svg) == QUAD_PAGE


@pytest.mark.parametrize("record, count", [
    ("1, 1, 1, 2, 3, 3", 1),   # N4 = N3: triangle
    ("1, 1, 1, 2, 3, 0", 1),
    ("1, 1, 1, 2, 3", 1),
])
def test_shell_triangles(tmp_path, record, count):
    _, svg = page(tmp_path, NODES + "*ELEMENT_SHELL\n" + record + "\n")
    assert cells(svg) == ["M 24 1176 L 1176 1176 L 1176 24 Z"]


HEX = "*NODE\n" + "".join(f"{i} {i % 2}.0 {(i // 2) % 2}.0 {i // 4 % 2}.0\n" for i in range(1, 21))


# Solids are drawn as their faces, in the isometric view of a mesh with depth: a
# tetrahedron 4, a pyramid or wedge 5, a hexahedron 6.
@pytest.mark.parametrize("keyword, slots, faces, midside", [
    ("ELEMENT_SOLID", "5 6 7 8 8 8 8 8", 4, False),
    ("ELEMENT_SOLID", "1 2 3 4 5 6 7 8 9 10", 4, True),
    ("ELEMENT_SOLID", "1 2 3 4 5 5 5 5", 5, False),
    ("ELEMENT_SOLID", "1 2 3 4 5 6 6 6", 5, False),
    ("ELEMENT_SOLID", "1 2 3 4 5 6 7 8", 6, False),
    ("ELEMENT_SOLID", "1 2 3 4 -3", 4, False),
    ("ELEMENT_SOLID_H20", " ".join(map(str, range(1, 21))), 6, True),
    ("ELEMENT_SOLID_TET4TOTET10", "1 2 3 4 5 6 7 8 9 10", 4, True),
    ("ELEMENT_SOLID_P21", "1 2 3 4 5 6", 5, False),
])
def test_solid_forms(tmp_path, keyword, slots, faces, midside):
    report, svg = page(tmp_path, HEX + f"*{keyword}\n1 1 {slots}\n")
    assert len(cells(svg)) == faces
    notes = ["LS-DYNA higher-order element midside nodes were omitted; straight corner-node edges are shown"] \
        if midside else []
    assert report["warnings"] == notes


def test_notices(tmp_path):
    unsupported = "".join(f"*ELEMENT_X{i}\n1 2 3\n" for i in range(9))
    text = (NODES.replace("4, 0.0, 1.0, 0.0", "4, 0.0, 1.0, 1e-11") + "*ELEMENT_BEAM\n7, 1, 1, 3\n" +
            "*INCLUDE\na.k\n*INCLUDE\nb.k\n*INCLUDE_PATH\nd\n*INCLUDE_TRANSFORM\nc.k\n" + unsupported +
            "*ELEMENT_MASS+\n*NODE_RIGID_SURFACE\n*ELEMENT_SHELL\n1 1 1 2 3 4 0 0 0 9\n")
    report, svg = page(tmp_path, text)
    assert len(cells(svg)) == 2
    examples = ", ".join(f"ELEMENT_X{i}" for i in range(8))
    assert report["warnings"] == [
        "LS-DYNA input references 3 external INCLUDE file(s); they were not read",
        f"LS-DYNA skipped 10 unsupported element keyword block(s) (examples: {examples})",
        "LS-DYNA skipped 1 unsupported node keyword block(s) (examples: NODE_RIGID_SURFACE)",
        "LS-DYNA higher-order element midside nodes were omitted; straight corner-node edges are shown"]


def test_small_depth_is_flat(tmp_path):
    report, _ = page(tmp_path, NODES.replace("4, 0.0, 1.0, 0.0", "4, 0.0, 1.0, 1e-13") + SHELL)
    assert report["warnings"] == []


def test_fortran_exponent_and_field_limit(tmp_path):
    page(tmp_path, NODES.replace("2, 1.0,", "2, 1.0D+03,") + SHELL)
    page(tmp_path, NODES + "*ELEMENT_SHELL\n1, 1, 1, 2, 3, 4" + ", 0" * 122 + "\n", name="f.k")
    assert error_of(tmp_path, NODES + "*ELEMENT_SHELL\n1, 1, 1, 2, 3, 4" + ", 0" * 123 + "\n", name="g.k") == (
        LIMIT + "LS-DYNA data card at line 7 exceeds 128 fields")


@pytest.mark.parametrize("text, message", [
    ("*NODE+\n", UNSUPPORTED + "LS-DYNA *NODE long-format records are not supported"),
    ("*NODE +\n", UNSUPPORTED + "LS-DYNA *NODE long-format records are not supported"),
    (NODES + "*ELEMENT_SHELL +\n", UNSUPPORTED + "LS-DYNA *ELEMENT_SHELL long-format records are not supported"),
    ("*NODE\n1 1.0 2.0\n", INVALID + "LS-DYNA *NODE record at line 2 requires NID and X/Y/Z"),
    ("*NODE\n       1       0.0     1.0-1.0e+00\n", INVALID + "LS-DYNA *NODE record at line 2 requires NID and X/Y/Z"),
    ("*NODE\n-5 1 2 3\n", INVALID + "invalid LS-DYNA node ID '-5' at line 2"),
    ("*NODE\n0 1 2 3\n", INVALID + "LS-DYNA node ID must be positive at line 2"),
    ("*NODE\n1 1 2 3\n1 1 2 3\n", INVALID + "duplicate LS-DYNA node ID 1"),
    ("*NODE\n1 1e13 2 3\n", INVALID + "LS-DYNA node X is non-finite or outside ±1e12 at line 2"),
    ("*NODE\n1 1 2 zz\n", INVALID + "invalid LS-DYNA node Z 'zz' at line 2"),
    (NODES + "*ELEMENT_SHELL\n1 1 1 2\n",
     INVALID + "LS-DYNA *ELEMENT_SHELL record at line 7 requires EID, PID, and three nodes"),
    (NODES + "*ELEMENT_BEAM\n1 1 1\n", INVALID + "LS-DYNA *ELEMENT_BEAM record at line 7 requires EID, PID, and two nodes"),
    (NODES + "*ELEMENT_SOLID\n1 1\n1 2 3 4 5 6 7 8\n",
     INVALID + "LS-DYNA *ELEMENT_SOLID record at line 7 requires EID, PID, and at least four nodes"),
    (NODES + "*ELEMENT_SOLID\n1 1 1 2 3 x 5 6\n",
     INVALID + "LS-DYNA *ELEMENT_SOLID record at line 7 has fewer than four node fields"),
    (NODES + "*ELEMENT_SOLID\n1 1 1 2 3 4 1 2 3 4 2\n",
     INVALID + "LS-DYNA *ELEMENT_SOLID record at line 7 has unsupported node connectivity"),
    (HEX + "*ELEMENT_SOLID\n1 1 1 2 3 4 5 6 7 7\n",
     INVALID + "LS-DYNA *ELEMENT_SOLID record at line 23 has unsupported node connectivity"),
    (HEX + "*ELEMENT_SOLID_H20\n1 1 1 2 3 0 5 6 7 8\n",
     INVALID + "LS-DYNA *ELEMENT_SOLID record at line 23 has a missing corner node"),
    (NODES + SHELL + "1, 1, 1, 2, 3\n", INVALID + "duplicate LS-DYNA element ID 1"),
    (NODES + "*ELEMENT_SHELL\n1, 1, 1, 2, 9, 4\n", INVALID + "LS-DYNA element 1 references unknown node 9"),
    (NODES + "*ELEMENT_SHELL\n1, 1, 1, -2, 3\n", INVALID + "invalid LS-DYNA shell node ID '-2' at line 7"),
    (NODES + "*ELEMENT_X\n1 1 1 2\n", UNSUPPORTED + "LS-DYNA Keyword input has no supported *NODE and "
     "*ELEMENT_SHELL, *ELEMENT_SOLID, or *ELEMENT_BEAM mesh; external INCLUDE files are not read"),
])
def test_deck_messages(tmp_path, text, message):
    assert error_of(tmp_path, text) == message


def test_text_check(tmp_path):
    with pytest.raises(Exception) as info:
        convert(tmp_path, "bad.k", (NODES + SHELL).encode() + b"$ \xc3")
    assert str(info.value) == (INVALID + "LS-DYNA Keyword input must be UTF-8: the text ends inside a character "
                               f"begun at offset {len(NODES + SHELL) + 2}")
