"""ASCII DXF drawings end to end: the pair reader's rules, tables, entities, blocks, hatches,
text, the page fit and the reader's messages."""

import math
import re
import time

import pytest

import dxf_builder as dx
from cad.cad_helpers import convert, groups, numbers, path_data, paths, texts


def one_page(tmp_path, pairs, name="drawing.dxf", **kw):
    report, pages = convert(tmp_path, name, dx.ascii_dxf(pairs, **kw))
    assert report["page_count"] == 1
    return report, pages[0]


def fit(box):
    """(scale, margin) of the page fit: the larger side plus 5 % on each side is 1200 points."""
    span = max(box[2] - box[0], box[3] - box[1]) or 1
    return 1200 / (1.1 * span), 0.05 * span


def page_xy(box, x, y):
    s, m = fit(box)
    return [s * (m + x - box[0]), s * (m + box[3] - y)]


def test_line_fits_the_page_and_flips_y(tmp_path):
    report, svg = one_page(tmp_path, dx.drawing(dx.line(0, 0, 100, 50)))
    page = report["pages"][0]
    assert page["width_points"] == 1200 and page["height_points"] == pytest.approx(1200 * 60 / 110)
    assert report["source_format"] == "dxf"
    assert "<title>CAD Drawing</title>" in svg
    (d, attrs), = paths(svg)
    box = (0, 0, 100, 50)
    assert numbers(d) == pytest.approx(page_xy(box, 0, 0) + page_xy(box, 100, 50), abs=1e-4)
    # 0.25 mm is 0.71 points on the sheet, raised to 0.75; round caps and joins, miter limit 4
    assert 'stroke-width="0.75"' in attrs and 'stroke-linecap="round"' in attrs
    assert 'stroke-miterlimit="4"' in attrs


@pytest.mark.parametrize("crlf,padded", [(False, True), (True, True), (False, False), (True, False)])
def test_line_ends_and_code_padding_give_the_same_page(tmp_path, crlf, padded):
    _, base = one_page(tmp_path, dx.drawing(dx.line(0, 0, 10, 5)), name="base.dxf")
    _, other = one_page(tmp_path, dx.drawing(dx.line(0, 0, 10, 5)), crlf=crlf, padded=padded)
    assert base == other


def test_lower_case_keywords_are_read(tmp_path):
    text = b"0\nsection\n2\nentities\n0\nline\n10\n0\n20\n0\n11\n10\n21\n0\n0\nendsec\n0\neof\n0\nLINE\n"
    report, pages = convert(tmp_path, "lower.dxf", text)
    assert len(path_data(pages[0])) == 1
    assert report["warnings"] == []


def test_sections_in_any_order_and_layer_after_entities(tmp_path):
    pairs = (dx.section("ENTITIES", dx.line(0, 0, 10, 10, layer="Walls"))
             + dx.section("TABLES", dx.layer_table({"name": "Walls", "color": 1}))
             + [(0, "EOF")])
    _, svg = one_page(tmp_path, pairs)
    assert 'stroke="#FF0000"' in svg
    assert groups(svg) == [("layer-Walls", "cad:layer:Walls")]


@pytest.mark.parametrize("layer,entity,colour", [
    ({"color": 3}, {}, "#00FF00"),
    ({"color": 30}, {}, "#FF7F00"),
    ({"color": 5, "true_color": 16744448}, {}, "#FF8000"),
    ({"color": 0}, {}, "#000000"),
    ({"color": "x"}, {}, "#000000"),
    ({"color": 1}, {"color": 5}, "#0000FF"),
    ({"color": 1}, {"true_color": 255}, "#0000FF"),
    ({"color": 1}, {"color": 256}, "#000000"),
    ({"color": 1}, {"color": -1}, "#FF0000"),
    ({"color": 1}, {"color": "1.5"}, "#FF0000"),
    ({"color": 1}, {"true_color": 33554687}, "#0000FF"),
])
def test_layer_and_entity_colours(tmp_path, layer, entity, colour):
    tables = dx.layer_table({"name": "L", **layer})
    _, svg = one_page(tmp_path, dx.drawing(dx.line(0, 0, 10, 10, layer="L", **entity), tables=tables))
    (_, attrs), = paths(svg)
    assert f'stroke="{colour}"' in attrs


@pytest.mark.parametrize("layer", [{"color": -3}, {"color": 3, "flags": 1}, {"color": 3, "flags": 5}])
def test_off_and_frozen_layers_are_left_out(tmp_path, layer):
    tables = dx.layer_table({"name": "Hidden", **layer})
    entities = dx.line(0, 0, 10, 10, layer="Hidden") + dx.line(0, 0, 5, 5, layer="Shown")
    _, svg = one_page(tmp_path, dx.drawing(entities, tables=tables))
    assert [g for g, _ in groups(svg)] == ["layer-Shown"]


def test_layer_groups_sort_by_bytes_and_ids_are_sanitised(tmp_path):
    entities = sum((dx.line(0, 0, i + 1, 1, layer=name) for i, name in
                    enumerate(["walls", "WALLS", "Walls", "A B", "A_B", "Wände"])), [])
    _, svg = one_page(tmp_path, dx.drawing(entities))
    assert groups(svg) == [("layer-A_B", "cad:layer:A B"), ("layer-A_B", "cad:layer:A_B"),
                           ("layer-WALLS", "cad:layer:WALLS"), ("layer-Walls", "cad:layer:Walls"),
                           ("layer-W_nde", "cad:layer:Wände"), ("layer-walls", "cad:layer:walls")]


