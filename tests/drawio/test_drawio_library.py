"""draw.io stencil-library shapes painted from fixed geometry: for every family the exact part
outlines of a vertex at the origin, the style values that are read, bounded or defaulted, the
cell paint each part takes, the capped repetitions, and the fallbacks to the rectangle."""

import itertools
import json
import re

import pytest

from lanternquill import _native

LIBRARY_SHAPES = [
    "smileyFace", "mxgraph.ios.iPin", "mxgraph.c4.person", "mxgraph.ios.iBgMap", "mxgraph.ios7ui.icon",
    "mxgraph.gmdl.player", "mxgraph.ios.iLocBar", "mxgraph.networks.bus", "mxgraph.ios7ui.appBar",
    "mxgraph.ios7ui.slider", "mxgraph.sysml.actFinal", "mxgraph.ios.iBgStriped", "mxgraph.archimate3.tech",
    "mxgraph.bootstrap.image", "mxgraph.mockup.misc.pin", "mxgraph.archimate3.actor", "mxgraph.bootstrap.rating",
    "mxgraph.rackGeneral.plate", "mxgraph.android.statusBar", "mxgraph.infographic.banner",
    "mxgraph.ios7ui.pageControl", "mxgraph.ios7ui.downloadBar", "mxgraph.ios7ui.onOffButton",
    "mxgraph.archimate3.service", "mxgraph.eip.messageChannel", "mxgraph.mockup.misc.rating",
    "mxgraph.ios7ui.actionDialog", "mxgraph.mockup.forms.spinner", "mxgraph.bootstrap.radioButton",
    "mxgraph.rackGeneral.neatPatch", "mxgraph.eip.deadLetterChannel", "mxgraph.infographic.shadedCube",
    "mxgraph.archimate3.application", "mxgraph.infographic.pyramidStep", "mxgraph.rackGeneral.rackCabinet3",
    "mxgraph.mockup.containers.window", "mxgraph.mockup.graphics.pieChart", "mxgraph.infographic.shadedPyramid",
    "mxgraph.infographic.shadedTriangle", "mxgraph.mockup.forms.checkboxGroup", "mxgraph.mockup.containers.userMale",
    "mxgraph.lean_mapping.truck_shipment", "mxgraph.mockup.graphics.columnChart",
    "mxgraph.mockup.navigation.scrollBar", "mxgraph.bootstrap.leftButtonStriped",
    "mxgraph.infographic.bannerSingleFold", "mxgraph.infographic.circularCallout2",
    "mxgraph.mockup.containers.videoPlayer", "mxgraph.mockup.containers.browserWindow",
    "mxgraph.electrical.logic_gates.logic_gate",
]

LIBRARY_WARNING = ("drawio shape '{}' comes from a shape library; pass that library's stencil file to draw it, or a "
                   "placeholder rectangle with its label is used instead")


_CASES = itertools.count()


def vertex(cell_id, style, x=0, y=0, w=200, h=100):
    return (f'<mxCell id="{cell_id}" value="" style="{style}" vertex="1" parent="1">'
            f'<mxGeometry x="{x}" y="{y}" width="{w}" height="{h}" as="geometry"/></mxCell>')


def convert_cells(tmp_path, *cells):
    text = ('<mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/>' + "".join(cells)
            + "</root></mxGraphModel>")
    folder = tmp_path / f"case-{next(_CASES)}"
    folder.mkdir()
    source = folder / "library.drawio"
    source.write_text(text, encoding="utf-8")
    out = folder / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    [page] = report["pages"]
    return report, (out / page["svg"]).read_text(encoding="utf-8")


def paths(svg):
    found = []
    for tag in re.findall(r"<path\b[^>]*>", svg):
        attrs = dict(re.findall(r'\b([a-z-]+)="([^"]*)"', tag))
        found.append(attrs)
    return found


def parts_of(svg, cell_id):
    prefix = f"drawio-{cell_id}-part-"
    parts = [p for p in paths(svg) if p.get("id", "").startswith(prefix)]
    assert [p["id"] for p in parts] == [f"{prefix}{n}" for n in range(1, len(parts) + 1)]
    return parts


def paint(tmp_path, shape, style="", w=200, h=100):
    """The parts of one library vertex at the origin, with the report."""
    report, svg = convert_cells(tmp_path, vertex("7", f"shape={shape};{style}", w=w, h=h))
    return parts_of(svg, "7"), report, svg


# ---- Every library shape, and names in other letter cases -----------------------------------

def test_every_library_shape_paints_its_parts_without_a_fallback(tmp_path):
    styles = {"mxgraph.networks2.icon": "network2bgFillColor=#3366FF"}
    names = LIBRARY_SHAPES + ["mxgraph.networks2.icon"]
    cells = [vertex(f"c{i}", f"shape={name};{styles.get(name, '')}", x=0, y=120 * i) for i, name in enumerate(names)]
    report, svg = convert_cells(tmp_path, *cells)
    assert report["warnings"] == []
    all_ids = {p["id"] for p in paths(svg)}
    for i, name in enumerate(names):
        assert parts_of(svg, f"c{i}"), name
        assert f"drawio-c{i}" not in all_ids, f"{name} fell back to the rectangle"


# The one library name whose lower-cased form is also a shape-kind alias: it resolves and is
# painted by the named painter without the unresolved-name warning.
CASE_EXEMPT = {"mxgraph.infographic.shadedCube"}


@pytest.mark.parametrize("name", [n for n in LIBRARY_SHAPES if n not in CASE_EXEMPT])
def test_a_library_name_in_another_letter_case_is_the_rectangle_with_a_warning(tmp_path, name):
    head, dot, last = name.rpartition(".")
    other = head + dot + last.swapcase()
    parts, report, svg = paint(tmp_path, other)
    assert parts == []
    [outline] = [p for p in paths(svg) if p["id"] == "drawio-7"]
    assert outline["d"] == "M 0 0 H 200 V 100 H 0 Z"
    if other.startswith("mxgraph."):
        assert report["warnings"] == [LIBRARY_WARNING.format(other)]
    else:
        assert report["warnings"] == [f"drawio shape '{other}' is not drawn; a placeholder rectangle with its label "
                                      "is used instead"]


@pytest.mark.parametrize("shape, style, w, h", [
    # No usable pie value: the pie chart answers false.
    ("mxgraph.mockup.graphics.pieChart", "parts=0,-5,abc", 200, 100),
    # A cabinet whose numbering column leaves no width.
    ("mxgraph.rackGeneral.rackCabinet3", "", 20, 190),
])
def test_branches_that_paint_nothing_leave_the_cell_to_the_rectangle(tmp_path, shape, style, w, h):
    parts, report, svg = paint(tmp_path, shape, style, w, h)
    assert parts == []
    assert [p["id"] for p in paths(svg)] == ["drawio-7"]
    assert report["warnings"] == [LIBRARY_WARNING.format(shape)]


# ---- Exact outlines per family ---------------------------------------------------------------
# Each case: shape, extra style, size, {part number: path data}, total number of parts.

IOS = [
    ("mxgraph.ios.iLocBar", "", (200, 100), {
        1: "M 0 2.5 A 2.5 2.5 0 0 1 2.5 0 L 197.5 0 A 2.5 2.5 0 0 1 200 2.5 L 200 90 A 2.5 2.5 0 0 1 197.5 92.5 "
           "L 161.5 92.5 L 154 100 L 146.5 92.5 L 2.5 92.5 A 2.5 2.5 0 0 1 0 90 Z",
        2: "M 80 22 L 130 50 L 80 78"}, 2),
    ("mxgraph.ios.iLocBar", "pointerPos=top;barPos=150", (200, 100), {
        1: "M 0 10 A 2.5 2.5 0 0 1 2.5 7.5 L 182.5 7.5 L 190 0 L 197.5 7.5 L 197.5 7.5 A 2.5 2.5 0 0 1 200 10 "
           "L 200 97.5 A 2.5 2.5 0 0 1 197.5 100 L 2.5 100 A 2.5 2.5 0 0 1 0 97.5 Z"}, 2),
    ("mxgraph.ios.iLocBar", "pointerPos=Top;barPos=-5", (200, 100), {
        1: "M 0 2.5 A 2.5 2.5 0 0 1 2.5 0 L 197.5 0 A 2.5 2.5 0 0 1 200 2.5 L 200 90 A 2.5 2.5 0 0 1 197.5 92.5 "
           "L 17.5 92.5 L 10 100 L 2.5 92.5 L 2.5 92.5 A 2.5 2.5 0 0 1 0 90 Z"}, 2),
    ("mxgraph.ios.iLocBar", "barPos=x", (100, 40), {
        1: "M 0 2.5 A 2.5 2.5 0 0 1 2.5 0 L 97.5 0 A 2.5 2.5 0 0 1 100 2.5 L 100 30 A 2.5 2.5 0 0 1 97.5 32.5 "
           "L 81.5 32.5 L 74 40 L 66.5 32.5 L 2.5 32.5 A 2.5 2.5 0 0 1 0 30 Z"}, 2),
    ("mxgraph.ios.iBgMap", "", (200, 100), {1: "M 0 0 H 200 V 100 H 0 Z", 3: "M 0 0 H 200 V 100 H 0 Z"}, 3),
    ("mxgraph.ios.iBgStriped", "", (12, 100), {
        1: "M 0 0 H 12 V 100 H 0 Z", 2: "M 5 0 L 5 100 M 10 0 L 10 100", 3: "M 0 0 H 12 V 100 H 0 Z"}, 3),
    ("mxgraph.ios.iPin", "", (200, 100), {
        1: "M 100 40 L 100 100",
        2: "M 0 20 A 100 20 0 1 0 200 20 A 100 20 0 1 0 0 20 Z",
        3: "M 40 14 A 30 6 0 1 0 100 14 A 30 6 0 1 0 40 14 Z"}, 3),
    ("mxgraph.mockup.misc.pin", "", (200, 100), {1: "M 100 40 L 100 100"}, 3),
]

