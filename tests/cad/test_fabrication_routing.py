"""Fabrication files under the names real tools give them: content that proves Gerber,
Excellon or HP-GL decides over a generic or misleading extension (and over none), while
G-code, OFF meshes, Markdown and text under those same extensions keep their format. Each
case is detected and converted, so detection and the CAD front door must agree."""

import re

import pytest

from cad.cad_helpers import convert, numbers
from detect_cases import detected_format
from lanternquill_testing import _detect

GERBER_ORCAD = (b"*\r\n\r\nG04 Mass Parameters ***\r\n*\r\n%FSLAX24Y24*%\r\n%MOIN*%\r\n%ADD10C,0.0100*%\r\n"
                b"D10*\r\nX0Y0D02*\r\nX10000Y0D01*\r\nX10000Y10000D01*\r\nM02*\r\n")
GERBER_COMMENT = b"G04 Pcgerber II V5.0 *\n%FSLAX23Y23*%\n%MOIN*%\n%ADD10C,.010*%\nD10*\nX0Y0D02*\nX1000Y0D01*\nM02*\n"
GERBER_ARC_MODE = b"G75*\nG70*\n%OFA0B0*%\n%FSAX24Y24*%\n%IPPOS*%\n%ADD10C,0.01*%\nD10*\nX0Y0D02*\nX10000Y0D01*\nM02*\n"
# RS-274-D: no extended commands, the apertures are in a separate file.
GERBER_274D = b"D12*\nX1776Y1024D02*\nX1524D01*\nY4906D01*\nX1530Y4905D02*\nY1025D01*\nM02*\n"
EXCELLON_HEADER = b"M48\nINCH,TZ\nT13C0.028\n%\nT13\nX000665Y023500\nX000685Y021500\nM30\n"
EXCELLON_COMMENTED = (b";Layer_Color=12632256\r\nM48\r\n;FILE_FORMAT=2:3\r\nINCH,LZ\r\n;TYPE=PLATED\r\n"
                      b"T1F00S00C0.012\r\nT2F00S00C0.016\r\n%\r\nT01\r\nX0152Y00455\r\nX03035Y0166\r\nM30\r\n")
EXCELLON_PARTNO = (b";PARTNO V:\\proj\\board.pcb\n;LEADER 240 CHARACTERS\nM48\nT01C.864\nT02C1.092\nR,H\n/\n%\n"
                   b"G90\nM71\nG05\nT01\nX40500Y6270\nY3730\nM30\n")
EXCELLON_PREAMBLE = b"G90\n\nM72\n\nM48\n\nT0C0.006\n\nT1C0.012\n\n%\n\nT1\nX1000Y1000\nM30\n"
# No header at all: a rewind stop, then the tool table and the hits.
EXCELLON_TOOL_TABLE = b"%\nT1C0.028F200S100\nX002250Y002300\nX002400Y003850\nT2C0.035\nX003100Y003100\nM30\n"
EXCELLON_METRIC = b"M48\nMETRIC,TZ\nT1C0.8\n%\nT1\nX1000Y1000\nX2000Y1000\nM30\n"
HPGL_SPACED = b"PS 11440 7700\nRO 90\nIP 0 0 7700 11440\nIW\nSC -3850 3850 -5720 5720\nSP1\nPU0 0\nPD1000 0 1000 1000\n"
HPGL_DEVICE_CONTROL = b"\x1b.(;\x1b.I81;;17:\x1b.N;19:IN;SC;PU;SP1;LT;PA4810,6099;PD;PA4810,5699;PU;SP0;"
HPGL_ETX_FIRST = b"\x03INCA2IP0,0,10300,7650DI0,1SP2PAPU6545,6440PRPD-95,90PU;"
HPGL_COMMENT_FIRST = b"CO Concentric circles drawn with different linewidths;\nPU 500,500;\nCI50;\nPD600,600;\n"
HPGL_ABSOLUTE_FIRST = b"PA4000,3000;\nPW2;\nLA1,3;\nPD3500,2500,4000,2000;\nPU3500,2500;\n"
HPGL_PCL_ENTRY = b"\x1b%-1BBPINPS11176,8636SP1PA0,0PD1000,1000PU;"
GCODE_FANUC = b"%\nO1000 (BRACKET)\nG21 G90 G17\nT1 M06\nS1200 M03\nG00 X0 Y0\nG01 Z-1.0 F100\nG01 X20\nM30\n%\n"
GCODE_PLAIN = b"G21\nG90\nG0 X0 Y0\nG1 X10 Y0 F100\nG1 X10 Y10\nM30\n"
GCODE_TOOL_FIRST = b"T1 M6\nG0 X0 Y0\nG1 X10 F200\nG1 Y10\nM30\n"
GCODE_DWELL_FIRST = b"G04 P500\nG0 X0 Y0\nG1 X10 F200\nM30\n"
GCODE_PERCENT_PREAMBLE = b"%\nG90\nG0 X0 Y0\nG1 X5 Y5 F100\nM30\n%\n"
OFF_CUBE = (b"OFF\n8 6 12\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n"
            b"4 0 1 2 3\n4 4 5 6 7\n4 0 1 5 4\n4 1 2 6 5\n4 2 3 7 6\n4 3 0 4 7\n")
