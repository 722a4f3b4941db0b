"""The STEP wireframe end to end: statements and strings as exchange files write them, edge
kinds, arcs with their sense, the fitted page and the messages of the limits."""

import math
import re

import pytest

from cad.cad_helpers import convert, numbers, texts

ARC = """#1=CARTESIAN_POINT('',(10.,0.,0.));#2=CARTESIAN_POINT('',(0.,10.,0.));
#3=VERTEX_POINT('',#1);#4=VERTEX_POINT('',#2);#5=CARTESIAN_POINT('',(0.,0.,0.));
#6=AXIS2_PLACEMENT_3D('',#5,$,$);#7=CIRCLE('',#6,10.);
"""


def step(data, header="FILE_NAME('m','');"):
    return f"ISO-10303-21;\nHEADER;\n{header}\nENDSEC;\nDATA;\n{data}\nENDSEC;\nEND-ISO-10303-21;\n".encode()


def edges(svg):
    group = svg[svg.index('id="step-edges"'):svg.index("</g>")]
    return re.findall(r'<path id="" d="M ([^ ]+) ([^ ]+) L ([^ ]+) ([^ ]+)"', group)


def caption(svg):
    return [t for t in texts(svg) if t.startswith("STEP ISO")][0]


def page_size(svg):
    m = re.search(r'viewBox="0 0 ([\d.]+) ([\d.]+)"', svg)
    return float(m.group(1)), float(m.group(2))


def test_every_instance_of_a_minified_line_is_read_and_names_may_hold_syntax(tmp_path):
    # Several instances per line, and names holding "/*", ";", "," and parentheses.
    one_line = ("#1=CARTESIAN_POINT('a/*b',(0.,0.,0.));#2=CARTESIAN_POINT('x;y',(10.,0.,0.));"
                "#3=VERTEX_POINT('p,(q',#1);#4=VERTEX_POINT('it''s;',#2);#5=LINE('',#1,#9);"
                "#6=EDGE_CURVE('e',#3,#4,#5,.T.);")
    spread = ("#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=CARTESIAN_POINT('',(10.,0.,0.));\n"
              "#3=VERTEX_POINT('',#1);\n#4=VERTEX_POINT('',#2);\n#5=LINE('',#1,#9);\n"
              "#6=EDGE_CURVE('',\n  #3,\n  #4, #5, .T.);\n")
    report, pages = convert(tmp_path, "a.step", step(one_line, header="FILE_NAME('/* not a comment', 'x;y');"))
    _, twin = convert(tmp_path, "b.step", step(spread))
    assert report["warnings"] == [] and len(edges(pages[0])) == 1
    assert pages[0] == twin[0]


def test_a_comment_spans_lines_and_a_lower_case_data_keyword_opens_the_section(tmp_path):
    text = (b"ISO-10303-21;\nHEADER; /* DATA;\n#1=CARTESIAN_POINT('',(5.,5.,5.));\n*/ ENDSEC;\ndata;\n"
            b"#1 = cartesian_point ( '' , ( 0. , 1.5E1 ) ) ;\n#2=CARTESIAN_POINT('',(3.,0.,0.));\nENDSEC;\n"
            b"DATA;\n#3=CARTESIAN_POINT('',(9.,9.,9.));\nENDSEC;\n")
    report, pages = convert(tmp_path, "c.stp", text)
    # Only #1 and #2 are read: drawn as two markers, never joined by a line.
    assert edges(pages[0]) == [] and caption(pages[0]).endswith("Edges: 0 | Points: 2")
    assert pages[0].count('data-semantic-role="step:point"') == 2