IOS7 = [
    ("mxgraph.ios7ui.actionDialog", "", (200, 100), {
        1: "M 0 0 H 200 V 100 H 0 Z",
        2: "M 15 10 H 185 A 5 5 0 0 1 190 15 V 40 A 5 5 0 0 1 185 45 H 15 A 5 5 0 0 1 10 40 V 15 A 5 5 0 0 1 15 10 Z",
        3: "M 15 55 H 185 A 5 5 0 0 1 190 60 V 85 A 5 5 0 0 1 185 90 H 15 A 5 5 0 0 1 10 85 V 60 A 5 5 0 0 1 15 55 Z",
    }, 3),
    ("mxgraph.ios7ui.icon", "", (200, 100), {
        1: "M 20 0 H 180 A 20 10 0 0 1 200 10 V 90 A 20 10 0 0 1 180 100 H 20 A 20 10 0 0 1 0 90 V 10 "
           "A 20 10 0 0 1 20 0 Z"}, 1),
    ("mxgraph.ios7ui.pageControl", "", (200, 10), {
        1: "M 0 5 A 5 5 0 1 0 10 5 A 5 5 0 1 0 0 5 Z",
        2: "M 47.5 5 A 5 5 0 1 0 57.5 5 A 5 5 0 1 0 47.5 5 Z",
        3: "M 95 5 A 5 5 0 1 0 105 5 A 5 5 0 1 0 95 5 Z",
        4: "M 142.5 5 A 5 5 0 1 0 152.5 5 A 5 5 0 1 0 142.5 5 Z",
        5: "M 190 5 A 5 5 0 1 0 200 5 A 5 5 0 1 0 190 5 Z"}, 5),
    ("mxgraph.ios7ui.pageControl", "", (200, 4), {1: "M 0 2 A 2 2 0 1 0 4 2 A 2 2 0 1 0 0 2 Z"}, 5),
    ("mxgraph.ios7ui.downloadBar", "barPos=25", (80, 100), {
        1: "M 0 49 H 80 V 51 H 0 Z", 2: "M 0 49 H 20 V 51 H 0 Z"}, 2),
    ("mxgraph.ios7ui.downloadBar", "barPos=abc", (200, 100), {2: "M 0 49 H 160 V 51 H 0 Z"}, 2),
    ("mxgraph.ios7ui.onOffButton", "", (200, 100), {
        1: "M 50 0 H 150 A 50 50 0 0 1 200 50 V 50 A 50 50 0 0 1 150 100 H 50 A 50 50 0 0 1 0 50 V 50 "
           "A 50 50 0 0 1 50 0 Z",
        2: "M 101 50 A 49 49 0 1 0 199 50 A 49 49 0 1 0 101 50 Z"}, 2),
    ("mxgraph.ios7ui.onOffButton", "buttonState=off", (200, 100), {
        2: "M 0 50 A 50 50 0 1 0 100 50 A 50 50 0 1 0 0 50 Z"}, 2),
    ("mxgraph.ios7ui.onOffButton", "buttonState=OFF", (20, 30), {
        1: "M 15 0 H 45 A 15 15 0 0 1 60 15 V 15 A 15 15 0 0 1 45 30 H 15 A 15 15 0 0 1 0 15 V 15 A 15 15 0 0 1 15 0 Z",
        2: "M 31 15 A 14 14 0 1 0 59 15 A 14 14 0 1 0 31 15 Z"}, 2),
    ("mxgraph.ios7ui.onOffButton", "", (200, 1), {2: "M 200 1 A 0 0 0 1 0 200 1 A 0 0 0 1 0 200 1 Z"}, 2),
    ("mxgraph.ios7ui.slider", "", (200, 100), {
        1: "M 0 50 L 200 50", 2: "M 0 50 L 80 50", 3: "M 75 50 A 5 5 0 1 0 85 50 A 5 5 0 1 0 75 50 Z"}, 3),
    ("mxgraph.ios7ui.slider", "barPos=250", (200, 100), {2: "M 0 50 L 200 50"}, 3),
    ("mxgraph.ios7ui.slider", "barPos=-10;handleSize=-4", (200, 100), {
        2: "M 0 50 L 0 50", 3: "M 0 50 A 0 0 0 1 0 0 50 A 0 0 0 1 0 0 50 Z"}, 3),
    ("mxgraph.ios7ui.appBar", "", (200, 100), {
        1: "M 0 0 H 200 V 100 H 0 Z",
        2: "M 5 50 A 1.5 1.5 0 1 0 8 50 A 1.5 1.5 0 1 0 5 50 Z",
        6: "M 21 50 A 1.5 1.5 0 1 0 24 50 A 1.5 1.5 0 1 0 21 50 Z",
        7: "M 54 53 A 1 1 0 1 0 56 53 A 1 1 0 1 0 54 53 Z",
        8: "M 52 51 A 3.5 3.5 0 0 1 59 51",
        9: "M 50 49 A 6 6 0 0 1 62 49",
        10: "M 181 48 L 194 48 L 194 52 L 181 52 Z",
        11: "M 156 47.5 L 164 52.5 L 160 55 L 160 45 L 164 47.5 L 156 52.5",
        12: "M 180 47 L 195 47 L 195 49 L 196.5 49 L 196.5 51 L 195 51 L 195 53 L 180 53 Z"}, 12),
]