MARKDOWN_ABOUT_DRILLS = b"# Drilling\n\nM48\nstarts the header of a drill file.\n"
TEXT_UNITS = b"INCH,TZ\nwas the setting we used last time.\n"
TEXT_PLOTTER_WORDS = b"PS I love you\nPU the bag down\n"
TEXT_TOOL_LIST = b"T1C0.8 is the first drill\nand that is all.\n"

CASES = [
    # Content decides over a name of another format.
    ("excellon-named-cnc", "hellboard.plated-drill.cnc", EXCELLON_HEADER, "excellon"),
    ("excellon-tool-table-named-tap", "thruhole.tap", EXCELLON_TOOL_TABLE, "excellon"),
    ("excellon-named-txt", "SE_SG_IF_V2.TXT", EXCELLON_COMMENTED, "excellon"),
    ("excellon-named-off", "drill.off", EXCELLON_METRIC, "excellon"),
    ("gerber-named-drd", "rs232_cm.drd", GERBER_ORCAD, "gerber"),
    ("gerber-named-off", "cd1r2.1_sieb0.off", GERBER_COMMENT, "gerber"),
    ("gerber-274d-named-off", "l1.off", GERBER_274D, "gerber"),
    ("gerber-named-cnc", "layer.cnc", GERBER_COMMENT, "gerber"),
    ("gerber-named-txt", "top.txt", GERBER_ARC_MODE, "gerber"),
    # Names no table knows: the content decides.
    ("gerber-orcad-top", "rs232_cm.top", GERBER_ORCAD, "gerber"),
    ("gerber-orcad-bot", "rs232_cm.bot", GERBER_ORCAD, "gerber"),
    ("gerber-veribest-gdo", "EtchLayer2Bottom.gdo", GERBER_ORCAD, "gerber"),
    ("gerber-empty-block-grb", "1.grb", GERBER_ORCAD, "gerber"),
    ("gerber-arc-mode-gbx", "top-cop.gbx", GERBER_ARC_MODE, "gerber"),
    ("excellon-named-grb", "plated-drill.grb", EXCELLON_HEADER, "excellon"),
    ("excellon-partno-ncd", "ThruHolePlated.ncd", EXCELLON_PARTNO, "excellon"),
    ("excellon-preamble-unnamed", "drill", EXCELLON_PREAMBLE, "excellon"),
    ("hpgl-spaced-hp", "iw.hp", HPGL_SPACED, "hpgl"),
    ("hpgl-device-control-hp", "acad.hp", HPGL_DEVICE_CONTROL, "hpgl"),
    ("hpgl-etx-first-hp", "win_1.hp", HPGL_ETX_FIRST, "hpgl"),
    ("hpgl-comment-first-hp", "ci.hp", HPGL_COMMENT_FIRST, "hpgl"),
    ("hpgl-absolute-first-unnamed", "miter", HPGL_ABSOLUTE_FIRST, "hpgl"),
    ("hpgl-pcl-entry-unnamed", "plot", HPGL_PCL_ENTRY, "hpgl"),
    # The names' own formats hold for their own content.
    ("gcode-fanuc-cnc", "bracket.cnc", GCODE_FANUC, "gcode"),
    ("gcode-fanuc-tap", "bracket.tap", GCODE_FANUC, "gcode"),
    ("gcode-plain-tap", "part.tap", GCODE_PLAIN, "gcode"),
    ("gcode-tool-first-cnc", "part.cnc", GCODE_TOOL_FIRST, "gcode"),
    ("gcode-dwell-first-cnc", "part.cnc", GCODE_DWELL_FIRST, "gcode"),
    ("gcode-percent-preamble-tap", "part.tap", GCODE_PERCENT_PREAMBLE, "gcode"),
    ("excellon-named-drd", "board.drd", EXCELLON_METRIC, "excellon"),
    ("off-cube", "cube.off", OFF_CUBE, "off"),
    ("markdown-about-drills", "notes.txt", MARKDOWN_ABOUT_DRILLS, "markdown"),
    ("text-units-word", "units.txt", TEXT_UNITS, "markdown"),
    ("text-plotter-words", "letter.txt", TEXT_PLOTTER_WORDS, "markdown"),
    ("text-tool-list", "tools.txt", TEXT_TOOL_LIST, "markdown"),
]


