"""X3D and VRML transforms end to end: every scene of the table is drawn in X3D and in VRML 2.0
and compared with the same polyhedra written at the places the transforms put them, worked
out here by hand. VRML 1.0 places what follows a transform node within its Separator. Nodes
reused by USE are drawn where they are used; transform fields are checked and named."""

import math

import pytest

from cad.cad_helpers import convert
from cad.test_model_solids import cuboid, drawn_faces, face_set, run, vrml_face_set

QUARTER = repr(math.pi / 2)


def moved(polyhedron, f):
    points, faces = polyhedron
    return [f(*p) for p in points], faces


def box(lo, hi):
    return cuboid(lo, hi)


UNIT = cuboid((-1, -1, -1), (1, 1, 1))
# Every scene also holds this box where it stands, so that a move or an even scale of the rest
# shows on the page (which is fitted to the drawing).
ANCHOR = cuboid((-0.25, -0.25, -0.25), (0.25, 0.25, 0.25))


# A scene is a list of nodes: ("T", fields, children) is a Transform, ("box", "x y z") a Box,
# ("faces", polyhedron) an IndexedFaceSet, ("extrusion",) the default Extrusion, and
# ("def", name, node) / ("use", name) name and reuse a node.
def x3d_node(node):
    kind = node[0]
    if kind == "T":
        attrs = "".join(f' {k}="{v}"' for k, v in node[1].items())
        return f"<Transform{attrs}>{''.join(x3d_node(c) for c in node[2])}</Transform>"
    if kind == "def":
        inner = x3d_node(node[2])
        return inner.replace("<Transform", f'<Transform DEF="{node[1]}"', 1)
    if kind == "use":
        return f'<Transform USE="{node[1]}"/>'
    shape = {"box": lambda: f'<Box size="{node[1]}"/>', "faces": lambda: face_set(*node[1]),
             "extrusion": lambda: "<Extrusion/>"}[kind]()
    return f"<Shape>{shape}</Shape>"


def x3d_scene(nodes):
    return f'<?xml version="1.0"?><X3D><Scene>{"".join(x3d_node(n) for n in nodes)}</Scene></X3D>'.encode()


def vrml_node(node):
    kind = node[0]
    if kind == "T":
        fields = " ".join(f"{k} {v}" for k, v in node[1].items())
        return f"Transform {{ {fields} children [ {' '.join(vrml_node(c) for c in node[2])} ] }}"
    if kind == "def":
        return f"DEF {node[1]} {vrml_node(node[2])}"
    if kind == "use":
        return f"USE {node[1]}"
    geometry = {"box": lambda: f"Box {{ size {node[1]} }}", "faces": lambda: vrml_face_set(*node[1]),
                "extrusion": lambda: "Extrusion { }"}[kind]()
    return f"Shape {{ geometry {geometry} }}"


def vrml_scene(nodes):
    return ("#VRML V2.0 utf8\n" + "\n".join(vrml_node(n) for n in nodes) + "\n").encode()


def expected_scene(polyhedra, writer):
    points, faces = [], []
    for pts, quads in polyhedra:
        faces += [tuple(i + len(points) for i in q) for q in quads]
        points += pts
    if writer is x3d_scene:
        return x3d_scene([("faces", (points, faces))])
    return vrml_scene([("faces", (points, faces))])


def same_drawing(svg, expected_svg):
    """The faces of both pages, each as its sorted page points and fill, agree to the page's
    rounding (a placed point may differ from the worked-out one in its last bit)."""
    def key(svg):
        return sorted((sorted(points), fill) for points, fill in drawn_faces(svg))

    ours, theirs = key(svg), key(expected_svg)
    assert len(ours) == len(theirs)
    for (p, fill), (q, expected_fill) in zip(ours, theirs):
        assert fill == expected_fill
        assert len(p) == len(q)
        assert all(abs(a - c) <= 0.0011 and abs(b - d) <= 0.0011 for (a, b), (c, d) in zip(p, q))


