"""Nastran bulk data end to end: one quad in every card form giving one page, continuations
and their labels, element layouts, number forms, notices and messages."""

import re

import pytest

from cad.cad_helpers import convert
from simulation.sim_cells import outlines_and_bar

INVALID, LIMIT, UNSUPPORTED = "invalid input: ", "safety limit exceeded: ", "unsupported input: "


def small(*fields):
    return "".join(f"{f:<8}" for f in fields).rstrip()


def large(name, *fields):
    return f"{name:<8}" + "".join(f"{f:<16}" for f in fields).rstrip()


GRIDS = [(1, 0.0, 0.0), (2, 2.0, 0.0), (3, 2.0, 1.0), (4, 0.0, 1.0)]

SMALL = "\n".join(["BEGIN BULK", "$ small field"] + [small("GRID", i, "", x, y, 0.0) for i, x, y in GRIDS] +
                  [small("CQUAD4", 10, 1, 1, 2, 3, 4), "ENDDATA", "not read ,,,,"]) + "\n"
LARGE = "\n".join([large("GRID*", i, "", x, y) + " " * (72 - len(large("GRID*", i, "", x, y))) + f"*G{i}" + "\n" +
                   f"*G{i:<6}" + f"{0.0:<16}" for i, x, y in GRIDS] + [small("CQUAD4", 10, 1, 1, 2, 3, 4)]) + "\n"
FREE = "\n".join([f"GRID,{i},,{x},{y},+C{i}\n+C{i},0." for i, x, y in GRIDS] + ["CQUAD4,10,1,1,2,3,4"]) + "\n"
SPACES = "\n".join([f"GRID {i} 0 {x} {y} 0.0" for i, x, y in GRIDS] + ["CQUAD4 10 1 1 2 3 4"]) + "\n"
# Large-field cards written with spaces: read, never dropped.
SPACED_LARGE = "\n".join([f"GRID* {i} 0 {x} {y} *N{i}\n*N{i} 0.0" for i, x, y in GRIDS] + ["CQUAD4 10 1 1 2 3 4"]) + "\n"


def page(tmp_path, text, name="m.bdf"):
    report, pages = convert(tmp_path, name, text.encode())
    assert len(pages) == 1
    return report, pages[0]


def error_of(tmp_path, text, name="m.bdf"):
    with pytest.raises(Exception) as info:
        convert(tmp_path, name, text.encode())
    return str(info.value)


def cells(svg):
    return outlines_and_bar(svg)


def test_small_field_quad_page(tmp_path):
    report, svg = page(tmp_path, SMALL)
    assert report["source_format"] == "nastran" and 'data-source-format="simulation"' in svg
    assert "<title>Nastran Bulk Data mesh</title>" in svg
    assert cells(svg) == ["M 24 600 L 1176 600 L 1176 24 L 24 24 Z"]
    assert report["warnings"] == []


@pytest.mark.parametrize("form", [LARGE, FREE, SPACES, SPACED_LARGE], ids=["large", "free", "spaces", "spaced-large"])
def test_every_card_form_gives_the_same_page(tmp_path, form):
    _, expected = page(tmp_path, SMALL, name="small.bdf")
    _, svg = page(tmp_path, form, name="form.bdf")
    assert svg == expected


