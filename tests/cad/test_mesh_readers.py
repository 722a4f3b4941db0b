"""The text and XML mesh readers end to end on the shaded-mesh renderer: OBJ, OFF, STL,
X3D, VRML and COLLADA. Where a reader must draw a mesh as OBJ would, its page is compared
with the page of the same mesh written as OBJ text."""

import re
from decimal import Decimal
import struct

import pytest

from cad.cad_helpers import convert
from cad.mesh_builders import CUBE_POINTS, CUBE_QUADS, ascii_stl, binary_stl, cube_triangles

CALLS = iter(range(10**9))


def run(tmp_path, name, data, **options):
    folder = tmp_path / f"run{next(CALLS)}"
    folder.mkdir()
    return convert(folder, name, data, **options)


def error_of(tmp_path, name, data, **options):
    with pytest.raises(ValueError) as caught:
        run(tmp_path, name, data, **options)
    return str(caught.value)


def geometry(svg):
    """(d, fill) of every mesh face and polyline."""
    return re.findall(r'<path id="" d="([^"]*)"[^>]*?(?:fill="([^"]*)")?', svg)


def faces(svg):
    return re.findall(r'<path id="" d="([^"]*)"[^>]*fill="(#[0-9a-f]{6})"', svg)


def page_size(svg):
    return tuple(float(v) for v in re.search(r'viewBox="0 0 ([\d.e+-]+) ([\d.e+-]+)"', svg).groups())


def obj_text(points, polygons, lines=(), up="z"):
    """OBJ text of the mesh. OBJ is Y-up: points meant Z-up are written turned, (x, z, -y), so
    that the page draws them as given."""
    if up == "z":
        points = [(x, z, -y) for x, y, z in points]
    out = [f"v {x} {y} {z}" for x, y, z in points]
    out += ["f " + " ".join(str(i + 1) for i in p) for p in polygons]
    out += ["l " + " ".join(str(i + 1) for i in p) for p in lines]
    return ("\n".join(out) + "\n").encode()


def obj_page(tmp_path, points, polygons, lines=(), up="z"):
    return run(tmp_path, "same.obj", obj_text(points, polygons, lines, up))[1][0]


TRI = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]


def test_the_view_from_one_one_one_is_not_mirrored(tmp_path):
    # Seen from (1, 1, 1) with z up, a right-handed frame shows +x to the lower left and +y
    # to the lower right of the origin (x cross y is z, towards the top of the page).
    page = obj_page(tmp_path, [(10, 0, 0), (0, 10, 0), (0, 0, 10)], [(0, 1, 2)])
    (d, _), = faces(page)
    (xx, xy), (yx, yy), (zx, zy) = [tuple(map(float, p.split())) for p in d[2:-2].split(" L ")]
    assert xx < zx < yx and zy < xy and abs(xy - yy) < 1e-6


# OBJ and the renderer

def test_obj_triangle_page_and_shade(tmp_path):
    report, pages = run(tmp_path, "t.obj", obj_text(TRI, [(0, 1, 2)]))
    svg = pages[0]
    assert report["source_format"] == "obj" and faces(svg) == [(faces(svg)[0][0], "#236fb6")]
    assert 'data-semantic-role="obj:background"' in svg and 'data-semantic-role="obj:mesh"' in svg


@pytest.mark.parametrize("face", ["f -3 -2 -1", "f 1/1/1 2/2/2 3/3/3", "f 1//7 2//7 3//7", "f 0 1 2 3"])
def test_obj_index_forms_name_the_same_vertices(tmp_path, face):
    plain = run(tmp_path, "a.obj", b"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")[1]
    other = run(tmp_path, "b.obj", f"v 0 0 0\nvt 0 0\nvn 0 0 1\nv 1 0 0\n# c\nv 0 1 0\ng x\n{face}\r\n".encode())[1]
    assert plain == other


def test_obj_face_to_a_later_vertex_and_a_two_index_face(tmp_path):
    late = run(tmp_path, "a.obj", b"v 0 0 0\nv 1 0 0\nf 1 2 3\nf 1 2\nv 0 1 0\n")[1]
    assert late == run(tmp_path, "b.obj", b"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")[1]


@pytest.mark.parametrize("bad", ["inf 0 0", "nan 0 0", "1e300 0 0", "0 -1e13 0"])
def test_obj_unusable_vertices_keep_the_page_finite(tmp_path, bad):
    # The unusable vertex keeps its number (face 2 3 4 still names the right vertices) but
    # takes no part in the bounds; faces through it are dropped with a warning.
    data = f"v 0 0 0\nv {bad}\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n".encode()
    report, pages = run(tmp_path, "bad.obj", data)
    assert report["warnings"] == ["OBJ vertices with non-finite coordinates or coordinates outside ±1e12 were skipped"]
    assert pages[0].replace("\n", "") and faces(pages[0]) == faces(obj_page(tmp_path, TRI, [(0, 1, 2)], up="y"))
    width, height = page_size(pages[0])
    assert max(width, height) <= 1200


