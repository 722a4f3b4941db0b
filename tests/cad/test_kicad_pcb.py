"""KiCad boards end to end: the page and its transform, layer colours and draw ranks, tracks,
vias, zones, graphic shapes in both arc forms, footprints with their pads and texts, and the
converter's messages."""

import re

import pytest

from cad.cad_helpers import convert, numbers

GENERAL = ["KiCad PCB is a bounded 2D artwork preview; it does not run DRC, resolve project rules, or "
           "reconstruct 3D models",
           "Images, custom pads, text boxes, and complex curves are omitted or approximated; text variables the "
           "file does not define are shown as written"]


def board(tmp_path, body, name="b.kicad_pcb", layers=True):
    text = "(kicad_pcb " + ("(layers) " if layers else "") + body + ")"
    return convert(tmp_path, name, text.encode())


def items(svg):
    """(id, d, attributes) of the geometry paths in page order."""
    return [(m.group(1), m.group(2), m.group(0))
            for m in re.finditer(r'<path id="(kicad-geometry-\d+)" d="([^"]*)"[^>]*>', svg)]


def test_single_edge_line(tmp_path):
    report, (svg,) = board(tmp_path, '(gr_line (start 0 0) (end 100 50) (layer "Edge.Cuts") (width 0.1))')
    assert report["warnings"] == GENERAL
    (id_, d, attrs), = items(svg)
    assert d == "M 0 0 L 100 50" and 'stroke="#111827"' in attrs and 'stroke-width="0.1"' in attrs
    s = min(786 / 100.1, 539 / 50.1)
    a = float(re.search(r'transform="matrix\(([^ ]+) ', attrs).group(1))
    assert abs(a - s) < 1e-4
    assert 'data-source-format="kicadpcb"' in svg
    assert (report["pages"][0]["width_points"], report["pages"][0]["height_points"]) == (842, 595)


