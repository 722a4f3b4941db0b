"""Composite (Type 0) fonts, the status dictionary, and the path, paint and pattern operators
a real program reaches for (bitshift, arcto, strokepath, user paths, shfill, forms and
patterns), converted end to end and checked against the geometry the language defines."""

import json
import re
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
BOX = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n"
TYPE0 = ("16 dict begin /FontName /T0 def /FontType 0 def /FontMatrix [1 0 0 1 0 0] def /FMapType {map} def "
         "/Encoding [0 1] def /FDepVector [/Helvetica findfont /Courier findfont] def {extra} "
         "FontName currentdict end definefont pop\n/T0 findfont 12 scalefont setfont 10 30 moveto\n")


def convert(tmp_path, text):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / "drawing.eps"
    source.write_bytes(text.encode("latin-1"))
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    texts = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return report, [ET.fromstring(t) for t in texts]


def error_of(tmp_path, text):
    with pytest.raises(ValueError) as info:
        convert(tmp_path, text)
    return str(info.value)


def paths(page):
    """The drawn paths, not those of pattern cells."""
    cells = {id(p) for pattern in page.iter(SVG + "pattern") for p in pattern.iter(SVG + "path")}
    return [e for e in page.iter(SVG + "path") if (e.get("id") or "").startswith("eps-path-") and id(e) not in cells]


def spans(page):
    return [(s.text, float(s.get("font-size")), s.get("font-family")) for s in page.iter(SVG + "tspan")]


