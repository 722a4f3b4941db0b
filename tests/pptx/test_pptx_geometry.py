"""Shape geometry of PPTX slides converted end to end: preset shapes with their adjust
values and exact path texts, custom geometry with guides and arcs, the approximation
notices, and rotation."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from pptx_builder import build_pptx, slide_xml, sp, xfrm

SVG = "{http://www.w3.org/2000/svg}"
RED = '<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>'


def shape_path(tmp_path, geom, frame=(10, 20, 300, 200), rot=None, name="S"):
    slide = slide_xml(sp(name, frame=xfrm(*frame, rot=rot), geom=geom, fill=RED))
    tmp_path.mkdir(exist_ok=True)
    source = tmp_path / "deck.pptx"
    source.write_bytes(build_pptx([slide]))
    report = json.loads(_native._convert_json(str(source), str(tmp_path / "out")))
    page = ET.fromstring((tmp_path / "out" / "page-0001.svg").read_bytes())
    node = next(e for e in page.iter(SVG + "path") if e.get("id") == "pptx-slide-1-1")
    return node, report["pages"][0]["warnings"]


def preset(name, adjust=None):
    gds = "".join(f'<a:gd name="{k}" fmla="val {v}"/>' for k, v in (adjust or {}).items())
    return f'<a:prstGeom prst="{name}"><a:avLst>{gds}</a:avLst></a:prstGeom>'


BOX = (10, 20, 300, 200)
UNIT = (0, 0, 100, 100)

PRESETS = [
    ("rect", {}, (10, 20, 100, 50), "M 10 20 H 110 V 70 H 10 Z"),
    ("flowChartProcess", {}, (10, 20, 100, 50), "M 10 20 H 110 V 70 H 10 Z"),
    ("line", {}, BOX, "M 10 20 L 310 220"),
    ("ellipse", {}, UNIT, "M 0 50 A 50 50 0 1 0 100 50 A 50 50 0 1 0 0 50 Z"),
    ("donut", {"adj": 5}, UNIT, "M 0 50 A 50 50 0 1 0 100 50 A 50 50 0 1 0 0 50 Z "
                                "M 78 50 A 28 28 0 1 1 22 50 A 28 28 0 1 1 78 50 Z"),
    ("arc", {}, UNIT, "M 50 0 A 50 50 0 0 1 100 50"),
    ("arc", {"adj1": 0, "adj2": 16200000}, UNIT, "M 100 50 A 50 50 0 1 1 50 0"),
    ("roundRect", {"adj": 50000}, BOX, "M 30 20 H 290 A 20 20 0 0 1 310 40 V 200 A 20 20 0 0 1 290 220 H 30 "
                                       "A 20 20 0 0 1 10 200 V 40 A 20 20 0 0 1 30 20 Z"),
    ("diamond", {}, UNIT, "M 50 0 L 100 50 L 50 100 L 0 50 Z"),
    ("flowChartDecision", {}, UNIT, "M 50 0 L 100 50 L 50 100 L 0 50 Z"),
    ("triangle", {}, UNIT, "M 50 0 L 100 100 L 0 100 Z"),
    ("flowChartExtract", {}, UNIT, "M 50 0 L 100 100 L 0 100 Z"),
    ("rtTriangle", {}, UNIT, "M 0 0 L 100 100 L 0 100 Z"),
    ("trapezoid", {}, UNIT, "M 20 0 L 80 0 L 100 100 L 0 100 Z"),
    ("parallelogram", {}, UNIT, "M 20 0 L 100 0 L 80 100 L 0 100 Z"),
    ("chevron", {}, UNIT, "M 0 0 L 72 0 L 100 50 L 72 100 L 0 100 L 28 50 Z"),
    ("corner", {"adj1": 150000}, UNIT, "M 0 0 L 100 0 L 100 72 L 100 72 L 100 100 L 0 100 Z"),
    ("snip2SameRect", {}, UNIT, "M 18 0 L 82 0 L 100 18 L 100 100 L 0 100 L 0 18 Z"),
    ("rightBracket", {}, UNIT, "M 0 0 H 100 V 100 H 0"),
    ("flowChartCollate", {}, UNIT, "M 0 0 H 100 L 0 100 H 100 Z"),
    ("leftArrow", {}, (0, 0, 100, 50), "M 100 37.5 L 38 37.5 L 38 50 L 0 25 L 38 0 L 38 12.5 L 100 12.5 Z"),
    ("rightArrow", {}, (0, 0, 100, 50), "M 0 12.5 L 62 12.5 L 62 0 L 100 25 L 62 50 L 62 37.5 L 0 37.5 Z"),
    ("downArrow", {}, UNIT, "M 75 0 L 75 62 L 100 62 L 50 100 L 0 62 L 25 62 L 25 0 Z"),
    ("homePlate", {}, BOX, "M 10 20 L 235 20 L 310 120 L 235 220 L 10 220 Z"),
    ("round1Rect", {}, BOX, "M 30 20 H 310  V 220  H 10  V 40 A 20 20 0 0 1 30 20 Z"),
    ("round2SameRect", {}, BOX, "M 30 20 H 290 A 20 20 0 0 1 310 40 V 220  H 10  V 40 A 20 20 0 0 1 30 20 Z"),
    ("bentConnector3", {}, BOX, "M 10 20 L 160 20 L 160 220 L 310 220"),
    # Connectors follow the preset definitions: adjust values may route outside the frame
    # (a bend at 150% lies right of it), bentConnector2 is one elbow, 4 and 5 open polylines.
    ("bentConnector3", {"adj1": 150000}, BOX, "M 10 20 L 460 20 L 460 220 L 310 220"),
    ("bentConnector3", {"adj1": -20000}, BOX, "M 10 20 L -50 20 L -50 220 L 310 220"),
    ("bentConnector2", {"adj1": 0}, BOX, "M 10 20 L 310 20 L 310 220"),
    ("bentConnector4", {}, UNIT, "M 0 0 L 50 0 L 50 50 L 100 50 L 100 100"),
    ("bentConnector4", {"adj1": 120000, "adj2": 25000}, UNIT, "M 0 0 L 120 0 L 120 25 L 100 25 L 100 100"),
    ("bentConnector5", {"adj1": 20000, "adj2": 40000, "adj3": 80000}, UNIT,
     "M 0 0 L 20 0 L 20 40 L 80 40 L 80 100 L 100 100"),
    ("curvedConnector2", {}, UNIT, "M 0 0 C 50 0 100 50 100 100"),
    ("curvedConnector3", {"adj1": 25000}, UNIT, "M 0 0 C 12.5 0 25 25 25 50 C 25 75 62.5 100 100 100"),
    ("curvedConnector4", {}, UNIT, "M 0 0 C 25 0 50 12.5 50 25 C 50 37.5 62.5 50 75 50 C 87.5 50 100 75 100 100"),
    ("curvedConnector5", {}, UNIT,
     "M 0 0 C 25 0 50 12.5 50 25 C 50 37.5 50 50 50 50 C 50 50 50 62.5 50 75 C 50 87.5 75 100 100 100"),
    ("plus", {}, UNIT, "M 35 0 L 65 0 L 65 35 L 100 35 L 100 65 L 65 65 L 65 100 L 35 100 L 35 65 L 0 65 "
                       "L 0 35 L 35 35 Z"),
    ("leftBracket", {}, UNIT, "M 100 0 H 0 V 100 H 100"),
    ("bracketPair", {"adj": 90000}, UNIT, "M 50 0 H 0 V 100 H 50 M 50 0 H 100 V 100 H 50"),
    ("flowChartDelay", {}, UNIT, "M 0 0 H 52 A 48 50 0 0 1 52 100 H 0 Z"),
    ("moon", {"adj": 100000}, UNIT, "M 58 0 A 50 50 0 1 0 58 100 A 90 53 0 0 1 58 0 Z"),
    ("hexagon", {}, UNIT, "M 100 50 L 75 93.30127 L 25 93.30127 L 0 50 L 25 6.69873 L 75 6.69873 Z"),
    ("cube", {}, UNIT, "M 0 17.33328 L 17.33328 0 H 100 V 82.66672 L 82.66672 100 H 0 Z M 0 17.33328 H 82.66672 "
                       "L 100 0 M 82.66672 17.33328 V 100"),
]


@pytest.mark.parametrize("name,adjust,frame,path", PRESETS, ids=[f"{p[0]}-{i}" for i, p in enumerate(PRESETS)])
def test_preset_paths(tmp_path, name, adjust, frame, path):
    node, warnings = shape_path(tmp_path, preset(name, adjust), frame)
    assert node.get("d") == path
    assert warnings == []


def test_wedge_rect_callout_tip(tmp_path):
    node, _ = shape_path(tmp_path, preset("wedgeRectCallout"))
    assert " L 97.501 245 L " in node.get("d")
    node, _ = shape_path(tmp_path / "b", preset("wedgeRectCallout", {"adj1": 70000, "adj2": 10000}))
    # The tip replaces the first right-edge vertex.
    assert node.get("d").split(" L ")[6] == "370 140"


def test_unrecognised_and_empty_presets(tmp_path):
    node, warnings = shape_path(tmp_path, preset("heart"), (10, 20, 100, 50), name="Heart 3")
    assert node.get("d") == "M 10 20 H 110 V 70 H 10 Z"
    assert warnings == ["preset geometry Heart 3 (heart) is approximated by its bounding box"]
    node, warnings = shape_path(tmp_path / "b", "", (10, 20, 100, 50))
    assert node.get("d") == "M 10 20 H 110 V 70 H 10 Z" and warnings == []


def test_rotation_turns_about_the_box_centre(tmp_path):
    node, _ = shape_path(tmp_path, preset("rect"), (0, 0, 100, 50), rot=5400000)
    assert node.get("transform") == "matrix(0 1 -1 0 75 -25)"


def custom(paths, guides=""):
    return f'<a:custGeom><a:avLst/><a:gdLst>{guides}</a:gdLst><a:pathLst>{paths}</a:pathLst></a:custGeom>'


def pt(x, y):
    return f'<a:pt x="{x}" y="{y}"/>'


SQUARE = (f'<a:path w="21600" h="21600"><a:moveTo>{pt(0, 0)}</a:moveTo><a:lnTo>{pt(21600, 0)}</a:lnTo>'
          f"<a:lnTo>{pt(21600, 21600)}</a:lnTo><a:close/></a:path>")
# Without w and h a path is in the shape's own extent in EMU (100 x 50 points here).
SQUARE_IN_EMU = (f"<a:path><a:moveTo>{pt(0, 0)}</a:moveTo><a:lnTo>{pt(1270000, 0)}</a:lnTo>"
                 f"<a:lnTo>{pt(1270000, 635000)}</a:lnTo><a:close/></a:path>")

CUSTOM = [
    ("square", custom(SQUARE), (10, 20, 100, 50), "M 10 20 L 110 20 L 110 70 Z"),
    ("square without a path size", custom(SQUARE_IN_EMU), (10, 20, 100, 50), "M 10 20 L 110 20 L 110 70 Z"),
    ("two paths", custom(f'<a:path w="10" h="10"><a:moveTo>{pt(0, 0)}</a:moveTo><a:lnTo>{pt(1, 1)}</a:lnTo></a:path>'
                         f'<a:path w="10" h="10"><a:moveTo>{pt(2, 2)}</a:moveTo><a:lnTo>{pt(3, 3)}</a:lnTo></a:path>'),
     (0, 0, 10, 10), "M 0 0 L 1 1 M 2 2 L 3 3"),
    ("starts with a line", custom(f'<a:path w="10" h="10"><a:lnTo>{pt(5, 5)}</a:lnTo></a:path>'), (0, 0, 10, 10),
     "L 5 5"),
    ("guides", custom(f'<a:path w="100" h="100"><a:moveTo>{pt("g1", "t")}</a:moveTo><a:lnTo>{pt("g2", "vc")}</a:lnTo>'
                      f'<a:lnTo>{pt("wd4", "hd2")}</a:lnTo></a:path>',
                      '<a:gd name="g1" fmla="*/ w 1 2"/><a:gd name="g2" fmla="+- g1 g3 0"/>'
                      '<a:gd name="g3" fmla="pin 0 40 10"/><a:gd name="w" fmla="val 7"/>'),
     (0, 0, 100, 100), "M 50 0 L 60 50 L 25 50"),
    ("full circle arc", custom(f'<a:path w="100" h="100"><a:moveTo>{pt(100, 50)}</a:moveTo>'
                               '<a:arcTo wR="50" hR="50" stAng="0" swAng="21600000"/></a:path>'),
     (0, 0, 100, 100), "M 100 50 A 50 50 0 0 1 0 50 A 50 50 0 0 1 100 50"),
    ("negative swing", custom(f'<a:path w="100" h="100"><a:moveTo>{pt(100, 50)}</a:moveTo>'
                              '<a:arcTo wR="50" hR="50" stAng="0" swAng="-16200000"/></a:path>'),
     (0, 0, 100, 100), "M 100 50 A 50 50 0 1 0 50 100"),
    ("zero radius arc skipped", custom(f'<a:path w="100" h="100"><a:moveTo>{pt(0, 0)}</a:moveTo>'
                                       f'<a:arcTo wR="0" hR="50" stAng="0" swAng="5400000"/><a:lnTo>{pt(10, 0)}</a:lnTo>'
                                       '</a:path>'), (0, 0, 100, 100), "M 0 0 L 10 0"),
    ("curves", custom(f'<a:path w="10" h="10"><a:moveTo>{pt(0, 0)}</a:moveTo><a:cubicBezTo>{pt(1, 1)}{pt(2, 2)}'
                      f'{pt(3, 3)}{pt(9, 9)}</a:cubicBezTo><a:quadBezTo>{pt(4, 4)}{pt(5, 5)}</a:quadBezTo></a:path>'),
     (0, 0, 10, 10), "M 0 0 C 1 1 2 2 3 3 Q 4 4 5 5"),
]


@pytest.mark.parametrize("label,geom,frame,path", CUSTOM, ids=[c[0] for c in CUSTOM])
def test_custom_geometry(tmp_path, label, geom, frame, path):
    node, warnings = shape_path(tmp_path, geom, frame)
    assert node.get("d") == path
    assert warnings == []


@pytest.mark.parametrize("geom", [
    custom("<a:path><a:moveTo/></a:path>"),
    custom('<a:path><a:arcTo wR="5" hR="5" stAng="0" swAng="60"/></a:path>'),
    custom(f"<a:path><a:moveTo>{pt('ga', 0)}</a:moveTo></a:path>",
           '<a:gd name="ga" fmla="val gb"/><a:gd name="gb" fmla="val ga"/>'),
    custom(f"<a:path><a:moveTo>{pt('nothing', 0)}</a:moveTo></a:path>"),
    custom(f"<a:path><a:moveTo>{pt('a', 0)}</a:moveTo></a:path>", '<a:gd name="a" fmla="?: 0 1"/>'),
    custom(""),
], ids=["moveTo without point", "arc first", "cycle", "unknown name", "missing branch", "no paths"])
def test_custom_geometry_that_cannot_be_drawn_is_its_box(tmp_path, geom):
    node, warnings = shape_path(tmp_path, geom, (10, 20, 100, 50), name="Freeform 4")
    assert node.get("d") == "M 10 20 H 110 V 70 H 10 Z"
    assert warnings == ["custom geometry Freeform 4 is approximated by its bounding box"]


def test_guide_chains_stop_at_their_depth_limit(tmp_path):
    def chain(n):
        gds = '<a:gd name="g0" fmla="val 5"/>' + "".join(f'<a:gd name="g{i}" fmla="+- g{i - 1} 0 0"/>'
                                                         for i in range(1, n + 1))
        return custom(f'<a:path w="10" h="10"><a:moveTo>{pt(f"g{n}", 0)}</a:moveTo></a:path>', gds)
    node, warnings = shape_path(tmp_path, chain(31), (0, 0, 10, 10))
    assert node.get("d") == "M 5 0" and warnings == []
    node, warnings = shape_path(tmp_path / "b", chain(40), (0, 0, 10, 10))
    assert warnings == ["custom geometry S is approximated by its bounding box"]
    # A wide fan of guides that each use the next one twice is evaluated in linear time.
    gds = '<a:gd name="f0" fmla="val 1"/>' + "".join(f'<a:gd name="f{i}" fmla="+- f{i - 1} f{i - 1} 0"/>'
                                                     for i in range(1, 31))
    node, _ = shape_path(tmp_path / "c", custom(f'<a:path w="1" h="1"><a:moveTo>{pt("f30", "0")}</a:moveTo></a:path>',
                                                gds), (0, 0, 1, 1))
    assert node.get("d") == f"M {2 ** 30} 0"