@pytest.mark.parametrize("extent", [1e6, 1e11])
def test_large_models_stay_within_the_page_bound(tmp_path, extent):
    _, pages = run(tmp_path, "big.obj", obj_text([(0, 0, 0), (extent, 0, 0), (0, extent, extent)], [(0, 1, 2)]))
    width, height = page_size(pages[0])
    assert max(width, height) == 1200 and min(width, height) > 0


def test_obj_zero_volume_warning(tmp_path):
    # Both points lie on one vertical line of the view once OBJ's Y up is turned to Z up.
    report, pages = run(tmp_path, "flat.obj", b"v 1 0 1\nv 2 5 0\n")
    assert report["warnings"] == ["OBJ model has zero or invalid bounding volume"]
    assert page_size(pages[0]) == (1200, 1200)


def test_obj_without_vertices(tmp_path):
    report, pages = run(tmp_path, "e.obj", b"# nothing\n")
    assert report["warnings"] == ["OBJ file contains no vertex definitions", "OBJ model has zero or invalid bounding volume"]
    assert page_size(pages[0]) == (1200, 1200) and faces(pages[0]) == []


def test_obj_polyline_passes_over_a_missing_vertex(tmp_path):
    svg = run(tmp_path, "l.obj", b"v 0 0 0\nv 1 0 0\nv 0 1 1\nf 1 2 3\nl 1 9 2\n")[1][0]
    assert 'data-semantic-role="obj:wireframe"' in svg
    line = re.search(r'obj:wireframe">\s*<path id="" d="([^"]*)"', svg).group(1)
    assert line.startswith("M ") and line.count(" L ") == 1


# OFF

OFF_TRI = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"


@pytest.mark.parametrize("head", ["OFF\n3 1 0\n", "OFF 3 1 0\n", "3 1 0\n", "OFF\n3 1\n0\n", "off\n3 1 0\n",
                                  "# comment\n\nOFF\n3 1 0 # counts\n"])
def test_off_header_forms(tmp_path, head):
    report, pages = run(tmp_path, "m.off", (head + OFF_TRI + "end\n").encode())
    assert report["source_format"] == "off" and report["warnings"] == []
    assert "<title>OFF polygon mesh</title>" in pages[0]
    assert faces(pages[0]) == faces(obj_page(tmp_path, TRI, [(0, 1, 2)]))


@pytest.mark.parametrize("data", ["COFF\n3 1 0\n" + OFF_TRI, "NOFF\n3 1 0\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n3 0 1 2\n",
                                  "nOfF\n3 1 0\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n3 0 1 2\n",
                                  "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 255 0 0\n"])
def test_off_variants_warn_about_ignored_attributes(tmp_path, data):
    report, _ = run(tmp_path, "m.off", data.encode())
    assert report["warnings"] == ["OFF vertex normals/colors and face colors were ignored; geometry is rendered "
                                  "with the shared shaded-mesh renderer"]