def numbers(d):
    return [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", d)]


# ---- composite fonts ----

def test_type0_text_is_drawn_at_its_scaled_size(tmp_path):
    report, pages = convert(tmp_path, BOX + TYPE0.format(map=2, extra="") + "<0054 0079 0070 0065 0030> show\nshowpage\n")
    assert spans(pages[0])[0][:2] == ("Type0", 12.0)
    assert report["warnings"] == []


@pytest.mark.parametrize("fmap, extra, shown, expected", [
    (2, "", "<0041 0142 0043>", [("A", "Helvetica"), ("B", "Courier"), ("C", "Helvetica")]),
    (4, "", "<41 c2 43>", [("A", "Helvetica"), ("B", "Courier"), ("C", "Helvetica")]),
    (5, "", "<0041 00c2>", [("A", "Helvetica"), ("B", "Courier")]),
    (3, "/EscChar 255 def", "<41 ff01 42 ff00 43>", [("A", "Helvetica"), ("B", "Courier"), ("C", "Helvetica")]),
    (8, "", "<41 0e 42 0f 43>", [("A", "Helvetica"), ("B", "Courier"), ("C", "Helvetica")]),
    (6, "/SubsVector <01 0080 0080> def", "<0041 00c2>", [("A", "Helvetica"), ("B", "Courier")]),
])
def test_type0_mappings_choose_descendants(tmp_path, fmap, extra, shown, expected):
    _, pages = convert(tmp_path, BOX + TYPE0.format(map=fmap, extra=extra) + shown + " show\nshowpage\n")
    got = spans(pages[0])
    assert [t for t, _, _ in got] == [t for t, _ in expected]
    assert all(size == 12.0 for _, size, _ in got)
    for (_, _, family), (_, face) in zip(got, expected):
        assert family.startswith(face) or (face == "Courier" and "Courier" in family)


def test_type0_string_width_and_cshow_use_the_descendant_widths(tmp_path):
    # Helvetica's A is 667/1000 of an em: 8.004 at 12 points, as in the plain font.
    text = (BOX + TYPE0.format(map=2, extra="") + "<0041> stringwidth pop 8.004 sub abs 0.001 lt "
            "{ 0 0 moveto 5 5 lineto stroke } if\n"
            "/n 0 def { pop pop pop /n n 1 add def } <00410042> cshow n 2 eq { 0 10 moveto 5 5 lineto stroke } if\n"
            "showpage\n")
    _, pages = convert(tmp_path, text)
    assert len(paths(pages[0])) == 2


# ---- the status dictionary ----

@pytest.mark.parametrize("program", [
    "statusdict /product get pop",
    "statusdict /revision get pop",
    "statusdict begin 30 setjobtimeout 0 0 setmargins letter end",
    "statusdict /setpapertray known { statusdict begin 1 setpapertray end } if",
    "/product where { pop } if statusdict /manualfeed get pop",
])
def test_statusdict_holds_its_entries(tmp_path, program):
    header = "%!PS-Adobe-2.0 EPSF-1.2\n%%BoundingBox: 0 0 100 100\n"
    report, pages = convert(tmp_path, header + program + "\nnewpath 10 10 moveto 90 90 lineto stroke\nshowpage\n")
    assert len(paths(pages[0])) == 1 and report["warnings"] == []


def test_get_of_an_absent_key_names_it(tmp_path):
    message = error_of(tmp_path, BOX + "statusdict /nosuchkey get pop 0 0 moveto 5 5 lineto stroke\n")
    assert "PostScript get of an undefined key /nosuchkey" in message


def test_a_page_cut_short_by_an_error_says_so(tmp_path):
    report, _ = convert(tmp_path, BOX + "0 0 moveto 5 5 lineto stroke\nstatusdict /nosuchkey get\n")
    stopped = "PostScript program stopped at an error: PostScript get of an undefined key /nosuchkey"
    assert stopped in report["warnings"]
    assert stopped in report["pages"][0]["warnings"]


# ---- operators, against the geometry Ghostscript draws ----

@pytest.mark.parametrize("program, d", [
    # 1 3 bitshift is 8: the line starts at x 80.
    ("1 3 bitshift 10 mul 10 moveto 80 0 rlineto stroke", "M 80.00,90.00 L 160.00,90.00 "),
    ("256 -6 bitshift 10 moveto 10 0 rlineto stroke", "M 4.00,90.00 L 14.00,90.00 "),
    # arcto: a line to the first tangent point, the rounded corner, then the line on.
    ("newpath 10 10 moveto 90 10 90 90 10 arcto 4 {pop} repeat 90 90 lineto stroke",
     "M 10.00,90.00 L 80.00,90.00 C 85.52,90.00 90.00,85.52 90.00,80.00 L 90.00,10.00 "),
    ("newpath 10 10 moveto 90 10 90 90 10 arct 90 90 lineto stroke",
     "M 10.00,90.00 L 80.00,90.00 C 85.52,90.00 90.00,85.52 90.00,80.00 L 90.00,10.00 "),
    # A right turn rounds the other way.
    ("newpath 10 90 moveto 90 90 90 10 10 arct 90 10 lineto stroke",
     "M 10.00,10.00 L 80.00,10.00 C 85.52,10.00 90.00,14.48 90.00,20.00 L 90.00,90.00 "),
    # strokepath of a 4-point line: a filled rectangle 4 high.
    ("newpath 10 50 moveto 190 50 lineto 4 setlinewidth strokepath fill",
     "M 10.00,52.00 L 190.00,52.00 L 190.00,48.00 L 10.00,48.00 Z "),
    ("newpath 10 10 moveto 50 10 lineto 50 40 lineto closepath reversepath stroke",
     "M 50.00,60.00 L 50.00,90.00 L 10.00,90.00 Z "),
    ("{ 0 0 200 100 setbbox 10 10 moveto 190 90 lineto } ustroke", "M 10.00,90.00 L 190.00,10.00 "),
    ("[ [0 0 200 100 10 10 20 20 30 10] <00 01 03 03 0a> ] ufill", "M 10.00,90.00 L 20.00,80.00 L 30.00,90.00 Z "),
    ("newpath { 0 0 9 9 setbbox 1 1 moveto 5 5 lineto } uappend stroke", "M 1.00,99.00 L 5.00,95.00 "),
    ("newpath 3 4 moveto 7 8 lineto true upath newpath uappend stroke", "M 3.00,96.00 L 7.00,92.00 "),
])
def test_operator_geometry(tmp_path, program, d):
    report, pages = convert(tmp_path, BOX + program + "\nshowpage\n")
    assert paths(pages[0])[0].get("d") == d
    assert not any("undefined" in w for w in report["warnings"]), report["warnings"]


@pytest.mark.parametrize("program, drawn", [
    # A path of movetos only paints nothing, filled or stroked, whatever the caps.
    ("10 10 moveto stroke 20 20 moveto 1 setlinecap stroke 30 30 moveto 40 40 moveto fill "
     "50 50 moveto 60 50 lineto stroke", ["M 50.00,50.00 L 60.00,50.00 "]),
    # A degenerate subpath with round caps is a dot, and a real line beside movetos is drawn.
    ("1 setlinecap 10 10 moveto 10 10 lineto stroke", ["M 10.00,90.00 L 10.00,90.00 "]),
    ("10 10 moveto 20 20 moveto 30 20 lineto stroke", ["M 10.00,90.00 M 20.00,80.00 L 30.00,80.00 "]),
])
def test_paths_that_only_move_paint_nothing(tmp_path, program, drawn):
    _, pages = convert(tmp_path, BOX + program + "\nshowpage\n")
    assert [p.get("d") for p in paths(pages[0])] == drawn


def test_arcto_leaves_the_tangent_points(tmp_path):
    program = "newpath 10 10 moveto 90 10 90 90 10 arcto moveto lineto stroke"
    _, pages = convert(tmp_path, BOX + program + "\nshowpage\n")
    # The path moves to the second tangent point (90, 20) and draws to the first (80, 10).
    assert paths(pages[0])[0].get("d").endswith("M 90.00,80.00 L 80.00,90.00 ")


def test_strokepath_joins_and_caps_cover_the_stroke(tmp_path):
    program = ("newpath 20 20 moveto 100 20 lineto 100 80 lineto 10 setlinewidth 1 setlinecap 1 setlinejoin "
               "strokepath pathbbox 4 { round cvi 4 string cvs print } repeat fill")
    _, pages = convert(tmp_path, BOX + program + "\nshowpage\n")
    xs, ys = numbers(paths(pages[0])[0].get("d"))[0::2], numbers(paths(pages[0])[0].get("d"))[1::2]
    # Round caps reach half the width past the ends; the round join covers the corner.
    assert min(xs) == pytest.approx(15, abs=0.05) and max(xs) == pytest.approx(105, abs=0.05)
    assert min(ys) == pytest.approx(15, abs=0.05) and max(ys) == pytest.approx(85, abs=0.05)


@pytest.mark.parametrize("program, expected", [
    ("0.2 0.4 0.6 setrgbcolor currentcolor 3 -1 roll setrgbcolor", "#336699"),
    ("0.5 setgray currentcolor setgray", "#7f7f7f"),
    ("/DeviceCMYK setcolorspace 0 0 0 1 setcolor currentcolor setcmykcolor", "#000000"),
    ("7 srand rrand 7 eq { 1 0 0 setrgbcolor } if", "#ff0000"),
    ("rand rand ne { 0 0 1 setrgbcolor } if", "#0000ff"),
    ("1 0 0 setrgbcolor 3 setlinewidth 2 2 scale initgraphics currentlinewidth 1 eq { 0 1 0 setrgbcolor } if",
     "#00ff00"),
    # A program wraps its own handler around errordict's (an illustration package's prolog).
    ("/ncpoint errordict /nocurrentpoint get def errordict begin /nocurrentpoint { dup /pathbbox load eq "
     "{ pop 0 0 1 1 } { ncpoint } ifelse } def end /ncpoint load xcheck errordict /handleerror known and "
     "{ 0 1 0 setrgbcolor } if", "#00ff00"),
])
def test_colour_and_state_queries(tmp_path, program, expected):
    _, pages = convert(tmp_path, BOX + program + "\n0 0 moveto 5 5 lineto stroke\nshowpage\n")
    stroke = paths(pages[0])[0].get("stroke").lower()
    if program.startswith("0.2"):
        # currentcolor gave back 0.2 0.4 0.6 (rolled to 0.4 0.6 0.2 and set again).
        assert stroke == "#669933"
    else:
        assert stroke == expected


def test_shfill_paints_axial_and_radial_gradients(tmp_path):
    program = ("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function << /FunctionType 2 "
               "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> shfill\n"
               "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [100 50 0 100 50 40] /Function << "
               "/FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >> >> shfill\nshowpage\n")
    _, pages = convert(tmp_path, BOX + program)
    linear = next(pages[0].iter(SVG + "linearGradient"))
    assert [s.get("stop-color").lower() for s in linear.iter(SVG + "stop")] == ["#ff0000", "#0000ff"]
    radial = next(pages[0].iter(SVG + "radialGradient"))
    assert len(list(radial.iter(SVG + "stop"))) > 2
    drawn = paths(pages[0])
    assert len(drawn) == 2 and all(p.get("fill", "").startswith("url(#") for p in drawn)


def test_execform_and_patterns(tmp_path):
    program = ("<< /FormType 1 /BBox [0 0 20 20] /Matrix [1 0 0 1 50 50] /PaintProc { pop 0 0 moveto 20 20 lineto "
               "stroke } >> execform\n"
               "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
               "/PaintProc { pop 1 0 0 setrgbcolor 0 0 5 5 rectfill } >> matrix makepattern setpattern "
               "0 0 50 50 rectfill\nshowpage\n")
    report, pages = convert(tmp_path, BOX + program)
    drawn = paths(pages[0])
    assert drawn[0].get("d") == "M 50.00,50.00 L 70.00,30.00 "
    pattern = next(pages[0].iter(SVG + "pattern"))
    assert pattern.get("width") == "10" and pattern.get("height") == "10"
    cell = [p for p in pattern.iter(SVG + "path")]
    assert len(cell) == 1 and cell[0].get("fill").lower() == "#ff0000"
    assert drawn[-1].get("fill") == "url(#" + pattern.get("id") + ")"
    assert report["warnings"] == []


def test_uncoloured_pattern_takes_the_colour_it_is_set_with(tmp_path):
    program = ("<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
               "/PaintProc { pop 0 0 moveto 10 10 lineto stroke } >> matrix makepattern /P exch def\n"
               "[/Pattern /DeviceRGB] setcolorspace 0 0 1 P setcolor 0 0 50 50 rectfill\nshowpage\n")
    _, pages = convert(tmp_path, BOX + program)
    pattern = next(pages[0].iter(SVG + "pattern"))
    assert [p.get("stroke").lower() for p in pattern.iter(SVG + "path")] == ["#0000ff"]


def test_user_path_with_other_operators_is_refused(tmp_path):
    message = error_of(tmp_path, BOX + "{ 0 0 9 9 setbbox 1 1 moveto (x) show } ufill\n")
    assert "user path holds an object that is no path operator" in message
