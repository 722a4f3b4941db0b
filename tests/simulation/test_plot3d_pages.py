"""PLOT3D ASCII grids end to end: the header forms (single 2-D and 3-D blocks, multi-block
with three or two dimensions per block), boundary surfaces of 3-D blocks, trailing values,
notices and messages."""

import re

import pytest

from cad.cad_helpers import convert
from simulation.sim_cells import outlines_and_bar

INVALID, LIMIT = "invalid input: ", "safety limit exceeded: "
TRAILING = "PLOT3D trailing values were not rendered (for example IBLANK or solution data)"


def grid_2d(ni, nj, dx=0.0):
    xs = [dx + i for j in range(nj) for i in range(ni)]
    ys = [float(j) for j in range(nj) for i in range(ni)]
    return xs, ys


def text_of(*groups):
    return "\n".join(" ".join(str(v) for v in g) for g in groups) + "\n"


def page(tmp_path, text, name="m.p3d"):
    report, pages = convert(tmp_path, name, text.encode())
    assert len(pages) == 1
    return report, pages[0]


def error_of(tmp_path, text, name="m.p3d"):
    with pytest.raises(Exception) as info:
        convert(tmp_path, name, text.encode())
    return str(info.value)


def cells(svg):
    return outlines_and_bar(svg)


def test_single_2d_block_with_whole_first_coordinate(tmp_path):
    xs, ys = grid_2d(3, 3)
    report, svg = page(tmp_path, text_of([3, 3], xs, ys))
    assert report["source_format"] == "plot3d" and 'data-source-format="simulation"' in svg
    assert "<title>PLOT3D structured grid (1 block(s))</title>" in svg
    assert len(cells(svg)) == 4 and report["warnings"] == []
    report, with_iblank = page(tmp_path, text_of([3, 3], xs, ys, [1] * 9), name="i.p3d")
    assert cells(with_iblank) == cells(svg)
    assert report["warnings"] == [TRAILING]


def test_3d_block_draws_its_six_faces(tmp_path):
    xs = [i % 2 for i in range(8)]
    ys = [(i // 2) % 2 for i in range(8)]
    zs = [i // 4 for i in range(8)]
    report, svg = page(tmp_path, text_of([2, 2, 2], xs, ys, zs))
    assert len(cells(svg)) == 6
    assert report["warnings"] == ["PLOT3D block 1 is 3D; only its six boundary surfaces are rendered"]


@pytest.mark.parametrize("headers", [[[2, 2, 1], [2, 2, 1]], [[2, 2], [2, 2]]], ids=["three", "two"])
def test_multi_block_forms(tmp_path, headers):
    first, second = grid_2d(2, 2), grid_2d(2, 2, dx=3.0)
    text = text_of([2], *headers, first[0], first[1], second[0], second[1])
    report, svg = page(tmp_path, text)
    assert "<title>PLOT3D structured grid (2 block(s))</title>" in svg
    assert len(cells(svg)) == 2
    assert report["warnings"] == []


def test_comments_and_layout_free_numbers(tmp_path):
    xs, ys = grid_2d(3, 3)
    _, plain = page(tmp_path, text_of([3, 3], xs, ys))
    spread = "# grid\n3\n3 # dims\n" + "\n".join(str(v) for v in xs + ys) + "\n"
    _, svg = page(tmp_path, spread, name="s.p3d")
    assert svg == plain


@pytest.mark.parametrize("text, message", [
    ("", INVALID + "PLOT3D input is empty"),
    ("# only a comment\n", INVALID + "PLOT3D input is empty"),
    ("2 2\n1.0D+00 0 0 1 0 0 1 1\n", INVALID + 'PLOT3D token "1.0D+00" is not numeric'),
    ('2 2\n0 "a\\b\t 0\n', INVALID + 'PLOT3D token "\\"a\\\\b" is not numeric'),
    ("2 2\nnan 0 0 1 0 0 1 1\n", INVALID + "PLOT3D contains a non-finite value"),
    ("2 2\n0 1 0 1\n", INVALID + "PLOT3D dimensions or coordinate arrays are invalid"),
    ("1001 1000 1\n0 0\n", INVALID + "PLOT3D dimensions or coordinate arrays are invalid"),
    ("2.5 2\n0 1 0 1 0 0 1 1\n", INVALID + "PLOT3D dimensions or coordinate arrays are invalid"),
])
def test_messages(tmp_path, text, message):
    assert error_of(tmp_path, text) == message


def test_line_limit_and_text_check(tmp_path):
    xs, ys = grid_2d(2, 2)
    body = text_of([2, 2], xs, ys)
    assert error_of(tmp_path, body + "#" * 1048577 + "\n") == LIMIT + "PLOT3D line exceeds 1048576 bytes"
    with pytest.raises(Exception) as info:
        convert(tmp_path, "bad.p3d", body.encode() + b"#\xff\n")
    assert str(info.value) == (INVALID + "PLOT3D ASCII is not UTF-8: 1 byte at offset "
                               f"{len(body) + 1} forms no character")


def test_3d_block_is_drawn_in_depth_as_its_vtk_hexahedron(tmp_path):
    """A 2 x 2 x 2 block is one hexahedron: its six boundary surfaces are drawn seen from
    (1, 1, 1), as the legacy VTK twin draws the cell (once a plan of overlapping squares)."""
    from simulation import sim_builder as sb
    corners = [(i, j, k) for k in range(2) for j in range(2) for i in range(2)]
    xs, ys, zs = ([c[a] for c in corners] for a in range(3))
    (tmp_path / "p").mkdir()
    (tmp_path / "v").mkdir()
    _, grid = page(tmp_path / "p", text_of([2, 2, 2], xs, ys, zs))
    hexahedron = sb.Mesh([tuple(map(float, c)) for c in corners], [(12, [0, 1, 3, 2, 4, 5, 7, 6])])
    _, twin = page(tmp_path / "v", sb.legacy_text(hexahedron).decode(), name="m.vtk")
    assert len(cells(grid)) == 6
    shapes = lambda svg: sorted(tuple(sorted(re.findall(r"\d+(?:\.\d+)? \d+(?:\.\d+)?", d))) for d in cells(svg))
    assert shapes(grid) == shapes(twin)