CASES = {
    # Two boxes side by side: the same Box moved 3 to either side.
    "twin boxes": ([("T", {"translation": "3 0 0"}, [("box", "2 2 2")]),
                    ("T", {"translation": "-3 0 0"}, [("box", "2 2 2")])],
                   [box((2, -1, -1), (4, 1, 1)), box((-4, -1, -1), (-2, 1, 1))]),
    # A quarter turn about z takes (x, y, z) to (-y, x, z): the long box stands.
    "rotated": ([("T", {"rotation": f"0 0 1 {QUARTER}"}, [("box", "4 2 2")])],
                [moved(cuboid((-2, -1, -1), (2, 1, 1)), lambda x, y, z: (-y, x, z))]),
    "scaled": ([("T", {"scale": "1 3 0.5"}, [("box", "2 2 2")])],
               [box((-1, -3, -0.5), (1, 3, 0.5))]),
    # Stretching x along axes turned a quarter about z stretches y.
    "scale orientation": ([("T", {"scale": "2 1 1", "scaleOrientation": f"0 0 1 {QUARTER}"}, [("box", "2 2 2")])],
                          [box((-1, -2, -1), (1, 2, 1))]),
    # Rotated first, then moved.
    "translation after rotation": ([("T", {"translation": "5 0 0", "rotation": f"0 0 1 {QUARTER}"},
                                     [("box", "4 2 2")])],
                                   [moved(cuboid((-2, -1, -1), (2, 1, 1)), lambda x, y, z: (5 - y, x, z))]),
    # A quarter turn about the centre (1, 1, 0) takes p to c + (-(y - 1), x - 1, z).
    "center and rotation": ([("T", {"center": "1 1 0", "rotation": f"0 0 1 {QUARTER}"}, [("box", "4 2 2")])],
                            [moved(cuboid((-2, -1, -1), (2, 1, 1)), lambda x, y, z: (2 - y, x, z))]),
    # The outer transform applies last: moved then doubled, and doubled then moved.
    "nested": ([("T", {"scale": "2 2 2"}, [("T", {"translation": "0 5 0"}, [("box", "2 2 2")])]),
                ("T", {"translation": "0 -5 0"}, [("T", {"scale": "2 2 2"}, [("box", "2 2 2")])])],
               [box((-2, 8, -2), (2, 12, 2)), box((-2, -7, -2), (2, -3, 2))]),
    # A face set's points are placed as a solid's are.
    "face set": ([("T", {"translation": "0 0 7"}, [("faces", UNIT)])],
                 [moved(UNIT, lambda x, y, z: (x, y, z + 7))]),
    "extrusion": ([("T", {"translation": "0 0 5"}, [("extrusion",)])],
                  [box((-1, 0, 4), (1, 1, 6))]),
}


@pytest.mark.parametrize("case", sorted(CASES))
@pytest.mark.parametrize("writer", [x3d_scene, vrml_scene], ids=["x3d", "vrml"])
def test_transforms_place_their_children(tmp_path, case, writer):
    nodes, polyhedra = CASES[case]
    nodes, polyhedra = [("box", "0.5 0.5 0.5")] + nodes, [ANCHOR] + polyhedra
    name = "s.x3d" if writer is x3d_scene else "s.wrl"
    _, pages = run(tmp_path, writer(nodes), name=name)
    _, expected = run(tmp_path, expected_scene(polyhedra, writer), name=name)
    same_drawing(pages[0], expected[0])


@pytest.mark.parametrize("writer", [x3d_scene, vrml_scene], ids=["x3d", "vrml"])
def test_reused_group_is_drawn_where_it_is_used(tmp_path, writer):
    # The group moved by 3 is used again inside a move of 10 up, and again in place (where it
    # would only draw over itself, so it adds nothing).
    nodes = [("def", "pair", ("T", {"translation": "3 0 0"}, [("box", "2 2 2")])),
             ("T", {"translation": "0 10 0"}, [("use", "pair")]),
             ("use", "pair")]
    name = "s.x3d" if writer is x3d_scene else "s.wrl"
    _, pages = run(tmp_path, writer(nodes), name=name)
    _, expected = run(tmp_path, expected_scene([box((2, -1, -1), (4, 1, 1)), box((2, 9, -1), (4, 11, 1))], writer),
                      name=name)
    same_drawing(pages[0], expected[0])


def test_x3d_reuse_within_reuse_and_before_its_name(tmp_path):
    # "row" holds two uses of "key"; the row is used again 5 up. A use before the name is given,
    # and one inside the node it names, draw nothing.
    scene = ('<?xml version="1.0"?><X3D><Scene>'
             '<Transform translation="0 0 9"><Transform USE="key"/></Transform>'
             '<Transform DEF="key"><Shape><Box size="1 1 1"/></Shape>'
             '<Transform translation="0 0 3"><Transform USE="key"/></Transform></Transform>'
             '<Transform DEF="row"><Transform translation="2 0 0"><Transform USE="key"/></Transform>'
             '<Transform translation="4 0 0"><Transform USE="key"/></Transform></Transform>'
             '<Transform translation="0 5 0"><Transform USE="row"/></Transform>'
             '</Scene></X3D>').encode()
    _, pages = run(tmp_path, scene)
    keys = [box((x - 0.5, y - 0.5, -0.5), (x + 0.5, y + 0.5, 0.5)) for x in (0, 2, 4) for y in (0, 5) if x or not y]
    _, expected = run(tmp_path, expected_scene(keys, x3d_scene))
    same_drawing(pages[0], expected[0])