@pytest.mark.parametrize("body, layers, message", [
    ('(gr_line (start 0 0) (end 1 1) (layer "F.Cu"))', False, "KiCad PCB has no required layers section"),
    ("", True, "KiCad PCB has no supported visible board geometry"),
    ('(segment (start 0 abc) (end 1 1) (layer "F.Cu"))', True, "KiCad start point is missing or invalid"),
    ('(via (at 5 5) (drill 0.4))', True, "KiCad via is missing a valid size"),
    ('(segment (start 0 0) (end 1 1))', True, "KiCad geometry has no valid layer"),
    ('(footprint "R" (layer "F.Cu"))', True, "KiCad footprint has no valid at position"),
])
def test_board_failures(tmp_path, body, layers, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        board(tmp_path, body, layers=layers)


def test_root_must_be_alone(tmp_path):
    with pytest.raises(ValueError, match="KiCad PCB must contain one kicad_pcb root expression"):
        convert(tmp_path, "b.kicad_pcb", b"(kicad_pcb (layers)) (extra)")


def test_zones_first_edge_last_ids_in_file_order(tmp_path):
    _, (svg,) = board(tmp_path, '(gr_line (start 0 0) (end 10 0) (layer "Edge.Cuts"))'
                                '(segment (start 0 0) (end 10 0) (layer "F.Cu"))'
                                '(zone (layer "F.Cu") (filled_polygon (pts (xy 0 0) (xy 5 0) (xy 5 5))))'
                                '(via (at 5 5) (size 0.8) (drill 0.4) (layers "F.Cu" "B.Cu"))')
    ids = [i for i, _, _ in items(svg)]
    assert ids == ["kicad-geometry-2", "kicad-geometry-1", "kicad-geometry-3", "kicad-geometry-0"]


def test_via_ring_and_layer_colours(tmp_path):
    _, (svg,) = board(tmp_path, '(via (at 5 5) (size 0.8) (drill 0.4) (layers "F.Cu" "B.Cu"))'
                                '(via (at 9 5) (size 0.8) (drill 0.8))'
                                '(gr_line (start 0 0) (end 1 0) (layer "In2.Cu"))')
    (_, ring, a), (_, full, b), (_, _, c) = items(svg)
    assert ring.count("M ") == 2 and 'fill-rule="evenodd"' in a and 'fill="#c5413a"' in a
    assert full.count("M ") == 1 and 'fill="#d08a2e"' in b
    assert 'stroke="#d08a2e"' in c


def test_kicad5_arc_with_angle_draws(tmp_path):
    # Centre (0, 0), first point (10, 0), a quarter turn: clockwise on the page.
    _, (svg,) = board(tmp_path, '(gr_arc (start 0 0) (end 10 0) (angle 90) (layer "Edge.Cuts") (width 0.1))')
    (_, d, _), = items(svg)
    pts = numbers(d)
    assert (pts[0], pts[1]) == (10, 0) and abs(pts[-2]) < 1e-4 and abs(pts[-1] - 10) < 1e-4
    assert d.count(" L ") == 6


def test_three_point_arc_is_a_thirteen_point_polyline(tmp_path):
    _, (svg,) = board(tmp_path, '(gr_arc (start 0 0) (mid 1 1) (end 2 0) (layer "Edge.Cuts") (width 0.1))')
    (_, d, attrs), = items(svg)
    assert d.count(" L ") == 12 and 'data-semantic-role="pcb:graphic_arc"' in attrs


def test_zone_without_cache_and_older_zone_layer(tmp_path):
    report, (svg,) = board(tmp_path, '(zone (layer "F.Cu") (polygon (pts (xy 0 0) (xy 1 0) (xy 1 1))))'
                                     '(zone (layer B.Cu) (filled_polygon (pts (xy 0 0) (xy 5 0) (xy 5 5))))')
    assert "KiCad PCB contains zones without cached filled polygons; zone copper was omitted" in report["warnings"]
    (_, _, attrs), = items(svg)
    assert 'fill="#357ab8"' in attrs


FOOTPRINT = ('(footprint "R" (layer "{layer}") (at 10 10 {angle}) '
             '(pad "1" smd rect (at 1 0 {angle}) (size 1 1) (layers "{cu}" "F.Mask")) '
             '(fp_line (start 0 0) (end 0 1) (layer "F.SilkS") (width 0.1)))')


@pytest.mark.parametrize("layer, cu, angle, centre, line_end", [
    ("F.Cu", "F.Cu", 0, (11, 10), (10, 11)),
    ("B.Cu", "B.Cu", 0, (11, 10), (10, 11)),
    ("F.Cu", "F.Cu", 90, (10, 9), (11, 10)),
    ("B.Cu", "B.Cu", 90, (10, 9), (11, 10)),
])
def test_footprint_rotation_and_side(tmp_path, layer, cu, angle, centre, line_end):
    # Children are written in the footprint's frame, already mirrored for the back side;
    # a pad's angle is its orientation on the board.
    _, (svg,) = board(tmp_path, FOOTPRINT.format(layer=layer, cu=cu, angle=angle))
    (_, pad, pad_attrs), (_, line, _) = items(svg)
    xs, ys = numbers(pad)[0::2], numbers(pad)[1::2]
    assert abs(sum(xs) / 4 - centre[0]) < 1e-6 and abs(sum(ys) / 4 - centre[1]) < 1e-6
    assert max(xs) - min(xs) == pytest.approx(1) and max(ys) - min(ys) == pytest.approx(1)
    assert numbers(line)[2:] == pytest.approx(list(line_end), abs=1e-6)
    assert ('#357ab8' if layer == "B.Cu" else '#c5413a') in pad_attrs


def test_pads_drills_and_notices(tmp_path):
    report, (svg,) = board(tmp_path, '(footprint "X" (layer "F.Cu") (at 0 0) '
                                     '(pad "1" thru_hole circle (at 0 0) (size 1.6 1.6) (drill 0.8) (layers "*.Cu" "*.Mask"))'
                                     '(pad "2" smd roundrect (at 3 0) (size 1 1) (roundrect_rratio 0.9) (layers "F.Cu" "B.Cu"))'
                                     '(pad "3" smd rect (at 6 0) (size 1 1) (layers "F.Paste"))'
                                     '(pad "4" thru_hole oval (at 9 0) (size 1 2) (drill (size 1.2 0.8)) (layers "*.Cu"))'
                                     '(pad "5" smd custom (at 12 0) (size 1 1) (layers "F.Cu"))'
                                     '(model "x.step") (fp_curve (pts)))')
    paths = items(svg)
    assert len(paths) == 5  # the custom pad without primitives is its anchor
    assert 'fill-rule="evenodd"' in paths[0][2] and 'fill="#d08a2e"' in paths[0][2]
    for notice in ["Oval KiCad pad drills are approximated as circular holes",
                   "KiCad 3D model references are never opened or rendered",
                   "KiCad fp_curve footprint items are omitted from the preview"]:
        assert notice in report["warnings"]


@pytest.mark.parametrize("hide, shown", [("hide", False), ("(hide yes)", False), ("(hide no)", True), ("", True),
                                         ("(effects (font (size 1 1)) hide)", False)])
def test_footprint_text_hiding(tmp_path, hide, shown):
    _, (svg,) = board(tmp_path, '(footprint "R" (layer "F.Cu") (at 20 20) '
                                f'(property "Reference" "R1" (at 0 -1.5) (layer "F.SilkS") {hide}) '
                                '(property "Footprint" "R_0603" (at 0 0) (layer "F.Fab")) '
                                '(fp_line (start 0 0) (end 1 0) (layer "F.SilkS")))')
    assert ("R1</tspan>" in svg or ">R1<" in svg) == shown
    assert "R_0603" not in svg


def test_board_text_size_and_rotation_notice(tmp_path):
    report, (svg,) = board(tmp_path, '(gr_text "TOP" (at 10 5 90) (layer "F.SilkS") (effects (font (size 1.5 1.5))))')
    assert "KiCad rotated text is shown horizontally in the preview" in report["warnings"]
    assert 'id="kicad-text-0"' in svg and 'fill="#354151"' in svg


def test_title_and_omitted_objects(tmp_path):
    report, (svg,) = board(tmp_path, '(title_block (title "Main board")) (dimension (x)) (dimension (y)) (image)'
                                     '(gr_line (start 0 0) (end 1 1) (layer "F.Cu"))')
    assert "<title>Main board</title>" in svg
    assert report["warnings"].count("KiCad dimension objects are omitted from the 2D preview") == 1
    assert "KiCad image objects are omitted from the 2D preview" in report["warnings"]


def test_item_limit(tmp_path):
    # One pad is an item per copper layer: 32 layers make the limit reachable under the
    # token limit.
    layers = "F.Cu B.Cu " + " ".join(f"In{i}.Cu" for i in range(1, 31))
    pad = f"(pad 1 smd rect (at 0 0) (size 1 1) (layers {layers}))"
    body = "(footprint R (layer F.Cu) (at 0 0) " + pad * 7813 + ")"
    with pytest.raises(ValueError, match="KiCad PCB geometry exceeds 250000 rendered items"):
        board(tmp_path, body)


def page_texts(svg):
    return [re.sub(r"<[^>]+>", "", m.group(1)).strip() for m in re.finditer(r"<text[^>]*>(.*?)</text>", svg, re.S)]


@pytest.mark.parametrize("fields", [
    # KiCad 6: fp_text reference and value
    '(fp_text reference "R7" (at 0 -1.5) (layer "F.SilkS")) (fp_text value "4k7" (at 0 1.5) (layer "F.Fab"))',
    # KiCad 7 and later: Reference and Value properties
    '(property "Reference" "R7" (at 0 -1.5) (layer "F.SilkS")) (property "Value" "4k7" (at 0 1.5) (layer "F.Fab"))',
])
def test_footprint_text_variables_are_substituted(tmp_path, fields):
    body = ('(footprint "Resistor_SMD:R_0603" (layer "F.Cu") (at 10 10) ' + fields +
            ' (fp_text user "${REFERENCE}" (at 0 0) (layer "F.Fab")) (fp_text user "${VALUE}" (at 0 0.8) (layer "F.Fab"))'
            ' (fp_text user "${FOOTPRINT_NAME} ${UNKNOWN}" (at 0 2.5) (layer "F.Fab"))'
            ' (pad "1" smd rect (at -0.8 0) (size 0.8 0.9) (layers "F.Cu")))')
    _, (svg,) = board(tmp_path, body)
    texts = page_texts(svg)
    assert texts.count("R7") == 2 and texts.count("4k7") == 2
    # an unknown variable stays as written
    assert "R_0603 ${UNKNOWN}" in texts and sum("${" in t for t in texts) == 1


def test_board_title_block_variables_are_substituted(tmp_path):
    body = ('(title_block (title "Amp") (rev "B") (comment 2 "checked")) (property "BUILD" "42")'
            ' (gr_text "${TITLE} rev ${REVISION} ${COMMENT2} ${BUILD}" (at 5 5) (layer "F.SilkS"))'
            ' (gr_line (start 0 0) (end 10 10) (layer "Edge.Cuts") (width 0.1))')
    _, (svg,) = board(tmp_path, body)
    assert "Amp rev B checked 42" in page_texts(svg)


R0603 = {
    "footprint": '(footprint "R_0603_1608Metric" (version 20211014) (generator pcbnew) (layer "F.Cu")'
                 ' (attr smd) (fp_text reference "REF**" (at 0 -1.43) (layer "F.SilkS"))'
                 ' (fp_text value "R_0603" (at 0 1.43) (layer "F.Fab"))'
                 ' (fp_line (start -0.8 -0.4125) (end 0.8 -0.4125) (layer "F.Fab") (width 0.1))'
                 ' (pad "1" smd roundrect (at -0.825 0) (size 0.8 0.95) (layers "F.Cu" "F.Paste" "F.Mask")'
                 ' (roundrect_rratio 0.25))'
                 ' (pad "2" smd roundrect (at 0.825 0) (size 0.8 0.95) (layers "F.Cu" "F.Paste" "F.Mask")'
                 ' (roundrect_rratio 0.25)))',
    "module": '(module R_0603 (layer F.Cu) (tedit 5B301BBD) (attr smd)'
              ' (fp_text reference REF** (at 0 -1.43) (layer F.SilkS) (effects (font (size 1 1) (thickness 0.15))))'
              ' (fp_text value R_0603 (at 0 1.43) (layer F.Fab) (effects (font (size 1 1) (thickness 0.15))))'
              ' (pad 1 smd rect (at -0.825 0) (size 0.8 0.95) (layers F.Cu F.Paste F.Mask))'
              ' (pad 2 smd rect (at 0.825 0) (size 0.8 0.95) (layers F.Cu F.Paste F.Mask)))',
}


@pytest.mark.parametrize("name", ["fp.kicad_mod", "fp.kicad_pcb"])
@pytest.mark.parametrize("head", ["footprint", "module"])
def test_a_footprint_file_is_a_one_footprint_board(tmp_path, head, name):
    # Detection sends .kicad_mod and .kicad_pcb names to the board converter, which takes a
    # footprint root as a board of that one footprint at the origin.
    report, (svg,) = convert(tmp_path, name, R0603[head].encode())
    assert "KiCad footprint is drawn as a one-footprint board at the origin" in report["warnings"]
    pads = [attrs for _, _, attrs in items(svg) if "pcb:pad" in attrs]
    assert len(pads) == 2
    assert "REF**" in page_texts(svg) and "R_0603" in page_texts(svg)


def test_a_text_wider_than_the_footprint_stays_on_the_page(tmp_path):
    # The value of a small footprint is far wider than its pads: the page takes in the text
    # at the advance of the sans-serif face it is drawn in (over half an em a character).
    text = R0603["footprint"].replace('"R_0603"', '"R_0603_1608Metric"')
    report, (svg,) = convert(tmp_path, "fp.kicad_mod", text.encode())
    width = report["pages"][0]["width_points"]
    found = re.search(r'<text [^>]*x="([^"]*)"[^>]*text-anchor="middle"[^>]*>\s*<tspan [^>]*font-size="([^"]*)"'
                      r'[^>]*>R_0603_1608Metric<', svg)
    x, size = float(found.group(1)), float(found.group(2))
    half = len("R_0603_1608Metric") * 0.55 * size / 2
    assert x - half >= 0 and x + half <= width


# Hairline and zero-width graphics are drawn at the visible minimum of 0.1 mm, wider ones
# as written; a filled shape of width 0 stays its fill alone.
@pytest.mark.parametrize("item, width", [
    ('(gr_line (start 0 0) (end 100 0) (layer "Edge.Cuts") (width 0))', "0.1"),
    ('(gr_line (start 0 10) (end 100 10) (layer "Edge.Cuts") (width 0.00254))', "0.1"),
    ('(gr_line (start 0 20) (end 100 20) (layer "Edge.Cuts") (width 0.15))', "0.15"),
    ('(gr_line (start 0 20) (end 100 20) (layer "Edge.Cuts") (stroke (width 0) (type solid)))', "0.1"),
    ('(gr_circle (center 50 50) (end 60 50) (layer "F.SilkS") (width 0) (fill none))', "0.1"),
    ('(gr_rect (start 0 0) (end 10 10) (layer "F.SilkS") (width 0) (fill solid))', None),
])
def test_hairline_graphics_are_visible(tmp_path, item, width):
    _, (svg,) = board(tmp_path, item + '(gr_line (start 0 0) (end 100 50) (layer "Edge.Cuts") (width 1))')
    attrs = items(svg)[0][2]
    if width is None:
        assert 'stroke="none"' in attrs and 'fill="#' in attrs
    else:
        assert f'stroke-width="{width}"' in attrs


def test_hairline_outline_recipe_shows_three_lines(tmp_path):
    _, (svg,) = board(tmp_path, "".join(
        f'(gr_line (start 0 {y}) (end 100 {y}) (layer "Edge.Cuts") (width {w}))'
        for y, w in ((0, 0), (10, 0.00254), (20, 0.15))))
    lines = items(svg)
    assert len(lines) == 3
    scale = float(re.search(r'transform="matrix\(([^ ]+) ', lines[0][2]).group(1))
    # every line is at least a quarter point wide at the page's scale
    assert all(float(re.search(r'stroke-width="([^"]*)"', a).group(1)) * scale >= 0.25 for _, _, a in lines)


FB_CU = ('(footprint "MountingHole_Slot" (version 20211014) (generator pcbnew) (layer "F.Cu")'
         ' (pad "" np_thru_hole circle (at 0 0) (size 3 3) (drill 3) (layers F&B.Cu *.Mask))'
         ' (pad "1" thru_hole circle (at 5 0) (size 2 2) (drill 1) (layers F&B.Cu *.Mask))'
         ' (pad "2" thru_hole circle (at 10 0) (size 2 2) (drill 1) (layers *.Cu *.Mask)))')


# KiCad spells a pad on both outer copper layers F&B.Cu: the pad is drawn on F.Cu and on
# B.Cu; a layer name no KiCad layer has is named in a notice, the pad drawn on the rest.
@pytest.mark.parametrize("layers, pads, notice", [
    ("F&B.Cu *.Mask", 2, None),
    ('"F&B.Cu" "F&B.Mask"', 2, None),
    ("F&B.Cu F.Cu", 2, None),
    ("F.Cu Glue.Layer", 1, "KiCad pad layer Glue.Layer is not a layer this reader knows; it was not drawn"),
    ("Glue.Layer", 0, "KiCad pad layer Glue.Layer is not a layer this reader knows; it was not drawn"),
])
def test_pad_layer_lists(tmp_path, layers, pads, notice):
    report, (svg,) = board(tmp_path, '(gr_line (start -5 -5) (end 5 5) (layer "Edge.Cuts") (width 0.1))'
                                     f'(footprint "X" (layer "F.Cu") (at 0 0) '
                                     f'(pad "1" smd rect (at 0 0) (size 1 1) (layers {layers})))')
    assert len([a for _, _, a in items(svg) if "pcb:pad" in a]) == pads
    if notice:
        assert notice in report["warnings"]
    else:
        assert not [w for w in report["warnings"] if "pad layer" in w]


def test_f_and_b_copper_footprint_draws_every_pad(tmp_path):
    _, (svg,) = convert(tmp_path, "fb.kicad_mod", FB_CU.encode())
    pads = [a for _, _, a in items(svg) if "pcb:pad" in a]
    # two F&B.Cu pads on both sides, the *.Cu pad once on the all-copper layer
    assert len(pads) == 5
    assert sum('#c5413a' in a for a in pads) == 2 and sum('#357ab8' in a for a in pads) == 2


def pad_box(d):
    v = numbers(d)
    xs, ys = v[0::2], v[1::2]
    return round(min(xs), 3), round(min(ys), 3), round(max(xs), 3), round(max(ys), 3)


CUSTOM = ('(footprint "CustomPad" (version 20211014) (generator pcbnew) (layer "F.Cu") '
          '(pad "1" smd custom (at 0 0{turn}) (size 1 1) (layers "F.Cu" "F.Mask") '
          '(options (clearance outline) (anchor {anchor})) (primitives {primitive}))'
          '(pad "2" smd rect (at 4 0) (size 1 1) (layers "F.Cu" "F.Mask")))')


@pytest.mark.parametrize("primitive, anchor, turn, box", [
    # the recipe: a rectangle anchor and a polygon reaching to x = 2
    ("(gr_poly (pts (xy -0.5 -0.5) (xy 2 -0.5) (xy 2 0.5) (xy -0.5 0.5)) (width 0) (fill yes))", "rect", "",
     (-0.5, -0.5, 2, 0.5)),
    # turned with the pad: 90 degrees puts the polygon's far end at y = -2
    ("(gr_poly (pts (xy -0.5 -0.5) (xy 2 -0.5) (xy 2 0.5) (xy -0.5 0.5)) (width 0) (fill yes))", "rect", " 90",
     (-0.5, -2, 0.5, 0.5)),
    ("(gr_circle (center 1 0) (end 2 0) (width 0) (fill yes))", "circle", "", (-0.5, -1, 2, 1)),
    ("(gr_line (start 0 0) (end 3 0) (width 0.4))", "rect", "", (-0.5, -0.5, 3.2, 0.5)),
    ("(gr_rect (start -1 -1) (end 1 1) (width 0) (fill yes))", "rect", "", (-1, -1, 1, 1)),
    ("(gr_arc (start 0 0) (mid 1 -1) (end 2 0) (width 0.2))", "rect", "", (-0.5, -1.1, 2.1, 0.5)),
])
def test_custom_pad_is_its_anchor_and_primitives(tmp_path, primitive, anchor, turn, box):
    """A custom pad is drawn as one pad of its anchor and primitives, turned with it (once it
    vanished whole with a notice)."""
    report, (svg,) = convert(tmp_path, "c.kicad_mod",
                             CUSTOM.format(turn=turn, anchor=anchor, primitive=primitive).encode())
    pads = [(d, a) for _, d, a in items(svg) if "pcb:pad" in a]
    assert len(pads) == 2
    (d1, attrs), (d2, _) = pads
    assert 'fill-rule="nonzero"' in attrs
    # Board millimetres from the 1 x 1 rectangle pad at (4, 0), whose box is (3.5, -0.5) to (4.5, 0.5).
    ref = pad_box(d2)
    unit = ref[2] - ref[0]
    got = pad_box(d1)
    scaled = ((got[0] - ref[0]) / unit + 3.5, (got[1] - ref[1]) / unit - 0.5,
              (got[2] - ref[0]) / unit + 3.5, (got[3] - ref[1]) / unit - 0.5)
    assert scaled == pytest.approx(box, abs=0.05)
    assert not any("custom pad" in w for w in report["warnings"])


def test_custom_pad_primitive_of_unknown_kind_is_named(tmp_path):
    report, (svg,) = convert(tmp_path, "c.kicad_mod", CUSTOM.format(
        turn="", anchor="rect", primitive="(gr_bbox (start 0 0) (end 1 1))").encode())
    assert "KiCad custom pad primitives of unknown kind or form were omitted (1)" in report["warnings"]