@pytest.mark.parametrize("linetype,table,dashes", [
    ("Continuous", [], None),
    ("DASHDOT", [], "6 3"),
    ("CENTER2", [], "12 3 3 3"),
    ("MINE", [("MINE", [5, -2.5, 0])], "54.54545 27.27273 1"),  # page scale 1200 / 110, each at least 1
    ("EMPTY", [("EMPTY", [])], None),
])
def test_dash_arrays(tmp_path, linetype, table, dashes):
    tables = dx.linetype_table(*table) if table else []
    _, svg = one_page(tmp_path, dx.drawing(dx.line(0, 0, 100, 0, linetype=linetype), tables=tables))
    (_, attrs), = paths(svg)
    found = re.search(r'stroke-dasharray="([^"]*)"', attrs)
    assert (found.group(1).replace(",", " ") if found else None) == dashes


def test_bylayer_linetype_takes_the_layers_pattern(tmp_path):
    tables = dx.layer_table({"name": "D", "linetype": "HIDDEN"})
    _, svg = one_page(tmp_path, dx.drawing(dx.line(0, 0, 100, 0, layer="D", linetype="ByLayer"), tables=tables))
    assert 'stroke-dasharray="6' in svg


def test_lineweight_scales_and_clamps(tmp_path):
    tables = dx.layer_table({"name": "W", "lineweight": 25})
    entities = dx.line(0, 0, 1000, 1000, layer="W") + dx.line(0, 0, 1000, 0, layer="W", lineweight=200)
    _, svg = one_page(tmp_path, dx.drawing(entities, tables=tables))
    widths = re.findall(r'stroke-width="([^"]*)"', svg)
    # widths on the sheet, whatever the scale: 0.25 mm -> 0.75 (raised), 2 mm -> 5.67
    assert widths == ["0.75", "5.66929"]


@pytest.mark.parametrize("start,end", [(0, None), (45, 45), (10, 370)])
def test_arc_of_a_whole_turn_is_two_half_arcs(tmp_path, start, end):
    _, svg = one_page(tmp_path, dx.drawing(dx.arc(0, 0, 10, start, end)))
    d, = path_data(svg)
    assert d.count(" A ") == 2
    assert numbers(d)[-2:] == numbers(d)[:2]


def test_arc_without_end_angle_runs_to_360(tmp_path):
    _, svg = one_page(tmp_path, dx.drawing(dx.arc(0, 0, 10, 45)))
    d, = path_data(svg)
    # radius 10 at scale 1200 / 22: the arc from 45 degrees ends at 0 degrees, (10, 0)
    r = 1200 / 22 * 10
    assert re.fullmatch(r"M \S+ \S+ A %s %s 0 1 0 \S+ \S+" % (re.escape("%.5f" % r), re.escape("%.5f" % r)), d)
    assert numbers(d)[-2:] == pytest.approx(page_xy((-10, -10, 10, 10), 10, 0), abs=1e-4)


def test_arc_across_zero_and_its_bounds(tmp_path):
    report, svg = one_page(tmp_path, dx.drawing(dx.arc(0, 0, 10, 350, 10)))
    d, = path_data(svg)
    assert re.fullmatch(r"M \S+ \S+ A \S+ \S+ 0 0 0 \S+ \S+", d)
    # bounds take the 0-degree point: width 10 - cos(10deg) * 10 ~ 0.15, raised to 1
    assert report["pages"][0]["width_points"] == 400


@pytest.mark.parametrize("bulge,below", [(1, True), (-1, False)])
def test_bulges_of_one_are_half_circles_on_their_side(tmp_path, bulge, below):
    entities = dx.lwpolyline([(0, 0, bulge), (20, 0)]) + dx.line(0, -10, 0, 10)
    _, svg = one_page(tmp_path, dx.drawing(entities))
    d = path_data(svg)[0]
    m = re.fullmatch(r"M (\S+) (\S+) A (\S+) \S+ 0 0 ([01]) (\S+) (\S+)", d)
    assert m, d
    x1, y1, r, sweep, x2, y2 = (float(v) for v in m.groups())
    assert math.isclose(abs(x2 - x1), 2 * r, rel_tol=1e-4)
    # A positive bulge turns counter-clockwise in the drawing: below the chord (y down on
    # the page means a larger y); SVG's sweep 0 from the left end goes down.
    assert sweep == (0 if below else 1)


def test_closed_polyline_closing_bulge(tmp_path):
    _, svg = one_page(tmp_path, dx.drawing(dx.lwpolyline([(0, 0), (10, 0), (10, 10, 1)], closed=True)))
    d, = path_data(svg)
    assert re.search(r" A [^A]+ Z$", d)


def test_old_style_polyline_with_vertices(tmp_path):
    pairs = [(0, "POLYLINE"), (8, "0"), (66, 1), (70, 1),
             (0, "VERTEX"), (10, 0), (20, 0), (0, "VERTEX"), (10, 5), (20, 0), (42, 1),
             (0, "VERTEX"), (10, 5), (20, 5), (0, "SEQEND"), (8, "0")]
    _, svg = one_page(tmp_path, dx.drawing(pairs + dx.line(0, 0, 1, 1)))
    d = path_data(svg)
    assert len(d) == 2 and d[0].startswith("M ") and " A " in d[0] and d[0].endswith(" Z")


def test_mtext_codes_are_cleaned(tmp_path):
    value = r"{\fArial|b1;Hello}\PWorld 50%%d %%c10 %%p0.1 \S1/2; a\Nb 100%"
    pairs = [(0, "MTEXT"), (8, "0"), (10, 0), (20, 0), (40, 5), (3, value[:20]), (1, value[20:])]
    _, svg = one_page(tmp_path, dx.drawing(pairs + dx.line(0, 0, 100, 100)))
    assert texts(svg) == ["Hello\nWorld 50° Ø10 ±0.1  a\\Nb 100%"]


