"""X3D and VRML solids end to end: Sphere, Box, Cone, Cylinder and Extrusion (and VRML 1.0's
Cube) are tessellated into the mesh. Solids with flat faces are compared with the same polyhedron written as an
IndexedFaceSet; round ones by the extent of their drawing, against the smooth solid seen from
(1, 1, 1) with Y up. Their fields are read with their defaults, their sizes held to the
reader's limits, and faults named."""

import math
import re

import pytest

from cad.cad_helpers import convert, numbers

CALLS = iter(range(10**9))


def run(tmp_path, data, name="s.x3d"):
    folder = tmp_path / f"run{next(CALLS)}"
    folder.mkdir()
    return convert(folder, name, data)


def error_of(tmp_path, data):
    with pytest.raises(ValueError) as caught:
        run(tmp_path, data)
    return str(caught.value)


def scene(*nodes):
    body = "".join(f"<Shape>{node}</Shape>" for node in nodes)
    return f'<?xml version="1.0"?><X3D><Scene>{body}</Scene></X3D>'.encode()


def face_set(points, faces):
    index = " ".join(" ".join(str(i) for i in f) + " -1" for f in faces)
    point = ", ".join(" ".join(repr(float(c)) for c in p) for p in points)
    return f'<IndexedFaceSet coordIndex="{index}"><Coordinate point="{point}"/></IndexedFaceSet>'


def drawn_faces(svg):
    """Each face as (its set of page points, its fill): independent of corner order and of the
    order faces tie in depth."""
    out = []
    for d, fill in re.findall(r'<path id="" d="([^"]*)"[^>]*fill="(#[0-9a-f]{6})"', svg):
        v = numbers(d)
        out.append((frozenset(zip(v[0::2], v[1::2])), fill))
    return sorted(out, key=lambda f: (sorted(f[0]), f[1]))


def extent_ratio(svg):
    points = [p for face, _ in drawn_faces(svg) for p in face]
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return (max(xs) - min(xs)) / (max(ys) - min(ys))


def cuboid(lo, hi, top_lo=None, top_hi=None):
    """Eight corners (bottom four at y = lo[1], top four at y = hi[1]) and six quads; the top
    may be narrower (a frustum)."""
    top_lo, top_hi = top_lo or lo, top_hi or hi
    pts = [(lo[0], lo[1], lo[2]), (hi[0], lo[1], lo[2]), (hi[0], lo[1], hi[2]), (lo[0], lo[1], hi[2]),
           (top_lo[0], hi[1], top_lo[2]), (top_hi[0], hi[1], top_lo[2]), (top_hi[0], hi[1], top_hi[2]),
           (top_lo[0], hi[1], top_hi[2])]
    quads = [(0, 1, 2, 3), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]
    return pts, quads


BOX_2_1_2 = cuboid((-1, 0, -1), (1, 1, 1))


@pytest.mark.parametrize("solid,polyhedron", [
    ('<Box size="2 4 6"/>', cuboid((-1, -2, -3), (1, 2, 3))),
    ("<Box/>", cuboid((-1, -1, -1), (1, 1, 1))),
    # The default extrusion: the square (±1, ±1) swept from y = 0 to y = 1, both caps.
    ("<Extrusion/>", BOX_2_1_2),
    ('<Extrusion crossSection="1 1 1 -1 -1 -1 -1 1 1 1" spine="0 0 0 0 1 0" beginCap="true"/>', BOX_2_1_2),
    # A straight spine along +x: the cross-section plane turned so that its Y runs along x.
    ('<Extrusion spine="0 0 0 3 0 0"/>', cuboid((0, -1, -1), (3, 1, 1))),
    # Scale is (x, z) per spine point.
    ('<Extrusion scale="1 1 0.5 0.25"/>', cuboid((-1, 0, -1), (1, 1, 1), (-0.5, 0, -0.25), (0.5, 0, 0.25))),
    # A quarter turn about the spine turns (x, z) into (z, -x): the 2 x 1 rectangle into 1 x 2.
    ('<Extrusion crossSection="1 0.5 1 -0.5 -1 -0.5 -1 0.5 1 0.5" orientation="0 1 0 1.5707963267948966"/>',
     cuboid((-0.5, 0, -1), (0.5, 1, 1))),
])
def test_flat_solids_equal_their_face_sets(tmp_path, solid, polyhedron):
    report, pages = run(tmp_path, scene(solid))
    _, expected = run(tmp_path, scene(face_set(*polyhedron)))
    assert report["source_format"] == "x3d"
    assert drawn_faces(pages[0]) == drawn_faces(expected[0])


# Seen from (1, 1, 1) with Z up, a point p lands at ((y - x) cos 30, (x + y) / 2 - z): a sphere's
# outline is sqrt(3/2) r wide each way; an upright round solid of radius r and height h spans
# sqrt(3/2) 2r across and h + sqrt(2) r (cylinder) or h + r / sqrt(2) (cone) down the page.
K = math.sqrt(1.5)


