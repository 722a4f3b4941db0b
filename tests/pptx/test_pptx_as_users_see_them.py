"""PPTX slides as their users see them (issue 34, presentations): the text colour is the run's
own fill and a highlight a box behind the run; the master's colour map, a layout's and a
slide's override; theme font references and generic families; list margins and indents
through the whole inheritance chain with automatic numbers; connector presets with their
line ends and flips. Each test is built from the issue's recipe."""

import json
import re
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from pptx_builder import build_pptx, slide_xml, sp, theme_xml, xfrm

SVG = "{http://www.w3.org/2000/svg}"


def convert(tmp_path, data):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / "deck.pptx"
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    pages = [ET.fromstring((out / p["svg"]).read_bytes()) for p in report["pages"]]
    return report, pages


def by_id(page, node_id):
    for element in page.iter():
        if element.get("id") == node_id:
            return element
    return None


def spans(page, node_id):
    return list(by_id(page, node_id).iter(SVG + "tspan"))


def run(text, rpr=""):
    return f'<a:r><a:rPr lang="en-US"{rpr}</a:rPr><a:t>{text}</a:t></a:r>' if rpr else \
        f'<a:r><a:rPr lang="en-US"/><a:t>{text}</a:t></a:r>'


def para(runs, ppr=""):
    return f"<a:p>{ppr}{runs}</a:p>"


def one_shape_deck(shape, **kwargs):
    return build_pptx([slide_xml(shape)], theme=theme_xml(), **kwargs)


# ---- 1. text colour and highlight ----

BLACK = '<a:solidFill><a:srgbClr val="000000"/></a:solidFill>'
WHITE = '<a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill>'


def test_text_colour_is_the_runs_own_fill_never_the_underline_outline_or_highlight(tmp_path):
    paras = [
        # The recipe: black text with a white underline fill renders black.
        para(run("under", f' u="sng">{BLACK}<a:uFill>{WHITE}</a:uFill>')),
        # The fill elements after the text colour name other things: the text outline,
        # the underline line, the highlight.
        para(run("outlined", f'>{BLACK}<a:ln w="12700"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:ln>'
                 '<a:highlight><a:srgbClr val="FFFF00"/></a:highlight><a:uLn><a:solidFill><a:srgbClr val="00FF00"/>'
                 '</a:solidFill></a:uLn>')),
        # A highlight alone leaves the text in its default colour.
        para(run("marked", '><a:highlight><a:srgbClr val="FFFF00"/></a:highlight>')),
    ]
    shape = sp("Text", frame=xfrm(10, 10, 400, 200), text=paras,
               line='<a:ln w="25400"><a:solidFill><a:srgbClr val="0000FF"/></a:solidFill></a:ln>')
    _, [page] = convert(tmp_path, one_shape_deck(shape))
    for node_id in ("pptx-slide-1-1-text-1-1", "pptx-slide-1-1-text-2-3", "pptx-slide-1-1-text-3-5"):
        assert spans(page, node_id)[0].get("fill") == "#000000", node_id
    # The text outline does not become the shape's line.
    outline = by_id(page, "pptx-slide-1-1")
    assert (outline.get("stroke"), outline.get("stroke-width")) == ("#0000FF", "2")


def test_a_highlight_is_a_box_behind_its_run(tmp_path):
    paras = [para(run("plain ") + run("marked", '><a:highlight><a:srgbClr val="FFFF00"/></a:highlight>')
                  + run(" plain"))]
    shape = sp("Text", frame=xfrm(10, 10, 400, 100), text=paras)
    _, [page] = convert(tmp_path, one_shape_deck(shape))
    box = by_id(page, "pptx-slide-1-1-highlight-1-1")
    text = by_id(page, "pptx-slide-1-1-text-1-2")
    assert box is not None and box.get("fill") == "#FFFF00"
    children = list(page)
    assert children.index(box) < children.index(text)
    # The box starts after "plain " and is as wide as "marked" at the estimated advances.
    x0, y0, x1, y1 = [float(v) for v in re.findall(r"-?[\d.]+", box.get("d"))[:2] +
                      re.findall(r"-?[\d.]+", box.get("d"))[2:4]]
    left = 10 + 7.2
    assert left + 20 < x0 < left + 40
    assert [t.text for t in spans(page, "pptx-slide-1-1-text-1-2")] == ["plain ", "marked", " plain"]


