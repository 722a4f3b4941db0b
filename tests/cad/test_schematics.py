"""KiCad (current and legacy) and EAGLE schematics end to end: wires, symbols or components,
labels and junctions, the fitted transform, the notices and the messages."""

import re

import pytest

from cad.cad_helpers import convert, path_data

OMITTED = "pin connectivity, images, 3D models and ERC/DRC metadata were omitted"
BOXES = "1 KiCad symbols without an embedded library definition are drawn as boxes"


def nodes(svg, prefix):
    return re.findall(r'<(?:path|text) id="(' + prefix + r'[^"]*)"', svg)


def path(svg, id_):
    return re.search(r'<path id="' + id_ + r'" d="([^"]*)"', svg).group(1)


def transform(svg, id_):
    return [float(v) for v in re.search(r'id="' + id_ + r'"[^>]*transform="matrix\(([^)]*)\)', svg).group(1).split()]


# The same circuit, a resistor between two wires with a label, in both KiCad forms.
MODERN = b"""(kicad_sch (version 20211123) (generator eeschema)
  (lib_symbols (symbol "Device:R" (polyline (pts (xy 0 0)) (stroke (width 0))) (text "lib" (at 500 500 0))))
  (wire (pts (xy 40 50) (xy 47 50)))
  (wire (pts (xy 53 50) (xy 60 50)))
  (junction (at 40 50))
  (label "NET1" (at 40 48 0))
  (symbol (lib_id "Device:R") (at 50 50 0) (unit 1)
    (property "Reference" "R1" (id 0) (at 50 47 0))
    (property "Value" "10k" (id 1) (at 50 53 0))))
"""

LEGACY = b"""EESCHEMA Schematic File Version 4
EELAYER 30 0
EELAYER END
$Descr A4 11693 8268
$EndDescr
$Comp
L Device:R R?
U 1 1 5F000000
P 5000 5000
F 0 "R1" H 5000 4900 50  0000 C CNN
F 1 "10k" V 5000 5000 50  0000 C CNN
$EndComp
Wire Wire Line
	4000 5000 4700 5000
Wire Wire Line
	5300 5000 6000 5000
Connection ~ 4000 5000
Text Label 4000 4800 0    50   ~ 0
NET1
$EndSCHEMATC
"""


def test_modern_schematic_circuit(tmp_path):
    # The library holds no Device:R here, so the instance keeps its placeholder box.
    report, (svg,) = convert(tmp_path, "c.kicad_sch", MODERN.replace(b'(symbol "Device:R" (polyline', b'(symbol "Device:C" (polyline'))
    assert report["warnings"] == [OMITTED, BOXES]
    assert nodes(svg, "kicad-sch-modern-") == [
        "kicad-sch-modern-wire-0", "kicad-sch-modern-wire-1", "kicad-sch-modern-symbol-0",
        "kicad-sch-modern-ref-0", "kicad-sch-modern-value-0", "kicad-sch-modern-label-0",
        "kicad-sch-modern-junction-0"]
    # lib_symbols is not drawn for itself: its text at (500, 500) would widen the page.
    assert "lib</tspan>" not in svg
    assert path(svg, "kicad-sch-modern-symbol-0") == "M 47 48 h 6 v 4 h -6 Z"
    assert transform(svg, "kicad-sch-modern-wire-0")[0] == 10


def test_legacy_schematic_same_circuit(tmp_path):
    report, (svg,) = convert(tmp_path, "c.sch", LEGACY)
    assert report["warnings"] == []
    assert nodes(svg, "kicad-sch-") == [
        "kicad-sch-wire-0", "kicad-sch-wire-1", "kicad-sch-component-0", "kicad-sch-ref-0", "kicad-sch-value-0",
        "kicad-sch-label-0", "kicad-sch-junction-0"]
    assert path(svg, "kicad-sch-component-0") == "M 4910 4945 h 180 v 110 h -180 Z"
    # The sheet widens the extent: the scale is 539 / 8268.
    assert transform(svg, "kicad-sch-wire-0")[0] == pytest.approx(539 / 8268)


def test_modern_wire_transform(tmp_path):
    _, (svg,) = convert(tmp_path, "w.kicad_sch", b"(kicad_sch (wire (pts (xy 0 0) (xy 10 0))))")
    assert path(svg, "kicad-sch-modern-wire-0") == "M 0 0 L 10 0"
    assert transform(svg, "kicad-sch-modern-wire-0") == [10, 0, 0, 10, 28, 28]