def test_notices(tmp_path):
    grids = "".join(small("GRID", i, "", i % 3, i // 3, 0.5 if i == 9 else "") + "\n" for i in range(1, 21))
    text = (grids + "INCLUDE 'other.bdf'\nINCLUDE 'more.bdf'\n" + small("CQUADX4", 1, 1, 1, 2, 3, 4) + "\n" +
            small("CQUADX4", 2, 1, 1, 2, 3, 4) + "\n" + small("CTRIAX9", 3, 1, 1, 2, 3) + "\n" +
            small("CELAS1", 4, 1, 1) + "\n" +
            small("CHEXA", 5, 1, 1, 2, 3, 4, 5, 6, "+H") + "\n" + small("+H", 7, 8, 9, 10, 11, 12, 13, 14, "+I") + "\n" +
            small("+I", 15, 16, 17, 18, 19, 20) + "\n")
    report, svg = page(tmp_path, text)
    assert len(cells(svg)) == 6
    assert report["warnings"] == [
        "Nastran input references 2 external INCLUDE file(s); they were not read",
        "Nastran skipped 3 unsupported element card(s) (examples: CQUADX4, CTRIAX9)",
        "Nastran higher-order element midside nodes were omitted; straight corner-node edges are shown"]


@pytest.mark.parametrize("value, ok", [("1.5-3", True), ("2.+4", True), ("1.0D2", True), ("1.5E", False)])
def test_short_exponent_forms(tmp_path, value, ok):
    text = small("GRID", 1, "", value, 0) + "\n" + small("GRID", 2, "", 0, 1) + "\n" + small("CROD", 1, 1, 1, 2) + "\n"
    if ok:
        page(tmp_path, text)
    else:
        assert error_of(tmp_path, text) == INVALID + "invalid Nastran GRID X1 value '1.5E' at line 1"


G3 = "".join(small("GRID", i, "", x, y) + "\n" for i, x, y in GRIDS)


@pytest.mark.parametrize("text, message", [
    ("GRID,1,,0.,0.,+C1\n+C2,0.\n", INVALID + "Nastran continuation label at line 2 does not match its parent card"),
    ("GRID,1,,0.,0.,+C1\nGRID,2,,0.,0.,0.\n", INVALID + "Nastran card at line 1 is missing a continuation entry"),
    ("GRID,1,,0.,0.,+C1\n", INVALID + "Nastran card at line 1 ends before its continuation data is complete"),
    (small("GRID", 1, 3, 0, 0, 0) + "\n",
     UNSUPPORTED + "Nastran GRID 1 uses coordinate system CP=3; only basic-coordinate GRID data are rendered"),
    (small("GRID", 1, "x", 0, 0, 0) + "\n", INVALID + "invalid Nastran GRID CP 'x' at line 1"),
    (small("GRID", 0, "", 0, 0, 0) + "\n", INVALID + "Nastran GRID ID must be positive at line 1"),
    (small("GRID", 1, "", 0, 0) + "\n" + small("GRID", 1, "", 0, 0) + "\n", INVALID + "duplicate Nastran GRID ID 1"),
    (small("GRID", 1, "", "2e12", 0) + "\n", INVALID + "Nastran GRID X1 is non-finite or outside ±1e12 at line 1"),
    (small("GRID", 1, "", 0, 0) + " " * 60 + "x\n", INVALID + "Nastran fixed-field line 1 exceeds 80 columns"),
    ("GRID     1   \xe9\n", INVALID + "Nastran Bulk Data card at line 1 is not ASCII"),
    ("GRID," + ",".join(["1"] * 129) + "\n", LIMIT + "Nastran comma-separated card at line 1 has too many fields"),
    (G3 + small("CQUAD4", 10, 1, 1, 2) + "\n", INVALID + "Nastran CQUAD4 element 10 has 2 node IDs; expected at least 4"),
    (G3 + small("CTETRA", 10, 1, 1, 2, 3, 4, "", 2) + "\n",
     INVALID + "Nastran CTETRA element 10 has a blank node ID before later connectivity fields"),
    (G3 + small("CROD", 10, 1, 1, 9) + "\n", INVALID + "Nastran element 10 references unknown GRID 9"),
    (G3 + small("CROD", 10, 1, 1, 2) + "\n" + small("CROD", 10, 1, 2, 3) + "\n",
     INVALID + "duplicate Nastran element ID 10"),
    (G3, UNSUPPORTED + "Nastran Bulk Data has no supported GRID and structural element cards"),
])
def test_deck_messages(tmp_path, text, message):
    assert error_of(tmp_path, text) == message


def test_elements_before_their_grids_and_free_field_beyond_80_columns(tmp_path):
    text = "CQUAD4,10,1,1,2,3,4" + " " * 80 + "\n" + G3
    report, svg = page(tmp_path, text)
    assert len(cells(svg)) == 1


def test_lone_plus_continues_a_card_without_label(tmp_path):
    text = G3 + "CQUAD4,10,1,1,2\n+,3,4\n"
    _, svg = page(tmp_path, text)
    assert len(cells(svg)) == 1
