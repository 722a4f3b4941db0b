"""Chart frames and SmartArt diagrams on slides, converted end to end: charts read through
the slide's relationships and drawn into their frames, SmartArt cached drawings placed as
groups at their frames' offsets, and the warnings for missing relationships and parts."""

import re

import pytest

from pptx_builder import build_pptx, rels, slide_xml, sp, theme_xml, xfrm
from pptx_frames_builder import (bar_chart_xml, chart_frame, data_model_xml, drawing_shape, drawing_xml,
                                 smartart_frame)
from test_pptx import by_id, convert, ids, text_of

SVG = "{http://www.w3.org/2000/svg}"


def deck(shapes, slide_rels=(), parts=None, layouts=None):
    return build_pptx([slide_xml(shapes)], theme=theme_xml(), slide_rels={0: list(slide_rels)},
                      extra_parts=parts or {}, layouts=layouts)


def chart_ids(page, prefix):
    return [i for i in ids(page) if i.startswith(prefix)]


# ---- charts ----

def test_chart_frame_is_drawn_into_its_box_above_the_shapes(tmp_path):
    shapes = chart_frame("rId5", box=(100, 120, 300, 200)) + sp("Over", frame=xfrm(0, 0, 50, 50), fill=(
        '<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>'))
    report, pages = convert(tmp_path, deck(shapes, [("rId5", "chart", "../charts/chart1.xml")],
                                           {"ppt/charts/chart1.xml": bar_chart_xml("Quarterly")}))
    page = pages[0]
    assert report["warnings"] == []
    drawn = chart_ids(page, "pptx-chart-1-1-")
    assert "pptx-chart-1-1-title" in drawn
    assert [i for i in drawn if i.startswith("pptx-chart-1-1-bar-")]
    assert text_of(by_id(page, "pptx-chart-1-1-title")) == "Quarterly"
    order = ids(page)
    assert order.index("pptx-slide-1-1") < order.index("pptx-chart-1-1-title")
    # Every coordinate of the bars lies inside the frame's box.
    for i in drawn:
        if i.startswith("pptx-chart-1-1-bar-"):
            numbers = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", by_id(page, i).get("d"))]
            xs, ys = numbers[0::2], numbers[1::2]
            assert min(xs) >= 100 and max(xs) <= 400 and min(ys) >= 120 and max(ys) <= 320


def test_missing_relationships_and_parts_warn_once_and_keep_their_numbers(tmp_path):
    shapes = (chart_frame("rId9") + chart_frame("rId6") + chart_frame("rId6") + chart_frame(None)
              + chart_frame("rId5"))
    report, pages = convert(tmp_path, deck(shapes, [("rId5", "chart", "../charts/chart1.xml"),
                                                    ("rId6", "chart", "../charts/chart9.xml"),
                                                    ("rId7", "chart", "http://example.com/c.xml", True)],
                                           {"ppt/charts/chart1.xml": bar_chart_xml()}))
    assert report["warnings"] == ["chart relationship rId9 is missing", "chart part ppt/charts/chart9.xml is missing"]
    assert chart_ids(pages[0], "pptx-chart-1-4-")
    assert not chart_ids(pages[0], "pptx-chart-1-5-")


def test_frame_boxes(tmp_path):
    ext_outside = chart_frame("rId5", box=None).replace(
        "<a:graphic>", '<p:extLst><a:ext cx="99999999" cy="99999999"/></p:extLst><a:graphic>')
    negative = chart_frame("rId5", box=(-20, -10, 0, 0)).replace('cx="0"', 'cx="-500"')
    report, pages = convert(tmp_path, deck(ext_outside + negative, [("rId5", "chart", "../charts/chart1.xml")],
                                           {"ppt/charts/chart1.xml": bar_chart_xml()}))
    title1 = by_id(pages[0], "pptx-chart-1-1-title")
    title2 = by_id(pages[0], "pptx-chart-1-2-title")
    assert float(title1.get("x")) == 0
    assert float(title2.get("x")) == -20