@pytest.mark.parametrize("data,message", [
    ("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n", "OFF face 1 references vertex 3, outside 0..3"),
    ("OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0 1 3\n", "OFF face 2 references vertex 3, outside 0..3"),
    ("OFF\n3 1 0 0\n" + OFF_TRI, "OFF vertex/face/edge counts at line 1 must contain exactly three integers"),
    ("4OFF\n3 1 0\n" + OFF_TRI, "OFF header variant '4OFF' is unsupported; only 3D OFF/COFF/NOFF/CNOFF is rendered"),
    ("OFF\n3 1 0\n" + OFF_TRI + "extra\n", "OFF contains extra data after its declared faces at line 7"),
    ("OFF\n3 1 0\n0,0,0\n1 0 0\n0 1 0\n3 0 1 2\n", "OFF vertex 1 at line 3 needs three coordinates"),
    ("OFF\n3 1 0\ninf 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "OFF vertex coordinate is non-finite or outside ±1e12 at line 3"),
    ("OFF\n3 1 0\n1e13 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "OFF vertex coordinate is non-finite or outside ±1e12 at line 3"),
    ("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n2 0 1\n", "OFF face 1 at line 6 has fewer than three vertices"),
    ("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n4 0 1 2\n", "OFF face 1 at line 6 has an incomplete vertex list"),
    ("OFF\n3 2 0\n" + OFF_TRI, "OFF input ended before all declared mesh records were read"),
    ("OFF\n3 1000001 0\n" + OFF_TRI, "OFF face count exceeds 200000"),
    ("OFF\n1000001 1 0\n" + OFF_TRI, "OFF vertex count exceeds 1000000"),
])
def test_off_errors(tmp_path, data, message):
    assert error_of(tmp_path, "m.off", data.encode()).endswith(message)


def test_off_declared_counts_do_not_allocate(tmp_path):
    # A million declared vertices in a few bytes fails on the missing records, quickly.
    assert error_of(tmp_path, "m.off", b"OFF\n1000000 200000 0\n0 0 0\n").endswith(
        "OFF input ended before all declared mesh records were read")


def test_off_binary_byte(tmp_path):
    assert "binary OFF files are unsupported" in error_of(tmp_path, "m.off", b"OFF\n3 1 0\n\xff\xfe\n")


# STL

def test_ascii_and_binary_cubes_give_the_same_page(tmp_path):
    # STL is drawn as the shaded model, Z up: the page of the OBJ text of the same triangles.
    triangles = cube_triangles()
    report, pages = run(tmp_path, "a.stl", ascii_stl(triangles))
    _, binary_pages = run(tmp_path, "b.stl", binary_stl(triangles, header=b"solid but binary"))
    assert pages == binary_pages and report["source_format"] == "stl"
    svg = pages[0]
    assert "<title>STL 3D Model</title>" in svg and "Z is drawn as the up axis" in svg
    points = [p for t in triangles for p in t]
    assert faces(svg) == faces(obj_page(tmp_path, points, [(k, k + 1, k + 2) for k in range(0, len(points), 3)]))


def test_flat_stl_plate_is_drawn_filled(tmp_path):
    # A 10 x 10 square of two triangles at z = 0: a mid-height cut of it is empty, the model is not.
    square = [((0, 0, 0), (10, 0, 0), (10, 10, 0)), ((0, 0, 0), (10, 10, 0), (0, 10, 0))]
    report, pages = run(tmp_path, "plate.stl", ascii_stl(square))
    drawn = faces(pages[0])
    assert report["warnings"] == [] and len(drawn) == 2
    # Isometric view of the square: a rhombus 2 * cos 30 wide for 2 * sin 30 high, filling the page width.
    xs = [v for d, _ in drawn for v in map(float, d.replace("M", "").replace("L", "").replace("Z", "").split()[0::2])]
    assert min(xs) == 100 and max(xs) == 1100


@pytest.mark.parametrize("data", [b"", b"\0" * 84])
def test_stl_without_triangles(tmp_path, data):
    report, pages = run(tmp_path, "e.stl", data)
    assert report["warnings"] == ["STL file contains no valid triangles"]
    assert faces(pages[0]) == [] and 'data-semantic-role="obj:background"' in pages[0]


def test_binary_stl_count_beyond_the_records(tmp_path):
    data = binary_stl(cube_triangles())
    data = data[:80] + (3000000).to_bytes(4, "little") + data[84:]
    report, pages = run(tmp_path, "c.stl", data)
    assert len(faces(pages[0])) == 12


def test_stl_above_the_face_limit_is_drawn_as_an_even_sample(tmp_path):
    # 200,001 thin triangles in a row: one too many to draw, so an even sample of 200,000.
    count = 200001
    data = b"".join(struct.pack("<12x9f2x", i, 0, 0, i + 1, 0, 0, i, 1, 0) for i in range(count))
    report, pages = run(tmp_path, "big.stl", b"\0" * 80 + count.to_bytes(4, "little") + data)
    notice = "STL model was evenly sampled from 200001 source triangles to 200000 drawn triangles"
    assert report["warnings"] == [notice] and len(faces(pages[0])) == 200000


def test_stl_non_finite_vertices_give_a_finite_page(tmp_path):
    triangles = cube_triangles() + [((float("inf"), 0, 0), (float("-inf"), 0, 5), (0, float("nan"), 5))]
    report, pages = run(tmp_path, "n.stl", binary_stl(triangles))
    width, height = page_size(pages[0])
    assert max(width, height) <= 1200 and "inf" not in pages[0] and "nan" not in pages[0].lower()


# X3D

def x3d(shapes, doctype=""):
    body = "".join(
        f'<Shape><IndexedFaceSet coordIndex="{index}"><Coordinate point="{points}"/></IndexedFaceSet></Shape>'
        for index, points in shapes)
    return f'<?xml version="1.0"?>{doctype}<X3D><Scene>{body}</Scene></X3D>'.encode()


def test_x3d_two_shapes_each_use_their_own_points(tmp_path):
    first = "0 0 0 1 0 0 0 1 0"
    second = "5 5 5, 6 5 5, 5 6 6"
    report, pages = run(tmp_path, "s.x3d", x3d([("0 1 2 -1", first), ("0 1 2 -1", second)]))
    assert report["source_format"] == "x3d"
    both = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (5, 5, 5), (6, 5, 5), (5, 6, 6)]
    assert faces(pages[0]) == faces(obj_page(tmp_path, both, [(0, 1, 2), (3, 4, 5)], up="y"))


def test_x3d_index_list_forms(tmp_path):
    points = "0 0 0 1 0 0 0 1 0 1 1 1"
    _, pages = run(tmp_path, "s.x3d", x3d([("0 1 2 -1 0,2,3", points)]))
    expected = obj_page(tmp_path, [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 1)], [(0, 1, 2), (0, 2, 3)], up="y")
    assert faces(pages[0]) == faces(expected)


