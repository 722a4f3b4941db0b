"""draw.io cells whose parent is an edge (multiplicities, durations, edge labels the editor
stores as cells of their own) placed along their edge as the editor places them, and HTML
tables in labels read a row to a line with a gap between the cells."""

import re

import pytest

from test_drawio import attr, cell, convert, edge, element, model


def label_texts(svg, cell_id):
    texts = re.findall(rf'<text id="drawio-{re.escape(cell_id)}-label-(\d+)"[^>]*>(.*?)</text>', svg, re.S)
    return ["".join(re.findall(r"<tspan[^>]*>(.*?)</tspan>", body)) for _, body in texts]


def label_at(svg, cell_id):
    tag = element(svg, f"drawio-{cell_id}-label-0")
    return float(attr(tag, "x")), float(attr(tag, "y")), attr(tag, "text-anchor")


def on_edge(cell_id, value, style, x, y, offset=(0, 0), size=(0, 0)):
    point = f'<mxPoint x="{offset[0]}" y="{offset[1]}" as="offset"/>'
    return (f'<mxCell id="{cell_id}" value="{value}" style="{style}" vertex="1" connectable="0" parent="e">'
            f'<mxGeometry x="{x}" y="{y}" width="{size[0]}" height="{size[1]}" relative="1" as="geometry">{point}'
            '</mxGeometry></mxCell>')


BOXES = [cell("a", "", "Order", 40, 40, 120, 60), cell("b", "", "Line", 340, 40, 120, 60)]


def test_recipe_multiplicity_is_drawn_near_the_target(tmp_path):
    cells = BOXES + [edge("e", "endArrow=block;html=1", "a", "b", "has"), on_edge("m", "1..*", "text;html=1;", 0.8, -10)]
    report, [svg] = convert(tmp_path, model(*cells))
    assert label_texts(svg, "m") == ["1..*"]
    # The edge runs from (160, 70) to (340, 70): x 0.8 is 90 % of the way, y -10 ten units
    # below the line (across it, as the editor measures); the text style starts its label
    # there, left and top aligned, 2 units in.
    x, y, anchor = label_at(svg, "m")
    assert (x, anchor) == (160 + 0.9 * 180 + 2, "start")
    assert y == pytest.approx(80 + 2 + 0.9 * 12)
    assert report["warnings"] == []


@pytest.mark.parametrize("x,y,offset,expected", [
    # -1 is the source end, 1 the target end, 0 the middle; the offset moves the point.
    (-1, 0, (0, 0), (160, 70)),
    (1, 0, (0, 0), (340, 70)),
    (0, 0, (5, -8), (255, 62)),
    # y moves the point across the route: on a rightward edge a positive y is above it.
    (0, 15, (0, 0), (250, 55)),
    (0, -15, (0, 0), (250, 85)),
])
def test_position_along_and_across_a_straight_edge(tmp_path, x, y, offset, expected):
    style = "edgeLabel;html=1;align=center;verticalAlign=middle;"
    cells = BOXES + [edge("e", "endArrow=none", "a", "b"), on_edge("d", "3 days", style, x, y, offset)]
    _, [svg] = convert(tmp_path, model(*cells))
    lx, ly, anchor = label_at(svg, "d")
    # Centred on the point: the edge label style's 11-point line, half above it.
    assert anchor == "middle"
    assert lx == pytest.approx(expected[0])
    assert ly == pytest.approx(expected[1] - 0.6 * 11 + 0.9 * 11)
    # The editor's edge labels sit on a white ground over the line.
    background = element(svg, "drawio-d-label-background")
    assert attr(background, "fill") == "#FFFFFF"


def test_position_follows_a_bent_route(tmp_path):
    # Down 100 then right 100: a quarter of the way is half way down the first leg, three
    # quarters half way along the second; y is measured across the leg it falls on.
    route = '<Array as="points"><mxPoint x="0" y="100"/></Array>'
    cells = [edge("e", "endArrow=none", geometry_body='<mxPoint x="0" y="0" as="sourcePoint"/>'
                  '<mxPoint x="100" y="100" as="targetPoint"/>' + route),
             on_edge("p", "q", "edgeLabel;align=center;verticalAlign=middle", -0.5, 10),
             on_edge("s", "t", "edgeLabel;align=center;verticalAlign=middle", 0.5, 10)]
    _, [svg] = convert(tmp_path, model(*cells))
    px, py, _ = label_at(svg, "p")
    sx, sy, _ = label_at(svg, "s")
    assert (px, py - 0.3 * 11) == pytest.approx((10, 50))
    assert (sx, sy - 0.3 * 11) == pytest.approx((50, 90))