@pytest.mark.parametrize("solid,ratio", [
    ('<Sphere radius="3"/>', 1.0),
    ("<Sphere/>", 1.0),
    ('<Cylinder radius="1" height="4"/>', 2 * K / (4 + math.sqrt(2))),
    ('<Cylinder radius="2" height="1" top="false" bottom="false"/>', 4 * K / (1 + 2 * math.sqrt(2))),
    ('<Cone bottomRadius="1" height="4"/>', 2 * K / (4 + 1 / math.sqrt(2))),
    ('<Cone height="6" bottom="false"/>', 2 * K / (6 + 1 / math.sqrt(2))),
    # Y is up: a box tall in y stands.
    ('<Box size="1 4 2"/>', (K * math.sqrt(2) * 1.5) / (0.5 + 1 + 4)),
])
def test_round_solids_have_the_extent_of_the_smooth_solid(tmp_path, solid, ratio):
    _, pages = run(tmp_path, scene(solid))
    assert extent_ratio(pages[0]) == pytest.approx(ratio, rel=0.012)


def test_solid_fields_switch_parts_off(tmp_path):
    def face_count(solid):
        return len(drawn_faces(run(tmp_path, scene(solid))[1][0]))

    assert face_count('<Extrusion beginCap="false" endCap="false"/>') == 4
    assert face_count('<Extrusion endCap="FALSE"/>') == 5
    # An open cross-section is capped through all its points; two points make a strip, no caps.
    assert face_count('<Extrusion crossSection="0 0 1 0 0 1"/>') == 2 + 2
    assert face_count('<Extrusion crossSection="0 0 1 0"/>') == 1
    assert face_count('<Cylinder side="false"/>') == 2
    assert face_count('<Cone side="false"/>') == 1


def test_solids_that_reuse_a_node_add_nothing_and_text_is_noticed(tmp_path):
    one, pages = run(tmp_path, scene('<Sphere DEF="ball"/>', '<Text string=\'"Hello"\'/>'))
    _, twice = run(tmp_path, scene('<Sphere DEF="ball"/>', '<Sphere USE="ball"/>'))
    assert drawn_faces(pages[0]) == drawn_faces(twice[0])
    assert "X3D Text strings are not drawn" in one["warnings"]


def test_solids_draw_beside_face_sets(tmp_path):
    points, quads = cuboid((5, 0, 0), (6, 1, 1))
    report, pages = run(tmp_path, scene(face_set(points, quads), "<Sphere/>", face_set(points, quads)))
    # The second face set still indexes its own points after the sphere's.
    assert len(drawn_faces(pages[0])) == 6 + 6 + 32 * 16
    assert "X3D faces with invalid indices were omitted" not in report["warnings"]


def spine(n):
    return " ".join(f"0 {i} 0" for i in range(n))


def cross(n):
    return " ".join(f"{math.cos(i):.3f} {math.sin(i):.3f}" for i in range(n))


@pytest.mark.parametrize("solid,message", [
    ('<Sphere radius="x"/>', "invalid input: X3D Sphere radius contains an invalid number"),
    ('<Sphere radius="1 2"/>', "invalid input: X3D Sphere radius must be one number"),
    ('<Cylinder height="NaN"/>', "invalid input: X3D Cylinder height contains an invalid number"),
    ('<Box size="1 2"/>', "invalid input: X3D Box size does not hold groups of 3 numbers"),
    ('<Box size="1 2 3 4 5 6"/>', "invalid input: X3D Box size must be three numbers"),
    ('<Extrusion crossSection="0 0 1"/>', "invalid input: X3D Extrusion crossSection does not hold groups of 2 numbers"),
    ('<Extrusion spine="0 0 0 1"/>', "invalid input: X3D Extrusion spine does not hold groups of 3 numbers"),
    ('<Extrusion orientation="0 1 0"/>', "invalid input: X3D Extrusion orientation does not hold groups of 4 numbers"),
    # Sizes are held to the limits before anything is built: 2001 x 1000 points ...
    (f'<Extrusion spine="{spine(2001)}" crossSection="{cross(1000)}"/>',
     "safety limit exceeded: X3D exceeds 2000000 vertices"),
    # ... and 1000 x 600 points make 598,401 side faces.
    (f'<Extrusion spine="{spine(1000)}" crossSection="{cross(600)}"/>',
     "safety limit exceeded: X3D exceeds 500000 indexed primitives"),
    # Nothing drawable: a solid of no size is left out, a lone Text is not drawn.
    ('<Sphere radius="0"/>', "invalid input: X3D contains no supported IndexedFaceSet or IndexedLineSet geometry"),
    ("<Text string='\"a\"'/>", "invalid input: X3D contains no supported IndexedFaceSet or IndexedLineSet geometry"),
])
def test_solid_faults(tmp_path, solid, message):
    assert error_of(tmp_path, scene(solid)) == message


def test_solid_of_no_size_is_left_out_with_a_notice(tmp_path):
    report, pages = run(tmp_path, scene('<Cone height="-1"/>', '<Box size="0 1 1"/>', "<Box/>"))
    assert len(drawn_faces(pages[0])) == 6
    assert "X3D solids whose sizes are not positive were omitted" in report["warnings"]