MOCKUP_CONTAINERS = [
    ("mxgraph.mockup.containers.window", "", (50, 20), {
        1: "M 0 0 H 90 V 30 H 0 Z",
        2: "M 15 15 A 10 10 0 1 0 35 15 A 10 10 0 1 0 15 15 Z",
        3: "M 40 15 A 10 10 0 1 0 60 15 A 10 10 0 1 0 40 15 Z",
        4: "M 65 15 A 10 10 0 1 0 85 15 A 10 10 0 1 0 65 15 Z",
        5: "M 0 30 L 90 30"}, 5),
    ("mxgraph.mockup.containers.browserWindow", "", (100, 50), {1: "M 0 0 H 260 V 110 H 0 Z"}, 14),
    ("mxgraph.mockup.containers.browserWindow", "", (400, 100), {
        1: "M 0 0 H 400 V 110 H 0 Z",
        4: "M 375 15 A 10 10 0 1 0 395 15 A 10 10 0 1 0 375 15 Z",
        5: "M 0 40 L 30 40 L 30 15 A 5 5 0 0 1 35 10 L 170 10 A 5 5 0 0 1 175 15 L 175 40 L 400 40",
        6: "M 0 110 L 400 110",
        7: "M 100 60 A 5 5 0 0 1 105 55 L 385 55 A 5 5 0 0 1 390 60 L 390 85 A 5 5 0 0 1 385 90 L 105 90 "
           "A 5 5 0 0 1 100 85 Z",
        8: "M 37 17 L 48 17 L 52 21 L 52 35 L 37 35 Z",
        9: "M 48 17 L 48 21 L 52 22",
        10: "M 107 64 L 118 64 L 122 68 L 122 82 L 107 82 Z",
        11: "M 118 64 L 118 68 L 122 69",
        12: "M 12 74 L 22 64 L 22 70 L 32 70 L 32 78 L 22 78 L 22 84 Z",
        13: "M 62 74 L 52 64 L 52 70 L 42 70 L 42 78 L 52 78 L 52 84 Z",
        14: "M 87.6 77.3 A 6 6 0 1 1 85.5 69.04 L 83.9 70.5 L 91.8 72.3 L 90 64.8 L 88.3 66.4 A 9.8 9.8 0 1 0 90.4 80 Z",
    }, 14),
    ("mxgraph.mockup.containers.videoPlayer", "", (200, 100), {
        1: "M 0 0 H 200 V 100 H 0 Z",
        2: "M 0 70 L 44.8 70",
        3: "M 44.8 70 L 200 70",
        4: "M 36.8 70 A 8 8 0 1 0 52.8 70 A 8 8 0 1 0 36.8 70 Z",
        5: "M 40.8 70 A 4 4 0 1 0 48.8 70 A 4 4 0 1 0 40.8 70 Z",
        6: "M 9 80.5 L 18 85 L 9 89.5 Z",
        7: "M 31.5 82 L 34.5 82 L 39 77.5 L 39 92.5 L 34.5 88 L 31.5 88 Z",
        8: "M 42 80.5 A 6 9 0 0 1 42 89.5",
        9: "M 42.75 77.5 A 6.75 10.5 0 0 1 42.75 92.5",
        10: "M 164 82 L 164 79 L 168.5 79",
        11: "M 164 88 L 164 91 L 168.5 91",
        12: "M 188 82 L 188 79 L 183.5 79",
        13: "M 188 88 L 188 91 L 183.5 91"}, 13),
    ("mxgraph.mockup.containers.videoPlayer", "barPos=50", (216, 100), {2: "M 0 70 L 108 70"}, 13),
    ("mxgraph.mockup.containers.videoPlayer", "barPos=120", (216, 100), {2: "M 0 70 L 208 70"}, 13),
    ("mxgraph.mockup.containers.videoPlayer", "barPos=50", (10, 100), {2: "M 0 70 L 8 70"}, 13),
    ("mxgraph.mockup.containers.videoPlayer", "barHeight=500", (200, 100), {
        2: "M 0 0 L 44.8 0", 6: "M 30 35 L 60 50 L 30 65 Z"}, 13),
    ("mxgraph.mockup.containers.videoPlayer", "barHeight=-10", (200, 100), {
        2: "M 0 100 L 44.8 100", 6: "M 0 100 L 0 100 L 0 100 Z"}, 13),
]

MOCKUP_CONTROLS = [
    ("mxgraph.mockup.navigation.scrollBar", "", (200, 100), {
        1: "M 0 0 H 200 V 20 H 0 Z",
        2: "M 20 0 L 20 20",
        3: "M 180 0 L 180 20",
        4: "M 4 10 L 16 4 L 16 16 Z",
        5: "M 196 10 L 184 4 L 184 16 Z",
        6: "M 45 3 H 95 A 5 5 0 0 1 100 8 V 12 A 5 5 0 0 1 95 17 H 45 A 5 5 0 0 1 40 12 V 8 A 5 5 0 0 1 45 3 Z"}, 6),
    ("mxgraph.mockup.navigation.scrollBar", "", (30, 100), {1: "M 0 0 H 40 V 20 H 0 Z", 6: "M 20 3 H 20 V 17 H 20 Z"},
     6),
    ("mxgraph.mockup.navigation.scrollBar", "barPos=50", (300, 100), {
        6: "M 125 3 H 175 A 5 5 0 0 1 180 8 V 12 A 5 5 0 0 1 175 17 H 125 A 5 5 0 0 1 120 12 V 8 "
           "A 5 5 0 0 1 125 3 Z"}, 6),
    ("mxgraph.mockup.navigation.scrollBar", "barPos=100", (300, 100), {
        6: "M 225 3 H 275 A 5 5 0 0 1 280 8 V 12 A 5 5 0 0 1 275 17 H 225 A 5 5 0 0 1 220 12 V 8 "
           "A 5 5 0 0 1 225 3 Z"}, 6),
    ("mxgraph.mockup.forms.spinner", "", (200, 100), {
        1: "M 10 0 H 190 A 10 10 0 0 1 200 10 V 90 A 10 10 0 0 1 190 100 H 10 A 10 10 0 0 1 0 90 V 10 "
           "A 10 10 0 0 1 10 0 Z",
        2: "M 180 0 L 180 100", 3: "M 180 50 L 200 50"}, 3),
    ("mxgraph.mockup.forms.spinner", "spinnerLayout=top", (200, 100), {2: "M 0 20 L 200 20", 3: "M 100 20 L 100 0"},
     3),
    ("mxgraph.mockup.forms.spinner", "spinnerLayout=bottom", (200, 100), {
        2: "M 0 80 L 200 80", 3: "M 100 80 L 100 100"}, 3),
    ("mxgraph.mockup.forms.spinner", "spinnerLayout=left", (200, 100), {2: "M 20 0 L 20 100", 3: "M 20 50 L 0 50"}, 3),
    ("mxgraph.mockup.forms.spinner", "spinnerLayout=Left", (200, 100), {2: "M 180 0 L 180 100"}, 3),
    ("mxgraph.mockup.forms.checkboxGroup", "mainText=+A,B,+C;textSize=10", (200, 30), {
        1: "M 0 0 H 200 V 45 H 0 Z",
        2: "M 7.5 0 H 22.5 V 15 H 7.5 Z",
        3: "M 19.5 3 L 13.5 12 L 11.25 9",
        4: "M 7.5 15 H 22.5 V 30 H 7.5 Z",
        5: "M 7.5 30 H 22.5 V 45 H 7.5 Z",
        6: "M 19.5 33 L 13.5 42 L 11.25 39"}, 6),
    ("mxgraph.mockup.forms.checkboxGroup", "mainText=A, +B;textSize=abc", (200, 100), {
        1: "M 0 0 H 200 V 100 H 0 Z", 2: "M 7.5 17.5 H 22.5 V 32.5 H 7.5 Z",
        3: "M 7.5 67.5 H 22.5 V 82.5 H 7.5 Z"}, 3),
    ("mxgraph.mockup.forms.checkboxGroup", "", (200, 100), {2: "M 7.5 42.5 H 22.5 V 57.5 H 7.5 Z"}, 2),
    ("mxgraph.bootstrap.rating", "grade=2.5;ratingScale=5", (200, 100), {
        1: "M 0 33 L 36.4 33 L 47.5 0 L 58.6 33 L 95 33 L 66 55.1 L 77.5 90 L 47.5 68.4 L 17.5 90 L 29 55.1 Z",
        5: "M 480 33 L 516.4 33 L 527.5 0 L 538.6 33 L 575 33 L 546 55.1 L 557.5 90 L 527.5 68.4 L 497.5 90 "
           "L 509 55.1 Z"}, 5),
    ("mxgraph.mockup.misc.rating", "ratingStyle=heart;grade=1;ratingScale=1", (200, 100), {
        1: "M 51.9 94.7 C 55.8 90.8 77.8 68.2 91.6 54 C 103.9 41.4 103.6 22.9 92.4 11.5 C 81.2 0 63.1 0 51.9 11.5 "
           "C 40.8 0 22.7 0 11.5 11.5 C 3 22.9 0 41.4 12.3 54 Z"}, 1),
    ("mxgraph.bootstrap.rating", "ratingStyle=Heart;grade=7;ratingScale=5", (200, 100), {
        1: "M 0 33 L 36.4 33 L 47.5 0 L 58.6 33 L 95 33 L 66 55.1 L 77.5 90 L 47.5 68.4 L 17.5 90 L 29 55.1 Z"}, 7),
    ("mxgraph.bootstrap.rating", "", (200, 100), {}, 10),
    ("mxgraph.bootstrap.rating", "ratingScale=100", (200, 100), {}, 64),
    ("mxgraph.bootstrap.rating", "grade=1e9;ratingScale=1e9", (200, 100), {}, 64),
    ("mxgraph.bootstrap.rating", "grade=0;ratingScale=0", (200, 100), {}, 0),
    ("mxgraph.bootstrap.leftButtonStriped", "", (100, 20), {
        1: "M 100 0 L 100 20 L 5 20 A 5 5 0 0 1 0 15 L 0 5 A 5 5 0 0 1 5 0 Z",
        2: "M 0 15 L 0 5 L 15 20 L 5 20 Z",
        3: "M 5 0 L 15 0 L 35 20 L 25 20 Z",
        6: "M 65 0 L 75 0 L 95 20 L 85 20 Z",
        7: "M 85 0 L 95 0 L 100 5 L 100 15 Z"}, 7),
    ("mxgraph.bootstrap.leftButtonStriped", "", (100, 60), {
        3: "M 15 0 L 45 0 L 100 55 L 100 60 L 75 60 Z", 4: "M 75 0 L 100 0 L 100 25 Z"}, 4),
    ("mxgraph.bootstrap.leftButtonStriped", "", (200000, 1), {}, 2 + 1024),
    ("mxgraph.bootstrap.image", "", (200, 100), {
        1: "M 10 0 H 190 A 10 10 0 0 1 200 10 V 90 A 10 10 0 0 1 190 100 H 10 A 10 10 0 0 1 0 90 V 10 "
           "A 10 10 0 0 1 10 0 Z",
        2: "M 10 5 H 190 A 5 5 0 0 1 195 10 V 90 A 5 5 0 0 1 190 95 H 10 A 5 5 0 0 1 5 90 V 10 A 5 5 0 0 1 10 5 Z"}, 2),
    ("mxgraph.bootstrap.image", "rSize=30", (20, 20), {2: "M 15 15 H 15 V 15 H 15 Z"}, 2),
    ("mxgraph.bootstrap.radioButton", "", (200, 100), {
        1: "M 0 50 A 100 50 0 1 0 200 50 A 100 50 0 1 0 0 50 Z",
        2: "M 50 50 A 50 25 0 1 0 150 50 A 50 25 0 1 0 50 50 Z"}, 2),
]