# ---- 2. colour maps ----

DARK_MAP = ('<p:clrMap bg1="dk1" tx1="lt1" bg2="dk2" tx2="lt2" accent1="accent1" accent2="accent2" '
            'accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>')
LIGHT_OVERRIDE = ('<p:clrMapOvr><a:overrideClrMapping bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent2" '
                  'accent2="accent1" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" '
                  'hlink="hlink" folHlink="folHlink"/></p:clrMapOvr>')
KEEP_MASTER = "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>"
BG_REF = '<p:bgRef idx="1001"><a:schemeClr val="bg1"/></p:bgRef>'


def scheme_text(name, value):
    return sp(name, frame=xfrm(20, 20, 300, 60), text=[
        para(run(name, f'><a:solidFill><a:schemeClr val="{value}"/></a:solidFill>'))])


def mapped_deck(layout_map="", slide_map=""):
    master = slide_xml(scheme_text("Master", "tx1"), root="sldMaster", background=BG_REF, extra=DARK_MAP)
    layout = slide_xml(scheme_text("Layout", "accent1"), root="sldLayout", extra=layout_map)
    slide = slide_xml(scheme_text("Slide", "tx1") + scheme_text("Accent", "accent1")
                      + sp("Filled", frame=xfrm(20, 100, 50, 50),
                           fill='<a:solidFill><a:schemeClr val="bg2"/></a:solidFill>'), extra=slide_map)
    theme = theme_xml({"dk1": "111111", "lt1": "FAFAFA", "dk2": "222244", "lt2": "EEEEEE", "accent1": "4472C4",
                       "accent2": "ED7D31", "accent3": "A5A5A5", "accent4": "FFC000", "accent5": "5B9BD5",
                       "accent6": "70AD47", "hlink": "0563C1", "folHlink": "954F72"})
    return build_pptx([slide], layouts=[layout], masters=[master], theme=theme)


def fill_of_text(page, node_id):
    return spans(page, node_id)[0].get("fill")


def test_the_masters_colour_map_makes_a_dark_deck_dark(tmp_path):
    _, [page] = convert(tmp_path, mapped_deck())
    # The background is bg1, which the map sends to dk1; text in tx1 is light.
    background = by_id(page, "pptx-master-1-background")
    assert background.get("fill") == "#111111"
    assert fill_of_text(page, "pptx-master-1-1-text-1-1") == "#FAFAFA"
    assert fill_of_text(page, "pptx-slide-1-1-text-1-1") == "#FAFAFA"
    assert by_id(page, "pptx-slide-1-3").get("fill") == "#222244"
    # Direct references to theme slots are not mapped.
    assert fill_of_text(page, "pptx-slide-1-2-text-1-1") == "#4472C4"


def test_layout_keeps_or_overrides_the_map_and_the_slide_overrides_it(tmp_path):
    _, [page] = convert(tmp_path / "keep", mapped_deck(layout_map=KEEP_MASTER, slide_map=KEEP_MASTER))
    assert fill_of_text(page, "pptx-layout-1-1-text-1-1") == "#4472C4"
    assert fill_of_text(page, "pptx-slide-1-1-text-1-1") == "#FAFAFA"
    _, [page] = convert(tmp_path / "layout", mapped_deck(layout_map=LIGHT_OVERRIDE))
    # The layout's own map swaps accent1 and accent2 on the layout, and the slide, keeping
    # the map above it, follows the layout.
    assert fill_of_text(page, "pptx-layout-1-1-text-1-1") == "#ED7D31"
    assert fill_of_text(page, "pptx-master-1-1-text-1-1") == "#FAFAFA"
    assert fill_of_text(page, "pptx-slide-1-1-text-1-1") == "#111111"
    _, [page] = convert(tmp_path / "slide", mapped_deck(slide_map=LIGHT_OVERRIDE))
    assert fill_of_text(page, "pptx-slide-1-1-text-1-1") == "#111111"
    assert fill_of_text(page, "pptx-slide-1-2-text-1-1") == "#ED7D31"
    assert by_id(page, "pptx-slide-1-3").get("fill") == "#EEEEEE"
    # The master's own shapes keep the master's map.
    assert fill_of_text(page, "pptx-master-1-1-text-1-1") == "#FAFAFA"