def test_a_sized_cell_on_an_edge_is_drawn_from_its_point(tmp_path):
    cells = BOXES + [edge("e", "endArrow=none", "a", "b"),
                     on_edge("k", "", "ellipse;fillColor=#dae8fc", 0, 0, (-6, -6), (12, 12))]
    _, [svg] = convert(tmp_path, model(*cells))
    # The 12-unit circle's box starts at the middle of the edge, (250, 70), moved by its
    # offset (-6, -6): the circle is centred on the line.
    assert attr(element(svg, "drawio-k"), "d") == "M 244 70 A 6 6 0 1 0 256 70 A 6 6 0 1 0 244 70 Z"


def test_cells_on_a_hidden_edge_are_hidden_and_many_cells_share_one_edge(tmp_path):
    hidden = ('<mxCell id="e" value="" style="endArrow=none" edge="1" parent="1" source="a" target="b" visible="0">'
              '<mxGeometry relative="1" as="geometry"/></mxCell>')
    many = [on_edge(f"c{i}", f"w{i}", "text;", (i % 21) / 10 - 1, 0) for i in range(400)]
    _, [svg] = convert(tmp_path, model(*BOXES, hidden, *many))
    assert "drawio-c0-label" not in svg
    _, [svg] = convert(tmp_path, model(*BOXES, edge("e", "endArrow=none", "a", "b"), *many), name="many.drawio")
    assert all(label_texts(svg, f"c{i}") == [f"w{i}"] for i in range(400))


def table(*rows, head="", tail=""):
    body = "".join("&lt;tr&gt;" + "".join(f"&lt;{tag}&gt;{text}&lt;/{tag}&gt;" for tag, text in row) + "&lt;/tr&gt;"
                   for row in rows)
    return f"{head}&lt;table&gt;{body}&lt;/table&gt;{tail}"


@pytest.mark.parametrize("value,lines", [
    # The recipe: a bold title, then a row of two cells.
    (table([("td", "PK"), ("td", "id")], head="&lt;b&gt;Table&lt;/b&gt;"), ["Table", "PK id"]),
    # Header cells count as cells; every row is a line of its own.
    (table([("th", "PK"), ("td", "uniqueId")], [("td", "FK"), ("td", "orderId")]), ["PK uniqueId", "FK orderId"]),
    # Text after the table starts a new line; a one-cell row has no gap.
    (table([("td", "only")], tail="after"), ["only", "after"]),
    # A table inside a cell's text keeps its cells apart as well.
    (table([("td", "a"), ("td", "b"), ("td", "c")], head="x"), ["x", "a b c"]),
])
def test_html_table_cells_keep_their_gaps_and_rows_their_lines(tmp_path, value, lines):
    _, [svg] = convert(tmp_path, model(cell("h", "html=1;whiteSpace=wrap;", value, 0, 0, 300, 120)))
    assert label_texts(svg, "h") == lines


@pytest.mark.parametrize("value,lines", [
    # A rule stands between the text before and after it (cloud icons' "name<hr>role").
    ("Cloud Dataflow&lt;hr&gt;Stream Processing", ["Cloud Dataflow", "Stream Processing"]),
    ("&lt;b&gt;Title&lt;/b&gt;&lt;hr&gt;&lt;font&gt;body&lt;/font&gt;", ["Title", "body"]),
    # Text after a closed block starts a line; a block opening on a fresh line adds no blank.
    ("&lt;div&gt;a&lt;/div&gt;b", ["a", "b"]),
    ("&lt;h3&gt;Head&lt;/h3&gt;text", ["Head", "text"]),
    # A paragraph ending inside a table cell keeps the row on one line.
    ("&lt;table&gt;&lt;tr&gt;&lt;td&gt;&lt;p&gt;PK&lt;/p&gt;&lt;/td&gt;&lt;td&gt;id&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;", ["PK id"]),
    # Named references of HTML beyond the few common ones (UML stereotypes), and an unknown
    # one kept as written.
    ("&amp;laquo;interface&amp;raquo;&lt;br&gt;&lt;b&gt;Name&lt;/b&gt;", ["\u00abinterface\u00bb", "Name"]),
    ("&amp;rarr; &amp;hellip; &amp;eacute; &amp;nosuch;", ["\u2192 \u2026 \u00e9 &amp;nosuch;"]),
])
def test_html_rules_blocks_and_named_references(tmp_path, value, lines):
    _, [svg] = convert(tmp_path, model(cell("h", "html=1;whiteSpace=wrap;", value, 0, 0, 300, 120)))
    assert label_texts(svg, "h") == lines