@pytest.mark.parametrize("index,points,message", [
    ("0 1 2 -1", "0 0 0 1 0", "invalid input: X3D Coordinate point list is not divisible by three"),
    ("0 1 2 -1", "0 0 0 1 0 0 NaN 1 0", "invalid input: X3D point contains an invalid number"),
    ("0 + 2", "0 0 0 1 0 0 0 1 0", "invalid input: X3D index list contains an invalid integer"),
])
def test_x3d_errors(tmp_path, index, points, message):
    assert error_of(tmp_path, "s.x3d", x3d([(index, points)])) == message


def test_x3d_short_face_warns(tmp_path):
    report, _ = run(tmp_path, "s.x3d", x3d([("0 1 -1 0 1 2", "0 0 0 1 0 0 0 1 0")]))
    assert "X3D faces with invalid indices were omitted" in report["warnings"]


# VRML

BRACED = b"""#VRML V2.0 utf8
# exported
Transform { children [
  Shape {
    appearance Appearance { material Material { diffuseColor 0.5 0.5 0.5 } }
    geometry IndexedFaceSet {
      coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0, 1 1 1 ] }
      coordIndex [ 0, 1, 2, -1, 0, 2, 3, -1 ]
    }
  }
  Shape { geometry IndexedFaceSet {
      coord Coordinate { point [ 5 5 5, 6 5 5, 5 6 6 ] }
      coordIndex [ 0 1 2 -1 ] } }
] }
"""


def test_braced_vrml_model_converts_with_its_own_page(tmp_path):
    report, pages = run(tmp_path, "m.wrl", BRACED)
    svg = pages[0]
    assert report["source_format"] == "vrml" and 'data-source-format="vrml"' in svg
    assert "<title>VRML 3D Model</title>" in svg
    points = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 1), (5, 5, 5), (6, 5, 5), (5, 6, 6)]
    assert faces(svg) == faces(obj_page(tmp_path, points, [(0, 1, 2), (0, 2, 3), (4, 5, 6)], up="y"))


@pytest.mark.parametrize("body,message", [
    (b"Coordinate { point [ 0 0 0 1 ] } IndexedFaceSet { coordIndex [ 0 ] }",
     "invalid input: VRML Coordinate point list is not divisible by three"),
    (b"IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 0 0 0 1 0 ] } coordIndex [ 0 1 -2 ] }",
     "invalid input: VRML coordIndex contains invalid index -2"),
    (b"IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 0 0 0 1 0 ] } coordIndex [ 0 1.5 2 ] }",
     "invalid input: VRML coordIndex contains invalid index 1.5"),
    (b"IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 0 0 0 1 inf ] } coordIndex [ 0 1 2 ] }",
     "invalid input: VRML contains a non-finite number"),
    (b"Group { }", "invalid input: VRML contains no supported IndexedFaceSet or IndexedLineSet geometry"),
])
def test_vrml_errors(tmp_path, body, message):
    assert error_of(tmp_path, "m.wrl", b"#VRML V2.0 utf8\n" + body) == message


def test_vrml_url_comment_gives_the_active_content_warning(tmp_path):
    report, _ = run(tmp_path, "m.wrl", BRACED + b"# see url\n")
    assert any("VRML" in w for w in report["warnings"])


# COLLADA

def collada(primitive, count, extra="", source_stride=3, floats=None):
    values = floats or " ".join(f"{x} {y} {z}" for x, y, z in CUBE_POINTS)
    n = len(values.split())
    return f"""<?xml version="1.0"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<library_geometries><geometry id="g"><mesh>
<source id="pos"><float_array id="pa" count="{n}">{values}</float_array>
<technique_common><accessor source="#pa" count="{n // source_stride}" stride="{source_stride}"/></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#pos"/></vertices>
{primitive}
</mesh></geometry></library_geometries>{extra}</COLLADA>""".encode()


def cube_triangle_indices():
    out = []
    for a, b, c, d in CUBE_QUADS:
        out += [a, b, c, a, c, d]
    return out


def test_collada_cube_triangles_with_normals_interleaved(tmp_path):
    p = " ".join(f"{i} 0" for i in cube_triangle_indices())
    primitive = (f'<triangles count="12"><input semantic="VERTEX" source="#v" offset="0"/>'
                 f'<input semantic="NORMAL" source="#n" offset="1"/><p>{p}</p></triangles>')
    report, pages = run(tmp_path, "c.dae", collada(primitive, 12))
    assert report["source_format"] == "collada"
    tris = [tuple(cube_triangle_indices()[k:k + 3]) for k in range(0, 36, 3)]
    assert faces(pages[0]) == faces(obj_page(tmp_path, CUBE_POINTS, tris, up="y"))


