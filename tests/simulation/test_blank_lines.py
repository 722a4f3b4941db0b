"""Blank lines where writers leave them: between the encoding line and DATASET of a legacy
VTK file, and between the records of Gmsh's $Nodes and $Elements. Each file must give the page
of the same file without them."""

import itertools
import struct

import pytest

from simulation import sim_builder as sb
from simulation.test_sim_pages import page

_names = itertools.count()

POLY = ["# vtk DataFile Version 2.0", "two triangles", "ASCII", "DATASET POLYDATA", "POINTS 4 float",
        "0 0 0", "1 0 0", "1 1 0", "0 1 0", "POLYGONS 2 8", "3 0 1 2", "3 0 2 3"]


def converted(tmp_path, suffix, data):
    folder = tmp_path / f"run{next(_names)}"
    folder.mkdir()
    return page(folder, f"mesh{suffix}", data)


def text(lines):
    return ("\n".join(lines) + "\n").encode()


def with_blanks(lines, after, blanks):
    return lines[:after + 1] + blanks + lines[after + 1:]


GMSH = sb.gmsh22(sb.Mesh([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)], [(5, [0, 1, 2]), (5, [0, 2, 3])])).decode()
GMSH_LINES = GMSH.splitlines()
SECOND_NODE = GMSH_LINES.index("2 1 0 0")
FIRST_ELEMENT = GMSH_LINES.index("$Elements") + 2

CASES = [
    ("vtk one empty line", ".vtk", POLY, 2, [""]),
    ("vtk two empty lines", ".vtk", POLY, 2, ["", ""]),
    ("vtk a line of blanks", ".vtk", POLY, 2, ["   \t"]),
    ("vtk binary, empty line", ".vtk", POLY[:2] + ["BINARY"] + POLY[3:4], 2, [""]),
    ("msh empty line after the second node", ".msh", GMSH_LINES, SECOND_NODE, [""]),
    ("msh blank lines among the elements", ".msh", GMSH_LINES, FIRST_ELEMENT, [" ", ""]),
    ("msh empty line before the node count", ".msh", GMSH_LINES, GMSH_LINES.index("$Nodes"), [""]),
]


@pytest.mark.parametrize("suffix,lines,after,blanks", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_blank_lines_give_the_page_of_the_file_without_them(tmp_path, suffix, lines, after, blanks):
    if lines[2] == "BINARY":
        # Binary legacy data: big-endian floats and ints after their section lines.
        head = text(lines[:3])
        tail = (text(["DATASET POLYDATA", "POINTS 4 float"]) + struct.pack(">12f", 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0)
                + b"\nPOLYGONS 2 8\n" + struct.pack(">8i", 3, 0, 1, 2, 3, 0, 2, 3) + b"\n")
        plain, blank = head + tail, head + text(blanks) + tail
    else:
        plain, blank = text(lines), text(with_blanks(lines, after, blanks))
    expected_report, expected = converted(tmp_path, suffix, plain)
    report, svg = converted(tmp_path, suffix, blank)
    assert svg == expected and report["warnings"] == expected_report["warnings"]