@pytest.mark.parametrize("name,data,expected", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_fabrication_content_and_name_route_to_one_reader(tmp_path, name, data, expected):
    (tmp_path / "detect").mkdir()
    assert detected_format(tmp_path / "detect", data, name) == expected
    report, pages = convert(tmp_path, name, data)
    assert report["source_format"] == expected
    assert pages


@pytest.mark.parametrize("name,data", [
    ("words", TEXT_PLOTTER_WORDS),
    ("units", TEXT_UNITS),
    ("tools", TEXT_TOOL_LIST),
    ("mesh", OFF_CUBE),
    ("router", b"ip address 10.0.0.1 255.255.255.0\n"),
    ("notice", b"IP ADDRESS 10.0.0.1 IS RESERVED\n"),
], ids=["plotter-words", "units-word", "tool-list", "off-mesh", "router-config", "capitals"])
def test_text_without_a_name_is_no_fabrication_file(tmp_path, name, data):
    try:
        found = detected_format(tmp_path, data, name)
    except AssertionError as err:  # undetermined
        assert "cannot determine format" in str(err)
        return
    assert found not in {"gerber", "excellon", "hpgl", "gcode"}


@pytest.mark.parametrize("name", ["drill.cnc", "drill.tap", "art.drd", "layer.off", "notes.txt"])
def test_unreadable_file_keeps_the_names_format(tmp_path, name):
    # A name that decides unless the content says otherwise still decides when the file
    # cannot be read; the converter meets the read error.
    expected = {"cnc": "gcode", "tap": "gcode", "drd": "excellon", "off": "off", "txt": "markdown"}
    assert _detect.detect_format(tmp_path / name) == expected[name.rsplit(".", 1)[1]]


# Excellon routing: after G00 every G01 cuts a straight slot and G02/G03 an arc of the
# tool's width, unless the file plunges and retracts with M15/M16. Each route is one stroke of
# the tool's width along the moves' centre line (over a copper edge), so nothing is drawn
# inside the cut where its moves meet.
ROUTE_HEAD = "M48\nMETRIC\nT1C1.0\n%\nG90\nT1\n"


def routes(svg):
    """The centre line of each routed cut."""
    return re.findall(r'<path id="" d="([^"]*)"[^>]*data-semantic-role="pcb:route"', svg)


def extent(d):
    v = [float(n) for n in re.findall(r"-?\d+(?:\.\d+)?", d)]
    return max(v[0::2]) - min(v[0::2]), max(v[1::2]) - min(v[1::2])


@pytest.mark.parametrize("route, moves, arc_shape", [
    # the recipe: a V of two slots, then a plunge and a half circle of radius 10 (20 wide, 10 high)
    ("G00X0.0Y0.0\nG01X20.0Y10.0\nG01X40.0Y0.0\nG00X50.0Y0.0\nM15\nG02X70.0Y0.0I10.0J0.0\nM16\n", [2, 36], 2.0),
    # the same arc by its radius, and counter-clockwise below the line
    ("G00X50.0Y0.0\nG02X70.0Y0.0A10.0\n", [36], 2.0),
    ("G00X50.0Y0.0\nG03X70.0Y0.0A10.0\n", [36], 2.0),
    # a whole circle: coincident ends with a centre
    ("G00X50.0Y0.0\nG03X50.0Y0.0I10.0J0.0\n", [72], 1.0),
    # retracted, the moves only travel; bare coordinates repeat the last move
    ("G00X0.0Y0.0\nM15\nG01X10.0Y0.0\nM16\nG01X20.0Y0.0\nM15\nX20.0Y10.0\nG00X0Y0\nX5.0Y5.0\n", [1, 1], None),
])
def test_excellon_routes_cut_slots_and_arcs(tmp_path, route, moves, arc_shape):
    report, (svg,) = convert(tmp_path, "r.drl", (ROUTE_HEAD + route + "M30\n").encode())
    assert report["warnings"] == []
    cut = routes(svg)
    assert [d.count(" L ") for d in cut] == moves
    assert all(" M " not in d for d in cut)  # each route's moves joined into one line
    if arc_shape is not None:
        w, h = extent(cut[-1])
        assert w / h == pytest.approx(arc_shape, rel=0.02)


def test_excellon_routed_arc_sides(tmp_path):
    # G02 from (50, 0) to (70, 0) about (60, 0) bows up the page, G03 down.
    _, (up,) = convert(tmp_path, "u.drl", (ROUTE_HEAD + "G00X50.0Y0.0\nG01X50.0Y0.0\nG02X70.0Y0.0A10.0\nM30\n").encode())
    _, (down,) = convert(tmp_path, "d.drl", (ROUTE_HEAD + "G00X50.0Y0.0\nG01X50.0Y0.0\nG03X70.0Y0.0A10.0\nM30\n").encode())
    # the route starts on the line (a zero-length cut there), then follows the arc
    start_y = lambda svg: numbers(routes(svg)[0])[1]
    arc_y = lambda svg: numbers(routes(svg)[0])[1::2]
    assert min(arc_y(up)) < start_y(up) - 100 and max(arc_y(down)) > start_y(down) + 100