def test_malformed_chart_part_fails_the_conversion(tmp_path):
    with pytest.raises(RuntimeError):
        convert(tmp_path, deck(chart_frame("rId5"), [("rId5", "chart", "../charts/chart1.xml")],
                               {"ppt/charts/chart1.xml": "<c:chartSpace><c:chart></c:oops></c:chartSpace>"}))


def test_chart_frames_on_layouts_are_not_drawn(tmp_path):
    layout = slide_xml(chart_frame("rId5"), root="sldLayout")
    _, pages = convert(tmp_path, build_pptx([slide_xml()], layouts=[layout], theme=theme_xml(),
                                            extra_parts={"ppt/slideLayouts/_rels/slideLayout1.xml.rels": rels(
                                                [("rId5", "chart", "../charts/chart1.xml")]),
                                                "ppt/charts/chart1.xml": bar_chart_xml()}))
    assert not chart_ids(pages[0], "pptx-chart-")


# ---- SmartArt ----

DATA_RELS = [("rId20", "diagramData", "../diagrams/data1.xml"),
             ("rId30", "diagramDrawing", "../diagrams/drawing1.xml")]


def smartart_parts(drawing_rel="rId30", shapes=None):
    shapes = shapes or (drawing_shape("Node A", (10, 10, 100, 50), "Alpha")
                        + drawing_shape("Node B", (150, 10, 100, 50), "Beta"))
    return {"ppt/diagrams/data1.xml": data_model_xml(drawing_rel), "ppt/diagrams/drawing1.xml": drawing_xml(shapes)}


def test_cached_drawing_is_placed_as_a_group_at_the_frame_offset(tmp_path):
    report, pages = convert(tmp_path, deck(smartart_frame(box=(40, 50, 300, 200)), DATA_RELS, smartart_parts()))
    page = pages[0]
    group = by_id(page, "pptx-smartart-1-1")
    assert group is not None and group.tag == SVG + "g"
    assert group.get("transform") == "matrix(1 0 0 1 40 50)"
    assert group.get("data-content-kind") == "smartart"
    assert group.get("data-source-id") == "Diagram 1"
    assert group.get("data-semantic-role") == "diagram"
    inner = [e.get("id") for e in group.iter() if e.get("id")]
    assert "pptx-smartart-1-1-1" in inner and "pptx-smartart-1-1-2" in inner
    assert "Alpha" in text_of(group) and "Beta" in text_of(group)
    # The drawing keeps its own coordinates: the first node's rounded box spans 10..110.
    assert by_id(page, "pptx-smartart-1-1-1").get("d").startswith("M 15 10 H 105")
    assert report["warnings"] == []


def test_drawing_found_by_relationship_type_without_data_model_ext(tmp_path):
    _, pages = convert(tmp_path, deck(smartart_frame(name=""), DATA_RELS, smartart_parts(drawing_rel=None)))
    group = by_id(pages[0], "pptx-smartart-1-1")
    assert group.get("data-source-id") == "ppt/diagrams/drawing1.xml"


def test_missing_parts_warn_and_keep_numbers(tmp_path):
    shapes = (smartart_frame(dm="rId99") + smartart_frame(dm=None) + smartart_frame(dm="rId21", name="")
              + smartart_frame(dm="rId22", name="NoDrawing") + smartart_frame(dm="rId20", name="Second"))
    slide_rels = DATA_RELS + [("rId21", "diagramData", "../diagrams/data9.xml"),
                              ("rId22", "diagramData", "../diagrams/data2.xml")]
    parts = smartart_parts()
    parts["ppt/diagrams/data2.xml"] = data_model_xml("rId77")
    report, pages = convert(tmp_path, deck(shapes, slide_rels, parts))
    assert report["warnings"] == ["SmartArt data relationship rId99 is missing",
                                  "SmartArt data part ppt/diagrams/data9.xml is missing"]
    # rId77 does not resolve, so the slide's diagramDrawing relationship is used.
    assert by_id(pages[0], "pptx-smartart-1-3") is not None
    group = by_id(pages[0], "pptx-smartart-1-4")
    assert "pptx-smartart-4-1-1" in [e.get("id") for e in group.iter()]