# ---- 3. theme fonts ----

def font_theme():
    base = theme_xml(major="Georgia", minor="Calibri")
    # panose of the major font says serif, the pitch family of the minor one sans-serif.
    return (base.replace('<a:latin typeface="Georgia"/>', '<a:latin typeface="Georgia" panose="02040502050405020303"/>')
            .replace('<a:latin typeface="Calibri"/>', '<a:latin typeface="Calibri" pitchFamily="34"/>'))


@pytest.mark.parametrize("reference,family", [
    ("+mn-lt", "Calibri, Carlito, sans-serif"),
    ("+mj-lt", "Georgia, 'Liberation Serif', serif"),
    ("+mn-cs", "Calibri, Carlito, sans-serif"),
    ("+mj-ea", "Georgia, 'Liberation Serif', serif"),
])
def test_theme_font_references_name_the_theme_fonts(tmp_path, reference, family):
    element = "latin" if reference.endswith("lt") else reference[-2:]
    shape = sp("Text", frame=xfrm(10, 10, 400, 100),
               text=[para(run("theme font", f'><a:{element} typeface="{reference}"/>'))])
    _, [page] = convert(tmp_path, build_pptx([slide_xml(shape)], theme=font_theme()))
    assert spans(page, "pptx-slide-1-1-text-1-1")[0].get("font-family") == family


def test_every_font_list_ends_in_a_generic_family(tmp_path):
    paras = [
        para(run("latin wins", '><a:latin typeface="Consolas"/><a:ea typeface="+mn-ea"/><a:cs typeface="+mn-cs"/>')),
        para(run("kind from pitch", '><a:latin typeface="Acme Mono" pitchFamily="49"/>')),
        para(run("kind from panose", '><a:latin typeface="Acme Roman" panose="02020603050405020304"/>')),
        para(run("unknown", '><a:latin typeface="Acme Sans"/>')),
        para(run("default")),
    ]
    shape = sp("Text", frame=xfrm(10, 10, 500, 300), text=paras)
    _, [page] = convert(tmp_path, build_pptx([slide_xml(shape)], theme=font_theme()))
    families = [spans(page, f"pptx-slide-1-1-text-{p}-{p}")[0].get("font-family") for p in range(1, 6)]
    assert families == ["Consolas, 'Liberation Mono', monospace", "'Acme Mono', monospace", "'Acme Roman', serif",
                        "'Acme Sans', sans-serif", "Calibri, Carlito, sans-serif"]
    for element in page.iter():
        if element.get("font-family"):
            assert re.search(r"(sans-serif|serif|monospace)$", element.get("font-family"))


# ---- 4. lists ----

LIST_MASTER_STYLES = (
    '<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz="3200"/></a:lvl1pPr></p:titleStyle>'
    '<p:bodyStyle><a:lvl1pPr marL="342900" indent="-342900"><a:buFont typeface="Arial"/><a:buChar char="&#8226;"/>'
    '<a:defRPr sz="2000"/></a:lvl1pPr>'
    '<a:lvl2pPr marL="742950" indent="-285750"><a:buChar char="&#8211;"/><a:defRPr sz="1800"/></a:lvl2pPr>'
    '</p:bodyStyle><p:otherStyle><a:lvl1pPr><a:defRPr sz="1800"/></a:lvl1pPr></p:otherStyle></p:txStyles>')


