"""Colours, fills, lines and effects of PPTX shapes converted end to end: RGB, scheme, preset
and system colours with their transforms, opacity clamping, gradients, pattern fills, lines
and dashes, shadows, glows and theme effect styles, and text colours."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from pptx_builder import build_pptx, slide_xml, sp, theme_xml, xfrm

SVG = "{http://www.w3.org/2000/svg}"


def convert_shape(tmp_path, fill="", line="", extra_sppr="", style="", text=None, theme=None, frame=(10, 20, 100, 50)):
    slide = slide_xml(sp("S", frame=xfrm(*frame), fill=fill, line=line, extra_sppr=extra_sppr, style=style, text=text))
    tmp_path.mkdir(exist_ok=True)
    source = tmp_path / "deck.pptx"
    source.write_bytes(build_pptx([slide], theme=theme if theme is not None else theme_xml()))
    report = json.loads(_native._convert_json(str(source), str(tmp_path / "out")))
    page = ET.fromstring((tmp_path / "out" / "page-0001.svg").read_bytes())
    return page, report["pages"][0]["warnings"]


def node(page, node_id="pptx-slide-1-1"):
    return next((e for e in page.iter() if e.get("id") == node_id), None)


def solid(color_xml):
    return f"<a:solidFill>{color_xml}</a:solidFill>"


COLORS = [
    ('<a:srgbClr val="#ab12cd"/>', "#AB12CD", "1"),
    ('<a:srgbClr val="abc"/>', "#000000", "1"),
    ('<a:schemeClr val="tx1"/>', "#000000", "1"),
    ('<a:schemeClr val="bg2"/>', "#E7E6E6", "1"),
    ('<a:schemeClr val="phClr"/>', "#000000", "1"),
    ('<a:schemeClr val="accent1"><a:lumMod val="75000"/></a:schemeClr>', "#2F5597", "1"),
    ('<a:schemeClr val="accent1"><a:lumMod val="60000"/><a:lumOff val="40000"/></a:schemeClr>', "#8FABDB", "1"),
    ('<a:srgbClr val="808080"><a:lumMod val="75000"/></a:srgbClr>', "#606060", "1"),
    ('<a:srgbClr val="808080"><a:lumMod val="50000"/><a:lumOff val="50000"/></a:srgbClr>', "#C0C0C0", "1"),
    ('<a:srgbClr val="4472C4"><a:tint val="100000"/></a:srgbClr>', "#4472C4", "1"),
    ('<a:srgbClr val="000000"><a:tint val="75000"/></a:srgbClr>', "#8C8C8C", "1"),
    ('<a:srgbClr val="4472C4"><a:shade val="50000"/></a:srgbClr>', "#325491", "1"),
    ('<a:srgbClr val="808080"><a:satOff val="50000"/></a:srgbClr>', "#C04141", "1"),
    ('<a:srgbClr val="FF0000"><a:hueOff val="10800000"/></a:srgbClr>', "#00FFFF", "1"),
    ('<a:srgbClr val="FF0000"><a:lumMod/></a:srgbClr>', "#000000", "1"),
    ('<a:srgbClr val="FF0000"><a:alpha val="50000"/></a:srgbClr>', "#FF0000", "0.5"),
    ('<a:srgbClr val="FF0000"><a:alpha val="150000"/></a:srgbClr>', "#FF0000", "1"),
    ('<a:srgbClr val="FF0000"><a:alpha val="50000"/><a:alphaMod val="50000"/></a:srgbClr>', "#FF0000", "0.25"),
    ('<a:srgbClr val="FF0000"><a:alpha val="50000"/><a:alphaOff val="-80000"/></a:srgbClr>', "#FF0000", "0"),
]


@pytest.mark.parametrize("color,hex_color,opacity", COLORS, ids=[str(i) for i in range(len(COLORS))])
def test_solid_fill_colours(tmp_path, color, hex_color, opacity):
    page, _ = convert_shape(tmp_path, fill=solid(color))
    path = node(page)
    assert (path.get("fill"), path.get("fill-opacity")) == (hex_color, opacity)


def test_colours_that_change_nothing(tmp_path):
    # A system colour and a preset colour in shape properties are not read; under style the
    # colours are ignored; hidden fills change nothing.
    for i, fill in enumerate(['<a:solidFill><a:sysClr val="window" lastClr="FF00FF"/></a:solidFill>',
                              '<a:solidFill><a:prstClr val="red"/></a:solidFill>',
                              '<a:extLst><a:ext uri="x"><a14:hiddenFill xmlns:a14="a14"><a:solidFill>'
                              '<a:srgbClr val="FF0000"/></a:solidFill></a14:hiddenFill></a:ext></a:extLst>']):
        page, _ = convert_shape(tmp_path / str(i), fill=fill)
        assert node(page) is None
    page, _ = convert_shape(tmp_path / "style", fill=solid('<a:srgbClr val="00FF00"/>'),
                            style='<p:style><a:fillRef idx="1"><a:schemeClr val="accent1"><a:lumMod val="10000"/>'
                                  '</a:schemeClr></a:fillRef></p:style>')
    assert node(page).get("fill") == "#00FF00"


def gradient(stops, kind='<a:lin ang="5400000" scaled="1"/>'):
    gs = "".join(f'<a:gs pos="{pos}">{color}</a:gs>' for pos, color in stops)
    return f"<a:gradFill><a:gsLst>{gs}</a:gsLst>{kind}</a:gradFill>"


def gradient_def(page):
    path = node(page)
    ref = path.get("fill")[len("url(#"):-1]
    return next(e for e in page.iter() if e.get("id") == ref)


def test_linear_gradient_with_transforms_and_clamped_stop_alpha(tmp_path):
    page, _ = convert_shape(tmp_path, fill=gradient([
        (100000, '<a:schemeClr val="accent1"><a:lumMod val="75000"/><a:alpha val="150000"/></a:schemeClr>'),
        (0, '<a:srgbClr val="FF0000"><a:alpha val="40000"/></a:srgbClr>')]))
    grad = gradient_def(page)
    assert grad.tag == SVG + "linearGradient"
    assert [grad.get(k) for k in ("x1", "y1", "x2", "y2")] == ["60", "20", "60", "70"]
    stops = [(s.get("offset"), s.get("stop-color"), s.get("stop-opacity")) for s in grad.iter(SVG + "stop")]
    assert stops == [("0", "#FF0000", "0.4"), ("1", "#2F5597", "1")]


def test_radial_and_single_stop_gradients(tmp_path):
    page, _ = convert_shape(tmp_path, fill=gradient([(50000, '<a:srgbClr val="00FF00"/>')],
                                                    '<a:path path="circle"/>'))
    grad = gradient_def(page)
    assert grad.tag == SVG + "radialGradient"
    assert (grad.get("cx"), grad.get("cy"), grad.get("r")) == ("60", "45", "50")
    assert [s.get("offset") for s in grad.iter(SVG + "stop")] == ["0.5", "1"]
    page, _ = convert_shape(tmp_path / "shape", fill=gradient([(0, '<a:srgbClr val="00FF00"/>'),
                                                               (100000, '<a:srgbClr val="0000FF"/>')],
                                                              '<a:path path="shape"/>'))
    assert gradient_def(page).tag == SVG + "linearGradient"


def test_line_and_text_gradients_do_not_join_the_fill(tmp_path):
    grad = gradient([(0, '<a:srgbClr val="00FF00"/>'), (100000, '<a:srgbClr val="0000FF"/>')])
    para = f'<a:p><a:r><a:rPr>{grad}</a:rPr><a:t>Text</a:t></a:r></a:p>'
    page, _ = convert_shape(tmp_path, fill=solid('<a:srgbClr val="FF0000"/>'), line=f"<a:ln>{grad}</a:ln>",
                            text=[para])
    path = node(page)
    assert (path.get("fill"), path.get("stroke")) == ("#FF0000", "#0000FF")
    assert node(page, "pptx-slide-1-1-text-1-1").find(SVG + "tspan").get("fill") == "#0000FF"


PATTERNS = [
    ("pct5", [("pptx-pattern-slide-1-1-cell-1", "M 0 0 H 8 V 8 H 0 Z", "#FFFFFF", None),
              ("pptx-pattern-slide-1-1-cell-2", "M 0 0 H 1.8 V 1.8 H 0 Z", "#000000", None)]),
    ("wdUpDiag", [("pptx-pattern-slide-1-1-cell-1", "M 0 0 H 12 V 12 H 0 Z", "#FFFFFF", None),
                  ("pptx-pattern-slide-1-1-line-2", "M -2 12 L 12 -2 M 0 14 L 14 0", "none", "2")]),
]


@pytest.mark.parametrize("preset,cells", PATTERNS, ids=[p[0] for p in PATTERNS])
def test_pattern_fills(tmp_path, preset, cells):
    page, warnings = convert_shape(tmp_path, fill=f'<a:pattFill prst="{preset}"/>')
    assert node(page).get("fill") == "url(#pptx-pattern-slide-1-1)"
    pattern = node(page, "pptx-pattern-slide-1-1")
    assert (pattern.get("x"), pattern.get("y")) == ("10", "20")
    for cell_id, d, fill, width in cells:
        cell = node(page, cell_id)
        assert (cell.get("d"), cell.get("fill")) == (d, fill)
        if width:
            assert cell.get("stroke-width") == width
    assert warnings == []


def test_pattern_colours_and_unknown_presets(tmp_path):
    fill = ('<a:pattFill prst="narHorz"><a:fgClr><a:srgbClr val="112233"><a:alpha val="50000"/></a:srgbClr></a:fgClr>'
            '<a:bgClr><a:schemeClr val="accent2"/></a:bgClr></a:pattFill>')
    page, _ = convert_shape(tmp_path, fill=fill)
    cells = [node(page, f"pptx-pattern-slide-1-1-cell-{i}") for i in (1, 2)]
    assert [(c.get("fill"), c.get("fill-opacity")) for c in cells] == [("#ED7D31", "1"), ("#112233", "0.5")]
    fill = '<a:pattFill prst="dkDnDiag"><a:bgClr><a:srgbClr val="AA0000"/></a:bgClr></a:pattFill>'
    page, warnings = convert_shape(tmp_path / "b", fill=fill)
    assert node(page).get("fill") == "#AA0000"
    assert warnings == ["PPTX pattern preset dkDnDiag is approximated by its background color"]


LINES = [
    ('<a:ln w="25400"><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill><a:prstDash val="dash"/></a:ln>',
     ("#00FF00", "2", "8 6", "miter")),
    ('<a:ln w="0"><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill><a:prstDash val="dash"/><a:round/></a:ln>',
     ("#00FF00", "0.75", "3 2.25", "round")),  # w="0" is a hairline, drawn
    ('<a:ln><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill><a:prstDash val="lgDash"/><a:bevel/></a:ln>',
     ("#00FF00", "1", None, "bevel")),
    ('<a:ln><a:noFill/></a:ln>', ("none", None, None, None)),
]


@pytest.mark.parametrize("line,expected", LINES, ids=[str(i) for i in range(len(LINES))])
def test_lines(tmp_path, line, expected):
    page, _ = convert_shape(tmp_path, fill=solid('<a:srgbClr val="FF0000"/>'), line=line)
    path = node(page)
    assert path.get("fill") == "#FF0000"
    stroke, width, dash, join = expected
    assert path.get("stroke") == stroke
    if width is not None:
        assert path.get("stroke-width") == width
    assert path.get("stroke-dasharray") == dash
    if join is not None:
        assert path.get("stroke-linejoin") == join


def filter_of(page, element):
    ref = element.get("filter")
    assert ref and ref.startswith("url(#")
    return next(e for e in page.iter() if e.get("id") == ref[5:-1])


def test_shadows_glows_and_effect_styles(tmp_path):
    effects = ('<a:effectLst><a:outerShdw blurRad="-5" dist="99999999999" dir="5400000" rotWithShape="0">'
               '<a:srgbClr val="000000"><a:lumMod val="50000"/><a:alpha val="40000"/></a:srgbClr></a:outerShdw>'
               '</a:effectLst>')
    page, _ = convert_shape(tmp_path, fill=solid('<a:srgbClr val="808080"/>'), extra_sppr=effects)
    path = node(page)
    assert path.get("fill") == "#808080"
    shadow = filter_of(page, path)
    assert shadow is not None
    theme = theme_xml(effects='<a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst><a:glow rad="63500">'
                              '<a:schemeClr val="accent1"><a:alpha val="60000"/></a:schemeClr></a:glow></a:effectLst>'
                              '</a:effectStyle>')
    style = '<p:style><a:effectRef idx="2"><a:schemeClr val="accent1"/></a:effectRef></p:style>'
    page, _ = convert_shape(tmp_path / "ref", fill=solid('<a:srgbClr val="808080"/>'), style=style, theme=theme)
    glow = filter_of(page, node(page))
    assert "#4472C4" in ET.tostring(glow, encoding="unicode")
    # effectRef 0, and an effect list of the shape's own, copy nothing.
    for i, (sppr, idx) in enumerate([("", 0), ("<a:effectLst/>", 2)]):
        page, _ = convert_shape(tmp_path / f"none{i}", fill=solid('<a:srgbClr val="808080"/>'), extra_sppr=sppr,
                                style=f'<p:style><a:effectRef idx="{idx}"/></p:style>', theme=theme)
        assert node(page).get("filter") is None


def test_text_colours_hyperlinks_and_fonts(tmp_path):
    paras = ['<a:p><a:r><a:rPr sz="1800" b="1" i="true"><a:solidFill><a:schemeClr val="accent6"/></a:solidFill>'
             '<a:latin typeface="Calibri"/><a:ea typeface="+mn-ea"/></a:rPr><a:t>green</a:t></a:r>'
             '<a:r><a:rPr sz="bad" b="TRUE"><a:hlinkClick r:id="rId9"/></a:rPr><a:t> link</a:t></a:r>'
             '<a:r><a:rPr><a:latin typeface="\u30e1\u30a4\u30ea\u30aa"/></a:rPr><a:t> jp</a:t></a:r></a:p>']
    page, _ = convert_shape(tmp_path, text=paras, frame=(0, 0, 600, 100))
    spans = list(node(page, "pptx-slide-1-1-text-1-1").iter(SVG + "tspan"))
    first, second, third = spans
    assert (first.get("fill"), first.get("font-size"), first.get("font-weight"), first.get("font-style"),
            first.get("font-family")) == ("#70AD47", "18", "700", "italic", "Calibri, Carlito, sans-serif")
    assert (second.get("fill"), second.get("font-size"), second.get("font-weight")) == ("#0563C1", "12", "400")
    assert third.get("font-family") == "Meiryo, 'Hiragino Sans', 'Yu Gothic', YuGothic, sans-serif"


def test_background_record_takes_colour_modifiers(tmp_path):
    slide = slide_xml(background='<p:bgPr><a:solidFill><a:schemeClr val="accent1"><a:lumMod val="75000"/>'
                                 '</a:schemeClr></a:solidFill></p:bgPr>')
    tmp_path.mkdir(exist_ok=True)
    source = tmp_path / "deck.pptx"
    source.write_bytes(build_pptx([slide], theme=theme_xml()))
    json.loads(_native._convert_json(str(source), str(tmp_path / "out")))
    page = ET.fromstring((tmp_path / "out" / "page-0001.svg").read_bytes())
    # The modifiers of a background colour are kept, as they are on shapes.
    assert node(page, "pptx-slide-1-background").get("fill") == "#2F5597"
