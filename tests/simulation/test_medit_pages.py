"""MEDIT meshes end to end: the text reader's page and notices, its token stream (any letter
case, comments, numbers spread over lines), and its messages."""

import re
import struct

import pytest

from cad.cad_helpers import convert
from simulation.sim_cells import outlines_and_bar

INVALID, LIMIT, UNSUPPORTED = "invalid input: ", "safety limit exceeded: ", "unsupported input: "

SQUARE_2D = """MeshVersionFormatted 2
Dimension 2
Vertices
4
0 0 1
2 0 1
2 1 1
0 1 1
Triangles
1
1 2 3 0
Edges
1
3 4 7
End
"""

HEX_3D = """meshversionformatted 1 # lower case
DIMENSION 3
vertices 8
0 0 0 0   1 0 0 0   1 1 0 0   0 1 0 0
0 0 1 0   1 0 1 0   1 1 1 0   0 1 1 1#2 trailing comment
Hexahedra 1 1 2 3 4 5 6 7 8 0
"""


def page(tmp_path, text, name="m.mesh"):
    report, pages = convert(tmp_path, name, text.encode())
    assert len(pages) == 1
    return report, pages[0]


def error_of(tmp_path, text, name="m.mesh"):
    with pytest.raises(Exception) as info:
        convert(tmp_path, name, text.encode())
    return str(info.value)


def cells(svg):
    return outlines_and_bar(svg)


def test_2d_mesh_keeps_section_order(tmp_path):
    report, svg = page(tmp_path, SQUARE_2D)
    assert report["source_format"] == "medit" and 'data-source-format="simulation"' in svg
    assert "<title>MEDIT finite-element mesh</title>" in svg
    assert cells(svg) == ["M 24 600 L 1176 600 L 1176 24 Z", "M 1176 24 L 24 24"]
    assert report["warnings"] == []


def test_3d_hexahedron_draws_its_six_faces_and_notes_the_missing_end(tmp_path):
    report, svg = page(tmp_path, HEX_3D)
    assert len(cells(svg)) == 6
    assert report["warnings"] == ["MEDIT file has no End section; the mesh body was read to EOF"]


def test_numbers_spread_over_lines_and_skipped_sections_give_the_same_page(tmp_path):
    spread = SQUARE_2D.replace("0 0 1\n2 0 1", "0\n0\n\n# c\n1\n2 0 1").replace(
        "Edges", "Corners 2 1 -3\nRequiredVertices 1 4\nAngleOfCornerBound 45.5\nEDGES").replace(
        "End", "SolAtVertices 4 2 1 2\n" + "1 2 3\n" * 4 + "SolAtTriangles 1 1 4\n1 2 3 4\nEnd\nnot read @@")
    report, svg = page(tmp_path, spread, name="spread.mesh")
    _, plain = page(tmp_path, SQUARE_2D, name="plain.mesh")
    assert svg == plain
    # one notice however many solution sections follow
    assert report["warnings"] == ["MEDIT solution data sections are not rendered; only mesh geometry is shown"]


def test_pentahedra_read_as_prisms(tmp_path):
    text = ("MeshVersionFormatted 5\nDimension 3\nVertices 6\n" + "".join(f"{x} {y} {z} 0\n" for z in (0, 1)
            for x, y in ((0, 0), (1, 0), (0, 1))) + "Pentahedra 1 1 2 3 4 5 6 0\nSolAtPrisms 1 1 1 7\nEnd\n")
    report, svg = page(tmp_path, text)
    assert len(cells(svg)) == 5


HEAD = "MeshVersionFormatted 2\nDimension 2\nVertices 3\n0 0 0\n1 0 0\n0 1 0\n"