MOCKUP_CHARTS = [
    ("mxgraph.mockup.graphics.columnChart", "", (200, 100), {
        1: "M 0 0 H 200 V 100 H 0 Z",
        2: "M 40 25 H 50 V 100 H 40 Z",
        3: "M 90 40 H 100 V 100 H 90 Z",
        4: "M 140 5 H 150 V 100 H 140 Z",
        5: "M 50 15 H 60 V 100 H 50 Z",
        6: "M 100 35 H 110 V 100 H 100 Z",
        7: "M 150 20 H 160 V 100 H 150 Z",
        8: "M 0 0 L 0 100 L 200 100"}, 8),
    ("mxgraph.mockup.graphics.pieChart", "", (200, 100), {
        1: "M 0 50 A 100 50 0 1 0 200 50 A 100 50 0 1 0 0 50 Z",
        2: "M 100 50 L 100 0 A 100 50 0 0 1 186.603 25 Z",
        4: "M 100 50 L 100 100 A 100 50 0 0 1 100 0 Z"}, 4),
    ("mxgraph.mockup.graphics.pieChart", "parts=1,1,2", (200, 100), {
        2: "M 100 50 L 100 0 A 100 50 0 0 1 200 50 Z",
        3: "M 100 50 L 200 50 A 100 50 0 0 1 100 100 Z",
        4: "M 100 50 L 100 100 A 100 50 0 1 1 100 0 Z"}, 4),
    ("mxgraph.mockup.graphics.pieChart", "parts= 3 ", (200, 100), {2: "M 100 50 L 100 0 A 100 50 0 1 1 100 0 Z"}, 2),
    ("mxgraph.mockup.graphics.pieChart", "parts=x,inf,nan,2,,1e400", (200, 100), {
        2: "M 100 50 L 100 0 A 100 50 0 1 1 100 0 Z"}, 2),
    ("mxgraph.mockup.graphics.pieChart", "parts=" + ",".join(["1"] * 100), (200, 100), {}, 1 + 64),
]

INFOGRAPHICS = [
    ("mxgraph.infographic.shadedCube", "", (100, 100), {
        1: "M 50 0 L 100 24.008 L 100 75.992 L 50 100 L 0 75.992 L 0 24.008 Z",
        2: "M 50 48.016 L 100 24.008 L 100 75.992 L 50 100 Z",
        3: "M 50 48.016 L 0 24.008 L 0 75.992 L 50 100 Z"}, 3),
    ("mxgraph.infographic.shadedCube", "isoAngle=200", (100, 100), {
        1: "M 50 0 L 100 50 L 100 50 L 50 100 L 0 50 L 0 50 Z"}, 3),
    ("mxgraph.infographic.shadedCube", "isoAngle=0", (100, 100), {
        1: "M 50 0 L 100 0.016 L 100 99.984 L 50 100 L 0 99.984 L 0 0.016 Z"}, 3),
    ("mxgraph.infographic.circularCallout2", "", (100, 100), {
        1: "M 48 86 A 9.2 9.2 0 0 0 42 78.8 A 40 40 0 0 1 10 40 A 40 40 0 0 1 50 0 A 40 40 0 0 1 90 40 "
           "A 40 40 0 0 1 58 78.8 A 9.2 9.2 0 0 0 52 86 L 52 88 A 6 6 0 0 1 56 94 A 6 6 0 0 1 50 100 "
           "A 6 6 0 0 1 44 94 A 6 6 0 0 1 48 88 Z "
           "M 50 8 A 32 32 0 0 0 18 40 A 32 32 0 0 0 50 72 A 32 32 0 0 0 82 40 A 32 32 0 0 0 50 8 Z "
           "M 50 89.5 A 4.5 4.5 0 0 0 45.5 94 A 4.5 4.5 0 0 0 50 98.5 A 4.5 4.5 0 0 0 54.5 94 "
           "A 4.5 4.5 0 0 0 50 89.5 Z"}, 1),
    ("mxgraph.infographic.circularCallout2", "", (10, 10), {
        1: "M 3 0 A 0 0 0 0 0 5 0 A 0 0 0 0 1 5 0 A 0 0 0 0 1 5 0 A 0 0 0 0 1 5 0 A 0 0 0 0 1 5 0 "
           "A 0 0 0 0 0 7 0 L 7 -2 A 6 6 0 0 1 11 4 A 6 6 0 0 1 5 10 A 6 6 0 0 1 -1 4 A 6 6 0 0 1 3 -2 Z "
           "M 5 0 A 0 0 0 0 0 5 0 A 0 0 0 0 0 5 0 A 0 0 0 0 0 5 0 A 0 0 0 0 0 5 0 Z "
           "M 5 -0.5 A 4.5 4.5 0 0 0 0.5 4 A 4.5 4.5 0 0 0 5 8.5 A 4.5 4.5 0 0 0 9.5 4 A 4.5 4.5 0 0 0 5 -0.5 Z"}, 1),
    ("mxgraph.infographic.circularCallout2", "", (400, 600), {
        1: "M 198 430 A 46 46 0 0 0 160 394 A 200 200 0 0 1 0 200 A 200 200 0 0 1 200 0 "
           "A 200 200 0 0 1 400 200 A 200 200 0 0 1 240 394 A 46 46 0 0 0 202 430 L 202 556 "
           "A 10 10 0 0 0 208 562 A 20 20 0 0 1 220 580 A 20 20 0 0 1 200 600 A 20 20 0 0 1 180 580 "
           "A 20 20 0 0 1 192 562 A 10 10 0 0 0 198 556 Z "
           "M 200 40 A 160 160 0 0 0 40 200 A 160 160 0 0 0 200 360 A 160 160 0 0 0 360 200 "
           "A 160 160 0 0 0 200 40 Z "
           "M 200 565 A 15 15 0 0 0 185 580 A 15 15 0 0 0 200 595 A 15 15 0 0 0 215 580 A 15 15 0 0 0 200 565 Z"}, 1),
    ("mxgraph.infographic.shadedTriangle", "", (200, 100), {
        1: "M 0 100 L 100 0 L 200 100 Z", 2: "M 0 100 L 100 0 L 100 67 Z", 3: "M 200 100 L 100 67 L 100 0 Z",
        4: "M 0 100 L 100 0 L 200 100 Z"}, 4),
    ("mxgraph.infographic.shadedPyramid", "", (200, 100), {
        1: "M 0 40 L 100 0 L 200 40 L 100 100 Z", 2: "M 0 40 L 100 0 L 100 100 Z", 3: "M 200 40 L 100 100 L 100 0 Z",
        4: "M 0 40 L 100 0 L 200 40 L 100 100 Z"}, 4),
    ("mxgraph.infographic.pyramidStep", "", (200, 100), {
        1: "M 0 20 L 100 0 L 200 20 L 200 100 L 0 100 Z", 2: "M 0 20 L 100 0 L 100 100 L 0 100 Z",
        3: "M 200 20 L 200 100 L 100 100 L 100 0 Z"}, 4),
    ("mxgraph.infographic.banner", "dy=10;dx=40;notch=15", (200, 100), {
        1: "M 0 10 L 40 10 L 40 0 L 160 0 L 160 10 L 200 10 L 185 55 L 200 100 L 140 100 L 140 90 L 60 90 "
           "L 60 100 L 0 100 L 15 55 Z",
        2: "M 200 10 L 160 10 L 160 90 L 140 100 L 200 100 L 185 55 Z",
        3: "M 0 10 L 40 10 L 40 90 L 60 100 L 0 100 L 15 55 Z",
        4: "M 160 90 L 140 90 L 140 100 Z",
        5: "M 40 90 L 60 90 L 60 100 Z"}, 5),
    ("mxgraph.infographic.banner", "dy=10;dx=500", (200, 100), {
        1: "M 0 10 L 80 10 L 80 0 L 120 0 L 120 10 L 200 10 L 199.5 55 L 200 100 L 100 100 L 100 90 L 100 90 "
           "L 100 100 L 0 100 L 0.5 55 Z"}, 5),
    ("mxgraph.infographic.banner", "dx=-5", (200, 100), {
        4: "M 200 99.5 L 199 99.5 L 199 100 Z"}, 5),
    ("mxgraph.infographic.bannerSingleFold", "dy=10;dx=40;notch=15", (200, 100), {
        1: "M 0.5 0 L 160 0 L 160 10 L 200 10 L 185 55 L 200 100 L 140 100 L 140 90 L 0.5 90 L 0 45 Z",
        2: "M 200 10 L 160 10 L 160 90 L 140 100 L 200 100 L 185 55 Z",
        3: "M 160 90 L 140 90 L 140 100 Z",
        4: "M 0.5 0 L 160 0 L 160 10 L 200 10 L 185 55 L 200 100 L 140 100 L 140 90 L 0.5 90 L 0 45 Z"}, 4),
    ("mxgraph.infographic.banner", "", (200, 100), {
        1: "M 0 0.5 L 0.5 0.5 L 0.5 0 L 199.5 0 L 199.5 0.5 L 200 0.5 L 199.5 50.25 L 200 100 L 198.5 100 "
           "L 198.5 99.5 L 1.5 99.5 L 1.5 100 L 0 100 L 0.5 50.25 Z"}, 5),
]