def list_deck(slide_paras, layout_lst="", shape_lst=""):
    master = slide_xml(sp("Master body", frame=xfrm(40, 100, 600, 400), ph='<p:ph type="body" idx="1"/>',
                          text=["Body"]), root="sldMaster", extra=LIST_MASTER_STYLES)
    layout_body = sp("Layout body", frame=xfrm(40, 100, 600, 400), ph='<p:ph type="body" idx="1"/>', text=["Body"])
    if layout_lst:
        layout_body = layout_body.replace("<a:lstStyle/>", f"<a:lstStyle>{layout_lst}</a:lstStyle>")
    layout = slide_xml(layout_body, root="sldLayout")
    body = sp("Body", ph='<p:ph idx="1"/>', geom="", text=slide_paras)
    if shape_lst:
        body = body.replace("<a:lstStyle/>", f"<a:lstStyle>{shape_lst}</a:lstStyle>")
    return build_pptx([slide_xml(body)], layouts=[layout], masters=[master], theme=theme_xml())


def x_of(page, node_id):
    return float(by_id(page, node_id).get("x"))


def test_master_margin_and_indent_place_bullet_and_text(tmp_path):
    paras = [para(run("first")), para(run("second"), '<a:pPr lvl="1"/>')]
    _, [page] = convert(tmp_path, list_deck(paras))
    left = 40 + 7.2
    # Level 1: marL 27 pt, indent -27 pt: the bullet at the left edge, the text at 27 pt.
    assert x_of(page, "pptx-slide-1-1-bullet-1-1") == pytest.approx(left)
    assert x_of(page, "pptx-slide-1-1-text-1-2") == pytest.approx(left + 27)
    # Level 2: marL 58.5 pt, indent -22.5 pt.
    assert x_of(page, "pptx-slide-1-1-bullet-2-3") == pytest.approx(left + 36)
    assert x_of(page, "pptx-slide-1-1-text-2-4") == pytest.approx(left + 58.5)
    assert spans(page, "pptx-slide-1-1-bullet-2-3")[0].text == "\u2013"
    assert spans(page, "pptx-slide-1-1-bullet-1-1")[0].get("font-family") == "Arial, Helvetica, 'Liberation Sans', sans-serif"


def test_centred_and_right_aligned_paragraphs_keep_their_bullets(tmp_path):
    # Level 1 of the master: marL 27 pt, indent -27 pt; the bullet leads the text by 27 pt.
    paras = [para(run("centred words"), '<a:pPr algn="ctr"/>'), para(run("right words"), '<a:pPr algn="r"/>')]
    _, [page] = convert(tmp_path, list_deck(paras))
    centred = by_id(page, "pptx-slide-1-1-text-1-2")
    assert centred.get("text-anchor") == "middle"
    assert x_of(page, "pptx-slide-1-1-text-1-2") == pytest.approx(40 + 300 + 27 / 2)
    right = by_id(page, "pptx-slide-1-1-text-2-4")
    assert right.get("text-anchor") == "end"
    assert x_of(page, "pptx-slide-1-1-text-2-4") == pytest.approx(40 + 600 - 7.2 - 27)
    for bullet, text in (("1-1", "1-2"), ("2-3", "2-4")):
        mark = by_id(page, f"pptx-slide-1-1-bullet-{bullet}")
        assert mark is not None and mark.get("text-anchor") in (None, "start")
        assert float(mark.get("y")) == pytest.approx(float(by_id(page, f"pptx-slide-1-1-text-{text}").get("y")))
    # Both bullets stand 27 pt before their lines' starts, which the centred line shares out.
    assert x_of(page, "pptx-slide-1-1-bullet-1-1") < 340 - 27 / 2
    assert x_of(page, "pptx-slide-1-1-bullet-2-3") < 640 - 7.2 - 27 - 27


def test_layout_and_shape_list_styles_take_part_in_the_chain(tmp_path):
    paras = [para(run("first")), para(run("second"), '<a:pPr lvl="1"/>'), para(run("own"), '<a:pPr marL="0"/>')]
    layout_lst = '<a:lvl1pPr marL="457200" indent="-228600"><a:buChar char="&#9632;"/></a:lvl1pPr>'
    shape_lst = '<a:lvl2pPr indent="0"/>'
    _, [page] = convert(tmp_path, list_deck(paras, layout_lst, shape_lst))
    left = 40 + 7.2
    # The layout's level 1 replaces the master's margin, indent and bullet.
    assert x_of(page, "pptx-slide-1-1-bullet-1-1") == pytest.approx(left + 18)
    assert x_of(page, "pptx-slide-1-1-text-1-2") == pytest.approx(left + 36)
    assert spans(page, "pptx-slide-1-1-bullet-1-1")[0].text == "\u25a0"
    # The shape's own level 2 keeps the master's margin and writes indent 0: the bullet at the
    # margin, the text after it.
    assert x_of(page, "pptx-slide-1-1-bullet-2-3") == pytest.approx(left + 58.5)
    assert x_of(page, "pptx-slide-1-1-text-2-4") > left + 58.5
    # The paragraph's own marL is the last word; the inherited indent stays (clipped at 0).
    assert x_of(page, "pptx-slide-1-1-bullet-3-5") == pytest.approx(left)