def test_x3d_reuse_counts_against_the_event_budget(tmp_path):
    # Each level uses the one below twice, each time moved: 2^40 uses of an empty group, stopped
    # by the event budget that every event read again counts against.
    levels = ['<Group DEF="g0"/>']
    for k in range(1, 41):
        levels.append(f'<Transform DEF="g{k}"><Transform translation="1 0 0"><Transform USE="g{k - 1}"/></Transform>'
                      f'<Transform translation="0 1 0"><Transform USE="g{k - 1}"/></Transform></Transform>')
    scene = f'<?xml version="1.0"?><X3D><Scene>{"".join(levels)}</Scene></X3D>'.encode()
    with pytest.raises(ValueError) as caught:
        run(tmp_path, scene)
    assert str(caught.value) == "safety limit exceeded: X3D XML exceeds 1000000 parser events"


def test_x3d_reused_nodes_written_out_stay_within_the_input_cap(tmp_path):
    # A named face set of 300 points used twice more, moved: each use reads its bytes again.
    points = [(i, i % 7, 0) for i in range(300)]
    node = ("def", "strip", ("T", {}, [("faces", (points, [(i, i + 1, i + 2) for i in range(298)]))]))
    scene = x3d_scene([node, ("T", {"translation": "0 0 5"}, [("use", "strip")]),
                       ("T", {"translation": "0 0 9"}, [("use", "strip")])])
    span = len(x3d_node(node))
    folder = tmp_path / "cap"
    folder.mkdir()
    # Room for the document and one use written out: the second use is refused.
    cap = len(scene) + span + span // 2
    with pytest.raises(ValueError) as caught:
        convert(folder, "s.x3d", scene, max_input_bytes=cap)
    assert str(caught.value) == (f"safety limit exceeded: X3D input with its reused nodes written out exceeds "
                                 f"maximum bytes ({cap})")
    report, _ = convert(folder, "t.x3d", scene, max_input_bytes=len(scene) + 2 * span)
    assert report["pages"]


def test_vrml_reuse_within_reuse_and_before_its_name(tmp_path):
    # As in X3D: "row" holds two uses of "key" and is used again 5 up; a use before the name
    # is given draws nothing, and a use inside the node it names draws nothing either.
    data = (b"#VRML V2.0 utf8\n"
            b"Transform { translation 0 0 9 children [ USE key ] }\n"
            b"DEF key Transform { children [ Shape { geometry Box { size 1 1 1 } }\n"
            b"  Transform { translation 0 0 3 children [ USE key ] } ] }\n"
            b"DEF row Transform { children [ Transform { translation 2 0 0 children [ USE key ] }\n"
            b"  Transform { translation 4 0 0 children [ USE key ] } ] }\n"
            b"Transform { translation 0 5 0 children [ USE row ] }\n")
    _, pages = run(tmp_path, data, name="s.wrl")
    keys = [box((x - 0.5, y - 0.5, -0.5), (x + 0.5, y + 0.5, 0.5)) for x in (0, 2, 4) for y in (0, 5) if x or not y]
    _, expected = run(tmp_path, expected_scene(keys, vrml_scene), name="s.wrl")
    same_drawing(pages[0], expected[0])


@pytest.mark.parametrize("levels,message", [
    # Each level uses the one below twice, each time moved: 2^40 uses of an empty group,
    # stopped by the token budget that every token read again counts against.
    (["DEF g0 Group { }"] + [f"DEF g{k} Group {{ children [ Transform {{ translation 1 0 0 children [ USE g{k - 1} ] }} "
      f"Transform {{ translation 0 1 0 children [ USE g{k - 1} ] }} ] }}" for k in range(1, 41)],
     "safety limit exceeded: VRML exceeds 20000000 tokens"),
    # Each level uses the one below once, moved: 130 reuses deep.
    (["DEF g0 Group { children [ Shape { geometry Box { } } ] }"] + [f"DEF g{k} Transform {{ translation 1 0 0 children [ Shape {{ geometry Box {{ }} }} USE g{k - 1} ] }}"
      for k in range(1, 131)],
     "safety limit exceeded: VRML USE nesting exceeds 128"),
])
def test_vrml_reuse_is_bounded(tmp_path, levels, message):
    data = ("#VRML V2.0 utf8\n" + "\n".join(levels) + "\nShape { geometry Box { } }\n").encode()
    with pytest.raises(ValueError) as caught:
        run(tmp_path, data, name="s.wrl")
    assert str(caught.value) == message