NOTATION = [
    ("mxgraph.electrical.logic_gates.logic_gate", "numInputs=3", (200, 90), {
        1: "M 160 45 L 200 45 M 0 15 L 40 15 M 0 45 L 40 45 M 0 75 L 40 75",
        2: "M 40 0 L 100 0 A 60 45 0 0 1 100 90 L 40 90 Z"}, 2),
    ("mxgraph.electrical.logic_gates.logic_gate", "numInputs=2.5", (200, 100), {
        1: "M 160 50 L 200 50 M 0 20 L 40 20 M 0 60 L 40 60"}, 2),
    ("mxgraph.electrical.logic_gates.logic_gate", "numInputs=0;operation=nand", (200, 100), {
        1: "M 160 50 L 200 50 M 0 50 L 46 50", 2: "M 40 0 L 100 0 A 60 50 0 0 1 100 100 L 40 100 Z"}, 2),
    ("mxgraph.electrical.logic_gates.logic_gate", "operation=OR", (200, 100), {
        2: "M 40 0 L 100 0 A 60 50 0 0 1 100 100 L 40 100 Z"}, 2),
    ("mxgraph.electrical.logic_gates.logic_gate", "operation=or;negating=1", (200, 100), {
        1: "M 160 50 L 200 50 M 0 25 L 46 25 M 0 75 L 46 75",
        2: "M 80 0 A 90 83 0 0 1 160 50 A 90 83 0 0 1 80 100 L 30 100 A 120 100 0 0 0 30 0 Z",
        3: "M 160 50 A 10 10 0 1 0 180 50 A 10 10 0 1 0 160 50 Z"}, 3),
    ("mxgraph.electrical.logic_gates.logic_gate", "operation=xor", (200, 100), {
        2: "M 20 0 A 120 100 0 0 1 20 100",
        3: "M 80 0 A 90 83 0 0 1 160 50 A 90 83 0 0 1 80 100 L 30 100 A 120 100 0 0 0 30 0 Z"}, 3),
    ("mxgraph.networks.bus", "", (200, 100), {
        1: "M 8 60 A 12 12 0 0 1 8 40 L 192 40 A 12 12 0 0 1 192 60 Z",
        2: "M 192 40 A 12 12 0 0 1 192 60 A 12 12 0 0 1 192 40 Z"}, 2),
    ("mxgraph.networks.bus", "", (200, 10), {1: "M 8 15 A 12 12 0 0 1 8 -5 L 192 -5 A 12 12 0 0 1 192 15 Z"}, 2),
    ("mxgraph.eip.messageChannel", "", (200, 100), {
        1: "M 8 60 A 12 12 0 0 1 8 40 L 192 40 A 12 12 0 0 1 192 60 Z",
        2: "M 192 40 A 12 12 0 0 1 192 60 A 12 12 0 0 1 192 40 Z"}, 2),
    ("mxgraph.eip.deadLetterChannel", "", (200, 100), {
        3: "M 94 47 L 97 44 L 103 44 L 106 47 L 106 53 L 103 56 L 97 56 L 94 53 Z", 4: "M 96 50 L 104 50"}, 4),
    ("mxgraph.c4.person", "", (60, 300), {
        1: "M 15 15 A 15 15 0 1 0 45 15 A 15 15 0 1 0 15 15 Z",
        2: "M 0 39 A 15 15 0 0 1 15 24 L 45 24 A 15 15 0 0 1 60 39 L 60 285 A 15 15 0 0 1 45 300 L 15 300 "
           "A 15 15 0 0 1 0 285 Z",
        3: "M 15 15 A 15 15 0 1 0 45 15 A 15 15 0 1 0 15 15 Z"}, 3),
    ("mxgraph.lean_mapping.truck_shipment", "", (200, 100), {
        1: "M 0 0 H 120 V 80 H 0 Z", 2: "M 120 35 H 200 V 80 H 120 Z",
        3: "M 30 90 A 20 10 0 1 0 70 90 A 20 10 0 1 0 30 90 Z",
        4: "M 130 90 A 20 10 0 1 0 170 90 A 20 10 0 1 0 130 90 Z"}, 4),
    ("mxgraph.sysml.actFinal", "", (200, 100), {
        1: "M 0 50 A 100 50 0 1 0 200 50 A 100 50 0 1 0 0 50 Z",
        2: "M 5 50 A 95 45 0 1 0 195 50 A 95 45 0 1 0 5 50 Z"}, 2),
    ("mxgraph.sysml.actFinal", "", (8, 6), {2: "M 5 5 A 0 0 0 1 0 5 5 A 0 0 0 1 0 5 5 Z"}, 2),
    ("mxgraph.archimate3.application", "", (200, 100), {1: "M 0 0 H 200 V 100 H 0 Z"}, 1),
    ("mxgraph.archimate3.application", "archiType=oct;appType=serv", (200, 100), {
        1: "M 0 10 L 10 0 L 190 0 L 200 10 L 200 90 L 190 100 L 10 100 L 0 90 Z",
        2: "M 190.5 8 A 4.5 4.5 0 0 1 190.5 17 L 184.5 17 A 4.5 4.5 0 0 1 184.5 8 Z"}, 2),
    ("mxgraph.archimate3.application", "archiType=oct", (100, 15), {1: "M 0 0 H 100 V 15 H 0 Z"}, 1),
    ("mxgraph.archimate3.application", "archiType=rounded;appType=Goal", (200, 100), {
        1: "M 10 0 H 190 A 10 10 0 0 1 200 10 V 90 A 10 10 0 0 1 190 100 H 10 A 10 10 0 0 1 0 90 V 10 "
           "A 10 10 0 0 1 10 0 Z"}, 1),
    ("mxgraph.archimate3.tech", "", (200, 100), {
        1: "M 0 25 L 50 0 L 200 0 L 200 75 L 150 100 L 0 100 Z M 0 25 L 150 25 L 150 100"}, 1),
    ("mxgraph.archimate3.tech", "techType=goal", (200, 100), {
        2: "M 170 22.5 A 7.5 7.5 0 1 0 185 22.5 A 7.5 7.5 0 1 0 170 22.5 Z",
        3: "M 172.25 22.5 A 5.25 5.25 0 1 0 182.75 22.5 A 5.25 5.25 0 1 0 172.25 22.5 Z",
        4: "M 174.5 22.5 A 3 3 0 1 0 180.5 22.5 A 3 3 0 1 0 174.5 22.5 Z"}, 4),
    ("mxgraph.archimate3.tech", "techType=event", (200, 100), {
        2: "M 180.5 18 A 4.5 4.5 0 0 1 180.5 27 L 170 27 L 174.5 22.5 L 170 18 Z"}, 2),
    ("mxgraph.archimate3.service", "", (200, 100), {
        1: "M 150 0 A 50 50 0 0 1 150 100 L 50 100 A 50 50 0 0 1 50 0 Z"}, 1),
    ("mxgraph.archimate3.actor", "", (200, 100), {
        1: "M 40 15 A 60 15 0 1 0 160 15 A 60 15 0 1 0 40 15 Z",
        2: "M 100 30 L 100 75", 3: "M 0 45 L 200 45", 4: "M 0 100 L 100 75 L 200 100"}, 4),
]