def test_symbol_font_bullets_show_the_characters_they_draw(tmp_path):
    def bulleted(font, char):
        return para(run("item"), f'<a:pPr marL="342900" indent="-342900"><a:buFont typeface="{font}"/>'
                                 f'<a:buChar char="{char}"/></a:pPr>')
    paras = [bulleted("Wingdings", "§"), bulleted("Wingdings", "Ø"), bulleted("Wingdings", ""),
             bulleted("Symbol", "·"), bulleted("Arial", "–")]
    _, [page] = convert(tmp_path, list_deck(paras))
    assert labels(page) == ["▪", "➢", "✓", "•", "–"]
    bullet = by_id(page, "pptx-slide-1-1-bullet-1-1").find(SVG + "tspan")
    # Drawn in the text's font, which has the character at its Unicode code.
    assert bullet.get("font-family") == "Calibri, Carlito, sans-serif"


def numbered(text, scheme="arabicPeriod", level=0, start=None):
    start_at = f' startAt="{start}"' if start is not None else ""
    return para(run(text), f'<a:pPr lvl="{level}" marL="{342900 + level * 342900}" indent="-342900">'
                           f'<a:buAutoNum type="{scheme}"{start_at}/></a:pPr>')


def labels(page):
    return [t.find(SVG + "tspan").text for t in page.iter(SVG + "text")
            if t.get("data-content-kind") == "bullet"]


def test_automatic_numbers_count_per_level_and_restart(tmp_path):
    paras = [
        numbered("one"), numbered("two"),
        numbered("a", "alphaLcPeriod", 1), numbered("b", "alphaLcPeriod", 1),
        numbered("three"),
        numbered("i", "romanLcPeriod", 1), numbered("ii", "romanLcPeriod", 1),
        # A scheme change at the same level restarts the count.
        numbered("A", "alphaUcParenR", 1),
        numbered("four"),
        # An unnumbered paragraph ends the sequence; the next starts again from startAt.
        para(run("plain"), '<a:pPr><a:buNone/></a:pPr>'),
        numbered("five", start=5), numbered("six", start=5),
        numbered("paren", "arabicParenBoth"), numbered("roman", "romanUcPeriod", start=4),
    ]
    _, [page] = convert(tmp_path, list_deck(paras))
    assert labels(page) == ["1.", "2.", "a.", "b.", "3.", "i.", "ii.", "A)", "4.", "5.", "6.", "(1)", "IV."]


@pytest.mark.parametrize("scheme,n,label", [
    ("arabicPlain", 12, "12"), ("arabicParenR", 3, "3)"), ("alphaLcParenBoth", 28, "(bb)"),
    ("alphaUcPeriod", 26, "Z."), ("romanLcParenR", 1994, "mcmxciv)"), ("romanUcParenBoth", 9, "(IX)"),
    ("circleNumDbPlain", 3, "\u2462"), ("circleNumWdBlackPlain", 2, "\u2777"), ("arabicDbPeriod", 7, "\uff17\uff0e"),
    ("ea1ChsPlain", 21, "\u4e8c\u5341\u4e00"), ("thaiNumPeriod", 4, "\u0e54."), ("hindiNumParenR", 2, "\u0968)"),
    ("noSuchScheme", 2, "2."),
])
def test_automatic_number_schemes(tmp_path, scheme, n, label):
    paras = [numbered(f"p{i}", scheme, start=n) for i in range(1)]
    _, [page] = convert(tmp_path, list_deck(paras))
    assert labels(page) == [label]