def test_text_alignment_point_rotation_and_size(tmp_path):
    pairs = [(0, "TEXT"), (8, "0"), (10, 1), (20, 2), (11, 50), (21, 50), (72, 1), (40, 500), (50, 90), (1, "Hi")]
    pairs += [(0, "TEXT"), (8, "0"), (10, 1), (20, 2), (11, 50), (72, 0), (40, 0.01), (1, "Lo")]
    _, svg = one_page(tmp_path, dx.drawing(pairs + dx.line(0, 0, 100, 100)))
    hi = re.search(r'<text id="" x="([^"]*)" y="([^"]*)"[^>]*transform="matrix\(([^)]*)\)".*?font-size="([^"]*)"', svg, re.S)
    # The height on the drawing's own scale, however large: the box runs to the text's
    # bounds (two heights across, centred on its alignment point, and one up).
    scale, _ = fit((50 - 500, 0, 50 + 500, 50 + 500))
    assert float(hi.group(4)) == pytest.approx(500 * scale, rel=1e-5)
    a, b, c, d, e, f = (float(v) for v in hi.group(3).split())
    assert (round(a, 5), round(b, 5)) == (0, -1)  # turned 90 degrees counter-clockwise on the page
    assert 'font-size="6"' in svg


def test_solid_corner_order_and_point(tmp_path):
    pairs = [(0, "SOLID"), (8, "0"), (62, 1), (10, 0), (20, 0), (11, 10), (21, 0), (12, 0), (22, 10), (13, 10), (23, 10)]
    pairs += [(0, "POINT"), (8, "0"), (10, 5), (20, 5)]
    _, svg = one_page(tmp_path, dx.drawing(pairs))
    solid, point = paths(svg)
    # first, second, fourth, third: a square, not a bow tie
    xs_ys = numbers(solid[0])
    box = (0, 0, 10, 10)
    corners = page_xy(box, 0, 0) + page_xy(box, 10, 0) + page_xy(box, 10, 10) + page_xy(box, 0, 10)
    assert xs_ys == pytest.approx(corners, abs=1e-4)
    assert 'fill="#FF0000"' in solid[1]
    assert point[0].count(" A ") == 2 and 'fill="#000000"' in point[1]


def test_ellipse_whole_and_partial(tmp_path):
    whole = [(0, "ELLIPSE"), (8, "0"), (10, 0), (20, 0), (11, 0), (21, 5), (40, 0.5)]
    half = [(0, "ELLIPSE"), (8, "0"), (10, 20), (20, 0), (11, 5), (21, 0), (40, 0.5), (41, 0), (42, math.pi)]
    _, svg = one_page(tmp_path, dx.drawing(whole + half))
    d_whole, d_half = path_data(svg)
    assert " -90 1 0 " in d_whole and d_whole.endswith(" Z")
    assert d_half.count(" A ") == 1


def test_hatch_polyline_boundary_is_filled(tmp_path):
    pairs = [(0, "HATCH"), (8, "0"), (62, 1), (10, 0), (20, 0), (30, 0), (2, "SOLID"), (70, 1), (71, 0), (91, 1),
             (92, 2), (72, 1), (73, 1), (93, 3), (10, 0), (20, 0), (42, 0), (10, 10), (20, 0), (42, 0), (10, 0),
             (20, 10), (42, 0), (97, 0), (75, 0), (76, 1), (98, 1), (10, 5), (20, 5)]
    _, svg = one_page(tmp_path, dx.drawing(pairs + dx.line(0, 0, 10, 10)))
    hatch = paths(svg)[0]
    box = (0, 0, 10, 10)
    # the seed point is not a vertex
    assert numbers(hatch[0]) == pytest.approx(page_xy(box, 0, 0) + page_xy(box, 10, 0) + page_xy(box, 0, 10), abs=1e-4)
    assert hatch[0].endswith(" Z") and 'fill="#FF0000"' in hatch[1]


def test_hatch_edge_boundary_is_one_filled_outline(tmp_path):
    pairs = [(0, "HATCH"), (8, "0"), (2, "SOLID"), (70, 1), (91, 1), (92, 1), (93, 3),
             (72, 1), (10, 0), (20, 0), (11, 10), (21, 0),
             (72, 2), (10, 10), (20, 5), (40, 5), (50, 270), (51, 90), (73, 1),
             (72, 1), (10, 10), (20, 10), (11, 0), (21, 10), (97, 0), (75, 0), (76, 1)]
    _, svg = one_page(tmp_path, dx.drawing(pairs + dx.line(0, 0, 15, 10)))
    (d, attrs) = paths(svg)[0]
    assert d.count("M") == 1 and " A " in d and d.endswith(" Z")
    assert 'fill="#000000"' in attrs


def test_hatch_pattern_outline_without_fill(tmp_path):
    pairs = [(0, "HATCH"), (8, "0"), (2, "ANSI31"), (70, 0), (91, 1), (92, 3), (72, 0), (73, 1), (93, 2),
             (10, 0), (20, 0), (10, 10), (20, 10), (97, 0), (75, 0), (76, 1), (52, 0), (41, 1), (77, 0), (78, 1),
             (53, 45), (43, 0), (44, 0), (45, -1), (46, 1), (79, 0)]
    _, svg = one_page(tmp_path, dx.drawing(pairs))
    (d, attrs), = paths(svg)
    assert 'fill="none"' in attrs


def blocks_drawing(blocks, entities):
    return dx.drawing(entities, blocks=sum(blocks, []))


BLOCK_NOTICE = "DXF block references expand beyond 250000 entities and vertices; further block contents were not drawn"