def test_collada_polylist_polygons_are_drawn_whole(tmp_path):
    quads = " ".join(" ".join(str(i) for i in q) for q in CUBE_QUADS)
    primitive = (f'<polylist count="6"><input semantic="vertex" source="#v" offset="0"/>'
                 f'<vcount>4 4 4 4 4 4</vcount><p>{quads}</p></polylist>')
    _, pages = run(tmp_path, "c.dae", collada(primitive, 6))
    assert faces(pages[0]) == faces(obj_page(tmp_path, CUBE_POINTS, CUBE_QUADS, up="y"))


U_SHAPE = [(0, 0, 0), (3, 0, 0), (3, 3, 0), (2, 3, 0), (2, 1, 0), (1, 1, 0), (1, 3, 0), (0, 3, 0)]


def u_polygon_dae():
    values = " ".join(f"{x} {y} {z}" for x, y, z in U_SHAPE)
    primitive = ('<polylist count="1"><input semantic="VERTEX" source="#v" offset="0"/>'
                 '<vcount>8</vcount><p>0 1 2 3 4 5 6 7</p></polylist>')
    return collada(primitive, 1, floats=values)


def area(points):
    return abs(sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]))) / 2


def test_collada_concave_polygon_keeps_its_notch(tmp_path):
    # The U covers 7/9 of its 3 x 3 hull; a fan from its first corner covers the notch too.
    _, pages = run(tmp_path, "u.dae", u_polygon_dae())
    drawn = faces(pages[0])
    corners = [[tuple(map(float, p.split())) for p in d[2:-2].split(" L ")] for d, _ in drawn]
    hull = [corners[0][0], corners[0][1], corners[0][2], corners[0][7]]
    assert len(drawn) == 1 and len(corners[0]) == 8
    assert abs(sum(area(c) for c in corners) / area(hull) - 7 / 9) < 1e-3


@pytest.mark.parametrize("data,message", [
    (collada('<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>', 1,
             floats="0 0 0 1 0 0 0 1 INF"), "invalid input: COLLADA float_array contains an invalid number"),
    (collada('<lines count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1</p></lines>', 1),
     "invalid input: COLLADA contains no supported triangle or polygon faces"),
])
def test_collada_errors(tmp_path, data, message):
    assert error_of(tmp_path, "c.dae", data) == message


# polygons (a p per polygon, or a ph: an outer p and its holes), trifans and tristrips (a p
# per fan or strip), each drawn as OBJ draws its polygons or triangles.
QUAD_PENTAGON = [(0, 0, 0), (2, 0, 0), (2, 1, 0), (0, 1, 0),
                 (3, 0, 0), (5, 0, 0), (6, 1, 0), (4, 2, 0), (3, 1, 0)]
HOLE = '<h>0 2 1</h>'
HOLES = "COLLADA polygon holes were left out; the outer polygons are drawn filled"
INCOMPLETE = "COLLADA primitive had an incomplete polygon and was omitted"


def runs_primitive(kind, ps, offsets=1):
    inputs = '<input semantic="VERTEX" source="#v" offset="0"/>'
    if offsets == 2:
        inputs += '<input semantic="NORMAL" source="#n" offset="1"/>'
    return f'<{kind} count="{len(ps)}">{inputs}{"".join(ps)}</{kind}>'


def normals(indices):
    """The corners of a p with a normal index (7) after each position index."""
    return " ".join(f"{i} 7" for i in indices.split())


@pytest.mark.parametrize("kind,ps,offsets,drawn,notice", [
    ("polygons", ["<p>0 1 2 3</p>", "<p>4 5 6 7 8</p>"], 1, [(0, 1, 2, 3), (4, 5, 6, 7, 8)], None),
    ("polygons", [f"<p>{normals('0 1 2 3')}</p>", f"<p>{normals('4 5 6 7 8')}</p>"], 2,
     [(0, 1, 2, 3), (4, 5, 6, 7, 8)], None),
    ("polygons", [f"<ph><p>0 1 2 3</p>{HOLE}</ph>", "<p>4 5 6 7 8</p>"], 1, [(0, 1, 2, 3), (4, 5, 6, 7, 8)], HOLES),
    ("polygons", ["<p>0 1 2 3</p>", f"<ph><p>4 5 6 7 8</p>{HOLE}{HOLE}</ph>"], 1,
     [(0, 1, 2, 3), (4, 5, 6, 7, 8)], HOLES),
    ("polygons", ["<p>0 1</p>", "<p>4 5 6 7 8</p>"], 1, [(4, 5, 6, 7, 8)], INCOMPLETE),
    ("polygons", [f"<p>{normals('0 1 2 3')} 0</p>", f"<p>{normals('4 5 6 7 8')}</p>"], 2,
     [(4, 5, 6, 7, 8)], INCOMPLETE),
    ("trifans", ["<p>4 5 6 7 8</p>", "<p>0 1 2 3</p>"], 1, [(4, 5, 6), (4, 6, 7), (4, 7, 8), (0, 1, 2), (0, 2, 3)],
     None),
    ("tristrips", ["<p>0 1 3 2</p>", "<p>8 4 7 5 6</p>"], 1, [(0, 1, 3), (3, 1, 2), (8, 4, 7), (7, 4, 5), (7, 5, 6)],
     None),
    # A strip joined through repeated points: the triangles that repeat one are left out.
    ("tristrips", ["<p>0 1 3 2 2 4 4 5 8 6 7</p>"], 1,
     [(0, 1, 3), (3, 1, 2), (4, 5, 8), (8, 5, 6), (8, 6, 7)], None),
], ids=["polygons", "polygons with normals", "ph quad", "ph pentagon", "a short p", "a p cut inside a corner",
        "trifans", "tristrips", "joined strip"])
