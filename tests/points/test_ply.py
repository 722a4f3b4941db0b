"""PLY files end to end: point clouds and meshes in ASCII and both binary byte orders, the
isometric page, the colour groups and their warnings, the skipped properties and elements,
and the reader's refusals."""

import math
import re
import struct

import pytest

from cad.cad_helpers import convert, paths
from points.points_builder import XYZ, XYZ_RGB, ply


def page(tmp_path, data, name="cloud.ply"):
    report, pages = convert(tmp_path, name, data)
    assert report["source_format"] == "ply"
    return report["pages"][0], pages[0]


def fills(svg):
    return re.findall(r'<path id="([^"]*)" d="[^"]*"[^>]*? fill="(#[0-9A-F]{6})"', svg)


def markers(svg):
    return [(float(x) + 2.5, float(y)) for x, y in re.findall(r"M (-?\d+\.\d{3}) (-?\d+\.\d{3}) a2\.5", svg)]


def refusal(tmp_path, data):
    folder = tmp_path / f"refused-{len(list(tmp_path.iterdir()))}"
    folder.mkdir()
    with pytest.raises((ValueError, OSError)) as err:
        convert(folder, "bad.ply", data)
    return str(err.value)


ROWS = [(0.0, 0.0, 0.0, 255, 0, 0), (1.0, 0.5, -2.0, 0, 0, 255), (0.25, 3.0, 1.0, 255, 0, 0)]


def test_ascii_and_binary_twins_draw_the_same_page(tmp_path):
    svgs = []
    for k, fmt in enumerate(["ascii", "binary_little_endian", "binary_big_endian"]):
        (tmp_path / str(k)).mkdir()
        info, svg = page(tmp_path / str(k), ply(fmt, XYZ_RGB, ROWS))
        svgs.append(svg)
    assert svgs[0] == svgs[1] == svgs[2]
    assert "<title>PLY Point Cloud</title>" in svgs[0]
    assert "<desc>PLY point cloud with 3 vertices</desc>" in svgs[0]
    # Colour groups in key order, blue before red, whatever the vertex order.
    assert fills(svgs[0]) == [("point-cloud-0", "#0000FF"), ("point-cloud-1", "#FF0000")]
    assert 'data-semantic-role="ply:point-cloud"' in svgs[0]


def test_single_vertex_page_and_two_vertex_extent(tmp_path):
    info, svg = page(tmp_path, ply("ascii", XYZ, [(3.0, 4.0, 5.0)]))
    assert (info["width_points"], info["height_points"]) == (1200, 1200)
    assert markers(svg) == [(50.0, 50.0)]
    assert fills(svg) == [("point-cloud-0", "#2563EB")]
    assert info["warnings"] == []
    (tmp_path / "two").mkdir()
    info, svg = page(tmp_path / "two", ply("ascii", XYZ, [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0)]))
    # The view of every model page: +x runs to the lower left (cos 30 across, sin 30 down).
    assert info["width_points"] == 1200
    assert info["height_points"] == pytest.approx(1100 * 0.5 / math.cos(math.pi / 6) + 100)
    assert sorted(markers(svg)) == [(50.0, 685.085), (1150.0, 50.0)]


def test_nan_point_is_omitted_and_the_rest_drawn(tmp_path):
    rows = [(0.0, 0.0, 0.0), (math.nan, 0.0, 0.0), (1.0, 1.0, 1.0), (0.0, math.inf, 0.0)]
    info, svg = page(tmp_path, ply("binary_little_endian", XYZ, rows))
    assert len(markers(svg)) == 2
    assert info["warnings"] == ["PLY omitted 2 vertices with a non-finite or out-of-range coordinate"]
    assert "<desc>PLY point cloud with 2 vertices</desc>" in svg
    (tmp_path / "one").mkdir()
    info, _ = page(tmp_path / "one", ply("ascii", XYZ, [(0.0, 0.0, 0.0), (1e13, 0.0, 0.0)]))
    assert info["warnings"] == ["PLY omitted 1 vertex with a non-finite or out-of-range coordinate"]


def test_all_points_unusable_is_refused(tmp_path):
    assert refusal(tmp_path, ply("binary_big_endian", XYZ, [(math.nan, 0.0, 0.0)])) == \
        "invalid input: PLY contains no renderable vertices"


@pytest.mark.parametrize("ctype,value,fill", [
    ("uchar", 200, "#C8C8C8"),
    ("ushort", 65535, "#FFFFFF"),
    ("ushort", 256, "#010101"),
    ("float", 1.0, "#FFFFFF"),
    ("float", 0.5, "#808080"),
    ("float", 1.5, "#020202"),
])
def test_colour_channel_conversion(tmp_path, ctype, value, fill):
    props = XYZ + [(ctype, "red"), (ctype, "green"), (ctype, "blue")]
    info, svg = page(tmp_path, ply("binary_little_endian", props, [(0.0, 0.0, 0.0, value, value, value)]))
    assert [f for _, f in fills(svg)] == [fill]
    assert info["warnings"] == []