DEVICES = [
    ("mxgraph.android.statusBar", "", (200, 100), {
        1: "M 0 0 H 200 V 100 H 0 Z",
        2: "M 163 56 L 163 45 L 164 45 L 164 44 L 168 44 L 168 45 L 169 45 L 169 56 Z "
           "M 148 51 A 3.5 3.5 0 0 0 142 51 M 150 49 A 6 6 0 0 0 140 49"}, 2),
    ("mxgraph.gmdl.player", "", (200, 100), {
        1: "M 0 0 H 200 V 100 H 0 Z", 2: "M 0 0 H 160 V 4 H 0 Z", 3: "M 167 43 H 171 V 57 H 167 Z",
        4: "M 175 43 H 179 V 57 H 175 Z"}, 4),
    ("mxgraph.gmdl.player", "", (200, 3), {1: "M 0 0 H 200 V 3 H 0 Z"}, 1),
    ("mxgraph.gmdl.player", "", (32, 20), {2: "M 0 0 H 25.6 V 4 H 0 Z"}, 2),
    ("smileyFace", "", (300, 60), {
        1: "M 120 30 A 30 30 0 1 0 180 30 A 30 30 0 1 0 120 30 Z",
        2: "M 137 20 A 3 3 0 1 0 143 20 A 3 3 0 1 0 137 20 Z",
        3: "M 157 20 A 3 3 0 1 0 163 20 A 3 3 0 1 0 157 20 Z",
        4: "M 165 34 A 15 15 0 1 1 135 34 L 136.364 34 A 13.636 13.636 0 1 0 163.636 34 Z"}, 4),
    ("smileyFace", "smileyType=sad", (300, 60), {
        4: "M 135 44 A 15 15 0 1 1 165 44 L 163.636 44 A 13.636 13.636 0 1 0 136.364 44 Z"}, 4),
    ("smileyFace", "smileyType=Sad", (300, 60), {
        4: "M 165 34 A 15 15 0 1 1 135 34 L 136.364 34 A 13.636 13.636 0 1 0 163.636 34 Z"}, 4),
    ("smileyFace", "smileyType=neutral", (300, 60), {4: "M 140 44 L 160 44"}, 4),
    ("mxgraph.rackGeneral.plate", "", (200, 100), {
        1: "M 0 0 H 200 V 100 H 0 Z", 2: "M 0 0 H 9 V 100 H 0 Z", 3: "M 191 0 H 200 V 100 H 191 Z",
        4: "M 0 0 H 200 V 100 H 0 Z", 5: "M 9 0 H 191 V 100 H 9 Z"}, 5),
    ("mxgraph.rackGeneral.plate", "", (18, 100), {1: "M 0 0 H 18 V 100 H 0 Z"}, 1),
    ("mxgraph.rackGeneral.neatPatch", "", (200, 100), {1: "M 0 0 H 200 V 100 H 0 Z"}, 1),
    ("mxgraph.rackGeneral.rackCabinet3", "", (200, 190), {
        1: "M 24 0 H 200 V 190 H 24 Z",
        2: "M 24 0 H 200 V 21 H 24 Z",
        3: "M 24 169 H 200 V 190 H 24 Z",
        4: "M 24 21 H 33 V 169 H 24 Z",
        5: "M 191 21 H 200 V 169 H 191 Z",
        6: "M 26.5 10.5 A 3 3 0 1 0 32.5 10.5 A 3 3 0 1 0 26.5 10.5 Z",
        7: "M 191.5 10.5 A 3 3 0 1 0 197.5 10.5 A 3 3 0 1 0 191.5 10.5 Z",
        8: "M 26.5 179.5 A 3 3 0 1 0 32.5 179.5 A 3 3 0 1 0 26.5 179.5 Z",
        9: "M 191.5 179.5 A 3 3 0 1 0 197.5 179.5 A 3 3 0 1 0 191.5 179.5 Z"}, 9),
    ("mxgraph.rackGeneral.rackCabinet3", "", (200, 197), {1: "M 24 0 H 200 V 190 H 24 Z"}, 9),
    ("mxgraph.rackGeneral.rackCabinet3", "", (200, 198), {1: "M 24 0 H 200 V 204.8 H 24 Z"}, 9),
    ("mxgraph.rackGeneral.rackCabinet3", "", (200, 30), {
        1: "M 24 0 H 200 V 42 H 24 Z", 4: "M 24 21 H 33 V 21 H 24 Z"}, 9),
    ("mxgraph.rackGeneral.rackCabinet3", "numDisp=off", (20, 190), {1: "M 0 0 H 20 V 190 H 0 Z"}, 9),
    ("mxgraph.rackGeneral.rackCabinet3", "rackUnitDirLeft=0;textSize=-3;rackUnitSize=0", (200, 52), {
        1: "M 0 0 H 200 V 52 H 0 Z"}, 9),
    ("mxgraph.networks2.icon", "network2bgFillColor=#FF0000", (200, 100), {
        1: "M 7.142 0 H 192.858 A 7.142 3.571 0 0 1 200 3.571 V 96.429 A 7.142 3.571 0 0 1 192.858 100 H 7.142 "
           "A 7.142 3.571 0 0 1 0 96.429 V 3.571 A 7.142 3.571 0 0 1 7.142 0 Z"}, 1),
]


def family_cases(table):
    return [pytest.param(*case, id=f"{case[0].split('.')[-1]}-{i}") for i, case in enumerate(table)]


@pytest.mark.parametrize("shape, style, size, expected, count",
                         family_cases(IOS) + family_cases(IOS7) + family_cases(MOCKUP_CONTAINERS)
                         + family_cases(MOCKUP_CONTROLS) + family_cases(MOCKUP_CHARTS) + family_cases(INFOGRAPHICS)
                         + family_cases(NOTATION) + family_cases(DEVICES))
def test_library_shape_outlines(tmp_path, shape, style, size, expected, count):
    parts, report, svg = paint(tmp_path, shape, style, *size)
    assert len(parts) == count
    for number, d in expected.items():
        assert parts[number - 1]["d"] == d, f"part {number}"
    assert report["warnings"] == []
    assert "drawio-7" not in {p["id"] for p in paths(svg)}


def test_map_background_and_silhouette_are_the_constant_outlines_scaled(tmp_path):
    parts, _, _ = paint(tmp_path, "mxgraph.ios.iBgMap")
    assert parts[1]["d"].startswith("M 0 0 L 23.42 0 L 22.72 4.38 L 19.86 5.4 L 0 4.46 Z M 39.86 0")
    assert parts[1]["d"].endswith("M 45.9 100 L 52.96 97.92 L 59.62 100 Z")
    assert (parts[1]["stroke"], parts[1]["stroke-width"], parts[1]["fill"]) == ("#CCCCCC", "0.5", "none")
    parts, _, _ = paint(tmp_path, "mxgraph.mockup.containers.userMale", "strokeColor2=#123456", w=100, h=100)
    assert parts[0]["d"] == "M 0 0 H 100 V 100 H 0 Z"
    assert parts[1]["d"].startswith("M 50 67.21 C 38.91 67.21 31 56.48 31 39.62")
    assert parts[1]["d"].endswith("M 0 0 L 100 0 L 100 100 L 0 100 Z")
    assert (parts[1]["stroke"], parts[1]["fill"]) == ("#123456", "none")


def test_striped_background_caps_its_lines(tmp_path):
    parts, _, _ = paint(tmp_path, "mxgraph.ios.iBgStriped", w=100000, h=10)
    stripes = parts[1]["d"]
    assert stripes.count("M ") == 2048
    assert stripes.endswith("M 10240 0 L 10240 10")
    narrow, _, _ = paint(tmp_path, "mxgraph.ios.iBgStriped", w=5, h=10)
    assert [p["d"] for p in narrow] == ["M 0 0 H 5 V 10 H 0 Z", "", "M 0 0 H 5 V 10 H 0 Z"]