def test_collada_polygons_fans_and_strips(tmp_path, kind, ps, offsets, drawn, notice):
    values = " ".join(f"{x} {y} {z}" for x, y, z in QUAD_PENTAGON)
    report, pages = run(tmp_path, "c.dae", collada(runs_primitive(kind, ps, offsets), len(ps), floats=values))
    used = sorted({i for face in drawn for i in face})  # the page fits the points drawn
    points = [QUAD_PENTAGON[i] for i in used]
    polygons = [tuple(used.index(i) for i in face) for face in drawn]
    assert faces(pages[0]) == faces(obj_page(tmp_path, points, polygons, up="y"))
    assert {HOLES, INCOMPLETE} & set(report["warnings"]) == ({notice} if notice else set())


TRIANGLE = '<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>'
PLAIN_TRIANGLE = "0 0 0 10.5 0 0 0 9.965582 0"


# Exporters in locales with a decimal comma write float_array numbers with it, and some
# documents are saved as UTF-16: each draws the triangle of the plain document.
@pytest.mark.parametrize("data", [
    collada(TRIANGLE, 1, floats="0 0 0 10,5 0 0 0 9,965582 0"),
    collada(TRIANGLE, 1, floats="0 0 0 10,5 0 0 0 9.965582 0"),
    b"\xff\xfe" + collada(TRIANGLE, 1, floats=PLAIN_TRIANGLE).replace(
        b'version="1.0"', b'version="1.0" encoding="UTF-16"').decode().encode("utf-16-le"),
    b"\xfe\xff" + collada(TRIANGLE, 1, floats=PLAIN_TRIANGLE).decode().encode("utf-16-be"),
    collada(TRIANGLE, 1, floats=PLAIN_TRIANGLE).decode().encode("utf-16-le"),
], ids=["decimal commas", "commas and points", "utf-16le", "utf-16be", "utf-16le without a mark"])
def test_collada_decimal_commas_and_utf16(tmp_path, data):
    _, pages = run(tmp_path, "c.dae", data)
    _, plain = run(tmp_path, "plain.dae", collada(TRIANGLE, 1, floats=PLAIN_TRIANGLE))
    assert len(faces(pages[0])) == 1 and pages[0] == plain[0]


@pytest.mark.parametrize("floats", ["0 0 0 1,5,0 0 0 0 1 0", "0 0 0 ,5 0 0 0 1 0", "0 0 0 1,5.0 0 0 0 1 0",
                                    "0 0 0 5, 0 0 0 1 0"])
def test_collada_commas_that_are_not_decimal_commas(tmp_path, floats):
    assert error_of(tmp_path, "c.dae", collada(TRIANGLE, 1, floats=floats)) == (
        "invalid input: COLLADA float_array contains an invalid number")


def test_collada_utf16_faults(tmp_path):
    data = b"\xff\xfe" + collada(TRIANGLE, 1, floats=PLAIN_TRIANGLE).decode().encode("utf-16-le")
    assert error_of(tmp_path, "odd.dae", data + b"\x00") == "invalid input: COLLADA UTF-16LE input has an odd byte length"
    assert error_of(tmp_path, "lone.dae", data + b"\x00\xd8") == (
        f"invalid input: COLLADA UTF-16LE input is invalid: unpaired surrogate 0xD800 at byte {len(data)}")


def test_collada_cut_off_inside_an_element_is_refused(tmp_path):
    whole = collada(f'<triangles count="12"><input semantic="VERTEX" source="#v" offset="0"/>'
                    f'<p>{" ".join(map(str, cube_triangle_indices()))}</p></triangles>', 12)
    cut = whole[:whole.index(b"</p>")]
    # Malformed XML keeps the XML error kind of the pull parser.
    with pytest.raises(RuntimeError, match="XML error: COLLADA document ends inside an open element"):
        run(tmp_path, "c.dae", cut)