def test_no_drawing_relationship_and_missing_drawing(tmp_path):
    only_data = [("rId20", "diagramData", "../diagrams/data1.xml")]
    report, _ = convert(tmp_path, deck(smartart_frame(name=""), only_data, smartart_parts(drawing_rel=None)))
    assert report["warnings"] == ["SmartArt  has no cached diagramDrawing relationship"]
    parts = smartart_parts()
    del parts["ppt/diagrams/drawing1.xml"]
    (tmp_path / "b").mkdir()
    report, _ = convert(tmp_path / "b", deck(smartart_frame(), DATA_RELS, parts))
    assert report["warnings"] == ["SmartArt cached drawing ppt/diagrams/drawing1.xml is missing"]


def test_zero_sized_frame_and_drawing_warnings(tmp_path):
    odd = drawing_shape("Odd", (10, 10, 60, 30), "x", prst="flowChartPunchedTape")
    parts = smartart_parts(shapes=odd)
    report, pages = convert(tmp_path, deck(smartart_frame(box=(5, 5, 0, 0)) + smartart_frame(box=(300, 5, 0, 0)),
                                           DATA_RELS, parts))
    assert report["warnings"] == [
        "SmartArt: preset geometry Odd (flowChartPunchedTape) is approximated by its bounding box"]
    assert by_id(pages[0], "pptx-smartart-1-1-1").get("d").startswith("M 10 10")
    assert by_id(pages[0], "pptx-smartart-2-1-1") is not None


def test_a_slide_without_frames_is_not_scanned_even_at_a_tight_budget(tmp_path):
    shapes = sp("S", frame=xfrm(0, 0, 10, 10), text=["hello"])
    report, _ = convert(tmp_path, deck(shapes))
    assert report["page_count"] == 1


def test_a_drawing_that_holds_a_diagram_frame_is_drawn_once(tmp_path):
    # A cached drawing that names a diagram again would recurse without end; drawings are
    # drawn without frame passes of their own, so only its shapes appear.
    nested = drawing_shape("Node", (0, 0, 40, 40), "n") + smartart_frame(box=(0, 0, 10, 10))
    report, pages = convert(tmp_path, deck(smartart_frame() + smartart_frame(), DATA_RELS,
                                           smartart_parts(shapes=nested)))
    groups = [e for e in pages[0].iter() if (e.get("id") or "").startswith("pptx-smartart-1-")
              and e.get("data-content-kind") == "smartart"]
    assert [g.get("id") for g in groups] == ["pptx-smartart-1-1", "pptx-smartart-1-2"]
    assert not [e for g in groups for e in g.iter() if e is not g and e.get("data-content-kind") == "smartart"]


def test_pictures_of_drawings_share_the_slide_budget(tmp_path):
    # Three frames of one diagram whose drawing fills a shape with a 12 MiB (as Base64)
    # picture: the slide's page budget embeds it twice, the third frame draws without it.
    from pptx_media_fixtures import png
    picture = ('<dsp:sp modelId="{P}"><dsp:nvSpPr><dsp:cNvPr id="0" name="Photo"/><dsp:cNvSpPr/></dsp:nvSpPr>'
               f'<dsp:spPr>{xfrm(0, 0, 100, 50)}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom>'
               '<a:blipFill><a:blip r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>'
               '</dsp:spPr></dsp:sp>')
    parts = smartart_parts(shapes=picture)
    parts["ppt/diagrams/_rels/drawing1.xml.rels"] = rels(
        [("rId1", "image", "../media/big.png")])
    parts["ppt/media/big.png"] = png() + b"\x00" * (9 * 1024 * 1024)
    frames = "".join(smartart_frame(box=(40 + 100 * i, 50, 100, 50), name=f"Diagram {i}") for i in range(3))
    report, pages = convert(tmp_path, deck(frames, DATA_RELS, parts))
    assert report["warnings"] == ["SmartArt: shape image ppt/media/big.png exceeds the picture embedding budget; "
                                  "the shape was drawn without it"]
    embedded = [e for e in pages[0].iter() if "base64," in (e.get("href") or "")]
    assert len(embedded) == 2