def test_vrml_reused_coordinates_are_placed_where_they_are_used(tmp_path):
    points, quads = UNIT
    index = " ".join(" ".join(str(i) for i in q) + " -1" for q in quads)
    point = ", ".join(" ".join(str(c) for c in p) for p in points)
    data = ("#VRML V2.0 utf8\n"
            f"Shape {{ geometry IndexedFaceSet {{ coord DEF c Coordinate {{ point [ {point} ] }} coordIndex [ {index} ] }} }}\n"
            f"Transform {{ translation 0 4 0 children Shape {{ geometry IndexedFaceSet {{ coord USE c coordIndex [ {index} ] }} }} }}\n")
    _, pages = run(tmp_path, data.encode(), name="s.wrl")
    _, expected = run(tmp_path, expected_scene([UNIT, moved(UNIT, lambda x, y, z: (x, y + 4, z))], vrml_scene),
                      name="s.wrl")
    same_drawing(pages[0], expected[0])


V1_CUBE = "Cube { width 2 height 2 depth 2 }"
V1_POINTS = ", ".join(" ".join(str(c) for c in p) for p in UNIT[0])
V1_INDEX = " ".join(" ".join(str(i) for i in q) + " -1" for q in UNIT[1])


@pytest.mark.parametrize("body,polyhedra", [
    # Each Separator keeps its own move.
    (f"Separator {{ Translation {{ translation 3 0 0 }} {V1_CUBE} }} "
     f"Separator {{ Translation {{ translation -3 0 0 }} {V1_CUBE} }} {V1_CUBE}",
     [box((2, -1, -1), (4, 1, 1)), box((-4, -1, -1), (-2, 1, 1)), UNIT]),
    # Outside a Separator the moves add up for what follows.
    (f"Translation {{ translation 3 0 0 }} {V1_CUBE} Translation {{ translation 3 0 0 }} {V1_CUBE}",
     [box((2, -1, -1), (4, 1, 1)), box((5, -1, -1), (7, 1, 1))]),
    # The matrix is written row by row, the move in its last row.
    (f"Separator {{ MatrixTransform {{ matrix 1 0 0 0 0 1 0 0 0 0 1 0 5 0 0 1 }} {V1_CUBE} }}",
     [box((4, -1, -1), (6, 1, 1))]),
    (f"Separator {{ Rotation {{ rotation 0 0 1 {QUARTER} }} Cube {{ width 4 height 2 depth 2 }} }}",
     [moved(cuboid((-2, -1, -1), (2, 1, 1)), lambda x, y, z: (-y, x, z))]),
    (f"Separator {{ Scale {{ scaleFactor 1 3 1 }} {V1_CUBE} }}", [box((-1, -3, -1), (1, 3, 1))]),
    (f"Separator {{ Transform {{ translation 0 0 4 scaleFactor 2 2 2 }} {V1_CUBE} }}",
     [box((-2, -2, 2), (2, 2, 6))]),
    # One Coordinate3 drawn by two face sets, each in its own place.
    (f"Coordinate3 {{ point [ {V1_POINTS} ] }} "
     f"Separator {{ Translation {{ translation 0 5 0 }} IndexedFaceSet {{ coordIndex [ {V1_INDEX} ] }} }} "
     f"Separator {{ Translation {{ translation 0 -5 0 }} IndexedFaceSet {{ coordIndex [ {V1_INDEX} ] }} }}",
     [box((-1, 4, -1), (1, 6, 1)), box((-1, -6, -1), (1, -4, 1))]),
])
def test_vrml1_transforms_hold_within_their_separator(tmp_path, body, polyhedra):
    data = f"#VRML V1.0 ascii\nSeparator {{ Cube {{ width 0.5 height 0.5 depth 0.5 }} {body} }}\n"
    _, pages = run(tmp_path, data.encode(), name="s.wrl")
    _, expected = run(tmp_path, expected_scene([ANCHOR] + polyhedra, vrml_scene), name="s.wrl")
    same_drawing(pages[0], expected[0])