def test_title_slide_placeholders_take_the_masters_title_and_body(tmp_path):
    master = slide_xml(
        sp("Master title", frame=xfrm(40, 20, 600, 80), ph='<p:ph type="title"/>', text=["T"],
           body_pr='<a:bodyPr anchor="b"/>')
        + sp("Master body", frame=xfrm(40, 120, 600, 300), ph='<p:ph type="body" idx="1"/>', text=["B"]),
        root="sldMaster", extra=LIST_MASTER_STYLES)
    layout = slide_xml(sp("Centred title", frame=xfrm(40, 150, 600, 100), ph='<p:ph type="ctrTitle"/>', text=["T"])
                       + sp("Subtitle", ph='<p:ph type="subTitle" idx="1"/>', geom="", text=["S"]),
                       root="sldLayout")
    slide = slide_xml(sp("Title", ph='<p:ph type="ctrTitle"/>', geom="", text=["Title"])
                      + sp("Sub", ph='<p:ph type="subTitle" idx="1"/>', geom="", text=["Sub"]))
    _, [page] = convert(tmp_path, build_pptx([slide], layouts=[layout], masters=[master], theme=theme_xml()))
    # The centred title keeps its own frame and takes the master title's bottom anchor: its
    # one line (1.2 em) ends at the bottom inset, the baseline 0.2 em above it.
    assert float(by_id(page, "pptx-slide-1-1-text-1-1").get("y")) == pytest.approx(150 + 100 - 3.6 - 0.2 * 32)
    # The subtitle without a frame of its own takes the master body's.
    assert float(by_id(page, "pptx-slide-1-2-text-1-2").get("y")) == pytest.approx(120 + 3.6 + 1.2 * 20 - 0.2 * 20)


# ---- 5. connectors ----

def connector(prst, frame, adjust="", flips="", ends="", rot=None):
    r = f' rot="{rot}"' if rot is not None else ""
    x, y, w, h = frame
    return (f'<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="3" name="C"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr><p:spPr>'
            f'<a:xfrm{r}{flips}><a:off x="{x * 12700}" y="{y * 12700}"/><a:ext cx="{w * 12700}" cy="{h * 12700}"/>'
            f'</a:xfrm><a:prstGeom prst="{prst}"><a:avLst>{adjust}</a:avLst></a:prstGeom>'
            f'<a:ln w="25400"><a:solidFill><a:srgbClr val="C00000"/></a:solidFill>{ends}</a:ln></p:spPr></p:cxnSp>')


def connector_page(tmp_path, *args, **kwargs):
    _, [page] = convert(tmp_path, one_shape_deck(connector(*args, **kwargs)))
    return page


def test_line_ends_are_drawn(tmp_path):
    ends = '<a:headEnd type="oval"/><a:tailEnd type="triangle" w="lg" len="lg"/>'
    page = connector_page(tmp_path, "straightConnector1", (100, 100, 200, 0), ends=ends)
    line, head, tail = (by_id(page, f"pptx-slide-1-1{s}") for s in ("", "-head", "-tail"))
    assert head is not None and tail is not None
    assert tail.get("fill") == "#C00000" and head.get("fill") == "#C00000"
    # The triangle of a 2 pt line, large: 10 pt long and 10 pt wide, its tip at the end;
    # the line stops inside it.
    assert tail.get("d") == "M 300 100 L 290 105 L 290 95 Z"
    assert line.get("d") == "M 100 100 L 295 100"
    children = list(page)
    assert children.index(line) < children.index(tail)
    # An open arrow is stroked, not filled.
    page = connector_page(tmp_path / "b", "straightConnector1", (100, 100, 200, 0),
                          ends='<a:tailEnd type="arrow"/>')
    tail = by_id(page, "pptx-slide-1-1-tail")
    assert tail.get("fill") == "none" and tail.get("stroke") == "#C00000"