def test_collada_event_budget(tmp_path):
    data = collada('<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>', 1)
    with pytest.raises(ValueError):
        run(tmp_path, "c.dae", data, max_xml_events=3)


# Every mesh page writes its path numbers in one form

GOLDEN_MESH = __import__("pathlib").Path(__file__).parent.parent / "golden" / "mesh"


@pytest.mark.parametrize("name", sorted(p.name for p in GOLDEN_MESH.iterdir() if ".expected." not in p.name))
def test_path_numbers_have_three_decimals_on_every_mesh_page(tmp_path, name):
    _, pages = run(tmp_path, name, (GOLDEN_MESH / name).read_bytes())
    numbers = [n for d in re.findall(r' d="([^"]*)"', pages[0]) for n in re.findall(r"[-\d.]+", d)]
    assert numbers and all(re.fullmatch(r"-?\d+\.\d{3}", n) for n in numbers)


def test_collada_name_array_text_stays_out_of_the_next_number_list(tmp_path):
    # A skin's joint names before the position source: the triangle is drawn.
    joints = ('<source id="joints"><Name_array id="ja" count="2">Bone Bone_001</Name_array>'
              '<technique_common><accessor source="#ja" count="2"/></technique_common></source>')
    primitive = '<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>'
    data = collada(primitive, 1, floats="0 0 0 1 0 0 0 1 0").replace(b"<mesh>", b"<mesh>" + joints.encode())
    _, pages = run(tmp_path, "skin.dae", data)
    assert faces(pages[0]) == faces(obj_page(tmp_path, TRI, [(0, 1, 2)], up="y"))


def instanced_scene_dae(with_scene=True):
    tri = ('<geometry id="tri"><mesh><source id="pos"><float_array id="pa" count="9">0 0 0 1 0 0 0 1 0</float_array>'
           '<technique_common><accessor source="#pa" count="3" stride="3"/></technique_common></source>'
           '<vertices id="v"><input semantic="POSITION" source="#pos"/></vertices>'
           '<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>'
           '</mesh></geometry>')
    scene = '<scene><instance_visual_scene url="#s"/></scene>' if with_scene else ""
    return f"""<?xml version="1.0"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<library_geometries>{tri}</library_geometries>
<library_nodes><node id="lib"><instance_geometry url="#tri"/></node></library_nodes>
<library_visual_scenes><visual_scene id="s">
<node id="a"><instance_geometry url="#tri"><bind_material/></instance_geometry></node>
<node id="b"><translate>10 0 0</translate><instance_node url="#lib"/></node>
<node id="c"><matrix>1 0 0 0 0 1 0 20 0 0 1 0 0 0 0 1</matrix><instance_geometry url="#tri"/></node>
</visual_scene></library_visual_scenes>{scene}</COLLADA>""".encode()


def test_collada_scene_places_instanced_nodes(tmp_path):
    # Node a draws the triangle where it is, b through library_nodes moved by 10 in x, c by its
    # matrix moved by 20 in y: three triangles at three places.
    report, pages = run(tmp_path, "scene.dae", instanced_scene_dae())
    placed = TRI + [(x + 10, y, z) for x, y, z in TRI] + [(x, y + 20, z) for x, y, z in TRI]
    expected = obj_page(tmp_path, placed, [(0, 1, 2), (3, 4, 5), (6, 7, 8)], up="y")
    assert faces(pages[0]) == faces(expected)
    assert not any("node transforms are ignored" in w for w in report["warnings"])


def test_collada_without_a_scene_draws_every_geometry_once(tmp_path):
    report, pages = run(tmp_path, "plain.dae", instanced_scene_dae(with_scene=False))
    assert faces(pages[0]) == faces(obj_page(tmp_path, TRI, [(0, 1, 2)], up="y"))
    assert "COLLADA node transforms are ignored; geometry is rendered in source coordinates" in report["warnings"]


@pytest.mark.parametrize("nodes,message", [
    ('<node id="loop"><instance_node url="#loop"/></node>', "safety limit exceeded: COLLADA scene nesting exceeds 128"),
    # Five levels of twenty references each: 3.2 million visits of a small file.
    ("".join(f'<node id="w{k}">' + f'<instance_node url="#w{k - 1}"/>' * 20 + "</node>" for k in range(1, 6))
     .replace('url="#w0"', 'url="#lib"'), "safety limit exceeded: COLLADA scene walk exceeds 400000 visits"),
])
def test_collada_scene_walk_is_bounded(tmp_path, nodes, message):
    data = instanced_scene_dae().replace(b'<node id="a">', nodes.encode() + b'<node id="a">')
    assert error_of(tmp_path, "loop.dae", data) == message