@pytest.mark.parametrize("text, message", [
    ("MeshVersionFormatted 0\n", UNSUPPORTED + "MEDIT ASCII mesh version 0 is unsupported"),
    ("MeshVersionFormatted 6\n", UNSUPPORTED + "MEDIT ASCII mesh version 6 is unsupported"),
    ("MeshVersionFormatted x\n", INVALID + "invalid MEDIT mesh version 'x' at line 1"),
    ("MeshVersionFormatted 2\nMeshVersionFormatted 2\n",
     INVALID + "MEDIT file contains multiple MeshVersionFormatted headers"),
    ("MeshVersionFormatted 2\nDimension 4\n", UNSUPPORTED + "MEDIT dimension 4 is unsupported; use dimension 2 or 3"),
    ("MeshVersionFormatted 2\nDimension 2\nDimension 3\n", INVALID + "MEDIT file contains multiple Dimension headers"),
    ("MeshVersionFormatted 2\nVertices 1\n", INVALID + "MEDIT Dimension must precede Vertices"),
    ("MeshVersionFormatted 2\nDimension 2\nTriangles 1 1 2 3 0\n",
     INVALID + "MEDIT Triangles section appears before Vertices"),
    (HEAD + "Vertices 1 0 0 0\n", INVALID + "MEDIT file contains multiple Vertices sections"),
    (HEAD + "Triangles 1 0 2 3 0\n", INVALID + "MEDIT Triangles index must be positive at line 7"),
    (HEAD + "Triangles 1 1 2 4 0\n", INVALID + "MEDIT Triangles element 1 references unknown vertex 4"),
    (HEAD + "Triangles 1 1 2 -3 0\n", INVALID + "invalid MEDIT Triangles index '-3' at line 7"),
    (HEAD + "Triangles 1 1 2 3 r\n", INVALID + "invalid MEDIT Triangles reference 'r' at line 7"),
    (HEAD + "Triangles 1 1 2 3\n", INVALID + "MEDIT input ended before Triangles reference"),
    (HEAD + "Triangles 1000001\n", LIMIT + "MEDIT Triangles element count exceeds 1000000"),
    (HEAD + "Edges 600000\n" + "1 2 0\n" * 600000 + "Triangles 400001\n", LIMIT + "MEDIT element count exceeds 1000000"),
    (HEAD + "Normals 1\n", UNSUPPORTED + "MEDIT section 'Normals' at line 7 is unsupported"),
    (HEAD + "SolAtVertices 2 1 1 0 0\n", INVALID + "MEDIT SolAtVertices declares 2 entities but the mesh section has 3"),
    (HEAD + "SolAtVertices 3 0\n", INVALID + "MEDIT SolAtVertices section has no solution fields"),
    (HEAD + "SolAtVertices 3 1 5\n", UNSUPPORTED + "MEDIT solution type 5 in SolAtVertices is unsupported"),
    (HEAD + "SolAtVertices 3 1 1 1 2 x\n", INVALID + "invalid MEDIT SolAtVertices value 'x' at line 7"),
    (HEAD + "SolAtVertices 1000000 64" + " 4" * 64 + "\n", LIMIT + "MEDIT solution section exceeds the value limit"),
    ("MeshVersionFormatted 2\nDimension 3\nVertices 1\n0 0 1e13 0\n",
     INVALID + "MEDIT vertex Z value is non-finite or outside ±1e12 at line 4"),
    ("MeshVersionFormatted 2\nDimension 2\nVertices 1\n0 nan 0\n",
     INVALID + "MEDIT vertex Y value is non-finite or outside ±1e12 at line 4"),
    ("MeshVersionFormatted 2\nDimension 2\nVertices 1\n0 0 1.5\n", INVALID + "invalid MEDIT vertex reference '1.5' at line 4"),
    ("MeshVersionFormatted 2\n", INVALID + "MEDIT file is missing Dimension"),
    (HEAD + "Triangles 0\nEnd\n", UNSUPPORTED + "MEDIT file has no supported Vertices and element sections"),
])
def test_text_messages(tmp_path, text, message):
    assert error_of(tmp_path, text) == message


def test_line_limits_and_text_check(tmp_path):
    assert error_of(tmp_path, "MeshVersionFormatted 2\n#" + "x" * 1048576 + "\n", name="long.mesh") == (
        LIMIT + "MEDIT line 2 exceeds 1048576 bytes")
    with pytest.raises(Exception) as info:
        convert(tmp_path, "bad.mesh", b"MeshVersionFormatted 2\n\xc3")
    assert str(info.value) == (UNSUPPORTED + "MEDIT input is neither recognized binary meshb nor UTF-8 ASCII: "
                               "the text ends inside a character begun at offset 23")


# ---------------------------------------------------------------- binary


def meshb(version=2, big=False, dimension=2, vertices=((0, 0), (2, 0), (2, 1), (0, 1)),
          sections=((6, [(1, 2, 3)]), (5, [(3, 4)])), extra=(), tail=b"", end=True, word_dimension=False):
    """A binary mesh: header, Dimension, Vertices, element sections, extra (code, payload)
    records, End. Returns the bytes. `word_dimension` stores the dimension as a 32-bit word
    whatever the version's integer width."""
    order = ">" if big else "<"
    real, integer = ("f" if version == 1 else "d"), ("q" if version == 4 else "i")
    position = "q" if version >= 3 else "i"
    out = bytearray(struct.pack(order + "ii", 1, version))

    def record(code, payload):
        start = len(out)
        size = 4 + struct.calcsize(position) + len(payload)
        out.extend(struct.pack(order + "i" + position, code, start + size) + payload)

    record(3, struct.pack(order + ("i" if word_dimension else integer), dimension))
    if vertices is not None:
        payload = struct.pack(order + integer, len(vertices))
        for v in vertices:
            payload += struct.pack(order + real * dimension + integer, *v, *([0] * (dimension - len(v))), 0)
        record(4, payload)
    for code, elements in sections:
        payload = struct.pack(order + integer, len(elements))
        for e in elements:
            payload += struct.pack(order + integer * (len(e) + 1), *e, 0)
        record(code, payload)
    for code, payload in extra:
        record(code, payload)
    out.extend(tail)
    if end:
        out.extend(struct.pack(order + "i" + position, 54, 0))
    return bytes(out)


NOT_TEXT = "MEDIT input is neither recognized binary meshb nor UTF-8 ASCII: 1 byte at offset 86 forms no character"