def test_insert_places_scales_and_case_folds(tmp_path):
    door = dx.block("Door", dx.circle(1, 0, 1), base=(1, 0))
    _, svg = one_page(tmp_path, blocks_drawing([door], dx.insert("DOOR", 10, 10, 2, 3) + dx.line(0, 0, 20, 20)))
    circle_d = path_data(svg)[0]
    # centre at the insertion point, radius times the x scale (2) and the page scale
    assert circle_d.count(" A ") == 2


def test_rotated_insert_turns_its_arc_with_its_lines(tmp_path):
    # A quarter arc from (10, 0) to (0, 10) closed by two radii; turned 90 degrees the arc
    # must still end where the radii end.
    shape = dx.arc(0, 0, 10, 0, 90) + dx.line(0, 0, 10, 0) + dx.line(0, 0, 0, 10)
    _, svg = one_page(tmp_path, blocks_drawing([dx.block("Q", shape)], dx.insert("Q", 0, 0, rotation=90)))
    arc_d, r1, r2 = path_data(svg)
    arc_pts = numbers(arc_d)
    start, end = (round(arc_pts[0], 3), round(arc_pts[1], 3)), (round(arc_pts[-2], 3), round(arc_pts[-1], 3))
    ends = {(round(v[2], 3), round(v[3], 3)) for v in (numbers(r1), numbers(r2))}
    assert {start, end} == ends


def test_mirrored_insert_keeps_bulges_on_their_side(tmp_path):
    shape = dx.lwpolyline([(0, 0, 1), (20, 0)])
    plain = blocks_drawing([dx.block("B", shape)], dx.insert("B", 0, 0))
    mirrored = blocks_drawing([dx.block("B", shape)], dx.insert("B", 20, 0, sx=-1))
    _, a = one_page(tmp_path, plain, name="plain.dxf")
    _, b = one_page(tmp_path, mirrored, name="mirror.dxf")
    # mirrored in x about the middle of the chord: the arc stays below it
    sweep = lambda svg: re.search(r" A \S+ \S+ 0 0 ([01]) ", path_data(svg)[0]).group(1)
    assert sweep(a) != sweep(b)


def test_self_insert_and_twenty_level_chain(tmp_path):
    loop = dx.block("Self", dx.line(0, 0, 1, 1) + dx.insert("Self", 5, 5))
    chain = [dx.block(f"C{i}", dx.line(0, 0, 1, 0) + dx.insert(f"C{i + 1}", 0, 1)) for i in range(20)]
    _, svg = one_page(tmp_path, blocks_drawing([loop] + chain, dx.insert("Self") + dx.insert("C0")))
    assert len(path_data(svg)) == 1 + 16


def test_fan_out_is_bounded_with_a_notice(tmp_path):
    blocks = [dx.block("B8", dx.line(0, 0, 1, 1))]
    for level in range(7, -1, -1):
        blocks.append(dx.block(f"B{level}", sum((dx.insert(f"B{level + 1}", i, 0) for i in range(10)), [])))
    started = time.monotonic()
    report, svg = one_page(tmp_path, blocks_drawing(blocks, dx.insert("B0")))
    assert time.monotonic() - started < 20
    assert report["warnings"] == [BLOCK_NOTICE]
    assert 0 < len(path_data(svg)) <= 250000