def test_obj_above_the_face_limit_is_drawn_as_an_even_sample(tmp_path):
    # A grid of 200,001 triangles: one too many to draw, so 200,000 of them evenly chosen.
    n = 200001
    lines = [f"v {i} 0 0\nv {i} 0 1\nv {i + 1} 0 0\nf {3 * i + 1} {3 * i + 2} {3 * i + 3}\n" for i in range(n)]
    report, pages = run(tmp_path, "grid.obj", "".join(lines).encode())
    notice = "OBJ mesh was evenly sampled from 200001 source faces to 200000 drawn faces"
    assert report["warnings"] == [notice] and report["pages"][0]["warnings"] == [notice]
    assert len(faces(pages[0])) == 200000


# OFF and COLLADA are drawn from a mesh built in memory; the bounds once set on the OBJ text
# they were drawn through hold on the length that text would have, to the byte.

def obj_number(value):
    """A coordinate as the OBJ text held it: the shortest decimal that reads back, no exponent."""
    return format(Decimal(repr(float(value))).normalize(), "f")


def obj_length(points, polygons):
    lines = ["v " + " ".join(obj_number(c) for c in p) for p in points]
    lines += ["f " + " ".join(str(i + 1) for i in p) for p in polygons]
    return sum(len(line) + 1 for line in lines)


# Coordinates whose text is short, long (a subnormal: over 300 digits) or in between.
OFF_EDGE_POINTS = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0.001, 125.5, 5e-324), (1e11, -2.5e-7, 3)]


@pytest.mark.parametrize("slack,drawn", [(0, True), (-1, False)])
def test_off_obj_text_bound_holds_to_the_byte(tmp_path, slack, drawn):
    polygons = [(0, 1, 2), (1, 3, 4), (0, 3, 4, 2)]
    data = ("OFF\n5 3 0\n" + "".join(" ".join(repr(float(c)) for c in p) + "\n" for p in OFF_EDGE_POINTS)
            + "".join(f"{len(p)} {' '.join(map(str, p))}\n" for p in polygons)).encode()
    limit = obj_length(OFF_EDGE_POINTS, polygons) + slack
    assert len(data) <= limit
    if drawn:
        run(tmp_path, "m.off", data, max_input_bytes=limit)
    else:
        assert error_of(tmp_path, "m.off", data, max_input_bytes=limit).endswith(
            "OFF-to-OBJ intermediate mesh exceeds its bounded text limit")


def collada_many_corners():
    # Every corner was a vertex line of its own: 300 triangles over the cube's points make a
    # text far longer than the document.
    corners = [cube_triangle_indices()[k % 36] for k in range(900)]
    primitive = (f'<triangles count="300"><input semantic="VERTEX" source="#v" offset="0"/>'
                 f'<p>{" ".join(map(str, corners))}</p></triangles>')
    return collada(primitive, 300), [CUBE_POINTS[i] for i in corners], [(k, k + 1, k + 2) for k in range(0, 900, 3)]


def x3d_long_numbers():
    # Points of short text whose OBJ text is long (1e-300 is 302 characters there).
    points = [(1e-300, 0, 0), (1, 2.5e-200, 0), (0, 1, 3e-250), (7, 7, 7)]
    data = x3d([("0 1 2 -1 1 2 3 -1 0 2 3", ", ".join(" ".join(repr(float(c)) for c in p) for p in points))])
    return data, points, [(0, 1, 2), (1, 2, 3), (0, 2, 3)]


@pytest.mark.parametrize("name,build", [("c.dae", collada_many_corners), ("s.x3d", x3d_long_numbers)])
@pytest.mark.parametrize("slack,drawn", [(0, True), (-1, False)])
def test_obj_text_bound_of_the_xml_readers_holds_to_the_byte(tmp_path, name, build, slack, drawn):
    data, points, polygons = build()
    limit = obj_length(points, polygons) + slack
    assert len(data) < limit
    if drawn:
        run(tmp_path, name, data, max_input_bytes=limit)
    else:
        assert error_of(tmp_path, name, data, max_input_bytes=limit).endswith(
            f"OBJ file size exceeds maximum limit of {limit}")


@pytest.mark.lq_slow
def test_off_obj_text_bound_names_the_record_that_passes_it(tmp_path):
    # 5e-324 is 326 characters in the OBJ text ("0." and 323 zeros before the 5): each vertex
    # line is 333 bytes, and the 806,113th passes the 256 MiB bound.
    line = len("v " + obj_number(5e-324) + " 0 0\n")
    assert line == 333
    data = b"OFF\n900000 1 0\n" + b"5e-324 0 0\n" * 900000 + b"3 0 1 2\n"
    passing = 268435456 // line + 1
    assert error_of(tmp_path, "m.off", data).endswith(
        f"OFF-to-OBJ output exceeded 268435456 bytes (record started at byte {(passing - 1) * line})")
