"""Capitals and line pitch of presentation text as the presentation applications draw it:
`cap` from the run, the shape's list style, the layout's placeholder and the master's text
styles; single lines of 1.2 times their largest font, whatever the face, with the baseline
0.2 em above the line's foot, a:lnSpc shares of that pitch, and anchored text placed by its
measured height; lines break at the faces' widths; links and underlined runs are underlined;
a layout's placeholder stands on the master's of its own type."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from pptx_builder import build_pptx, slide_xml, sp, theme_xml, xfrm

SVG = "{http://www.w3.org/2000/svg}"
BODY_PR = '<a:bodyPr lIns="0" tIns="0" rIns="0" bIns="0"/>'


def convert(tmp_path, data):
    source = tmp_path / "deck.pptx"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    return [ET.parse(out / p["svg"]).getroot() for p in report["pages"]]


def text_nodes(page):
    return [t for t in page.iter(SVG + "text") if "-text-" in (t.get("id") or "")]


def runs(node):
    return [(s.text or "", float(s.get("font-size"))) for s in node.iter(SVG + "tspan")]


def para(text, rpr="", ppr=""):
    return f'<a:p>{ppr}<a:r><a:rPr lang="en-US"{rpr}/><a:t>{text}</a:t></a:r></a:p>'


LEVEL_CAPS = '<a:lstStyle><a:lvl1pPr><a:defRPr cap="{}"/></a:lvl1pPr></a:lstStyle>'
TITLE_CAPS = ('<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz="3200" cap="all"/></a:lvl1pPr></p:titleStyle>'
              "<p:bodyStyle/><p:otherStyle/></p:txStyles>")


def caps_deck(source):
    """One title placeholder reading "methods" whose capitals come from `source`."""
    rpr, lst, layout_lst, styles = "", "", "", ""
    if source == "run":
        rpr = ' cap="all"'
    elif source == "run small":
        rpr = ' cap="small"'
    elif source == "shape list style":
        lst = LEVEL_CAPS.format("all")
    elif source == "layout":
        layout_lst = LEVEL_CAPS.format("all")
    elif source == "master":
        styles = TITLE_CAPS
    elif source == "run none over master":
        rpr, styles = ' cap="none"', TITLE_CAPS
    title = sp("Title", frame=xfrm(40, 40, 600, 80), ph='<p:ph type="title"/>', text=[para("methods Quick", rpr)],
               body_pr=BODY_PR)
    if lst:
        title = title.replace("<a:lstStyle/>", lst)
    layout_title = sp("Layout title", frame=xfrm(40, 40, 600, 80), ph='<p:ph type="title"/>', text=["T"])
    if layout_lst:
        layout_title = layout_title.replace("<a:lstStyle/>", layout_lst)
    master = slide_xml(sp("Master title", frame=xfrm(40, 40, 600, 80), ph='<p:ph type="title"/>', text=["T"]),
                       root="sldMaster", extra=styles)
    return build_pptx([slide_xml(title)], layouts=[slide_xml(layout_title, root="sldLayout")], masters=[master],
                      theme=theme_xml())


# (where cap is written, the runs drawn): every source gives capitals; small capitals draw
# the small letters as capitals of 0.8 of the size; a run's cap="none" wins over the master.
CAPS = [
    ("run", [("METHODS QUICK", 12)]),
    ("shape list style", [("METHODS QUICK", 12)]),
    ("layout", [("METHODS QUICK", 12)]),
    ("master", [("METHODS QUICK", 32)]),
    ("run small", [("METHODS ", 9.6), ("Q", 12), ("UICK", 9.6)]),
    ("run none over master", [("methods Quick", 32)]),
]


@pytest.mark.parametrize("source,drawn", CAPS, ids=[c[0] for c in CAPS])
def test_cap_is_applied_from_every_source(tmp_path, source, drawn):
    [page] = convert(tmp_path, caps_deck(source))
    [node] = text_nodes(page)
    assert runs(node) == drawn
    assert page.find(SVG + "title").text == "".join(t for t, _ in drawn)


def pitch_deck(paras, anchor="t", height=300):
    body_pr = f'<a:bodyPr anchor="{anchor}" lIns="0" tIns="0" rIns="0" bIns="0"/>'
    return build_pptx([slide_xml(sp("Body", frame=xfrm(50, 50, 400, height), text=paras, body_pr=body_pr))],
                      theme=theme_xml())


def face_para(text, face, size=2000, ppr=""):
    return (f'<a:p>{ppr}<a:r><a:rPr lang="en-US" sz="{size}"><a:latin typeface="{face}"/></a:rPr>'
            f"<a:t>{text}</a:t></a:r></a:p>")


def baselines(tmp_path, paras, **kw):
    [page] = convert(tmp_path, pitch_deck(paras, **kw))
    return [round(float(t.get("y")), 3) for t in text_nodes(page)]


SPC = '<a:pPr><a:lnSpc><a:{}/></a:lnSpc></a:pPr>'

# (paragraphs, the baselines): LibreOffice 7.4 prints these decks at the same places (its
# lines of 20-point Liberation Sans, Liberation Serif, Liberation Mono and Carlito all step
# 24.0 points at 100 %; 150 % steps 36.0 and lowers the first line by the extra 12).
PITCH = [
    ([face_para(f"Line {i}", "Liberation Sans") for i in range(4)], [70, 94, 118, 142]),
    ([face_para(f"Line {i}", "Carlito") for i in range(2)], [70, 94]),
    ([face_para(f"Line {i}", "Liberation Mono") for i in range(2)], [70, 94]),
    ([face_para(f"Serif {i}", "Liberation Serif", ppr=SPC.format('spcPct val="150000"')) for i in range(3)],
     [82, 118, 154]),
    ([face_para(f"Tight {i}", "Liberation Sans", ppr=SPC.format('spcPct val="90000"')) for i in range(2)],
     [67.6, 89.2]),
    ([face_para(f"Exact {i}", "Liberation Sans", ppr=SPC.format('spcPts val="3000"')) for i in range(2)], [76, 106]),
    ([face_para("Big", "Liberation Sans", 4000), face_para("small", "Liberation Sans", 1000)], [90, 108]),
]


@pytest.mark.parametrize("paras,ys", PITCH, ids=["sans", "carlito", "mono", "serif150", "pct90", "points", "mixed"])
def test_lines_step_by_their_pitch(tmp_path, paras, ys):
    assert baselines(tmp_path, paras) == pytest.approx(ys)


# (anchor, the baselines of two 20-point lines in a 100-point box at y = 50): the two lines
# are 48 points tall, centred (26 above and below) or ending at the foot.
ANCHORS = [("t", [70, 94]), ("ctr", [96, 120]), ("b", [122, 146])]


@pytest.mark.parametrize("anchor,ys", ANCHORS, ids=[a for a, _ in ANCHORS])
def test_anchored_text_is_placed_by_its_height(tmp_path, anchor, ys):
    paras = [face_para(f"Line {i}", "Liberation Sans") for i in range(2)]
    assert baselines(tmp_path, paras, anchor=anchor, height=100) == pytest.approx(ys)


def test_layout_placeholder_stands_on_the_masters_of_its_type(tmp_path):
    """A layout's second body text (idx 2, top-anchored) is no kin of a master's centred date
    placeholder that happens to have idx 2: the slide's text starts at the box's top."""
    master = slide_xml(sp("Body", frame=xfrm(40, 100, 600, 300), ph='<p:ph type="body" idx="1"/>', text=["B"])
                       + sp("Date", frame=xfrm(40, 500, 200, 30), ph='<p:ph type="dt" idx="2"/>', text=["D"],
                            body_pr='<a:bodyPr anchor="ctr"/>'), root="sldMaster")
    layout = slide_xml(sp("Caption", frame=xfrm(40, 80, 240, 280), ph='<p:ph type="body" sz="half" idx="2"/>',
                          text=["C"]), root="sldLayout")
    slide = slide_xml(sp("Text", ph='<p:ph type="body" sz="half" idx="2"/>', geom="",
                         text=[para("caption text", ' sz="1000"')]))
    [page] = convert(tmp_path, build_pptx([slide], layouts=[layout], masters=[master], theme=theme_xml()))
    [node] = text_nodes(page)
    assert float(node.get("y")) == pytest.approx(80 + 3.6 + 1.2 * 10 - 0.2 * 10)


# (face, lines): two words of five figures at 20 points in a 108-point box: Calibri's figures
# (0.507 em, its space 0.226 em) fit on one line, Arial's (0.556 em) do not.
FACES = [("Calibri", 1), ("Carlito", 1), ("Arial", 2), ("Liberation Sans", 2)]


@pytest.mark.parametrize("face,lines", FACES, ids=[f for f, _ in FACES])
def test_lines_break_at_the_faces_widths(tmp_path, face, lines):
    shape = sp("Box", frame=xfrm(50, 50, 108, 100), text=[face_para("00000 00000", face)], body_pr=BODY_PR)
    [page] = convert(tmp_path, build_pptx([slide_xml(shape)], theme=theme_xml()))
    assert len(text_nodes(page)) == lines


LINK = '<a:hlinkClick r:id="rId2"/>'

# (run properties, the underline drawn: its colour or None): a link is underlined in the
# theme's hyperlink colour (0563C1 here) unless its run says u="none"; u="sng" underlines in
# the run's colour.
UNDERLINES = [
    ("", '<a:solidFill><a:srgbClr val="C00000"/></a:solidFill>', None),
    (' u="sng"', "", "#000000"),
    ("", LINK, "#0563C1"),
    (' u="none"', LINK, None),
]


@pytest.mark.parametrize("attrs,children,colour", UNDERLINES, ids=["plain", "single", "link", "link-none"])
def test_links_and_underlined_runs_are_underlined(tmp_path, attrs, children, colour):
    body = ('<a:p><a:r><a:rPr lang="en-US"/><a:t>Read the </a:t></a:r>'
            f'<a:r><a:rPr lang="en-US" sz="1800"{attrs}>{children}</a:rPr><a:t>manual</a:t></a:r>'
            '<a:r><a:rPr lang="en-US"/><a:t> first.</a:t></a:r></a:p>')
    shape = sp("Body", frame=xfrm(50, 50, 400, 100), text=[body], body_pr=BODY_PR)
    deck = build_pptx([slide_xml(shape)], theme=theme_xml(),
                      slide_rels={0: [("rId2", "hyperlink", "https://example.org/manual", True)]})
    [page] = convert(tmp_path, deck)
    rules = [p for p in page.iter(SVG + "path") if "-underline-" in (p.get("id") or "")]
    if colour is None:
        assert rules == []
        return
    [rule] = rules
    assert rule.get("stroke") == colour and rule.get("data-content-kind") == "text-decoration"
    [node] = text_nodes(page)
    assert rule.get("id") == node.get("id") + "-underline-1"
    # Under "manual" only: from the end of "Read the " to the end of the run, below the baseline.
    x0, y, x1 = (float(v) for v in rule.get("d").replace("M", "").replace("H", "").split())
    assert 50 < x0 < x1 < 400 and y == pytest.approx(float(node.get("y")) + 0.12 * 18)