def test_large_polylines_in_blocks_count_their_vertices(tmp_path):
    big = dx.block("Big", dx.lwpolyline([(i % 1000, i // 1000) for i in range(50000)]))
    report, svg = one_page(tmp_path, blocks_drawing([big], sum((dx.insert("Big", 0, i) for i in range(10)), [])))
    assert report["warnings"] == [BLOCK_NOTICE]
    assert len(path_data(svg)) == 4


def test_case_folded_insert_takes_part_in_the_bounds(tmp_path):
    # The bounds walk finds blocks the way the drawing does, so the page fits the block.
    door = dx.block("Door", dx.line(0, 0, 100, 50))
    report, svg = one_page(tmp_path, blocks_drawing([door], dx.insert("DOOR")))
    assert report["warnings"] == []
    d, = path_data(svg)
    box = (0, 0, 100, 50)
    assert numbers(d) == pytest.approx(page_xy(box, 0, 0) + page_xy(box, 100, 50), abs=1e-4)


@pytest.mark.parametrize("header, height", [((), 2.5), (((9, "$DIMTXT"), (40, 0.5)), 0.5)])
def test_dimension_block_or_text(tmp_path, header, height):
    dim_block = dx.block("*D1", dx.line(0, 0, 10, 0))
    entities = [(0, "DIMENSION"), (8, "0"), (2, "*D1"), (10, 5), (20, 0), (1, "<>")]
    entities += [(0, "DIMENSION"), (8, "0"), (10, 5), (20, 5), (1, "12.5")]
    entities += [(0, "DIMENSION"), (8, "0"), (10, 5), (20, 5), (1, "<>")]
    _, svg = one_page(tmp_path, dx.drawing(entities, blocks=dim_block, header=header))
    assert len(path_data(svg)) == 1
    assert texts(svg) == ["12.5"] and 'text-anchor="middle"' in svg
    # the dimension text height of the drawing ($DIMTXT, 2.5 by default) on its scale
    (size,) = re.findall(r'font-size="([^"]*)"', svg)
    assert float(size) == pytest.approx(height * fit((0, 0, 10, 5))[0], rel=1e-5)


def test_unknown_kinds_are_skipped_and_the_rest_drawn(tmp_path):
    pairs = [(0, "3DSOLID"), (8, "0"), (10, 0), (20, 0)] + dx.line(0, 0, 1, 1) + [(0, "LINE "), (10, 5)]
    _, svg = one_page(tmp_path, dx.drawing(pairs))
    assert len(path_data(svg)) == 1


def test_empty_drawing_uses_the_default_viewport(tmp_path):
    report, svg = one_page(tmp_path, dx.drawing([]))
    assert report["warnings"] == ["DXF document contains no valid 2D visible bounds; using default viewport"]
    page = report["pages"][0]
    assert page["width_points"] == 1200 and math.isclose(page["height_points"], 927.2727, rel_tol=1e-5)


@pytest.mark.parametrize("value", ["1e300", "nan", "inf", "-1e13"])
def test_huge_and_non_finite_coordinates_stay_off_the_page_size(tmp_path, value):
    report, svg = one_page(tmp_path, dx.drawing(dx.line(0, 0, 10, 10) + dx.line(value, value, 0, 0)))
    page = report["pages"][0]
    assert page["width_points"] == 1200 and page["height_points"] == 1200  # the extent of the finite line
    assert all(len(v) < 20 for v in re.findall(r"[\d.]+", " ".join(path_data(svg))))


def test_windows_1252_value_decodes(tmp_path):
    data = dx.ascii_dxf(dx.drawing([(0, "TEXT"), (8, "0"), (10, 0), (20, 0), (1, "PLACEHOLDER")]))
    data = data.replace(b"PLACEHOLDER", b"\x80 5 \xb0C")
    _, pages = convert(tmp_path, "cp.dxf", data)
    assert texts(pages[0]) == ["€ 5 °C"]


@pytest.mark.parametrize("text,message", [
    (b"  0\nSECTION\n 1e1\nX\n", "DXF invalid group code '1e1' at line 3"),
    (b"0\nSECTION\n\n\n  +x  \n", "DXF invalid group code '+x' at line 5"),
])
def test_invalid_group_code(tmp_path, text, message):
    with pytest.raises(ValueError, match=re.escape("invalid input: " + message)):
        convert(tmp_path, "bad.dxf", text)


@pytest.mark.lq_slow
def test_line_limit(tmp_path):
    with pytest.raises(ValueError, match="safety limit exceeded: DXF exceeds safety limit of 5000000 lines"):
        convert(tmp_path, "long.dxf", b"0\nSECTION\n" + b"\n" * 5000000)


@pytest.mark.lq_slow
def test_entity_limit(tmp_path):
    body = b"0\nPOINT\n" * 500000 + b"0\n3DFACE\n"
    with pytest.raises(ValueError, match="DXF exceeds safety limit of 500000 entities"):
        convert(tmp_path, "many.dxf", b"0\nSECTION\n2\nENTITIES\n" + body + b"0\nENDSEC\n0\nEOF\n")


def test_invalid_utf8_in_text_is_not_an_os_error(tmp_path):
    data = dx.ascii_dxf(dx.drawing([(0, "MTEXT"), (8, "0"), (1, "X")] + dx.line(0, 0, 1, 1))).replace(b"1\nX", b"1\n\xff\xfe")
    report, pages = convert(tmp_path, "latin.dxf", data)
    assert texts(pages[0]) == ["ÿþ"]


def test_a_small_symbol_fills_its_page_with_thin_strokes(tmp_path):
    # One 10 x 10 square of four LINEs: it fills most of the page, and its strokes (0.25 mm
    # on the sheet) are under 2 % of its side, not a sixth of it.
    square = dx.line(0, 0, 10, 0) + dx.line(10, 0, 10, 10) + dx.line(10, 10, 0, 10) + dx.line(0, 10, 0, 0)
    report, svg = one_page(tmp_path, dx.drawing(square))
    page = report["pages"][0]
    xs = [v for d in path_data(svg) for v in numbers(d)[0::2]]
    side = max(xs) - min(xs)
    assert side > 0.8 * page["width_points"]
    widths = [float(w) for w in re.findall(r'stroke-width="([^"]*)"', svg)]
    assert len(widths) == 4 and max(widths) < 0.02 * side


def face3d(corners, flags=None):
    pairs = [(0, "3DFACE"), (8, "0")]
    for i, (x, y, z) in enumerate(corners):
        pairs += [(10 + i, x), (20 + i, y), (30 + i, z)]
    return pairs + ([(70, flags)] if flags is not None else [])


def subpaths_of(d):
    return [numbers(part) for part in d.split("M")[1:]]


@pytest.mark.parametrize("corners, flags, edges", [
    # four corners at different Z: a closed outline of four edges projected on XY
    ([(0, 0, 0), (10, 0, 5), (10, 10, -3), (0, 10, 8)], None, [[(0, 0), (10, 0), (10, 10), (0, 10), (0, 0)]]),
    # three corners: the fourth is the third, a triangle
    ([(0, 0, 1), (10, 0, 2), (0, 10, 3)], None, [[(0, 0), (10, 0), (0, 10), (0, 10), (0, 0)]]),
    # edges 2 and 4 invisible (bits 2 and 8): the first and third edges only
    ([(0, 0, 0), (10, 0, 0), (10, 10, 0), (0, 10, 0)], 10, [[(0, 0), (10, 0)], [(10, 10), (0, 10)]]),
])
def test_3dface_edges_are_drawn_projected_on_xy(tmp_path, corners, flags, edges):
    report, svg = one_page(tmp_path, dx.drawing(face3d(corners, flags)))
    assert "no valid 2D visible bounds" not in " ".join(report["warnings"])
    d, = path_data(svg)
    box = (0, 0, 10, 10)
    expected = [[v for x, y in edge for v in page_xy(box, x, y)] for edge in edges]
    assert [pytest.approx(e, abs=1e-4) for e in expected] == subpaths_of(d)


def ellipse(cx, cy, major, ratio, start=None, end=None, extrusion_z=None):
    pairs = [(0, "ELLIPSE"), (8, "0"), (10, cx), (20, cy), (30, 0), (11, major[0]), (21, major[1]), (31, 0)]
    if extrusion_z is not None:
        pairs += [(210, 0), (220, 0), (230, extrusion_z)]
    pairs += [(40, ratio)]
    if start is not None:
        pairs += [(41, start), (42, end)]
    return pairs


FRAME = sum(([(0, "POINT"), (8, "0"), (10, x), (20, y)]
             for x, y in [(-20, -20), (20, 20)]), [])
HALF_PI = math.pi / 2


@pytest.mark.parametrize("major, start, end, extrusion_z, first, last, clockwise", [
    # the first quarter runs counter-clockwise from the major axis to the minor one
    ((10, 0), 0, HALF_PI, None, (10, 0), (0, 5), False),
    ((10, 0), math.pi, 3 * HALF_PI, None, (-10, 0), (0, -5), False),
    # extrusion (0, 0, -1): clockwise as seen from +Z, into the fourth quadrant
    ((10, 0), 0, HALF_PI, -1, (10, 0), (0, -5), True),
    # major axis (0, 10): the minor axis is the extrusion x the major, (-5, 0)
    ((0, 10), 0, HALF_PI, None, (0, 10), (-5, 0), False),
])
def test_ellipse_quarters_land_in_their_own_quadrant(tmp_path, major, start, end, extrusion_z, first, last, clockwise):
    _, svg = one_page(tmp_path, dx.drawing(ellipse(0, 0, major, 0.5, start, end, extrusion_z) + FRAME))
    d = [p for p in path_data(svg) if " A " in p][0]
    m = re.fullmatch(r"M (\S+) (\S+) A \S+ \S+ \S+ (\d) (\d) (\S+) (\S+)", d)
    assert m, d
    box = (-20, -20, 20, 20)
    assert [float(m.group(1)), float(m.group(2))] == pytest.approx(page_xy(box, *first), abs=1e-3)
    assert [float(m.group(5)), float(m.group(6))] == pytest.approx(page_xy(box, *last), abs=1e-3)
    assert m.group(3) == "0"  # a quarter is the small arc
    # On the page (y down) counter-clockwise in the drawing is sweep 0.
    assert m.group(4) == ("1" if clockwise else "0")


def test_a_whole_ellipse_is_two_half_arcs_and_only_the_arc_is_bounded(tmp_path):
    _, svg = one_page(tmp_path, dx.drawing(ellipse(0, 0, (10, 0), 0.5)))
    d, = path_data(svg)
    assert d.count(" A ") == 2 and d.endswith(" Z")
    # A quarter alone fills the page by its own box (10 x 5), not by the whole ellipse.
    report, svg = one_page(tmp_path, dx.drawing(ellipse(0, 0, (10, 0), 0.5, 0, HALF_PI)), name="quarter.dxf")
    page = report["pages"][0]
    assert page["width_points"] == 1200 and page["height_points"] == pytest.approx(1200 * 6 / 11, rel=1e-3)


def dimension(kind, points, text="<>", rotation=None):
    pairs = [(0, "DIMENSION"), (8, "0"), (70, kind), (1, text)]
    for code, (x, y) in points.items():
        pairs += [(code, x), (code + 10, y)]
    return pairs + ([(50, rotation)] if rotation is not None else [])


def test_linear_dimension_without_a_block_is_drawn_from_its_points(tmp_path):
    # From (0, 0) to (10, 0) with its line at y = 5, and no BLOCKS section.
    report, svg = one_page(tmp_path, dx.drawing(dimension(0, {13: (0, 0), 14: (10, 0), 10: (10, 5)})))
    assert texts(svg) == ["10"]
    ds = path_data(svg)
    box = (0, 0, 10, 5)
    lines = [numbers(d) for d in ds if d.count(" L") == 1]
    arrows = [d for d in ds if d.endswith(" Z")]
    # two extension lines up to y = 5 and the dimension line along it
    expected = [page_xy(box, 0, 0) + page_xy(box, 0, 5), page_xy(box, 10, 0) + page_xy(box, 10, 5),
                page_xy(box, 0, 5) + page_xy(box, 10, 5)]
    assert [pytest.approx(e, abs=1e-3) for e in expected] == lines
    assert len(arrows) == 2


@pytest.mark.parametrize("kind, points, text, shown", [
    (1, {13: (0, 0), 14: (3, 4), 10: (-4, 3)}, "<>", "5"),            # aligned: the true length
    (4, {10: (0, 0), 15: (6, 8)}, "", "R10"),                           # radius: centre to curve
    (3, {10: (-3, 0), 15: (3, 0)}, "<> mm", "\u00d86 mm"),              # diameter, text around the value
])
def test_other_dimension_kinds_without_a_block(tmp_path, kind, points, text, shown):
    _, svg = one_page(tmp_path, dx.drawing(dimension(kind, points, text)))
    assert texts(svg) == [shown]
    assert len(path_data(svg)) >= 2  # a line and at least one arrowhead


def arc_box(cx, cy, r, start, sweep):
    """The box of an arc: its ends and the quadrant points it passes."""
    angles = [start, start + sweep] + [q for q in (0, 90, 180, 270, 360, 450, 540, 630)
                                       if start <= q <= start + sweep]
    pts = [(cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a))) for a in angles]
    return pts


R73, R50 = math.sqrt(73), math.sqrt(50)


@pytest.mark.parametrize("kind, points, shown, ends, extensions", [
    # three points: vertex 15, legs through 13 and 14, the arc through 10
    (5, {15: (0, 0), 13: (10, 0), 14: (0, 10), 10: (5, 5)}, "90\u00b0", (0, R50, 90), 0),
    (5, {15: (0, 0), 13: (10, 0), 14: (0, 10), 10: (-5, -5)}, "270\u00b0", (90, R50, 270), 0),
    (5, {15: (0, 0), 13: (2, 0), 14: (0, 2), 10: (5, 5)}, "90\u00b0", (0, R50, 90), 2),   # short legs
    # two lines, 13-14 and 15-10, the arc through 16: the sector that holds 16
    (2, {13: (2, 0), 14: (10, 0), 15: (2, 2), 10: (10, 10), 16: (8, 3)}, "45\u00b0", (0, R73, 45), 0),
    (2, {13: (2, 0), 14: (10, 0), 15: (2, 2), 10: (10, 10), 16: (-8, -3)}, "45\u00b0", (180, R73, 45), 2),
    (2, {13: (2, 0), 14: (10, 0), 15: (2, 2), 10: (10, 10), 16: (0, 5)}, "135\u00b0", (45, 5, 135), 1),
])
def test_angular_dimension_without_a_block_is_an_arc_between_its_legs(tmp_path, kind, points, shown, ends,
                                                                       extensions):
    start, r, sweep = ends
    vertex = (0, 0)
    legs = [(vertex, points[13]), (vertex, points[14])] if kind == 5 else [(points[13], points[14]),
                                                                            (points[15], points[10])]
    pairs = dx.line(*legs[0][0], *legs[0][1]) + dx.line(*legs[1][0], *legs[1][1]) + dimension(kind, points)
    _, svg = one_page(tmp_path, dx.drawing(pairs))
    assert texts(svg) == [shown]
    # The box: the legs, the definition points and the arc.
    pts = [p for leg in legs for p in leg] + list(points.values()) + arc_box(0, 0, r, start, sweep)
    box = (min(p[0] for p in pts), min(p[1] for p in pts), max(p[0] for p in pts), max(p[1] for p in pts))
    ds = path_data(svg)
    arcs = [d for d in ds if " A" in d]
    arrows = [d for d in ds if d.endswith(" Z")]
    lines = [d for d in ds if d.count(" L") == 1 and not d.endswith(" Z")]
    assert len(arcs) == 1 and len(lines) == 2 + extensions
    # One arrowhead's tip at each end of the arc.
    tips = sorted(numbers(d)[:2] for d in arrows)
    expected = sorted(page_xy(box, r * math.cos(math.radians(a)), r * math.sin(math.radians(a)))
                      for a in (start, start + sweep))
    assert tips == [pytest.approx(e, abs=1e-2) for e in expected]


@pytest.mark.parametrize("flags, points, shown", [
    (70, {10: (0, 0), 13: (7, 3), 14: (7, 12)}, "7"),      # bit 64: the X ordinate
    (6, {10: (1, 1), 13: (7, 3), 14: (15, 3)}, "2"),       # the Y ordinate, from the origin at 10
])
def test_ordinate_dimension_without_a_block_is_a_leader_from_the_feature(tmp_path, flags, points, shown):
    _, svg = one_page(tmp_path, dx.drawing(dimension(flags, points)))
    assert texts(svg) == [shown]
    pts = list(points.values())
    box = (min(p[0] for p in pts), min(p[1] for p in pts), max(p[0] for p in pts), max(p[1] for p in pts))
    (d,) = path_data(svg)
    assert numbers(d) == pytest.approx(page_xy(box, *points[13]) + page_xy(box, *points[14]), abs=1e-3)


@pytest.mark.parametrize("kind, points, degrees", [
    (1, {13: (0, 0), 14: (3, 4), 10: (-4, 3)}, 53.130102),     # aligned: along its line
    (1, {13: (3, 4), 14: (0, 0), 10: (-4, 3)}, 53.130102),     # drawn the other way: still readable
    (0, {13: (0, 0), 14: (0, 10), 10: (5, 5)}, 0),             # rotation 0: a horizontal line
    (4, {10: (0, 0), 15: (0, -8)}, 90),                         # radius straight down: turned up
])
def test_dimension_text_runs_along_its_line_and_stays_readable(tmp_path, kind, points, degrees):
    _, svg = one_page(tmp_path, dx.drawing(dimension(kind, points)))
    found = re.search(r'<text [^>]*transform="matrix\(([^)]*)\)"', svg)
    a, b = (float(v) for v in found.group(1).split()[:2])
    # counter-clockwise in the drawing is clockwise on the page, whose y runs down
    assert math.degrees(math.atan2(-b, a)) == pytest.approx(degrees, abs=1e-4)


def drawn_edges(svg, box):
    """The edges the page draws, back in drawing units, each as a sorted pair of points."""
    s, m = fit(box)
    edges = set()
    for d in path_data(svg):
        for run in re.findall(r"M[^M]*", d):
            v = numbers(run)
            pts = [(round(v[i] / s - m + box[0], 3), round(box[3] + m - v[i + 1] / s, 3)) for i in range(0, len(v), 2)]
            edges |= {tuple(sorted(pair)) for pair in zip(pts, pts[1:]) if pair[0] != pair[1]}
    return edges


def square_edges(x0, y0, side):
    c = [(x0, y0), (x0 + side, y0), (x0 + side, y0 + side), (x0, y0 + side)]
    return {tuple(sorted((c[i], c[(i + 1) % 4]))) for i in range(4)}


@pytest.mark.parametrize("locations, faces, box, expected", [
    # two squares: their outlines and nothing between them
    ([(0, 0), (10, 0), (10, 10), (0, 10), (20, 0), (30, 0), (30, 10), (20, 10)], [(1, 2, 3, 4), (5, 6, 7, 8)],
     (0, 0, 30, 10), square_edges(0, 0, 10) | square_edges(20, 0, 10)),
    # a square as two triangles whose shared edge is hidden (negative where it starts)
    ([(0, 0), (10, 0), (10, 10), (0, 10)], [(1, 2, -3), (3, 4, -1)], (0, 0, 10, 10), square_edges(0, 0, 10)),
    # a face naming a location that does not exist is dropped
    ([(0, 0), (10, 0), (10, 10), (0, 10)], [(1, 2, 3, 4), (1, 2, 9)], (0, 0, 10, 10), square_edges(0, 0, 10)),
])
def test_polyface_mesh_draws_its_faces(tmp_path, locations, faces, box, expected):
    _, svg = one_page(tmp_path, dx.drawing(dx.polyface(locations, faces)))
    assert drawn_edges(svg, box) == expected


def text_places(svg):
    """{text: (x, y)} of the page's texts, at their anchor."""
    return {m.group(3): (float(m.group(1)), float(m.group(2)))
            for m in re.finditer(r'<text [^>]*?x="([^"]*)" y="([^"]*)"[^>]*>\s*<tspan[^>]*>([^<]*)</tspan>', svg)}


# Dimension texts at their default place (group 70 without bit 128) may carry 11/21 = (0, 0):
# the radius text sits by its leader, the angle text on its arc; with bit 128 the text is
# at 11/21.
@pytest.mark.parametrize("user_placed, radius_at, angle_at", [
    (False, (107.07, 92.93), (121.21, 121.21)),
    (True, (0, 0), (0, 0)),
])
def test_dimension_text_default_place(tmp_path, user_placed, radius_at, angle_at):
    flag = 128 if user_placed else 0
    pairs = dx.line(100, 100, 130, 100) + dx.line(100, 100, 100, 130) + dx.circle(100, 100, 20)
    pairs += dimension(4 | flag, {10: (100, 100), 15: (114.14, 85.86), 11: (0, 0)}, text="")
    pairs += dimension(2 | flag, {13: (100, 100), 14: (130, 100), 15: (100, 100), 10: (100, 130),
                                  16: (121.2, 121.2), 11: (0, 0)}, text="")
    _, svg = one_page(tmp_path, dx.drawing(pairs))
    x0, y0, x1, _ = numbers(path_data(svg)[0])  # the first line, (100, 100) to (130, 100)
    s = (x1 - x0) / 30
    places = {t: ((x - x0) / s + 100, 100 - (y - y0) / s) for t, (x, y) in text_places(svg).items()}
    # within two text heights of the place (the text stands just above its line or arc)
    assert math.dist(places["R20"], radius_at) < 2 * 2.5
    assert math.dist(places["90\u00b0"], angle_at) < 2 * 2.5


def text_nodes(svg):
    """(x, y, anchor, font size, text) of each text, in order."""
    found = []
    for m in re.finditer(r'<text id="" x="([^"]*)" y="([^"]*)" text-anchor="([^"]*)".*?font-size="([^"]*)"[^>]*>([^<]*)',
                         svg, re.S):
        found.append((float(m.group(1)), float(m.group(2)), m.group(3), float(m.group(4)), m.group(5)))
    return found


BOX = dx.line(0, 0, 60, 0) + dx.line(60, 0, 60, 20) + dx.line(60, 20, 0, 20) + dx.line(0, 20, 0, 0)


@pytest.mark.parametrize("h72, v73, anchor, drop", [
    (0, 0, "start", 0), (1, 0, "middle", 0), (2, 0, "end", 0),
    (1, 1, "middle", -0.22), (1, 2, "middle", 0.36), (1, 3, "middle", 0.72), (2, 3, "end", 0.72),
    (4, 0, "middle", 0.36),  # middle: centred both ways
])
def test_text_alignment_groups_place_the_text_on_its_point(tmp_path, h72, v73, anchor, drop):
    """A 60 x 20 box with a TEXT of height 3 on (30, 10): 72 sets which end (or the middle) stands on
    the point, 73 whether the baseline, the bottom, the middle or the top does (once every text
    started at its point, standing on it, and right-aligned ones ran out of their cells)."""
    pairs = BOX + [(0, "TEXT"), (8, "0"), (10, 30), (20, 10), (11, 30), (21, 10), (40, 3), (1, "CENTRED"),
                   (72, h72), (73, v73)]
    _, svg = one_page(tmp_path, dx.drawing(pairs))
    ((x, y, got_anchor, size, _),) = text_nodes(svg)
    px, py = page_xy((0, 0, 60, 20), 30, 10)
    assert got_anchor == anchor
    assert x == pytest.approx(px, abs=0.01) and y == pytest.approx(py + drop * size, abs=0.01)


def test_aligned_text_stands_between_its_two_points(tmp_path):
    pairs = BOX + [(0, "TEXT"), (8, "0"), (10, 10), (20, 5), (11, 50), (21, 5), (40, 3), (1, "FIT"), (72, 5)]
    _, svg = one_page(tmp_path, dx.drawing(pairs))
    ((x, y, anchor, _, _),) = text_nodes(svg)
    assert anchor == "middle" and (x, y) == pytest.approx(tuple(page_xy((0, 0, 60, 20), 30, 5)), abs=0.01)


@pytest.mark.parametrize("attachment", range(1, 10))
def test_mtext_attachment_points(tmp_path, attachment):
    """MTEXT 71 = 1-9: the top, middle or bottom row of left, centre and right."""
    pairs = BOX + [(0, "MTEXT"), (8, "0"), (10, 30), (20, 10), (40, 4), (71, attachment), (1, "NOTE")]
    _, svg = one_page(tmp_path, dx.drawing(pairs))
    ((x, y, anchor, size, _),) = text_nodes(svg)
    px, py = page_xy((0, 0, 60, 20), 30, 10)
    column, row = (attachment - 1) % 3, (attachment - 1) // 3
    assert anchor == ["start", "middle", "end"][column]
    assert y == pytest.approx(py + [0.72, 0.36, 0][row] * size, abs=0.01)