@pytest.mark.parametrize("sense,segments,sweep", [(".T.", 24, 90), (".F.", 24, 270)])
def test_arc_follows_the_edge_sense(tmp_path, sense, segments, sweep):
    report, pages = convert(tmp_path, "arc.step", step(ARC + f"#8=EDGE_CURVE('',#3,#4,#7,{sense});"))
    drawn = edges(pages[0])
    assert len(drawn) == segments and caption(pages[0]).endswith(f"Edges: {segments}")
    # The arc's end points are the two vertices in the projected frame; the arc through the
    # quadrant with +x+y (sense T) projects lower on the page (larger y) than the long way round.
    ys = [float(y) for _, y, _, _ in drawn]
    mid = ys[len(ys) // 2]
    assert (mid > ys[0]) == (sweep == 90)


def test_the_same_arc_written_against_its_circle_equals_the_complement(tmp_path):
    forward = convert(tmp_path, "f.step", step(ARC + "#8=EDGE_CURVE('',#4,#3,#7,.T.);"))[1][0]
    backward = convert(tmp_path, "b.step", step(ARC + "#8=EDGE_CURVE('',#3,#4,#7,.F.);"))[1][0]
    assert forward == backward


@pytest.mark.parametrize("data,count", [
    # Coincident vertices on a circle: the full circle.
    (ARC + "#8=EDGE_CURVE('',#3,#3,#7,.T.);", 32),
    # A circle of a file without edges is drawn whole; one an edge names is not drawn again.
    (ARC, 32),
    (ARC + "#8=EDGE_CURVE('',#3,#4,#7,.T.);#9=EDGE_CURVE('',#4,#3,#7,.T.);", 48),
    ("#1=CARTESIAN_POINT('',(0.,0.,0.));#2=CIRCLE('',#1,0.000001);#3=CARTESIAN_POINT('',(1.,1.,1.));", 0),
    ("#1=CARTESIAN_POINT('',(0.,0.,0.));#2=CARTESIAN_POINT('',(1.,0.,0.));#3=CARTESIAN_POINT('',(1.,1.,0.));"
     "#4=POLYLINE('',(#1,#2,#3));", 2),
    # Coincident straight edge.
    ("#1=CARTESIAN_POINT('',(1.,1.,1.));#2=VERTEX_POINT('',#1);#3=EDGE_CURVE('',#2,#2,#9,.T.);", 0),
    # A vertex that names itself ends.
    ("#1=VERTEX_POINT('',#1);#2=POLYLINE('',(#1,#1));#3=CARTESIAN_POINT('',(0.,0.,0.));", 0),
])
def test_edge_kinds(tmp_path, data, count):
    _, pages = convert(tmp_path, "k.step", step(data))
    assert len(edges(pages[0])) == count


# The recipe: two straight edges from the origin, and a circle of radius 100 that only a surface
# of revolution is swept from; a 2-D circle of a parameter-space curve's representation alike.
TWO_EDGES = """#1=CARTESIAN_POINT('',(0.,0.,0.));#2=CARTESIAN_POINT('',(10.,0.,0.));#3=CARTESIAN_POINT('',(0.,4.,0.));
#4=VERTEX_POINT('',#1);#5=VERTEX_POINT('',#2);#6=VERTEX_POINT('',#3);#7=DIRECTION('',(1.,0.,0.));
#8=VECTOR('',#7,1.);#9=LINE('',#1,#8);#10=EDGE_CURVE('',#4,#5,#9,.T.);#11=LINE('',#1,#8);
#12=EDGE_CURVE('',#4,#6,#11,.T.);#51=AXIS2_PLACEMENT_3D('',#1,$,$);#50=CIRCLE('',#51,100.);
"""


@pytest.mark.parametrize("extra, count", [
    ("#61=AXIS1_PLACEMENT('',#1,#7);#60=SURFACE_OF_REVOLUTION('',#50,#61);", 2),
    ("#70=DEFINITIONAL_REPRESENTATION('',(#50),#71);#72=PCURVE('',#73,#70);", 2),
    # a circle that is none of the model's curves, with edges beside it
    ("", 2),
    # a curve set's member is loose: drawn whole
    ("#80=GEOMETRIC_CURVE_SET('',(#50));", 2 + 32),
])
def test_only_loose_curves_are_drawn_whole(tmp_path, extra, count):
    """Beside edges, a curve no edge uses is drawn whole only as a member of a curve set; a surface's
    generating circle or a parameter-space circle once drowned a 7 mm part in a 229 mm ellipse."""
    _, pages = convert(tmp_path, "s.step", step(TWO_EDGES + extra))
    assert len(edges(pages[0])) == count


def test_a_surface_circle_is_not_drawn_in_a_file_without_edges(tmp_path):
    data = ARC + "#61=AXIS1_PLACEMENT('',#5,$);#60=SURFACE_OF_REVOLUTION('',#7,#61);"
    _, pages = convert(tmp_path, "s.step", step(data))
    assert 'id="step-edges"' not in pages[0] or not edges(pages[0])


def test_an_edge_along_z_stays_on_its_page(tmp_path):
    data = ("#1=CARTESIAN_POINT('',(0.,0.,0.));#2=CARTESIAN_POINT('',(0.,0.,50.));#3=VERTEX_POINT('',#1);"
            "#4=VERTEX_POINT('',#2);#5=EDGE_CURVE('',#3,#4,#9,.T.);")
    report, pages = convert(tmp_path, "z.step", step(data))
    assert report["warnings"] == []
    width, height = page_size(pages[0])
    (x1, y1, x2, y2), = edges(pages[0])
    assert x1 == x2 and 0 < float(x1) < width
    assert all(0 < float(v) < height for v in (y1, y2))


def test_small_model_page_geometry_and_fixed_decimals(tmp_path):
    # Projected bounds 10 by 5: extent (10, 5), margin 1, padded (12, 7), scale 100.
    c, s = math.cos(math.pi / 6), 0.5
    # Choose y-x = 10/c and x+y = 5/s... a straight edge with those projected ends.
    a = (0.0, 0.0, 0.0)
    dx, dy = 10 / c, -5.0
    b = (-(dx) / 2, (dx) / 2, -dy)
    data = (f"#1=CARTESIAN_POINT('',({a[0]},{a[1]},{a[2]}));#2=CARTESIAN_POINT('',({b[0]!r},{b[1]!r},{b[2]!r}));"
            "#3=VERTEX_POINT('',#1);#4=VERTEX_POINT('',#2);#5=EDGE_CURVE('',#3,#4,#9,.T.);")
    _, pages = convert(tmp_path, "s.step", step(data))
    assert page_size(pages[0]) == (1200, 700)
    assert 'd="M 0 0 L 1200.000 0 L 1200.000 700.000 L 0 700.000 Z"' in pages[0]
    assert edges(pages[0])[0][0] == "100.000"


def box_step(sx, sy, sz):
    """One box: eight CARTESIAN_POINTs and its twelve edges, each a two-point POLYLINE."""
    corners = [(x, y, z) for z in (0, sz) for y in (0, sy) for x in (0, sx)]
    data = "".join(f"#{i + 1}=CARTESIAN_POINT('',({x!r},{y!r},{z!r}));" for i, (x, y, z) in enumerate(corners))
    pairs = [(a, b) for a in range(8) for b in range(a + 1, 8) if bin(a ^ b).count("1") == 1]
    data += "".join(f"#{20 + i}=POLYLINE('',(#{a + 1},#{b + 1}));" for i, (a, b) in enumerate(pairs))
    return step(data)


def ink_share(svg):
    """The share of the page the drawing's ink box covers."""
    xs, ys = [], []
    for x1, y1, x2, y2 in edges(svg):
        xs += [float(x1), float(x2)]
        ys += [float(y1), float(y2)]
    width, height = page_size(svg)
    return (max(xs) - min(xs)) * (max(ys) - min(ys)) / (width * height)


# A part of a few millimetres fills its page as a large model does: the margin is a share of
# the drawing's extent, whatever its size in model units.
@pytest.mark.parametrize("size", [(1.6, 0.8, 0.5), (2.0, 1.25, 1.0), (10.0, 8.0, 6.0), (500.0, 400.0, 300.0)])
def test_a_box_fills_its_page_at_any_size(tmp_path, size):
    report, pages = convert(tmp_path, "box.step", box_step(*size))
    assert report["warnings"] == [] and len(edges(pages[0])) == 12
    assert 0.6 < ink_share(pages[0]) < 0.7
    # The same box a hundred times larger draws the same page.
    _, large = convert(tmp_path, "large.step", box_step(*(100 * v for v in size)))
    assert [tuple(round(float(v), 1) for v in e) for e in edges(large[0])] == [
        tuple(round(float(v), 1) for v in e) for e in edges(pages[0])]


@pytest.mark.parametrize("data,warnings", [
    ("", ["STEP file contains no valid geometry entities", "STEP geometry bounding box is empty; using default canvas"]),
    ("#1=PRODUCT('a','b','',(#2));", ["STEP geometry bounding box is empty; using default canvas"]),
    ("#1=CARTESIAN_POINT('',(1.E400,0.,0.));#2=CARTESIAN_POINT('',(1.,0.,0.));",
     ["STEP entities with non-finite coordinates or coordinates outside ±1e12 were skipped"]),
])
def test_warnings(tmp_path, data, warnings):
    report, pages = convert(tmp_path, "w.step", step(data))
    assert report["warnings"] == warnings and report["pages"][0]["warnings"] == []


def test_limits(tmp_path):
    data = step(ARC)
    convert(tmp_path, "exact.step", data, max_input_bytes=len(data))
    many = "".join(f"#{i}=X();" for i in range(1, 500002))
    with pytest.raises(ValueError, match="STEP entity count exceeds maximum allowed limit of 500000"):
        convert(tmp_path, "many.step", step(many))
    with pytest.raises(ValueError, match="STEP entity instance exceeds 8388608 bytes"):
        convert(tmp_path, "long.step", step("#1=X('" + "a" * 8388608 + "');"))


def test_step_found_by_content(tmp_path):
    report, _ = convert(tmp_path, "model.bin", step(ARC))
    assert report["source_format"] == "step"