def test_lines_in_shapes_of_no_height_hairlines_and_thin_heads(tmp_path):
    # A p:sp line of no height with a hairline and an arrow, as presentation writers save them.
    line = sp("Line", frame=xfrm(100, 100, 200, 0), geom='<a:prstGeom prst="line"><a:avLst/></a:prstGeom>',
              line='<a:ln w="0"><a:solidFill><a:srgbClr val="000000"/></a:solidFill>'
                   '<a:tailEnd type="triangle" w="med" len="med"/></a:ln>')
    _, [page] = convert(tmp_path, one_shape_deck(line))
    path, tail = by_id(page, "pptx-slide-1-1"), by_id(page, "pptx-slide-1-1-tail")
    assert path.get("stroke-width") == "0.75"
    # The head of a hairline is sized as on a 0.7 mm line: about 6 pt long.
    xs = [float(v) for v in tail.get("d").replace("M", "").replace("L", "").replace("Z", "").split()[0::2]]
    assert 5.5 < max(xs) - min(xs) < 6.5


def test_text_box_that_does_not_wrap(tmp_path):
    box = sp("Box", frame=xfrm(0, 0, 40, 40), text=["Digipeater source"], body_pr='<a:bodyPr wrap="none"/>')
    _, [page] = convert(tmp_path, one_shape_deck(box))
    assert [t.text for t in spans(page, "pptx-slide-1-1-text-1-1")] == ["Digipeater source"]


def test_a_word_a_little_wider_than_its_box_keeps_its_letters_together(tmp_path):
    # "Simulator" at 12 pt is estimated a little wider than the 50 pt box the writer sized for it.
    box = sp("Box", frame=xfrm(0, 0, 60, 40), text=["Simulator"])
    _, [page] = convert(tmp_path, one_shape_deck(box))
    texts = [t for t in page.iter(SVG + "text") if t.get("data-content-kind") == "text"]
    assert ["".join(s.text for s in t.iter(SVG + "tspan")) for t in texts] == ["Simulator"]


@pytest.mark.parametrize("prst,adjust,path", [
    ("bentConnector2", "", "M 0 0 L 100 0 L 100 50"),
    ("bentConnector3", '<a:gd name="adj1" fmla="val 25000"/>', "M 0 0 L 25 0 L 25 50 L 100 50"),
    ("bentConnector4", '<a:gd name="adj1" fmla="val 120000"/><a:gd name="adj2" fmla="val 50000"/>',
     "M 0 0 L 120 0 L 120 25 L 100 25 L 100 50"),
    ("bentConnector5", "", "M 0 0 L 50 0 L 50 25 L 50 25 L 50 50 L 100 50"),
])
def test_bent_connectors_are_open_polylines_from_their_adjust_values(tmp_path, prst, adjust, path):
    page = connector_page(tmp_path, prst, (0, 0, 100, 50), adjust=adjust)
    d = by_id(page, "pptx-slide-1-1").get("d")
    assert d == path
    assert "Z" not in d


def test_connector_flips_and_rotation_move_the_path_and_its_ends(tmp_path):
    page = connector_page(tmp_path, "bentConnector3", (100, 100, 100, 50), flips=' flipV="1"',
                          ends='<a:tailEnd type="triangle"/>')
    line, tail = by_id(page, "pptx-slide-1-1"), by_id(page, "pptx-slide-1-1-tail")
    # Mirrored about the box's horizontal centre line (y = 125).
    assert line.get("transform") == "matrix(1 0 0 -1 0 250)"
    assert tail.get("transform") == line.get("transform")
    page = connector_page(tmp_path / "h", "line", (100, 100, 100, 50), flips=' flipH="1"')
    assert by_id(page, "pptx-slide-1-1").get("transform") == "matrix(-1 0 0 1 300 0)"
    # A rotation of 90 degrees after a horizontal flip.
    page = connector_page(tmp_path / "r", "line", (100, 100, 100, 50), flips=' flipH="1"', rot=5400000)
    assert by_id(page, "pptx-slide-1-1").get("transform") == "matrix(0 -1 -1 0 275 275)"