def line_ys(svg, cell_id):
    return [float(y) for y in re.findall(rf'<text id="drawio-{re.escape(cell_id)}-label-\d+"[^>]*? y="([-\d.]+)"', svg)]


def test_an_empty_div_between_blocks_is_one_blank_line(tmp_path):
    # The editor writes a blank line as an empty div holding a break; a block opening on a
    # fresh line adds no second blank.
    blank = "&lt;div&gt;a&lt;/div&gt;&lt;div&gt;&lt;br&gt;&lt;/div&gt;&lt;div&gt;b&lt;/div&gt;"
    _, [svg] = convert(tmp_path, model(cell("h", "html=1;whiteSpace=wrap;", blank, 0, 0, 300, 120),
                                       cell("k", "html=1;whiteSpace=wrap;", "a&lt;br&gt;&lt;br&gt;b", 0, 200, 300, 120)))
    assert label_texts(svg, "h") == ["a", "b"]
    a, b = line_ys(svg, "h")
    ka, kb = line_ys(svg, "k")
    assert b - a == pytest.approx(kb - ka)


def points(*pairs):
    return '<Array as="points">' + "".join(f'<mxPoint x="{x}" y="{y}"/>' for x, y in pairs) + "</Array>"


ORTH = "edgeStyle=orthogonalEdgeStyle;endArrow=none;html=1;"


@pytest.mark.parametrize("boxes,way,route", [
    # A waypoint within both boxes' heights: one straight run at its y, from side to side
    # (a class diagram's association, drawn through its bend point by the editor).
    ([("a", 400, 100, 160, 160), ("b", 40, 140, 160, 120)], [(300, 200)], "M 400 200 L 200 200"),
    # Within the source's height only: straight out at its y, then down into the target.
    ([("a", 400, 100, 160, 160), ("b", 40, 400, 160, 120)], [(120, 130)], "M 400 130 L 120 130 L 120 400"),
    # Within the target's width only: across from the source, then straight down at its x.
    ([("a", 40, 40, 120, 60), ("b", 300, 300, 120, 60)], [(350, 70)], "M 160 70 L 350 70 L 350 300"),
])
def test_orthogonal_waypoints_beside_a_terminal_meet_it_straight(tmp_path, boxes, way, route):
    cells = [cell(i, "", i, x, y, w, h) for i, x, y, w, h in boxes]
    cells.append(edge("e", ORTH, "a", "b", "", points(*way)))
    _, [svg] = convert(tmp_path, model(*cells))
    assert attr(element(svg, "drawio-e"), "d") == route


def test_a_multiplicity_sits_at_its_end_of_a_bent_association(tmp_path):
    # The template's association: source at right, a bend point at the source's side, y and
    # offset taking the multiplicity back beside the source's side.
    cells = [cell("a", "", "A", 400, 100, 160, 160), cell("b", "", "B", 40, 140, 160, 120),
             edge("e", ORTH, "a", "b", "", points((300, 200))),
             on_edge("m", "1", "text;html=1;align=center;verticalAlign=middle;", 0.3629, 152, (150, -164))]
    _, [svg] = convert(tmp_path, model(*cells))
    # 68 % of the way along the run from (400, 200) to (200, 200) is x 264; y 152 across
    # a leftward run moves the point down by 152, the offset then (150, -164).
    x, y, anchor = label_at(svg, "m")
    assert anchor == "middle"
    assert x == pytest.approx(400 - 0.68145 * 200 + 150, abs=0.01)
    assert 200 - 12 - 8 < y < 200 - 12 + 8