def test_many_solids_meet_the_face_limit(tmp_path):
    # 977 spheres of 512 faces are 500,224 faces.
    assert error_of(tmp_path, scene(*["<Sphere/>"] * 977)) == "safety limit exceeded: X3D exceeds 500000 indexed primitives"


def test_scene_of_solids_only_is_detected_by_content(tmp_path):
    report, _ = run(tmp_path, scene("<Cone/>"), name="scene.xml")
    assert report["source_format"] == "x3d"


# VRML: the same solids in node bodies.

def vrml(*nodes, header="#VRML V2.0 utf8"):
    return (header + "\n" + "".join(f"Shape {{ geometry {node} }}\n" for node in nodes)).encode()


def vrml_face_set(points, faces):
    index = " ".join(" ".join(str(i) for i in f) + " -1" for f in faces)
    point = ", ".join(" ".join(repr(float(c)) for c in p) for p in points)
    return f"IndexedFaceSet {{ coord Coordinate {{ point [ {point} ] }} coordIndex [ {index} ] }}"


def run_vrml(tmp_path, data):
    return run(tmp_path, data, name="s.wrl")


@pytest.mark.parametrize("data,polyhedron", [
    (vrml("Box { size 2 4 6 }"), cuboid((-1, -2, -3), (1, 2, 3))),
    (vrml("Box{}"), cuboid((-1, -1, -1), (1, 1, 1))),
    (vrml("Extrusion { }"), BOX_2_1_2),
    (vrml("Extrusion { spine [ 0 0 0, 3 0 0 ] solid FALSE }"), cuboid((0, -1, -1), (3, 1, 1))),
    (vrml("Extrusion { scale [ 1 1, 0.5 0.25 ] }"),
     cuboid((-1, 0, -1), (1, 1, 1), (-0.5, 0, -0.25), (0.5, 0, 0.25))),
    (b"#VRML V1.0 ascii\nSeparator { Cube { width 2 height 4 depth 6 } }\n", cuboid((-1, -2, -3), (1, 2, 3))),
])
def test_vrml_flat_solids_equal_their_face_sets(tmp_path, data, polyhedron):
    report, pages = run_vrml(tmp_path, data)
    _, expected = run_vrml(tmp_path, vrml(vrml_face_set(*polyhedron)))
    assert report["source_format"] == "vrml"
    assert drawn_faces(pages[0]) == drawn_faces(expected[0])


@pytest.mark.parametrize("node,ratio", [
    ("Sphere { radius 3 }", 1.0),
    ("Cylinder { radius 1 height 4 }", 2 * K / (4 + math.sqrt(2))),
    ("Cone { bottomRadius 1 height 4 bottom FALSE }", 2 * K / (4 + 1 / math.sqrt(2))),
])
def test_vrml_round_solids_have_the_extent_of_the_smooth_solid(tmp_path, node, ratio):
    _, pages = run_vrml(tmp_path, vrml(node))
    assert extent_ratio(pages[0]) == pytest.approx(ratio, rel=0.012)


def test_vrml_solids_beside_face_sets_and_reused(tmp_path):
    points, quads = cuboid((5, 0, 0), (6, 1, 1))
    text = vrml(vrml_face_set(points, quads), "DEF ball Sphere { }", "USE ball", "Sphere { radius 0 }",
                vrml_face_set(points, quads))
    report, pages = run_vrml(tmp_path, text)
    assert len(drawn_faces(pages[0])) == 6 + 32 * 16 + 6
    assert report["warnings"] == ["VRML solids whose sizes are not positive were omitted"]


@pytest.mark.parametrize("node,message", [
    ("Extrusion { crossSection [ 0 0 1 ] }", "invalid input: VRML Extrusion crossSection does not hold groups of 2 numbers"),
    ("Box { size 1 2 }", "invalid input: VRML Box size must be three numbers"),
    (f"Extrusion {{ spine [ {spine(2001)} ] crossSection [ {cross(1000)} ] }}",
     "safety limit exceeded: VRML exceeds 2000000 points"),
    (f"Extrusion {{ spine [ {spine(1000)} ] crossSection [ {cross(600)} ] }}",
     "safety limit exceeded: VRML exceeds 500000 indexed faces"),
    ("Sphere { radius -1 }", "invalid input: VRML contains no supported IndexedFaceSet or IndexedLineSet geometry"),
    ("Sphere { radius [ 1", "invalid input: VRML bracket list is not terminated"),
])
def test_vrml_solid_faults(tmp_path, node, message):
    with pytest.raises(ValueError) as caught:
        run_vrml(tmp_path, vrml(node))
    assert str(caught.value) == message


def test_many_vrml_solids_meet_the_face_limit(tmp_path):
    with pytest.raises(ValueError) as caught:
        run_vrml(tmp_path, vrml(*["Sphere { }"] * 977))
    assert str(caught.value) == "safety limit exceeded: VRML exceeds 500000 indexed faces"