@pytest.mark.parametrize("body, message", [
    (b"(kicad_pcb)", "KiCad schematic root is missing"),
    (b"(kicad_sch (symbol (lib_id x) (property Reference R1)))", "KiCad symbol has no at position"),
    (b"(kicad_sch (label a (at 1e9 0)))", "KiCad schematic coordinate exceeds configured range"),
    (b"(kicad_sch (label a (at abc 0)))", "KiCad schematic x coordinate is invalid"),
    (b"(kicad_sch (label a (at 5)))", "KiCad schematic y coordinate is invalid"),
    (b"(kicad_sch (wire (pts (xy 0 0))))", "KiCad wire must contain at least two xy points"),
])
def test_modern_failures(tmp_path, body, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        convert(tmp_path, "f.kicad_sch", body)


EMPTY_SHEET = "KiCad schematic has no items; its empty sheet is drawn"


# A sheet without items is its paper, framed, with its title; junctions alone are no items.
@pytest.mark.parametrize("body, size", [
    (b'(kicad_sch (version 20211123) (generator eeschema) (paper "A4") '
     b'(title_block (title "EuroCard 160 x 100")) (lib_symbols))', (841.89, 595.276)),
    (b'(kicad_sch (paper "A3" portrait) (lib_symbols))', (841.89, 1190.551)),
    (b'(kicad_sch (paper "User" 100 50))', (283.465, 141.732)),
    (b'(kicad_sch (paper "USLetter"))', (792, 612)),
    (b"(kicad_sch (junction (at 1 1)))", (841.89, 595.276)),
])
def test_empty_schematic_is_its_sheet(tmp_path, body, size):
    report, (svg,) = convert(tmp_path, "e.kicad_sch", body)
    assert report["warnings"] == [EMPTY_SHEET]
    page = report["pages"][0]
    assert (page["width_points"], page["height_points"]) == pytest.approx(size, abs=1e-3)
    assert nodes(svg, "kicad-sch-modern-frame") == ["kicad-sch-modern-frame"]
    assert ("EuroCard 160 x 100" in svg) == (b"EuroCard" in body)


def test_legacy_byte_order_mark_and_notice_cap(tmp_path):
    body = b"\xef\xbb\xbf" + LEGACY.replace(b"$EndSCHEMATC\n", b"encoding utf-8\n" * 150 + b"$EndSCHEMATC\n")
    report, _ = convert(tmp_path, "c.sch", body)
    notices = report["warnings"]
    assert len(notices) == 101
    assert notices[0] == "unsupported KiCad legacy schematic line 20 was omitted"
    assert notices[-1] == "50 further unsupported KiCad legacy schematic lines were omitted"


@pytest.mark.parametrize("body, message", [
    (b"EESCHEMA Schematic File Version 4\n", "KiCad legacy schematic contains no drawable items"),
    (b"EESCHEMA Schematic File Version 4\nWire Wire Line\n2500 1500 3000\n",
     "KiCad wire on line 3 must contain four coordinates"),
    (b"EESCHEMA Schematic File Version 4\n$Comp\nL Device:R R1\n$EndComp\n",
     "KiCad component at line 2 has no position"),
    (b"EESCHEMA Schematic File Version 4\nText Label 2500\n", "KiCad text line 2 is incomplete"),
])
def test_legacy_failures(tmp_path, body, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        convert(tmp_path, "f.sch", body)


def test_legacy_label_sizes_and_text_primitive(tmp_path):
    body = (b"EESCHEMA Schematic File Version 4\nText Label 2500 1500 0 60 ~ 0\nNET1\n"
            b"text notes 10 20\nhello\nText Foo 1 2 3\nbar\n")
    report, svg = convert(tmp_path, "l.sch", body)
    assert report["warnings"] == ["unsupported KiCad text primitive on line 6 was omitted",
                                  "unsupported KiCad legacy schematic line 7 was omitted"]


EAGLE = b"""<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE eagle SYSTEM "eagle.dtd">
<eagle version="9.6.2"><drawing><library><symbol><wire x1="0" y1="0" x2="500" y2="500"/></symbol></library>
<schematic><parts><part name="R1" library="rcl" deviceset="R" value="10k"/><part name="C1" deviceset="C"/></parts>
<sheets><sheet><plain><text x="1" y="2">R&amp;D<![CDATA[ hidden]]></text></plain>
<instances><instance part="R1" gate="G$1" x="10" y="20"/><instance part="C1" gate="G$1" x="10" y="0"/></instances>
<nets><net name="N$1"><segment><WIRE x1="10" y1="20" x2="10" y2="0"/></segment></net></nets>
</sheet></sheets></schematic></drawing></eagle>
"""


def text_y(svg, id_):
    return float(re.search(r'<text id="' + id_ + r'" x="[^"]*" y="([^"]*)"', svg).group(1))


def test_eagle_schematic_is_upright(tmp_path):
    report, (svg,) = convert(tmp_path, "s.sch", EAGLE)
    assert report["warnings"] == ["EAGLE XML DTD was ignored; external entities were not loaded",
                                  "EAGLE library package geometry, external files, scripts, pin connectivity and "
                                  "DRC/ERC were omitted"]
    assert nodes(svg, "eagle-") == ["eagle-wire-0", "eagle-component-0", "eagle-component-name-0",
                                    "eagle-component-value-0", "eagle-component-1", "eagle-component-name-1",
                                    "eagle-component-value-1", "eagle-label-0"]
    # R1 at y 20 lies above C1 at y 0 on the page; its name stands above its value.
    assert text_y(svg, "eagle-component-name-0") < text_y(svg, "eagle-component-name-1")
    assert text_y(svg, "eagle-component-name-0") < text_y(svg, "eagle-component-value-0")
    assert ">R&amp;D<" in svg and "hidden" not in svg


@pytest.mark.parametrize("body, message, error", [
    (b'<eagle><drawing><schematic><parts><part name="a"/></parts></schematic></drawing></eagle>',
     "EAGLE schematic contains no drawable items", ValueError),
    (b'<eagle><plain><wire x1="1e9" y1="0" x2="0" y2="0"/></plain></eagle>',
     "EAGLE coordinate exceeds configured range", ValueError),
    (b'<eagle><plain><wire x1="abc" y1="0" x2="0" y2="0"/></plain></eagle>', "EAGLE coordinate is invalid",
     ValueError),
    (b"<eagle>" + b"<a>" * 256 + b"</a>" * 256 + b"</eagle>", "EAGLE XML nesting exceeds 256", ValueError),
    (b"<eagle><plain></eagle>", "", RuntimeError),
])
def test_eagle_failures(tmp_path, body, message, error):
    with pytest.raises(error, match=re.escape(message)):
        convert(tmp_path, "f.sch", body)


def test_eagle_event_budget(tmp_path):
    with pytest.raises(ValueError, match="EAGLE XML exceeds 0 parser events"):
        convert(tmp_path, "f.sch", EAGLE, max_xml_events=0)


# LTspice

ASC = "Version 4\nSHEET 1 880 680\nWIRE 0 0 100 0\nSYMBOL res 16 96 R0\nWINDOW 0 36 40 Left 2\n" \
      "SYMATTR InstName R1\nSYMATTR Value 4.7\u00b5\nFLAG 0 0 0\nTEXT -32 264 Left 2 !.tran 1m\n" \
      "CIRCLE Normal 0 0 20 10\n.tran 1m\n"


@pytest.mark.parametrize("encoding", ["utf-8", "utf-16", "utf-16-le", "utf-16-be", "cp1252"])
def test_ltspice_encodings_give_the_same_page(tmp_path, encoding):
    _, (reference,) = convert(tmp_path, "ref.asc", ASC.encode("utf-8"))
    _, (svg,) = convert(tmp_path, "s.asc", ASC.encode(encoding))
    assert svg == reference
    assert "4.7\u00b5" in svg


def test_ltspice_page(tmp_path):
    report, (svg,) = convert(tmp_path, "s.asc", ASC.encode())
    assert path(svg, "ltspice-wire-0") == "M 0 0 L 100 0"
    assert path(svg, "ltspice-symbol-0") == "M -4 82 h 40 v 28 h -40 Z"
    assert ">R1<" in svg and "!.tran 1m" in svg
    # The circle is the ellipse of its box: 48 segments around (10, 5).
    assert len(nodes(svg, "ltspice-graphic-")) == 48
    assert report["warnings"] == ["LTspice directive on line 11 was kept inert",
                                  ".asy symbol libraries, external model paths, hierarchical sheets and simulation "
                                  "commands were not opened or executed"]


@pytest.mark.parametrize("body, message", [
    ("Version 4\nSHEET 1 880 680\nLINE Normal 0 0 10 10\n", "LTspice schematic contains no drawable items"),
    ("Version 4\nSHEET 1 880 680\nWIRE 0 0 1e9 0\n", "LTspice coordinate exceeds configured range"),
    ("Version 4\nSHEET 1 880 680\nWIRE 0 0 x 0\n", "LTspice coordinate on line 3 is invalid"),
])
def test_ltspice_failures(tmp_path, body, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        convert(tmp_path, "f.asc", body.encode())


# All four readers read coordinates in one syntax: a second sign is no number, and a value too
# small for a double is 0, not out of range.
WIRE_AT = [
    ("kicad_sch", lambda x: b"(kicad_sch (wire (pts (xy " + x + b" 0) (xy 10 0))))",
     "KiCad schematic x coordinate is invalid"),
    ("sch", lambda x: b"EESCHEMA Schematic File Version 4\nWire Wire Line\n" + x + b" 0 10 0\n",
     "KiCad coordinate on line 3 is invalid"),
    ("sch", lambda x: b'<eagle><plain><wire x1="' + x + b'" y1="0" x2="10" y2="0"/></plain></eagle>',
     "EAGLE coordinate is invalid"),
    ("asc", lambda x: b"Version 4\nSHEET 1 880 680\nWIRE " + x + b" 0 10 0\n",
     "LTspice coordinate on line 3 is invalid"),
]


@pytest.mark.parametrize("extension, body, invalid", WIRE_AT, ids=["kicad", "legacy", "eagle", "ltspice"])
def test_coordinate_syntax(tmp_path, extension, body, invalid):
    _, (svg,) = convert(tmp_path, "tiny." + extension, body(b"1e-400"))
    assert path_data(svg) == ["M 0 0 L 10 0"]
    with pytest.raises(ValueError, match=re.escape(invalid)):
        convert(tmp_path, "signs." + extension, body(b"+-5"))


# SPICE

def table_cells(svg):
    return re.findall(r"<tspan[^>]*>([^<]*)</tspan>", svg)


def test_spice_divider(tmp_path):
    report, (svg,) = convert(tmp_path, "d.cir", b"Divider\nR1 in out 10k\nR2 out 0 20k\nV1 in 0 DC 5\n.end\n")
    assert report["warnings"] == []
    cells = table_cells(svg)
    for cell in ["R1", "in out", "10k", "V1", "DC 5", "4"]:
        assert cell in cells
    assert "<title>SPICE netlist</title>" in svg and 'data-source-format="spice"' in svg


def test_spice_subcircuit_parameters_are_not_nodes(tmp_path):
    _, (svg,) = convert(tmp_path, "x.cir", b"t\nX1 a b c opamp PARAMS: gain=10 r=1k\nX2 d e filt\n.end\n")
    cells = table_cells(svg)
    assert "a b c" in cells and "opamp PARAMS: gain=10 r=1k" in cells
    assert "d e" in cells and "filt" in cells


def test_spice_includes_are_never_opened(tmp_path):
    report, _ = convert(tmp_path, "i.cir", b"t\n.include /etc/passwd\n.INC x\nR1 1 0 5\n.param a=1\n")
    assert report["warnings"] == ["SPICE directive .include on line 2 was not opened or executed",
                                  "SPICE directive .INC on line 3 was not opened or executed",
                                  "SPICE netlist has no .END card; rendering stopped at EOF",
                                  "SPICE dot commands and model/control metadata were kept inert"]


def test_spice_continuations_and_control_blocks(tmp_path):
    _, (svg,) = convert(tmp_path, "c.cir", b"t\nR1 1 0\n* note\n+ 10k ; load\n.control\nR9 1 0 1\n.endc\nr2 1 0 5\n.end\n")
    cells = table_cells(svg)
    assert "10k ; load" in cells and "R9" not in cells and "r2" in cells


@pytest.mark.parametrize("body, message", [
    (b"t\nX1 a opamp\n.end\n", "SPICE element X1 on line 2 is missing nodes or value"),
    (b"t\nQ1 c b e\n.end\n", "SPICE element Q1 on line 2 is missing nodes or value"),
    (b"t\n1R 1 0 5\n.end\n", "SPICE line 2 has an invalid element card"),
    (b"t\nR1 1\n.end\n", "SPICE element on line 2 has too few fields"),
    (b"+ x\nR1 1 0 1\n", "SPICE continuation on line 1 has no previous card"),
    (b"t\n.end\n", "SPICE input contains no element cards"),
    (b"* only\n", "SPICE input contains no netlist cards"),
])
def test_spice_failures(tmp_path, body, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        convert(tmp_path, "f.cir", body)


def test_spice_pages(tmp_path):
    body = b"t\n" + b"".join(b"R%d n%d 0 1k\n" % (i, i) for i in range(250)) + b".end\n"
    report, pages = convert(tmp_path, "p.cir", body)
    assert len(pages) == 3 and all("<title>SPICE netlist</title>" in p for p in pages)


SYMBOLS = b"""(kicad_sch (version 20211123) (generator eeschema)
  (lib_symbols
    (symbol "Device:R" (pin_numbers hide) (pin_names (offset 0))
      (property "Reference" "R" (id 0) (at 2.032 0 90))
      (symbol "R_0_1" (rectangle (start -1.016 -2.54) (end 1.016 2.54) (stroke (width 0.254)) (fill (type none))))
      (symbol "R_1_1"
        (pin passive line (at 0 3.81 270) (length 1.27) (name "~") (number "1"))
        (pin passive line (at 0 -3.81 90) (length 1.27) (name "~") (number "2"))))
    (symbol "power:GND" (power)
      (symbol "GND_0_1" (polyline (pts (xy 0 0) (xy 0 -1.27) (xy 1.27 -1.27) (xy 0 -2.54) (xy -1.27 -1.27) (xy 0 -1.27))))
      (symbol "GND_1_1" (pin power_in line (at 0 0 270) (length 0) hide (name "GND") (number "1")))))
  (symbol (lib_id "Device:R") (at 100 100 0) (unit 1)
    (property "Reference" "R1" (id 0) (at 102.87 99.06 0) (effects (font (size 1.27 1.27)) (justify left)))
    (property "Value" "10k" (id 1) (at 102.87 101.6 0) (effects (font (size 1.27 1.27)) (justify left)))
    (property "Footprint" "Resistor_SMD:R_0603" (id 2) (at 100 100 0) (effects (font (size 1.27 1.27)) hide)))
  (symbol (lib_id "power:GND") (at 100 110 0) (unit 1)
    (property "Reference" "#PWR01" (id 0) (at 100 116.35 0) (effects (font (size 1.27 1.27)) hide))
    (property "Value" "GND" (id 1) (at 100 114.3 0) (effects (font (size 1.27 1.27)))))
  (wire (pts (xy 100 105.41) (xy 100 110))))"""


def test_symbols_are_drawn_from_the_embedded_library(tmp_path):
    report, (svg,) = convert(tmp_path, "s.kicad_sch", SYMBOLS)
    assert report["warnings"] == [OMITTED]
    texts = re.findall(r"<tspan[^>]*>([^<]*)</tspan>", svg)
    assert "R1" in texts and "10k" in texts and "GND" in texts
    assert "#PWR01" not in texts and "Resistor_SMD:R_0603" not in texts
    r_shapes = [path(svg, i) for i in nodes(svg, "kicad-sch-modern-symbol-0-")]
    # the rectangle (2.032 x 5.08 about the instance, library y up) and the two pins
    assert len(r_shapes) == 3
    rect = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", r_shapes[0])]
    assert sorted(set(rect[0::2])) == pytest.approx([98.984, 101.016])
    assert sorted(set(rect[1::2])) == pytest.approx([97.46, 102.54])
    pin_ends = sorted(float(v) for d in r_shapes[1:] for v in re.findall(r"-?\d+(?:\.\d+)?", d)[1::2])
    # pin 1 at library y 3.81 is above the body on the sheet (y 96.19), pin 2 below (103.81)
    assert pin_ends == pytest.approx([96.19, 97.46, 102.54, 103.81])
    # the hidden GND pin draws nothing; the GND symbol is its polyline only
    assert len(nodes(svg, "kicad-sch-modern-symbol-1-")) == 1


@pytest.mark.parametrize("at, mirror, top_pin", [("(at 100 100 90)", "", (96.19, 100)), ("(at 100 100 0)", "(mirror x)", (100, 103.81))])
def test_symbol_rotation_and_mirroring(tmp_path, at, mirror, top_pin):
    text = SYMBOLS.replace(b"(at 100 100 0) (unit 1)", (at + " " + mirror + " (unit 1)").encode(), 1)
    _, (svg,) = convert(tmp_path, "r.kicad_sch", text)
    pin1 = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", path(svg, "kicad-sch-modern-symbol-0-1"))]
    assert (pin1[0], pin1[1]) == pytest.approx(top_pin, abs=1e-6)


# A resistor whose library body is a plain box, placed at (100, 100) with the instance's
# turn and mirroring, its fields given in the file's own terms.
def field_schematic(symbol_at, mirror, fields):
    body = "".join(
        f'(property "{name}" "{text}" (id {i}) (at {at}) (effects (font (size {size} {size})) {justify}))'
        for i, (name, text, at, size, justify) in enumerate(fields))
    return f"""(kicad_sch (version 20211123) (generator eeschema)
  (lib_symbols (symbol "Device:R" (symbol "R_0_1" (rectangle (start -1.016 -2.54) (end 1.016 2.54)))))
  (symbol (lib_id "Device:R") (at {symbol_at}) {mirror} (unit 1) {body}))""".encode()


def text_look(svg, id_):
    """(turn, anchor, font size, x, y) of a text: turn is 0 upright, 90 reading bottom to top."""
    element = re.search(r'<text id="' + id_ + r'"[^>]*>', svg).group(0)
    a, b = [float(v) for v in re.search(r'transform="matrix\(([^)]*)\)', element).group(1).split()[:2]]
    turn = 90 if a == 0 and b < 0 else 0 if b == 0 and a > 0 else None
    anchor = re.search(r'text-anchor="([^"]*)"', element).group(1)
    size = float(re.search(r'id="' + id_ + r'".*?font-size="([^"]*)"', svg, re.S).group(1))
    x, y = (float(re.search(axis + r'="([^"]*)"', element).group(1)) for axis in ("x", "y"))
    return turn, anchor, size, x, y


def test_field_angle_and_size_recipe(tmp_path):
    _, (svg,) = convert(tmp_path, "f.kicad_sch", field_schematic("100 100 0", "", [
        ("Value", "10k", "102.54 100 90", 1.27, ""),
        ("Footprint", "Resistor_THT:R_Axial_DIN0207_L6.3mm_D2.5mm_P7.62mm_Horizontal", "98 100 90", 0.762, "")]))
    value, footprint = text_look(svg, "kicad-sch-modern-text-0-0"), text_look(svg, "kicad-sch-modern-text-0-1")
    assert value[:2] == footprint[:2] == (90, "middle")
    assert footprint[2] / value[2] == pytest.approx(0.6)
    # centred on its place: the baseline half the height to the right of it, turned about it
    assert (value[3], value[4]) == pytest.approx((102.54 + 1.27 / 2, 100))


# The symbol's quarter turn swaps upright and sideways; the justification follows the
# symbol's turn and mirroring as the text reads on the sheet.
@pytest.mark.parametrize("symbol_at, mirror, field_angle, justify, turn, anchor", [
    ("100 100 0", "", 0, "", 0, "middle"),
    ("100 100 90", "", 90, "", 0, "middle"),
    ("100 100 90", "", 0, "", 90, "middle"),
    ("100 100 270", "", 0, "", 90, "middle"),
    ("100 100 0", "", 0, "(justify left)", 0, "start"),
    ("100 100 0", "", 0, "(justify right)", 0, "end"),
    ("100 100 180", "", 0, "(justify left)", 0, "end"),
    ("100 100 0", "(mirror y)", 0, "(justify left)", 0, "end"),
    ("100 100 0", "(mirror x)", 0, "(justify left)", 0, "start"),
    ("100 100 0", "", 90, "(justify left)", 90, "start"),
    ("100 100 90", "", 90, "(justify left)", 0, "end"),
])
def test_field_turn_and_justification(tmp_path, symbol_at, mirror, field_angle, justify, turn, anchor):
    _, (svg,) = convert(tmp_path, "j.kicad_sch", field_schematic(symbol_at, mirror, [
        ("Value", "10k", f"103 100 {field_angle}", 1.27, justify)]))
    assert text_look(svg, "kicad-sch-modern-text-0-0")[:2] == (turn, anchor)


@pytest.mark.parametrize("justify, baseline_y", [("", 100.635), ("(justify top)", 101.27), ("(justify bottom)", 100)])
def test_field_vertical_justification(tmp_path, justify, baseline_y):
    _, (svg,) = convert(tmp_path, "v.kicad_sch", field_schematic("100 100 0", "", [
        ("Value", "10k", "103 100 0", 1.27, justify)]))
    assert text_look(svg, "kicad-sch-modern-text-0-0")[4] == pytest.approx(baseline_y)