def test_checkbox_group_draws_at_most_64_boxes(tmp_path):
    text = ",".join(["+x"] * 100)
    parts, _, _ = paint(tmp_path, "mxgraph.mockup.forms.checkboxGroup", f"mainText={text};textSize=10", h=10)
    assert parts[0]["d"] == "M 0 0 H 200 V 1500 H 0 Z"
    assert len(parts) == 1 + 64 * 2


def test_logic_gate_draws_at_most_64_inputs(tmp_path):
    parts, _, _ = paint(tmp_path, "mxgraph.electrical.logic_gates.logic_gate", "numInputs=100")
    assert parts[0]["d"].count("M 0 ") == 64


@pytest.mark.parametrize("style, count", [
    ("parts=" + ",".join(["0"] * 64) + ",5", None),  # the 65th piece is not read
    ("parts=" + ",".join(["0"] * 63) + ",5", 2),
    ("parts=-1,0", None),
    ("parts=", None),
])
def test_pie_reads_only_the_first_64_pieces(tmp_path, style, count):
    parts, report, svg = paint(tmp_path, "mxgraph.mockup.graphics.pieChart", style)
    if count is None:
        assert parts == []
        assert report["warnings"] == [LIBRARY_WARNING.format("mxgraph.mockup.graphics.pieChart")]
    else:
        assert len(parts) == count


@pytest.mark.parametrize("colors, fills", [
    ("#ff0000,none,#0000ff", ["#FF0000", "#0000FF", "#FF0000", "#0000FF"]),
    ("none,,#12,rgb(1,2,3)", ["#FF0000"] * 4),
    (" #abc , Red", ["#ABC", "red", "#ABC", "red"]),
])
def test_pie_slice_colours(tmp_path, colors, fills):
    parts, _, _ = paint(tmp_path, "mxgraph.mockup.graphics.pieChart", f"parts=1,1,1,1;partColors={colors}")
    assert [p["fill"] for p in parts[1:]] == fills


# ---- Cell paint and style colours -----------------------------------------------------------
# Each case: shape, style, size, part number, {attribute: value}.

PAINT = [
    # The cell fill, its opacity and the cell stroke.
    ("mxgraph.ios.iBgMap", "fillColor=#ff0000;opacity=50;strokeWidth=3", (200, 100), 1,
     {"fill": "#FF0000", "fill-opacity": "0.5", "stroke": "#000000", "stroke-width": "3"}),
    ("mxgraph.ios.iBgMap", "fillColor=none;strokeColor=none", (200, 100), 1, {"fill": "none", "stroke": "none"}),
    ("mxgraph.ios.iBgMap", "strokeWidth=-3", (200, 100), 3, {"stroke-width": "0"}),
    # Colour texts read from the style are used as written.
    ("mxgraph.ios.iLocBar", "strokeColor=none;strokeColor2=#abcdef", (200, 100), 2,
     {"stroke": "#abcdef", "stroke-width": "0.5", "fill": "none"}),
    ("mxgraph.ios.iPin", "strokeColor=none", (200, 100), 1, {"stroke": "#666666", "stroke-width": "1.5"}),
    ("mxgraph.ios.iPin", "", (200, 100), 3, {"fill": "#FFFFFF", "fill-opacity": "0.5", "stroke": "none"}),
    ("mxgraph.ios.iPin", "fillColor2=none", (200, 100), 2, {"fill": "none", "stroke": "#000000"}),
    ("mxgraph.mockup.misc.pin", "fillColor4=#00ff00", (200, 100), 1, {"stroke": "#666666", "stroke-width": "3"}),
    ("mxgraph.mockup.misc.pin", "fillColor4=#00ff00", (200, 100), 3, {"fill": "#00ff00"}),
    ("mxgraph.ios7ui.actionDialog", "", (200, 100), 2, {"fill": "#E0E0E0", "stroke": "none"}),
    ("mxgraph.ios7ui.pageControl", "strokeColor=#123456;fillColor=#654321", (200, 10), 4, {"fill": "#123456"}),
    ("mxgraph.ios7ui.pageControl", "strokeColor=#123456;fillColor=#654321", (200, 10), 5, {"fill": "#654321"}),
    ("mxgraph.ios7ui.downloadBar", "strokeColor=none", (200, 100), 2, {"fill": "none", "stroke": "none"}),
    ("mxgraph.ios7ui.onOffButton", "buttonState=off", (200, 100), 1, {"fill": "#ffffff", "stroke": "#aaaaaa"}),
    ("mxgraph.ios7ui.onOffButton", "buttonState=off", (200, 100), 2, {"fill": "none", "stroke": "#aaaaaa"}),
    ("mxgraph.ios7ui.slider", "", (200, 100), 3, {"fill": "#FFFFFF", "stroke": "#bbbbbb"}),
    ("mxgraph.ios7ui.appBar", "fillColor2=#ff00ff", (200, 100), 8, {"stroke": "#ff00ff", "fill": "none"}),
    ("mxgraph.mockup.containers.window", "strokeColor=none", (200, 100), 1, {"stroke": "none"}),
    ("mxgraph.mockup.containers.window", "strokeColor=none", (200, 100), 3, {"stroke": "none"}),
    ("mxgraph.mockup.containers.window", "strokeColor=none", (200, 100), 4, {"stroke": "#008CFF"}),
    ("mxgraph.mockup.containers.window", "strokeColor=none", (200, 100), 5, {"stroke": "#C4C4C4"}),
    ("mxgraph.mockup.containers.browserWindow", "strokeColor=none", (300, 200), 5, {"stroke": "#C4C4C4"}),
    ("mxgraph.mockup.containers.browserWindow", "strokeColor3=#111111", (300, 200), 14,
     {"fill": "#111111", "stroke": "#111111"}),
    ("mxgraph.mockup.containers.videoPlayer", "strokeWidth=3", (200, 100), 5, {"stroke-width": "1.5"}),
    ("mxgraph.mockup.containers.videoPlayer", "", (200, 100), 6, {"fill": "#C4C4C4", "stroke": "#C4C4C4"}),
    ("mxgraph.mockup.navigation.scrollBar", "", (200, 100), 4, {"fill": "#99DDFF", "stroke": "none"}),
    ("mxgraph.mockup.navigation.scrollBar", "strokeColor2=None", (200, 100), 6, {"stroke": "None"}),
    ("mxgraph.bootstrap.rating", "grade=2.5;ratingScale=5;fillColor=#ffcc00", (200, 100), 3, {"fill": "#FFCC00"}),
    ("mxgraph.bootstrap.rating", "grade=2.5;ratingScale=5;fillColor=#ffcc00", (200, 100), 4, {"fill": "#FFFFFF"}),
    ("mxgraph.bootstrap.rating", "grade=1;emptyFillColor=#eeeeee", (200, 100), 2, {"fill": "#eeeeee"}),
    ("mxgraph.bootstrap.leftButtonStriped", "opacity=50", (100, 20), 3,
     {"fill": "#FFFFFF", "fill-opacity": "0.1", "stroke": "none"}),
    ("mxgraph.bootstrap.radioButton", "strokeColor=#ff0000", (200, 100), 2, {"fill": "#FF0000", "stroke": "none"}),
    ("mxgraph.mockup.graphics.columnChart", "", (200, 100), 2, {"fill": "#008CFF", "stroke": "none"}),
    ("mxgraph.mockup.graphics.columnChart", "strokeColor2=#222222", (200, 100), 7,
     {"fill": "#DDDDDD", "stroke": "#222222"}),
    ("mxgraph.mockup.graphics.columnChart", "strokeWidth=1.5", (200, 100), 8,
     {"stroke": "#666666", "stroke-width": "3"}),
    ("mxgraph.infographic.shadedCube", "", (100, 100), 2, {"fill": "#000000", "fill-opacity": "0.2"}),
    ("mxgraph.infographic.circularCallout2", "strokeColor=#336699", (100, 100), 1,
     {"fill": "#336699", "stroke": "none"}),
    ("mxgraph.infographic.circularCallout2", "strokeColor=none", (100, 100), 1, {"fill": "none", "stroke": "none"}),
    ("mxgraph.infographic.shadedTriangle", "", (200, 100), 1, {"fill": "#FFFFFF", "stroke": "none"}),
    ("mxgraph.infographic.shadedTriangle", "", (200, 100), 2, {"fill": "#FFFFFF", "fill-opacity": "0.2"}),
    ("mxgraph.infographic.shadedTriangle", "", (200, 100), 4, {"fill": "none", "stroke": "#000000"}),
    ("mxgraph.infographic.bannerSingleFold", "", (200, 100), 2, {"fill": "#000000", "fill-opacity": "0.05"}),
    ("mxgraph.infographic.banner", "", (200, 100), 2, {"fill": "#000000", "fill-opacity": "0.2"}),
    ("mxgraph.infographic.banner", "", (200, 100), 4, {"fill": "#000000", "fill-opacity": "0.4"}),
    ("mxgraph.networks.bus", "", (200, 100), 2, {"fill": "#FFFFFF", "stroke": "#000000"}),
    ("mxgraph.eip.messageChannel", "channelColor2=none", (200, 100), 1, {"fill": "none"}),
    ("mxgraph.eip.messageChannel", "channelColor2=none", (200, 100), 2, {"fill": "#E6E6E6"}),
    ("mxgraph.eip.deadLetterChannel", "", (200, 100), 3, {"fill": "#FF0000", "stroke": "#000000"}),
    ("mxgraph.eip.deadLetterChannel", "", (200, 100), 4, {"stroke": "#FFFFFF", "stroke-width": "2"}),
    ("mxgraph.lean_mapping.truck_shipment", "strokeColor=none", (200, 100), 3, {"fill": "none", "stroke": "none"}),
    ("mxgraph.sysml.actFinal", "strokeColor=#00ff00", (200, 100), 2, {"fill": "#00FF00", "stroke": "#00FF00"}),
    ("mxgraph.archimate3.actor", "fillColor=#ffff00", (200, 100), 1, {"fill": "#FFFF00"}),
    ("mxgraph.archimate3.actor", "fillColor=#ffff00", (200, 100), 2, {"fill": "none", "stroke": "#000000"}),
    ("mxgraph.archimate3.tech", "techType=goal;fillColor=#ffff00", (200, 100), 3, {"fill": "none"}),
    ("mxgraph.archimate3.tech", "techType=goal;fillColor=#ffff00", (200, 100), 4, {"fill": "#000000"}),
    ("mxgraph.android.statusBar", "", (200, 100), 2, {"fill": "#FFFFFF", "stroke": "#FFFFFF"}),
    ("mxgraph.gmdl.player", "", (200, 100), 2, {"fill": "#FFED00", "stroke": "none"}),
    ("smileyFace", "", (300, 60), 4, {"fill": "#000000", "stroke": "#666666"}),
    ("smileyFace", "smileyType=neutral", (300, 60), 4, {"stroke": "#666666", "stroke-width": "2"}),
    ("mxgraph.rackGeneral.plate", "", (200, 100), 2, {"fill": "#000000", "fill-opacity": "0.23"}),
    ("mxgraph.rackGeneral.neatPatch", "", (200, 100), 1, {"fill": "#666666"}),
    ("mxgraph.rackGeneral.rackCabinet3", "fillColor=none", (200, 190), 2, {"fill": "#F4F4F4"}),
    ("mxgraph.rackGeneral.rackCabinet3", "", (200, 190), 1, {"fill": "#ffffff"}),
    ("mxgraph.networks2.icon", "network2bgFillColor=None", (200, 100), 1, {"fill": "None", "stroke": "none"}),
    ("mxgraph.networks2.icon", "network2bgFillColor=#ff0000;gradientColor=", (200, 100), 1, {"fill": "none"}),
]