@pytest.mark.parametrize("props,row,warnings", [
    (XYZ + [("float", "red"), ("float", "green"), ("float", "blue")], (0.0, 0.0, 0.0, 300.0, 1.0, 1.0),
     ["1 PLY point-cloud RGB value(s) were invalid; blue markers were used"]),
    (XYZ + [("short", "r"), ("short", "g"), ("short", "b")], (0.0, 0.0, 0.0, 1, 1, 1),
     ["1 PLY point-cloud RGB value(s) were invalid; blue markers were used"]),
    (XYZ + [("uchar", "red"), ("uchar", "green")], (0.0, 0.0, 0.0, 1, 1),
     ["PLY point-cloud RGB properties were incomplete; blue markers were used",
      "1 PLY point-cloud RGB value(s) were invalid; blue markers were used"]),
])
def test_invalid_colours_fall_back_to_blue(tmp_path, props, row, warnings):
    info, svg = page(tmp_path, ply("ascii", props, [row]))
    assert [f for _, f in fills(svg)] == ["#2563EB"]
    assert info["warnings"] == warnings


def test_colours_beyond_512_are_quantized(tmp_path):
    rows = [(float(i), 0.0, 0.0, i % 256, i // 256, 7) for i in range(513)]
    info, svg = page(tmp_path, ply("binary_little_endian", XYZ_RGB, rows))
    assert info["warnings"] == ["PLY point-cloud colors were quantized to a bounded 512-color palette"]
    levels = {0, 36, 73, 109, 146, 182, 219, 255}
    for _, fill in fills(svg):
        assert {int(fill[i:i + 2], 16) for i in (1, 3, 5)} <= levels
    (tmp_path / "keep").mkdir()
    info, svg = page(tmp_path / "keep", ply("binary_little_endian", XYZ_RGB, rows[:512]))
    assert info["warnings"] == [] and len(fills(svg)) == 512


SQUARE = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (1.0, 1.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)]


def test_mesh_faces_are_shaded_and_sorted(tmp_path):
    # Face 0 is collinear (normal 0,0,1); face 1 lies in the z = 0 plane too.
    info, svg = page(tmp_path, ply("ascii", XYZ, SQUARE, faces=[[0, 1, 1], [0, 1, 2, 3], [0, 1]]))
    assert fills(svg) == [("face_0", "#75828F"), ("face_1", "#75828F")]
    assert "<title>" not in svg or "<title></title>" in svg
    assert 'stroke="#334155"' in svg
    d = paths(svg)[0][0]
    assert re.fullmatch(r"M \d+\.\d{3},\d+\.\d{3}( L \d+\.\d{3},\d+\.\d{3})+ Z", d)


def test_mesh_with_face_colours_and_extra_elements_draws(tmp_path):
    face_props = [("list", "uchar", "int", "vertex_indices"), ("uchar", "red"), ("uchar", "green"),
                  ("uchar", "blue"), ("list", "uchar", "float", "texcoord")]
    faces = [[[0, 1, 2], 255, 0, 0, [0.0, 0.0, 1.0, 0.0, 1.0, 1.0]], [[0, 2, 4], 0, 255, 0, []]]
    before = ("camera", [("float", "fov"), ("list", "uchar", "uchar", "tags")], [(1.5, [1, 2])])
    pages = []
    for k, fmt in enumerate(["ascii", "binary_little_endian", "binary_big_endian"]):
        (tmp_path / str(k)).mkdir()
        data = ply(fmt, XYZ, SQUARE, faces=faces, face_props=face_props, before=before)
        pages.append(page(tmp_path / str(k), data)[1])
    assert pages[0] == pages[1] == pages[2]
    assert [i for i, _ in fills(pages[0])] == ["face_0", "face_1"]


def test_face_colour_mode_needs_faces_of_three(tmp_path):
    assert refusal(tmp_path, ply("ascii", XYZ, SQUARE, faces=[[0, 1], [2, 3]])) == \
        "invalid input: PLY contains no renderable vertex faces"


HEAD = "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"


@pytest.mark.parametrize("data,message", [
    (b"", "invalid input: incomplete PLY header"),
    (b"\xef\xbb\xbfply\nformat ascii 1.0\n", "invalid input: not a valid PLY file (missing 'ply' header)"),
    (b"ply\nformat ascii 1.1\nend_header\n", "unsupported input: unsupported PLY format declaration: format ascii 1.1"),
    (b"ply\nformat ascii\nend_header\n", "unsupported input: unsupported PLY format declaration: format ascii"),
    (b"ply\nformat ascii 1.0\nelement vertex 1 2\n",
     "unsupported input: PLY element 'vertex' is not supported; only vertex and face elements can be rendered"),
    (b"ply\nformat ascii 1.0\nelement face 1\n", "invalid input: PLY must declare faces once and after vertices"),
    (b"ply\nformat ascii 1.0\nproperty float x\n", "invalid input: PLY property appears before a supported element"),
    (b"ply\nformat ascii 1.0\nelement vertex -1\n", "invalid input: invalid PLY vertex element count: -1"),
    (b"ply\nformat ascii 1.0\nelement vertex 1000001\nproperty float x\nend_header\n",
     "safety limit exceeded: PLY vertex count exceeds safety limit (1000001 > 1000000)"),
    (HEAD.replace("float z", "float zz").encode() + b"end_header\n1 2 3\n",
     "invalid input: PLY vertices must provide scalar x, y, and z properties"),
    (HEAD.encode() + b"property list uchar int n\nend_header\n",
     "unsupported input: PLY vertex list properties are unsupported"),
    (HEAD.encode() + b"element face 1\nproperty list uchar float vertex_indices\n",
     "invalid input: PLY face list count and indices must use integer types"),
    (HEAD.encode() + b"element face 1\nproperty uchar red\nend_header\n1 2 3\n",
     "invalid input: PLY face element has no vertex_indices list property"),
    (HEAD.encode() + b"end_header\n1,2,3\n", "invalid input: PLY vertex record 1 has 1 values; expected 3"),
    (HEAD.encode() + b"end_header\n1 2\n", "invalid input: PLY vertex record 1 has 2 values; expected 3"),
    (HEAD.replace("float x", "short x").encode() + b"end_header\n1.5 2 3\n",
     "invalid input: invalid PLY vertex 1 property 'x'"),
    (b"ply\nformat ascii 1.0\nelement vertex 1\n" + b"".join(b"property float p%d\n" % i for i in range(129)),
     "safety limit exceeded: PLY vertex properties exceed 128"),
])
def test_header_and_record_refusals(tmp_path, data, message):
    assert refusal(tmp_path, data) == message


def test_face_refusals(tmp_path):
    eight = [(float(i), 0.0, float(i % 3)) for i in range(8)]
    assert refusal(tmp_path, ply("ascii", XYZ, eight, faces=[[0, 1, 8]])) == \
        "invalid input: PLY face 1 refers to vertex 8, but the file declares 8 vertices"
    data = ply("ascii", XYZ, eight, faces=[[0, 1, 2]]).replace(b"3 0 1 2\n", b"3 0 1\n")
    assert refusal(tmp_path, data) == "invalid input: PLY face 1 has 2 indices; expected 3"
    int_list = [("list", "int", "int", "vertex_indices")]
    data = ply("binary_little_endian", XYZ, eight, faces=[[[0, 1, 2]]], face_props=int_list)
    data = data[:-16] + struct.pack("<i", 100001)
    assert refusal(tmp_path, data) == "safety limit exceeded: PLY face 1 exceeds 100000 vertices"


def test_point_count_and_truncation_limits(tmp_path):
    rows = [(float(i % 1000), float(i // 1000), 0.0) for i in range(200001)]
    assert refusal(tmp_path, ply("binary_little_endian", XYZ, rows)) == \
        "safety limit exceeded: PLY point cloud contains 200001 points; maximum renderable count is 200000"
    short = ply("binary_big_endian", XYZ, [(0.0, 0.0, 0.0), (1.0, 1.0, 1.0)])[:-1]
    with pytest.raises(OSError):
        convert(tmp_path, "short.ply", short)


def test_long_line_is_refused(tmp_path):
    data = HEAD.encode() + b"comment " + b"x" * 1048576 + b"\n"
    assert refusal(tmp_path, data) == "safety limit exceeded: PLY line exceeds 1048576 bytes"


@pytest.mark.parametrize("fmt", ["ascii", "binary_little_endian"])
def test_edge_element_is_named_in_a_notice(tmp_path, fmt):
    # Four vertices and three edges (0 1, 1 2, 2 3): the points are drawn and the edges are
    # not lost without a word.
    rows = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (1.0, 1.0, 0.0), (0.0, 1.0, 0.0)]
    data = ply(fmt, XYZ, rows)
    head, _, body = data.partition(b"end_header\n")
    edges = [(0, 1), (1, 2), (2, 3)]
    head += b"element edge 3\nproperty int vertex1\nproperty int vertex2\nend_header\n"
    if fmt == "ascii":
        body += "".join(f"{a} {b}\n" for a, b in edges).encode()
    else:
        body += b"".join(struct.pack("<ii", a, b) for a, b in edges)
    report, pages = convert(tmp_path, "edges.ply", head + body)
    assert report["warnings"] == ["PLY element 'edge' with 3 records was not drawn"]
    assert report["pages"][0]["warnings"] == report["warnings"] and len(markers(pages[0])) == 4