@pytest.mark.parametrize("name,data,message", [
    ("s.x3d", x3d_scene([("T", {"translation": "1 2"}, [("box", "1 1 1")])]),
     "invalid input: X3D Transform translation must be three numbers"),
    ("s.x3d", x3d_scene([("T", {"rotation": "0 1 0"}, [("box", "1 1 1")])]),
     "invalid input: X3D Transform rotation must be four numbers"),
    ("s.x3d", x3d_scene([("T", {"scale": "NaN 1 1"}, [("box", "1 1 1")])]),
     "invalid input: X3D Transform scale contains an invalid number"),
    ("s.x3d", x3d_scene([("T", {"center": "1 inf 1"}, [("box", "1 1 1")])]),
     "invalid input: X3D Transform center contains an invalid number"),
    ("s.x3d", x3d_scene([("T", {"scale": "1e300 1 1"}, [("T", {"scale": "1e300 1 1"}, [("box", "1 1 1")])])]),
     "invalid input: X3D Transform places a point beyond the range of numbers"),
    ("s.wrl", vrml_scene([("T", {"translation": "1 2"}, [("box", "1 1 1")])]),
     "invalid input: VRML Transform translation must be three numbers"),
    ("s.wrl", vrml_scene([("T", {"scaleOrientation": "0 1 0 1 2"}, [("box", "1 1 1")])]),
     "invalid input: VRML Transform scaleOrientation must be four numbers"),
    ("s.wrl", vrml_scene([("T", {"scale": "inf 1 1"}, [("box", "1 1 1")])]),
     "invalid input: VRML contains a non-finite number"),
    ("s.wrl", vrml_scene([("T", {"scale": "1e300 1 1"}, [("T", {"scale": "1e300 1 1"}, [("box", "1 1 1")])])]),
     "invalid input: VRML Transform places a point beyond the range of numbers"),
    ("s.wrl", f"#VRML V1.0 ascii\nSeparator {{ MatrixTransform {{ matrix 1 0 0 }} {V1_CUBE} }}\n".encode(),
     "invalid input: VRML MatrixTransform matrix must be sixteen numbers"),
])
def test_transform_faults(tmp_path, name, data, message):
    with pytest.raises(ValueError) as caught:
        run(tmp_path, data, name=name)
    assert str(caught.value) == message


def test_prototype_fields_without_numbers_leave_the_placement_alone(tmp_path):
    # Inside a PROTO body a field is bound by IS; the body's shape is drawn where it stands.
    data = (b"#VRML V2.0 utf8\nPROTO Part [ field SFVec3f at 0 0 0 ] { Transform { translation IS at children [ "
            b"Shape { geometry Box { size 2 2 2 } } ] } }\n")
    _, pages = run(tmp_path, data, name="s.wrl")
    _, expected = run(tmp_path, expected_scene([UNIT], vrml_scene), name="s.wrl")
    same_drawing(pages[0], expected[0])


def test_vrml_compact_transform_with_its_last_number_against_the_brace(tmp_path):
    data = (b"#VRML V2.0 utf8\nShape { geometry Box { size 0.5 0.5 0.5 } }\n"
            b"Transform{children[Shape{geometry Box { size 4 2 2 } }]rotation 0 0 1 " + QUARTER.encode() + b"}\n")
    _, pages = run(tmp_path, data, name="s.wrl")
    rotated = moved(cuboid((-2, -1, -1), (2, 1, 1)), lambda x, y, z: (-y, x, z))
    _, expected = run(tmp_path, expected_scene([ANCHOR, rotated], vrml_scene), name="s.wrl")
    same_drawing(pages[0], expected[0])


@pytest.mark.parametrize("name,data,notice", [
    ("s.x3d", b'<?xml version="1.0"?><X3D><Scene><Transform translation="1 0 0"><Shape><Appearance>'
              b'<Material/></Appearance><Box/></Shape></Transform></Scene></X3D>',
     "X3D materials, textures, normals, colors, and animation are not reconstructed"),
    ("s.wrl", b"#VRML V2.0 utf8\nDEF T Transform { translation 1 0 0 children [ Shape { geometry Box { } } ] }\n"
              b"DEF C TimeSensor { }\nROUTE C.fraction_changed TO T.set_translation\n",
     "VRML scripts, routes, and external URLs were ignored; no active content was executed"),
])
def test_notices_no_longer_say_transforms_are_left_out(tmp_path, name, data, notice):
    # Transforms are applied now; what the notices still name is what is left out.
    report, _ = run(tmp_path, data, name=name)
    assert notice in report["warnings"]
    assert not any("transforms" in w for w in report["warnings"])