@pytest.mark.parametrize("shape, style, size, number, expected",
                         [pytest.param(*case, id=f"{case[0].split('.')[-1]}-{i}") for i, case in enumerate(PAINT)])
def test_library_part_paint(tmp_path, shape, style, size, number, expected):
    parts, _, _ = paint(tmp_path, shape, style, *size)
    got = {name: parts[number - 1].get(name) for name in expected}
    assert got == expected


@pytest.mark.parametrize("shape, style, number", [
    ("mxgraph.ios.iLocBar", "", 1),
    ("mxgraph.ios7ui.icon", "", 1),
    ("mxgraph.ios.iPin", "", 2),
    ("mxgraph.eip.messageChannel", "", 1),
    ("mxgraph.networks2.icon", "network2bgFillColor=#ff0000;gradientColor=#0000ff", 1),
])
def test_gradient_parts(tmp_path, shape, style, number):
    parts, _, svg = paint(tmp_path, shape, style)
    match = re.fullmatch(r"url\(#([^)]+)\)", parts[number - 1]["fill"])
    assert match, parts[number - 1]["fill"]
    assert f'id="{match.group(1)}"' in svg


# Colour texts read from the style go into the page as written only when they are colour
# tokens: a text that would make the page refer to an outside resource, or anything else
# that is not a colour, leaves the part without that fill or stroke.
@pytest.mark.parametrize("style, number, expected", [
    ("fillColor4=url(http://example.invalid/a.svg#g)", 3, {"fill": "none"}),
    ("strokeColor2=url(#local)", 1, {"stroke": "none"}),
    ("strokeColor2=red;x=1", 1, {"stroke": "red"}),
    ("fillColor4=rgb(10, 20, 30)", 3, {"fill": "rgb(10, 20, 30)"}),
    ("fillColor4=RGBA(10,20,30,0.5)", 3, {"fill": "RGBA(10,20,30,0.5)"}),
    ("fillColor4=rgb(var(--x))", 3, {"fill": "none"}),
    ("fillColor4=#fff&quot; onload=&quot;x", 3, {"fill": "none"}),
])
def test_style_colour_texts_are_kept_only_as_colours(tmp_path, style, number, expected):
    parts, _, _ = paint(tmp_path, "mxgraph.mockup.misc.pin", style)
    assert {name: parts[number - 1].get(name) for name in expected} == expected


def test_network_icon_without_a_plate_draws_nothing(tmp_path):
    parts, report, svg = paint(tmp_path, "mxgraph.networks2.icon")
    assert parts == []
    assert not [p for p in paths(svg) if p["id"].startswith("drawio-7")]


def test_library_parts_carry_the_cell_transform_and_source(tmp_path):
    parts, _, _ = paint(tmp_path, "mxgraph.sysml.actFinal", "rotation=90")
    assert len(parts) == 2
    for part in parts:
        assert part["transform"] == "matrix(0 1 -1 0 150 -50)"
        assert part["data-source-id"] == "7"
        assert part["data-content-kind"] == "drawio-shaded"


# A number that does not parse, or is not finite, takes the key's default: the parts are the
# same as without the key.
@pytest.mark.parametrize("shape, key, size", [
    ("mxgraph.ios.iLocBar", "barPos", (200, 100)),
    ("mxgraph.ios7ui.downloadBar", "barPos", (200, 100)),
    ("mxgraph.ios7ui.slider", "barPos", (200, 100)),
    ("mxgraph.ios7ui.slider", "handleSize", (200, 100)),
    ("mxgraph.mockup.containers.videoPlayer", "barHeight", (200, 100)),
    ("mxgraph.mockup.containers.videoPlayer", "barPos", (200, 100)),
    ("mxgraph.mockup.navigation.scrollBar", "barPos", (300, 100)),
    ("mxgraph.mockup.forms.checkboxGroup", "textSize", (200, 100)),
    ("mxgraph.bootstrap.rating", "grade", (200, 100)),
    ("mxgraph.bootstrap.rating", "ratingScale", (200, 100)),
    ("mxgraph.bootstrap.image", "rSize", (200, 100)),
    ("mxgraph.infographic.shadedCube", "isoAngle", (100, 100)),
    ("mxgraph.infographic.banner", "dx", (200, 100)),
    ("mxgraph.infographic.banner", "dy", (200, 100)),
    ("mxgraph.infographic.banner", "notch", (200, 100)),
    ("mxgraph.infographic.bannerSingleFold", "dx2", (200, 100)),
    ("mxgraph.electrical.logic_gates.logic_gate", "numInputs", (200, 100)),
    ("mxgraph.rackGeneral.rackCabinet3", "rackUnitSize", (200, 190)),
    ("mxgraph.rackGeneral.rackCabinet3", "textSize", (200, 190)),
    ("mxgraph.ios.iBgMap", "strokeWidth", (200, 100)),
    ("mxgraph.ios.iBgMap", "opacity", (200, 100)),
])
@pytest.mark.parametrize("bad", ["abc", "nan", "inf", "", "1,5"])
def test_malformed_numbers_take_their_defaults(tmp_path, shape, key, size, bad):
    plain, _, _ = paint(tmp_path, shape, "", *size)
    malformed, _, _ = paint(tmp_path, shape, f"{key}={bad}", *size)
    assert malformed == plain