def body(svg):
    return re.sub(r"<title>.*?</title>", "", svg)


@pytest.mark.parametrize("version", [1, 2, 3, 4])
@pytest.mark.parametrize("big", [False, True])
def test_binary_forms_draw_the_text_page(tmp_path, version, big):
    report, svg = page_bytes(tmp_path, meshb(version, big), f"v{version}{big}.meshb")
    _, text = page(tmp_path, SQUARE_2D, name="text.mesh")
    assert "<title>MEDIT binary finite-element mesh</title>" in svg
    assert body(svg) == body(text) and report["warnings"] == []


@pytest.mark.parametrize("big", [False, True])
def test_version_4_with_a_32_bit_dimension_word(tmp_path, big):
    # Writers of version 4 files keep the dimension a 32-bit word while every other integer
    # is 64-bit; the Dimension record's next position says which one the file holds.
    report, svg = page_bytes(tmp_path, meshb(4, big, word_dimension=True), "word.meshb")
    _, text = page(tmp_path, SQUARE_2D, name="text.mesh")
    assert body(svg) == body(text) and report["warnings"] == []
    report, svg = page_bytes(tmp_path, meshb(4, big, dimension=3, word_dimension=True,
                                             vertices=((0, 0, 1), (2, 0, 0), (2, 1, 0), (0, 1, 0))), "word3.meshb")
    assert "<title>MEDIT binary finite-element mesh</title>" in svg


def test_binary_notices(tmp_path):
    # code 13 is jumped over silently, 62 with the notice; z gives the view depth
    report, _ = page_bytes(tmp_path, meshb(extra=[(13, b"\0" * 4)]), "quiet.meshb")
    assert report["warnings"] == []
    report, _ = page_bytes(tmp_path, meshb(dimension=3, vertices=((0, 0, 1), (2, 0, 0), (2, 1, 0), (0, 1, 0)),
                                           extra=[(62, b"\0" * 12)]), "noted.meshb")
    assert report["warnings"] == ["MEDIT binary non-rendered, high-order, or solution sections were skipped"]


def page_bytes(tmp_path, data, name):
    report, pages = convert(tmp_path, name, data)
    return report, pages[0]


@pytest.mark.parametrize("data, message", [
    # Versions and dimensions outside the binary test go to the text check.
    (meshb(version=2)[:4] + struct.pack("<i", 5) + meshb()[8:], UNSUPPORTED + NOT_TEXT),
    (meshb(end=False, sections=(), vertices=())[:20], INVALID + "MEDIT binary file is missing the End keyword"),
    (meshb() + b"\0", INVALID + "MEDIT binary file contains data after its End keyword"),
    (meshb(sections=((6, [(1, 2, 0)]),)), INVALID + "MEDIT binary Triangles vertex index must be positive"),
    (meshb(sections=((6, [(1, 2, 5)]),)), INVALID + "MEDIT Triangles element 1 references unknown vertex 5"),
    (meshb(sections=()), UNSUPPORTED + "MEDIT file has no supported Vertices and element sections"),
    (meshb(vertices=((float("nan"), 0),)), INVALID + "MEDIT binary vertex X coordinate is non-finite or outside ±1e12"),
    (meshb(vertices=((2e12, 0),)), INVALID + "MEDIT binary vertex X coordinate is non-finite or outside ±1e12"),
    (meshb(extra=[(4, struct.pack("<i", 0))]), INVALID + "MEDIT binary file contains multiple Vertices sections"),
    (meshb(extra=[(0, b"")]), INVALID + "MEDIT binary keyword code must be positive"),
    (meshb(dimension=2)[:16] + struct.pack("<i", 4) + meshb()[20:], UNSUPPORTED + NOT_TEXT),
    (meshb(vertices=None), INVALID + "MEDIT binary element section appears before Vertices"),
])
def test_binary_messages(tmp_path, data, message):
    with pytest.raises(Exception) as info:
        convert(tmp_path, "bad.meshb", data)
    assert str(info.value) == message


def test_binary_chain_faults(tmp_path):
    data = bytearray(meshb())
    # The Triangles record (after Dimension 20 bytes and Vertices 8 + 4 + 4 * 20) points back.
    tri = 20 + 12 + 4 * 20
    assert struct.unpack_from("<i", data, tri)[0] == 6
    struct.pack_into("<i", data, tri + 4, tri)
    with pytest.raises(Exception) as info:
        convert(tmp_path, "back.meshb", bytes(data))
    assert str(info.value) == INVALID + "MEDIT binary keyword 6 has a backward or out-of-file offset"
    # The Vertices record claims one byte more than its data.
    data = bytearray(meshb())
    struct.pack_into("<i", data, 24, tri + 1)
    data[tri:tri] = b"\0"
    struct.pack_into("<i", data, tri + 1 + 4, struct.unpack_from("<i", data, tri + 1 + 4)[0] + 1)
    with pytest.raises(Exception) as info:
        convert(tmp_path, "long.meshb", bytes(data))
    assert str(info.value) == INVALID + "MEDIT binary Vertices records do not match their next-keyword offset"