def test_a_chart_past_its_limits_is_left_out_and_the_slide_keeps_the_rest(tmp_path):
    from chart_builder import chart_xml, plot
    huge = chart_xml(plot("barChart", '<c:ser><c:val><c:numRef><c:numCache><c:ptCount val="10000000"/>'
                                      '</c:numCache></c:numRef></c:val></c:ser>'))
    shapes = chart_frame("rId6") + chart_frame("rId5")
    report, pages = convert(tmp_path, deck(shapes, [("rId5", "chart", "../charts/chart1.xml"),
                                                    ("rId6", "chart", "../charts/chart2.xml")],
                                           {"ppt/charts/chart1.xml": bar_chart_xml(),
                                            "ppt/charts/chart2.xml": huge}))
    assert report["warnings"] == ["chart part ppt/charts/chart2.xml was not drawn: "
                                  "chart point count 10000000 exceeds chart event limit 5000000"]
    assert not chart_ids(pages[0], "pptx-chart-1-1-")
    assert chart_ids(pages[0], "pptx-chart-1-2-")


def connector_line(path_size="", cy=12700, tail='<a:tailEnd type="arrow"/>'):
    """The line a cached drawing draws between two boxes: a custGeom path in EMU inside its
    own 581660 x cy extent."""
    return ('<dsp:sp modelId="{L}"><dsp:nvSpPr><dsp:cNvPr id="0" name=""/><dsp:cNvSpPr/></dsp:nvSpPr><dsp:spPr>'
            f'<a:xfrm><a:off x="1270000" y="381000"/><a:ext cx="581660" cy="{cy}"/></a:xfrm>'
            '<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l="0" t="0" r="0" b="0"/><a:pathLst>'
            f'<a:path{path_size}><a:moveTo><a:pt x="0" y="{cy // 2}"/></a:moveTo><a:lnTo><a:pt x="581660" '
            f'y="{cy // 2}"/></a:lnTo></a:path></a:pathLst></a:custGeom><a:noFill/>'
            f'<a:ln w="12700"><a:solidFill><a:srgbClr val="4472C4"/></a:solidFill>{tail}</a:ln></dsp:spPr>'
            '<dsp:style><a:lnRef idx="2"><a:scrgbClr r="0" g="0" b="0"/></a:lnRef><a:fillRef idx="0">'
            '<a:scrgbClr r="0" g="0" b="0"/></a:fillRef><a:effectRef idx="0"><a:scrgbClr r="0" g="0" b="0"/>'
            '</a:effectRef><a:fontRef idx="minor"/></dsp:style></dsp:sp>')


def line_numbers(d):
    return [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", d)]


@pytest.mark.parametrize("path_size, cy", [
    ("", 12700),                                 # no w and h: the path is in the shape's own EMU
    (' w="581660" h="12700"', 12700),
    ("", 0),                                     # a line of no height is drawn too
])
def test_smartart_connector_lines_span_their_shape_and_draw_their_ends(tmp_path, path_size, cy):
    shapes = (drawing_shape("Node A", (0, 10, 100, 50), "Alpha") + connector_line(path_size, cy)
              + drawing_shape("Node B", (146, 10, 100, 50), "Beta"))
    parts = smartart_parts(shapes=shapes)
    _, pages = convert(tmp_path, deck(smartart_frame(box=(0, 0, 300, 200)), DATA_RELS, parts))
    page = pages[0]
    line = by_id(page, "pptx-smartart-1-1-2")
    assert line is not None
    numbers = line_numbers(line.get("d"))
    xs = numbers[0::2]
    y = 30 + cy / 12700 / 2
    assert min(xs) == pytest.approx(100, abs=0.01) and max(xs) == pytest.approx(145.8, abs=0.01)
    assert all(v == pytest.approx(y, abs=0.01) for v in numbers[1::2])
    # The tail end is an arrowhead at the far end.
    tail = by_id(page, "pptx-smartart-1-1-2-tail")
    assert tail is not None and "#4472C4" in (tail.get("fill"), tail.get("stroke"))
    tip_x = max(line_numbers(tail.get("d"))[0::2])
    assert tip_x == pytest.approx(145.8, abs=0.01)
