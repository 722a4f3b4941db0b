"""PPTX decks built in the tests and converted end to end: the package and its refusals,
slide, layout and master layers with placeholder inheritance and master text styles, shape
text with bullets and wrapping, groups, markup-compatibility branches, backgrounds, the event
budgets, and the ids and page titles the converter writes."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from pptx_builder import build_pptx, slide_xml, sp, theme_xml, xfrm, rels

SVG = "{http://www.w3.org/2000/svg}"


def convert(tmp_path, data, name="deck.pptx", **options):
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [ET.fromstring((out / page["svg"]).read_bytes()) for page in report["pages"]]
    return report, pages


def by_id(page, node_id):
    for element in page.iter():
        if element.get("id") == node_id:
            return element
    return None


def ids(page):
    return [e.get("id") for e in page.iter() if (e.get("id") or "").startswith("pptx-")]


def text_of(element):
    return "".join(t.text or "" for t in element.iter(SVG + "tspan"))


def error_of(tmp_path, data, **options):
    with pytest.raises(ValueError) as info:
        convert(tmp_path, data, **options)
    return str(info.value)


# ---- package and presentation part ----

def test_slide_size_and_one_page_per_slide_in_list_order(tmp_path):
    slides = [slide_xml(sp(f"S{i}", frame=xfrm(10, 10, 100, 40), text=[f"slide {i}"])) for i in range(3)]
    pres = ('<?xml version="1.0"?><p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><p:sldIdLst>'
            '<p:sldId id="1" r:id="rId12"/><p:sldId id="2"/><p:sldId id="3" r:id="rId10"/><p:sldId id="4" r:id="rId11"/>'
            '</p:sldIdLst><p:sldSz cx="12192000" cy="6858000"/></p:presentation>')
    report, pages = convert(tmp_path, build_pptx(slides, presentation=pres))
    assert report["page_count"] == 3
    assert [p["width_points"] for p in report["pages"]] == [960.0] * 3
    assert [p["height_points"] for p in report["pages"]] == [540.0] * 3
    assert [page.find(SVG + "title").text for page in pages] == ["slide 2", "slide 0", "slide 1"]
    assert by_id(pages[0], "pptx-slide-1-1-text-1-1") is not None


def test_default_slide_size_without_sldsz(tmp_path):
    pres = ('<p:presentation xmlns:p="p" xmlns:r="r"><p:sldIdLst><p:sldId r:id="rId10"/></p:sldIdLst></p:presentation>')
    report, _ = convert(tmp_path, build_pptx([slide_xml()], presentation=pres))
    assert (report["pages"][0]["width_points"], report["pages"][0]["height_points"]) == (720.0, 540.0)


@pytest.mark.parametrize("case,message", [
    ("missing", "PPTX is missing ppt/presentation.xml"),
    ("external", "PPTX slide relationship rId10 is missing or external"),
    ("compound", "encrypted or legacy binary Office documents are unsupported; access controls are not bypassed"),
])
def test_refusals(tmp_path, case, message):
    if case == "missing":
        import io, zipfile
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w") as z:
            z.writestr("ppt/slides/slide1.xml", slide_xml())
        data = buf.getvalue()
    elif case == "external":
        data = build_pptx([slide_xml()], extra_parts={"ppt/_rels/presentation.xml.rels": rels(
            [("rId10", "slide", "http://example.com/slide.xml", True)])})
    else:
        data = bytes([0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1]) + b"\0" * 504
    assert message in error_of(tmp_path, data)


def test_slide_count_is_checked_against_max_pages_before_drawing(tmp_path):
    data = build_pptx([slide_xml(), slide_xml(), slide_xml()])
    assert convert(tmp_path, data, max_pages=3)[0]["page_count"] == 3
    message = error_of(tmp_path / "b", data, max_pages=2) if (tmp_path / "b").mkdir() is None else ""
    assert "PPTX contains 3 slides; maximum is 2" in message
    assert not (tmp_path / "b" / "out" / "page-0001.svg").exists()


def test_event_budgets(tmp_path):
    slide = slide_xml(sp("A", frame=xfrm(0, 0, 10, 10), fill='<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>'))
    data = build_pptx([slide])
    # The presentation's relationship part is the first XML read.
    assert "relationship XML for ppt/presentation.xml exceeds 0 events" in error_of(tmp_path, data, max_xml_events=0)
    # Find the exact event count of the slide part: it passes at that budget and fails one below.
    import xml.dom.pulldom  # noqa: F401  (only the count matters; computed by bisection below)
    low, high = 1, 2000
    while low < high:
        mid = (low + high) // 2
        try:
            d = tmp_path / f"b{mid}"
            d.mkdir()
            convert(d, data, max_xml_events=mid)
            high = mid
        except ValueError:
            low = mid + 1
    d = tmp_path / "last"
    d.mkdir()
    message = error_of(d, data, max_xml_events=low - 1)
    assert message.endswith(f"exceeds {low - 1} XML events") or "event limit exceeded" in message


def test_slide_budget_messages_name_the_slide_pass(tmp_path):
    # The presentation and relationship parts are tiny; a slide of many elements runs out in
    # the slide reader's own pass.
    many = "".join(sp(f"S{i}", frame=xfrm(i, i, 5, 5)) for i in range(40))
    data = build_pptx([slide_xml(many)])
    message = error_of(tmp_path, data, max_xml_events=200)
    assert "slide 1 background exceeds 200 XML events" in message
    # A slide that overrides its colour map is read for it first.
    data = build_pptx([slide_xml(many, extra="<p:clrMapOvr><a:overrideClrMapping bg1=\"dk1\"/></p:clrMapOvr>")])
    (tmp_path / "map").mkdir()
    message = error_of(tmp_path / "map", data, max_xml_events=200)
    assert "slide 1 colour map exceeds 200 XML events" in message


# ---- layers, placeholders and text styles ----

MASTER_STYLES = (
    '<p:txStyles><p:titleStyle><a:lvl1pPr algn="ctr"><a:defRPr sz="4400" b="1"><a:solidFill>'
    '<a:schemeClr val="accent2"/></a:solidFill><a:latin typeface="+mj-lt"/></a:defRPr></a:lvl1pPr></p:titleStyle>'
    '<p:bodyStyle><a:lvl1pPr marL="228600"><a:buChar char="&#8226;"/><a:defRPr sz="2800"/></a:lvl1pPr>'
    '<a:lvl2pPr marL="685800"><a:buChar char="-"/><a:defRPr sz="2400"/></a:lvl2pPr></p:bodyStyle>'
    '<p:otherStyle><a:lvl1pPr><a:defRPr sz="1800"/></a:lvl1pPr></p:otherStyle></p:txStyles>')


def title_deck(slide_background="", slide_attrs="", layout_attrs=""):
    master = slide_xml(
        sp("Master title", frame=xfrm(36, 20, 648, 90), ph='<p:ph type="title"/>', text=["Click to edit"],
           body_pr='<a:bodyPr anchor="ctr"/>')
        + sp("Master body", frame=xfrm(36, 130, 648, 350), ph='<p:ph type="body" idx="1"/>', text=["Body prompt"])
        + sp("Logo", frame=xfrm(650, 500, 50, 20), fill='<a:solidFill><a:srgbClr val="00FF00"/></a:solidFill>'),
        root="sldMaster", background='<p:bgPr><a:solidFill><a:srgbClr val="EEEEEE"/></a:solidFill></p:bgPr>',
        extra=MASTER_STYLES)
    layout = slide_xml(
        sp("Layout title", frame=xfrm(36, 150, 648, 100), ph='<p:ph type="ctrTitle"/>', text=["Layout prompt"])
        + sp("Layout subtitle", frame=xfrm(100, 300, 500, 60), ph='<p:ph type="subTitle" idx="1"/>', text=["Sub"])
        + sp("Deco", frame=xfrm(0, 520, 720, 4), fill='<a:solidFill><a:srgbClr val="0000FF"/></a:solidFill>'),
        root="sldLayout", attrs=layout_attrs,
        background='<p:bgPr><a:solidFill><a:srgbClr val="DDDDDD"/></a:solidFill></p:bgPr>')
    slide = slide_xml(
        sp("Title 1", ph='<p:ph type="ctrTitle"/>', geom="", text=["Quarterly review"])
        + sp("Subtitle 2", ph='<p:ph type="subTitle" idx="1"/>', geom="", text=["Numbers and plans"]),
        background=slide_background, attrs=slide_attrs)
    layout2 = slide_xml(sp("Plain title", ph='<p:ph type="title"/>', text=["Prompt"]), root="sldLayout")
    slide2 = slide_xml(sp("Title", ph='<p:ph type="title" idx="7"/>', text=["Second"]))
    return build_pptx([slide, slide2], layouts=[layout, layout2], masters=[master], theme=theme_xml(),
                      slide_layout=[0, 1])


def test_title_slide_inherits_geometry_and_text_styles(tmp_path):
    report, [page, second] = convert(tmp_path, title_deck())
    assert page.find(SVG + "title").text == "Quarterly review"
    # The slide's ctrTitle takes the layout's ctrTitle frame; its text takes the title style
    # of the master: 44 pt bold accent2, centred, in the theme's major font.
    title = by_id(page, "pptx-slide-1-1-text-1-1")
    assert title.get("text-anchor") == "middle"
    assert float(title.get("x")) == pytest.approx(36 + 648 / 2)
    # The layout's ctrTitle finds no ctrTitle on the master and takes the master title's
    # centred anchor: its one line (1.2 em) is centred between the insets.
    assert float(title.get("y")) == pytest.approx(150 + 3.6 + (100 - 7.2 - 1.2 * 44) / 2 + 1.2 * 44 - 0.2 * 44)
    # A title whose idx the layout lacks falls back to "type:title": the layout's title took
    # the master's geometry and centred anchor, and the slide inherits both.
    # Its "idx:" key reads the body list of the text styles (28 pt, bulleted); the page title
    # skips the bullet.
    title2 = by_id(second, "pptx-slide-2-1-text-1-2")
    assert float(title2.get("y")) == pytest.approx(20 + 3.6 + (90 - 7.2 - 1.2 * 28) / 2 + 1.2 * 28 - 0.2 * 28)
    assert second.find(SVG + "title").text == "Second"
    span = title.find(SVG + "tspan")
    assert (span.get("font-size"), span.get("font-weight"), span.get("fill")) == ("44", "700", "#ED7D31")
    assert span.get("font-family") == "'Calibri Light', Calibri, Carlito, sans-serif"
    # The subtitle takes the layout's own idx:1 frame; an idx key reads the body list.
    sub = by_id(page, "pptx-slide-1-2-text-1-2")
    # The level's marL without an indent puts the bullet where the text would start: the
    # first line's text follows the bullet (its width in the text's face, Calibri's 0.35 em,
    # and a quarter em).
    assert float(sub.get("x")) == pytest.approx(100 + 7.2 + 18 + 0.35 * 28 + 0.25 * 28)
    assert sub.find(SVG + "tspan").get("font-size") == "28"
    assert by_id(page, "pptx-slide-1-2-bullet-1-1").find(SVG + "tspan").text == "\u2022"
    # Placeholder prompts of master and layout are dropped; their other shapes stay, behind
    # the slide's, under the slide's chosen background.
    order = ids(page)
    assert "pptx-master-1-3" in order and "pptx-layout-1-3" in order
    assert not any(i.startswith("pptx-master-1-1") or i.startswith("pptx-layout-1-1") for i in order)
    assert order[0] == "pptx-layout-1-background"
    assert by_id(second, "pptx-master-2-background") is not None
    assert order.index("pptx-master-1-3") < order.index("pptx-layout-1-3") < order.index("pptx-slide-1-1-text-1-1")
    assert by_id(page, "pptx-layout-1-background").get("fill") == "#DDDDDD"
    assert report["warnings"] == []


@pytest.mark.parametrize("slide_attrs,layout_attrs,expect_master,expect_layout", [
    ("", "", True, True),
    (' showMasterSp="0"', "", False, False),
    ("", ' showMasterSp="0"', False, True),
    (' showMasterSp="false"', "", True, True),
])
def test_show_master_shapes(tmp_path, slide_attrs, layout_attrs, expect_master, expect_layout):
    _, [page, _] = convert(tmp_path, title_deck(slide_attrs=slide_attrs, layout_attrs=layout_attrs))
    order = ids(page)
    assert ("pptx-master-1-3" in order) == expect_master
    assert ("pptx-layout-1-3" in order) == expect_layout
    backgrounds = [i for i in order if i.endswith("-background")]
    assert backgrounds == (["pptx-layout-1-background"] if expect_layout else [])


def test_slide_background_wins_and_gradient_backgrounds(tmp_path):
    bg = ('<p:bgPr><a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="112233"/></a:gs><a:gs pos="100000">'
          '<a:srgbClr val="445566"/></a:gs></a:gsLst><a:lin ang="0"/></a:gradFill></p:bgPr>')
    _, [page, _] = convert(tmp_path, title_deck(slide_background=bg))
    order = ids(page)
    assert [i for i in order if i.endswith("background")] == ["pptx-slide-1-background"]
    node = by_id(page, "pptx-slide-1-background")
    assert node.get("d") == "M 0 0 H 720 V 540 H 0 Z"
    assert node.get("fill").startswith("url(#")


def test_slide_without_layout_has_only_its_own_layer(tmp_path):
    slide = slide_xml(sp("T", ph='<p:ph type="title"/>', text=["Orphan"]))
    report, [page] = convert(tmp_path, build_pptx([slide]))
    assert ids(page) == []
    assert report["warnings"] == ["shape T has no explicit transform; placeholder inheritance is pending"]


def test_zero_sized_footer_placeholders_get_their_default_place(tmp_path):
    slide = slide_xml(sp("Footer", ph='<p:ph type="ftr"/>', text=["Confidential"])
                      + sp("Empty title", ph='<p:ph type="title"/>', text=[" "])
                      + sp("Zero", frame=xfrm(5, 5, 0, 10), text=["x"]))
    report, [page] = convert(tmp_path, build_pptx([slide]))
    footer = by_id(page, "pptx-slide-1-1-text-1-1")
    assert float(footer.get("x")) == pytest.approx(18 + 7.2)
    # A single-spaced line is 1.2 em, its baseline 0.2 em above its foot.
    assert float(footer.get("y")) == pytest.approx(540 - 24 + 3.6 + 1.2 * 12 - 0.2 * 12)
    assert report["pages"][0]["warnings"] == [
        "shape Zero has a zero-sized transform and no placeholder geometry to fall back on"]


# ---- text ----

def para(runs, ppr=""):
    return f"<a:p>{ppr}" + "".join(f'<a:r><a:rPr lang="en-US"{a}/><a:t>{t}</a:t></a:r>' for t, a in runs) + "</a:p>"


def test_bullets_levels_wrapping_and_ids(tmp_path):
    body = [
        para([("alpha beta gamma delta epsilon zeta eta theta", ' sz="1800"')], '<a:pPr marL="342900" indent="-342900">'
             '<a:buChar char="&#8226;"/></a:pPr>'),
        '<a:p><a:endParaRPr lang="en-US"/></a:p>',
        para([("second", "")], '<a:pPr lvl="1" algn="r"/>'),
        para([("centred", ""), (" tail", ' b="1"')], '<a:pPr algn="ctr"><a:buChar char="*"/></a:pPr>'),
    ]
    slide = slide_xml(sp("Body", frame=xfrm(100, 100, 200, 300), text=body, body_pr="<a:bodyPr/>"))
    _, [page] = convert(tmp_path, build_pptx([slide]))
    order = [i for i in ids(page) if i.startswith("pptx-slide-1-1-")]
    assert order[:2] == ["pptx-slide-1-1-bullet-1-1", "pptx-slide-1-1-text-1-2"]
    texts = [i for i in order if "-text-1-" in i]
    assert len(texts) >= 2  # wrapped within 200 - 14.4 - 27 points
    bullet = by_id(page, "pptx-slide-1-1-bullet-1-1")
    assert float(bullet.get("x")) == pytest.approx(107.2)  # marL + indent = 0
    first = by_id(page, "pptx-slide-1-1-text-1-2")
    assert float(first.get("x")) == pytest.approx(107.2 + 27)
    assert float(first.get("y")) == pytest.approx(100 + 3.6 + 1.2 * 18 - 0.2 * 18)
    n = len(texts) + 1
    second = by_id(page, f"pptx-slide-1-1-text-3-{n + 1}")
    assert second.get("text-anchor") == "end" and float(second.get("x")) == pytest.approx(300 - 7.2)
    # 18-point lines advance 21.6 (1.2 em), the empty paragraph takes one 12-point line (14.4)
    # and the 12-point line's baseline stands 12 below its top.
    assert float(second.get("y")) == pytest.approx(float(first.get("y")) - 18 + 21.6 * len(texts) + 14.4 + 12)
    # A centred paragraph's bullet goes in front of its text, and the two are centred as one.
    mark = by_id(page, f"pptx-slide-1-1-bullet-4-{n + 2}")
    centred = by_id(page, f"pptx-slide-1-1-text-4-{n + 3}")
    assert centred.get("text-anchor") == "middle" and float(centred.get("x")) > 200
    assert [s.text for s in centred.iter(SVG + "tspan")] == ["centred", " tail"]
    lead_in = 2 * (float(centred.get("x")) - 200)
    assert text_of(mark) == "*" and mark.get("text-anchor") in (None, "start")
    assert float(mark.get("x")) < 200 - lead_in / 2
    assert float(mark.get("y")) == pytest.approx(float(centred.get("y")))


def test_line_breaks_fields_and_entities(tmp_path):
    body = ['<a:p><a:r><a:t>one</a:t></a:r><a:br/><a:r><a:t>two &amp; three</a:t></a:r>'
            '<a:fld id="{1}" type="slidenum"><a:rPr/><a:t>&#8249;#&#8250;</a:t></a:fld>'
            '<a:fld id="{2}" type="datetime1"><a:t>1/1/2024</a:t></a:fld></a:p>']
    slides = [slide_xml(), slide_xml(sp("Box", frame=xfrm(0, 0, 600, 100), text=body))]
    _, pages = convert(tmp_path, build_pptx(slides))
    lines = [text_of(e) for e in pages[1].iter(SVG + "text")]
    assert lines == ["one", "two & three21/1/2024"]


def test_line_break_with_run_properties_breaks_like_the_empty_form(tmp_path):
    # Presentation writers give breaks run properties; their colour styles nothing.
    body = ['<a:p><a:r><a:t>one</a:t></a:r><a:br><a:rPr lang="en-US" sz="4000" dirty="0"><a:solidFill>'
            '<a:srgbClr val="FF0000"/></a:solidFill></a:rPr></a:br><a:r><a:t>two</a:t></a:r></a:p>']
    slides = [slide_xml(sp("Box", frame=xfrm(0, 0, 600, 100), text=body))]
    _, pages = convert(tmp_path, build_pptx(slides))
    lines = [text_of(e) for e in pages[0].iter(SVG + "text")]
    assert lines == ["one", "two"]
    assert "FF0000" not in ET.tostring(pages[0], encoding="unicode").upper()


def test_invalid_slide_text_is_refused(tmp_path):
    slide = slide_xml(sp("Box", frame=xfrm(0, 0, 100, 100), text=["ok"])).encode().replace(b"ok", b"o\xffk")
    assert "invalid slide text: 1 byte at offset 1 forms no character" in error_of(tmp_path, build_pptx([slide]))


def test_text_box_override_keeps_a_long_paragraph_on_one_line(tmp_path):
    words = " ".join(["word"] * 40)
    shape = sp("Box", frame=xfrm(0, 0, 100, 100), text=[words]).replace(
        "</p:spPr>", "</p:spPr>" + '<p:txXfrm><a:off x="0" y="0"/><a:ext cx="1270000" cy="1270000"/></p:txXfrm>')
    _, [page] = convert(tmp_path, build_pptx([slide_xml(shape)]))
    assert len(list(page.iter(SVG + "text"))) == 1


# ---- groups and markup compatibility ----

def group(inner, off=(0, 0), ext=(20, 20), ch_off=(0, 0), ch_ext=(40, 40), rot=None, flip=""):
    r = f' rot="{rot}"' if rot is not None else ""
    return (f'<p:grpSp><p:nvGrpSpPr><p:cNvPr id="9" name="G"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>'
            f'<a:xfrm{r}{flip}><a:off x="{off[0] * 12700}" y="{off[1] * 12700}"/><a:ext cx="{ext[0] * 12700}" '
            f'cy="{ext[1] * 12700}"/><a:chOff x="{ch_off[0] * 12700}" y="{ch_off[1] * 12700}"/>'
            f'<a:chExt cx="{ch_ext[0] * 12700}" cy="{ch_ext[1] * 12700}"/></a:xfrm></p:grpSpPr>{inner}</p:grpSp>')


RED = '<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>'


@pytest.mark.parametrize("kwargs,matrix", [
    ({"off": (1, 0)}, "matrix(0.5 0 0 0.5 1 0)"),
    ({"off": (100, 0), "ext": (40, 40)}, "matrix(1 0 0 1 100 0)"),
    ({"ext": (40, 40), "flip": ' flipH="1"'}, "matrix(-1 0 0 1 40 0)"),
    ({"ext": (40, 40), "rot": 5400000}, "matrix(0 1 -1 0 40 0)"),
])
def test_group_frames_map_child_space(tmp_path, kwargs, matrix):
    slide = slide_xml(group(sp("Child", frame=xfrm(0, 0, 40, 40), fill=RED), **kwargs)
                      + sp("Outside", frame=xfrm(0, 0, 10, 10), fill=RED))
    _, [page] = convert(tmp_path, build_pptx([slide]))
    assert by_id(page, "pptx-slide-1-1").get("transform") == matrix
    assert by_id(page, "pptx-slide-1-2").get("transform") == "matrix(1 0 0 1 0 0)"


def test_nested_groups_compose_and_depth_is_bounded(tmp_path):
    inner = group(sp("C", frame=xfrm(10, 10, 5, 5), fill=RED), ext=(80, 80), ch_ext=(40, 40))
    slide = slide_xml(group(inner, off=(100, 0), ext=(100, 100), ch_ext=(100, 100)))
    _, [page] = convert(tmp_path, build_pptx([slide]))
    assert by_id(page, "pptx-slide-1-1").get("transform") == "matrix(2 0 0 2 100 0)"
    deep = sp("C", frame=xfrm(0, 0, 5, 5), fill=RED)
    for _ in range(70):
        deep = group(deep)
    assert "slide 1 nests groups more than 64 levels deep" in error_of(tmp_path / "d" if (tmp_path / "d").mkdir()
                                                                          is None else tmp_path,
                                                                          build_pptx([slide_xml(deep)]))


def alternate(requires, choice, fallback):
    return (f'<mc:AlternateContent><mc:Choice{requires}>{choice}</mc:Choice>'
            f'<mc:Fallback>{fallback}</mc:Fallback></mc:AlternateContent>')


@pytest.mark.parametrize("requires,taken", [
    (' Requires="p14"', "fallback"),
    (' Requires="asvg"', "choice"),
    (' Requires="  asvg   asvg "', "choice"),
    (' Requires="asvg p14"', "fallback"),
    (' Requires="asvg,p14"', "fallback"),
    ("", "fallback"),
])
def test_alternate_content_branches(tmp_path, requires, taken):
    choice = sp("Choice", frame=xfrm(0, 0, 200, 50), fill=RED, text=["choice"])
    fallback = sp("Fallback", frame=xfrm(0, 0, 200, 50), fill=RED, text=["fallback"])
    slide = slide_xml(alternate(requires, choice, fallback) + sp("After", frame=xfrm(0, 0, 5, 5), fill=RED))
    _, [page] = convert(tmp_path, build_pptx([slide]))
    assert page.find(SVG + "title").text == taken
    assert by_id(page, "pptx-slide-1-2") is not None and by_id(page, "pptx-slide-1-3") is None


def test_nested_alternate_content_in_a_skipped_branch_stays_skipped(tmp_path):
    inner = alternate(' Requires="asvg"', sp("Inner", frame=xfrm(0, 0, 200, 50), fill=RED, text=["inner"]), "")
    slide = slide_xml(alternate(' Requires="p14"', inner, sp("F", frame=xfrm(0, 0, 200, 50), fill=RED, text=["outer"])))
    _, [page] = convert(tmp_path, build_pptx([slide]))
    assert [text_of(t) for t in page.iter(SVG + "text")] == ["outer"]


def test_ids_count_pictures_connectors_and_shapes(tmp_path):
    pic = ('<p:pic><p:nvPicPr><p:cNvPr id="3" name="Pic"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>'
           '<a:blip r:embed="rId5"/></p:blipFill><p:spPr>' + xfrm(0, 0, 10, 10) + "</p:spPr></p:pic>")
    cxn = ('<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="4" name="Line"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr><p:spPr>'
           + xfrm(10, 20, 100, 0) + "</p:spPr></p:cxnSp>")
    slides = [slide_xml(), slide_xml(pic + sp("S", frame=xfrm(0, 0, 5, 5), fill=RED) + cxn)]
    _, pages = convert(tmp_path, build_pptx(slides))
    assert ids(pages[1]) == ["pptx-slide-2-2", "pptx-slide-2-3"]
    line = by_id(pages[1], "pptx-slide-2-3")
    assert (line.get("d"), line.get("stroke"), line.get("stroke-width")) == ("M 10 20 L 110 20", "#000000", "1")


def test_autofit_scales_text_and_line_spacing(tmp_path):
    body = [para([("one", ' sz="2000"')]), para([("two", ' sz="2000"')])]
    shape = sp("Fit", frame=xfrm(0, 0, 400, 100), text=body,
               body_pr='<a:bodyPr tIns="0"><a:normAutofit fontScale="50000" lnSpcReduction="20000"/></a:bodyPr>')
    _, [page] = convert(tmp_path, build_pptx([slide_xml(shape)]))
    first = by_id(page, "pptx-slide-1-1-text-1-1")
    second = by_id(page, "pptx-slide-1-1-text-2-2")
    assert first.find(SVG + "tspan").get("font-size") == "10"
    # 10-point lines of 1.2 em less a fifth: 9.6 apart, the baseline 2 points above the foot.
    assert float(first.get("y")) == pytest.approx(1.2 * 10 * 0.8 - 0.2 * 10)
    assert float(second.get("y")) - float(first.get("y")) == pytest.approx(1.2 * 10 * 0.8)


DARK_MASTER_MAP = ('<p:clrMap bg1="dk1" tx1="lt1" bg2="dk2" tx2="lt2" accent1="accent1" accent2="accent2" '
                   'accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" '
                   'folHlink="folHlink"/>')
LIGHT_OVERRIDE = ('<p:clrMapOvr><a:overrideClrMapping bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" '
                  'accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" '
                  'hlink="hlink" folHlink="folHlink"/></p:clrMapOvr>')
SCHEME_BG = '<p:bgPr><a:solidFill><a:schemeClr val="bg1"/></a:solidFill><a:effectLst/></p:bgPr>'


def background_fill(page):
    node = [e for e in page.iter() if (e.get("id") or "").endswith("-background")][0]
    return node.get("fill")


@pytest.mark.parametrize("layout_override, slide_override, fill", [
    # The master's map alone: bg1 is dk1, the dark background.
    (False, False, "#000000"),
    # A layout's or a slide's override maps bg1 back to lt1: the inherited master background
    # follows it, as the slide's shapes do.
    (True, False, "#FFFFFF"),
    (False, True, "#FFFFFF"),
    (True, True, "#FFFFFF"),
])
def test_inherited_background_follows_the_colour_map_override(tmp_path, layout_override, slide_override, fill):
    master = slide_xml("", root="sldMaster", background=SCHEME_BG, extra=DARK_MASTER_MAP)
    layout = slide_xml("", root="sldLayout", extra=LIGHT_OVERRIDE if layout_override else "")
    text = sp("Text", frame=xfrm(36, 36, 300, 60), text=["Dark text"], fill="")
    slide = slide_xml(text, extra=LIGHT_OVERRIDE if slide_override else "")
    data = build_pptx([slide], layouts=[layout], masters=[master], theme=theme_xml())
    _, [page] = convert(tmp_path, data)
    assert background_fill(page) == fill