def test_curved_connector_ends_follow_the_curve(tmp_path):
    page = connector_page(tmp_path, "curvedConnector3", (0, 0, 100, 50),
                          ends='<a:headEnd type="diamond"/><a:tailEnd type="stealth"/>')
    assert by_id(page, "pptx-slide-1-1").get("d").startswith("M 0 0 C 25 0 50 12.5 50 25 C 50 37.5 75 50 ")
    # The curve leaves its start and reaches its end horizontally.
    head = by_id(page, "pptx-slide-1-1-head").get("d")
    tail = by_id(page, "pptx-slide-1-1-tail").get("d")
    assert head == "M 0 0 L 3 -3 L 6 0 L 3 3 Z"
    assert tail == "M 100 50 L 94 53 L 96.1 50 L 94 47 Z"


# ---- paragraph and line spacing ----

def spaced_ys(tmp_path, paras, shape_lst=""):
    shape = sp("Box", frame=xfrm(20, 20, 400, 300), text=paras)
    if shape_lst:
        shape = shape.replace("<a:lstStyle/>", f"<a:lstStyle>{shape_lst}</a:lstStyle>")
    _, pages = convert(tmp_path, one_shape_deck(shape))
    return [float(t.get("y")) for t in pages[0].iter(SVG + "text") if "-text-" in (t.get("id") or "")]


BIG = ' sz="1800">'
AFTER_24 = '<a:spcAft><a:spcPts val="2400"/></a:spcAft>'
BEFORE_24 = '<a:spcBef><a:spcPts val="2400"/></a:spcBef>'
DOUBLE = '<a:lnSpc><a:spcPct val="200000"/></a:lnSpc>'


@pytest.mark.parametrize("ppr, lst, steps", [
    # Three paragraphs of 18 points: single lines of 1.2 em, 21.6 apart without spacing.
    (["", "", ""], "", [21.6, 21.6]),
    # 24 points after the first and 24 before the second: the second 48 points further down.
    ([f"<a:pPr>{AFTER_24}</a:pPr>", f"<a:pPr>{BEFORE_24}</a:pPr>", ""], "", [69.6, 21.6]),
    # A gap as a share of the font size: 50 % of 18 points.
    (['<a:pPr><a:spcBef><a:spcPct val="50000"/></a:spcBef></a:pPr>'] * 3, "", [30.6, 30.6]),
    # Double line spacing on the first two: twice the single pitch.
    ([f"<a:pPr>{DOUBLE}</a:pPr>"] * 2 + [""], "", [43.2, 21.6]),
    # A pitch in points.
    (['<a:pPr><a:lnSpc><a:spcPts val="3000"/></a:lnSpc></a:pPr>'] * 3, "", [30, 30]),
    # The spacing of the shape's list style, unless the paragraph says otherwise.
    (["", "", f"<a:pPr>{BEFORE_24}</a:pPr>"], f"<a:lvl1pPr>{AFTER_24}</a:lvl1pPr>", [45.6, 69.6]),
])
def test_paragraph_gaps_and_line_spacing(tmp_path, ppr, lst, steps):
    paras = [para(run(word, BIG), p) for word, p in zip(("one", "two", "three"), ppr)]
    ys = spaced_ys(tmp_path, paras, lst)
    assert [round(b - a, 2) for a, b in zip(ys, ys[1:])] == steps


def test_master_body_style_spacing_sets_the_gaps(tmp_path):
    styles = ('<p:txStyles><p:titleStyle/><p:bodyStyle><a:lvl1pPr>' + AFTER_24 + '<a:defRPr sz="1800"/>'
              '</a:lvl1pPr></p:bodyStyle><p:otherStyle/></p:txStyles>')
    master = slide_xml(sp("Master body", frame=xfrm(40, 100, 600, 400), ph='<p:ph type="body" idx="1"/>',
                          text=["Body"]), root="sldMaster", extra=styles)
    layout = slide_xml(sp("Layout body", frame=xfrm(40, 100, 600, 400), ph='<p:ph type="body" idx="1"/>',
                          text=["Body"]), root="sldLayout")
    body = sp("Body", ph='<p:ph idx="1"/>', geom="", text=[para(run("one")), para(run("two"))])
    _, pages = convert(tmp_path, build_pptx([slide_xml(body)], layouts=[layout], masters=[master], theme=theme_xml()))
    ys = [float(t.get("y")) for t in pages[0].iter(SVG + "text") if "-text-" in (t.get("id") or "")]
    assert round(ys[1] - ys[0], 2) == 21.6 + 24
