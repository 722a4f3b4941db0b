"""Fonts a PostScript page embeds, drawn from their programs end to end: Type 1 programs
after their eexec section (binary, or in hexadecimal as pdftops writes them), Type 42
TrueType data in sfnts strings, CIDFontType 2 fonts with their CIDMap, and Type 3 fonts
whose BuildGlyph or BuildChar procedures draw each glyph. The fixtures are the fonts
pdftops writes for two-byte PDF fonts: a Type 0 font whose descendants name their glyphs
c00 to cff. Glyph geometry is checked in page coordinates against where Ghostscript puts it."""

import json
import re
import xml.etree.ElementTree as ET

import pytest

from golden_pages import GOLDEN, check_golden_files, convert_case, expected_files
from lanternquill import _native
from truetype_font_builder import sfnts_array, truetype_font
from type1_font_builder import cid_glyph_data, type1_font

SVG = "{http://www.w3.org/2000/svg}"
BOX = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n"

SQUARE = [[(100, 0), (500, 0), (500, 400), (100, 400)]]
TRIANGLE = [[(0, 0), (400, 0), (200, 300)]]
TT_GLYPHS = {"square": (600, SQUARE), "triangle": (500, TRIANGLE)}  # glyphs 1 and 2
T1_GLYPHS = {"square": [0, 600, "hsbw", 100, 0, "rmoveto", 400, "hlineto", 400, "vlineto", -400, "hlineto",
                        "closepath", "endchar"],
             "triangle": [0, 500, "hsbw", 0, 0, "rmoveto", 400, 0, "rlineto", -200, 300, "rlineto", "closepath",
                          "endchar"]}


def convert(tmp_path, text):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / "fonts.eps"
    source.write_bytes(text.encode("latin-1") if isinstance(text, str) else text)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, [ET.fromstring((out / page["svg"]).read_bytes()) for page in report["pages"]]


def outlines(page):
    return [e for e in page.iter(SVG + "path") if e.get("data-content-kind") == "eps:text-outline"]


# The fixtures' glyph names (c01, g12, ...) tell no character: nothing is made up for them.
UNKNOWN_GLYPHS = "PostScript glyphs whose fonts name no character are drawn as outlines without page text"


def texts(page):
    """Text that paints: the text layer over outlines is not among it."""
    return [t for t in page.iter(SVG + "text") if t.get("data-content-kind") != "text-layer"]


def layer_of(page, outline):
    """What an outlined string reads as: its text-layer node's characters ("" for none);
    the outline itself then carries no label."""
    assert outline.get("aria-label") is None
    for t in page.iter(SVG + "text"):
        if t.get("id") == outline.get("id") + "-t" and t.get("data-content-kind") == "text-layer":
            return "".join(t.itertext()).strip()
    return ""


def numbers(text):
    return [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", text)]


def boxes(path):
    """The page-space box of each closed contour of an outline path."""
    a, b, c, d, e, f = numbers(path.get("transform", "matrix(1 0 0 1 0 0)"))
    found = []
    for contour in re.findall(r"M[^MZ]*", path.get("d")):
        values = numbers(contour)
        if len(values) <= 2:  # a move of the current point only
            continue
        points = [(a * x + c * y + e, b * x + d * y + f) for x, y in zip(values[0::2], values[1::2])]
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        found.append(tuple(round(v, 2) for v in (min(xs), min(ys), max(xs), max(ys))))
    return found


def encoding_lines(count):
    return "/Encoding 256 array\n" + "".join(f"dup {i} /c{i:02x} put\n" for i in range(count)) + "readonly def\n"


def type42(name, font, encoding=None, extra=""):
    """A Type 42 font as pdftops writes one: c00... names, each the glyph of its code."""
    names = encoding or {i: f"c{i:02x}" for i in range(3)}
    return (f"10 dict begin\n/FontName /{name} def\n/FontType 42 def\n/FontMatrix [1 0 0 1 0 0] def\n"
            f"/FontBBox [0 0 1000 1000] def\n/PaintType 0 def\n/sfnts {sfnts_array(font)} def\n"
            "/Encoding 256 array\n" + "".join(f"dup {c} /{n} put\n" for c, n in names.items()) + "readonly def\n"
            f"/CharStrings {len(names) + 1} dict dup begin\n/.notdef 0 def\n" +
            "".join(f"/{n} {c} def\n" for c, n in names.items()) + f"end readonly def\n{extra}"
            "FontName currentdict end definefont pop\n")


def type0(name, descendants):
    return (f"16 dict begin\n/FontName /{name} def\n/FontType 0 def\n/FontMatrix [1 0 0 1 0 0] def\n"
            f"/FMapType 2 def\n/Encoding [{' '.join(str(i) for i in range(len(descendants)))}] def\n"
            f"/FDepVector [{' '.join('/' + d + ' findfont' for d in descendants)}] def\n"
            "FontName currentdict end definefont pop\n")


def pdftops_type1(name, hexed):
    """A Type 1 program of the test glyphs, named c01 and c02 as pdftops names them."""
    program = type1_font(name, {"c01": T1_GLYPHS["square"], "c02": T1_GLYPHS["triangle"]}, {1: "c01", 2: "c02"})
    head, rest = program.split(b"currentfile eexec\n", 1)
    body, trailer = rest.split(b"0" * 64, 1)
    if hexed:
        text = body.hex().upper()
        body = "\n".join(text[i:i + 64] for i in range(0, len(text), 64)).encode() + b"\n"
    return head + b"currentfile eexec\n" + body + b"0" * 64 + trailer


def show(font, size, string, at=(10, 30)):
    return f"/{font} findfont {size} scalefont setfont {at[0]} {at[1]} moveto {string} show\nshowpage\n"


# ---- Type 0 fonts over embedded descendants -------------------------------------------------------


def test_type0_over_type42_draws_the_glyphs_of_its_truetype_data(tmp_path):
    program = BOX + type42("T42", truetype_font(TT_GLYPHS)) + type0("T0", ["T42"]) + show("T0", 12, "<0001 0002>")
    report, pages = convert(tmp_path, program)
    [path] = outlines(pages[0])
    # 12 points: the square from x 10 + 1.2 to 10 + 6, the triangle after its 7.2-point advance;
    # y down from the baseline at 70 (the page is 100 high).
    assert boxes(path) == [(11.2, 65.2, 16.0, 70.0), (17.2, 66.4, 22.0, 70.0)]
    assert path.get("fill") == "#000000"
    assert texts(pages[0]) == [] and report["warnings"] == [UNKNOWN_GLYPHS]


@pytest.mark.parametrize("hexed", [True, False], ids=["hex-eexec", "binary-eexec"])
def test_type0_over_type1_draws_the_glyphs_of_its_eexec_program(tmp_path, hexed):
    program = BOX.encode() + pdftops_type1("T1", hexed) + (type0("T0", ["T1"]) + show("T0", 10, "<0001 0002>")).encode()
    report, pages = convert(tmp_path, program)
    [path] = outlines(pages[0])
    assert boxes(path) == [(11.0, 66.0, 15.0, 70.0), (16.0, 67.0, 20.0, 70.0)]
    # The section was read as the font's program, not skipped as a blocked operator.
    assert report["warnings"] == [UNKNOWN_GLYPHS]


def test_type0_fonts_over_hundreds_of_type1_pieces_draw_from_every_piece(tmp_path):
    """pdftops writes a two-byte font of many glyphs as one Type 1 program per 256 of them
    (a page of Korean text carried 470 in three fonts): the glyphs of the last piece of the
    last font are drawn as those of the first are, and no section is skipped as a blocked
    operator."""
    fonts = {name: [f"{name}_{i:03d}" for i in range(200)] for name in ("KA", "KB")}
    program = BOX.encode() + b"".join(pdftops_type1(p, True) for pieces in fonts.values() for p in pieces)
    program += "".join(type0(name, pieces) for name, pieces in fonts.items()).encode()
    program += show("KB", 10, "<C701 C702>").encode()
    report, pages = convert(tmp_path, program)
    [path] = outlines(pages[0])
    assert boxes(path) == [(11.0, 66.0, 15.0, 70.0), (16.0, 67.0, 20.0, 70.0)]
    assert report["warnings"] == [UNKNOWN_GLYPHS] and texts(pages[0]) == []


def test_type42_font_is_drawn_at_its_size_whether_or_not_its_program_opens(tmp_path):
    """A Type 42 font's character space is one unit per em: a 12-point string is 12 points
    high, drawn from its program, or set as text when the program does not open."""
    names = {65: "A", 66: "B"}
    good = BOX + type42("F", truetype_font(TT_GLYPHS), {65: "A", 66: "B"}).replace("/A 65 def", "/A 1 def").replace(
        "/B 66 def", "/B 2 def") + show("F", 12, "(AB)")
    _, pages = convert(tmp_path / "good", good)
    [path] = outlines(pages[0])
    assert layer_of(pages[0], path) == "AB"
    assert boxes(path)[0] == (11.2, 65.2, 16.0, 70.0)
    broken = BOX + type42("F", b"not a font at all", names) + show("F", 12, "(AB)")
    _, pages = convert(tmp_path / "broken", broken)
    [text] = texts(pages[0])
    assert text.find(SVG + "tspan").get("font-size") == "12"


@pytest.mark.parametrize("kind, extra, expected", [
    ("type42-cmap", "", "\u25a0\u25b2"),
    ("type42-table", "/FontInfo 1 dict dup begin /GlyphNames2Unicode 2 dict dup begin "
                     "/c01 16#41 def /c02 <00E9> def end def end def\n", "A\u00e9"),
    ("type1-table", "/FontInfo 1 dict dup begin /GlyphNames2Unicode 2 dict dup begin "
                    "/c01 16#41 def /c02 (\\000B) def end def end def\n", "AB"),
    ("type1", "", ""),
])
def test_outlines_keep_the_characters_their_fonts_tell(tmp_path, kind, extra, expected):
    """Glyph names c01 and c02 tell nothing; a GlyphNames2Unicode table or the program's own
    Unicode map does, and the outline carries that text."""
    if kind.startswith("type42"):
        font = truetype_font(TT_GLYPHS, cmap={0x25A0: "square", 0x25B2: "triangle"} if kind == "type42-cmap" else None)
        fonts = type42("D", font, extra=extra).encode()
    else:
        fonts = pdftops_type1("D", True).replace(b"currentdict end\ncurrentfile", extra.encode() +
                                                  b"currentdict end\ncurrentfile")
    program = BOX.encode() + fonts + (type0("T0", ["D"]) + show("T0", 10, "<0001 0002>")).encode()
    _, pages = convert(tmp_path, program)
    [path] = outlines(pages[0])
    assert layer_of(pages[0], path) == expected


@pytest.mark.parametrize("cidmap, shapes", [
    ("/CIDMap <0000 0002 0001> def /GDBytes 2 def", ["triangle", "square"]),
    ("/CIDMap [<00000002> <0001>] def /GDBytes 2 def", ["triangle", "square"]),
    ("/CIDMap 0 def", ["square", "triangle"]),
])
def test_cidfonttype2_maps_cids_to_glyphs(tmp_path, cidmap, shapes):
    """A CIDFontType 2 font composed under a Type 0 font (composefont, as pdftops writes level 3
    PostScript): the two-byte codes are CIDs, CIDMap gives each its glyph."""
    cidfont = (f"20 dict begin\n/CIDFontName /C def\n/CIDFontType 2 def\n/FontType 42 def\n{cidmap}\n"
               "/FontMatrix [1 0 0 1 0 0] def\n/FontBBox [0 0 1000 1000] def\n/Encoding [] def\n"
               f"/CharStrings 1 dict dup begin /.notdef 0 def end def\n/sfnts {sfnts_array(truetype_font(TT_GLYPHS))} def\n"
               "CIDFontName currentdict end /CIDFont defineresource pop\n")
    program = (BOX + cidfont + "/T0 /Identity-H [/C] composefont pop\n" + show("T0", 10, "<0001 0002>"))
    _, pages = convert(tmp_path, program)
    [path] = outlines(pages[0])
    square, triangle = (11.0, 66.0, 15.0, 70.0), (10.0, 67.0, 14.0, 70.0)
    first = square if shapes[0] == "square" else triangle
    assert boxes(path)[0] == first


def cid_type0(name, hexed):
    """A CIDFontType 0 font as pdftops writes level 3 PostScript: Type 1 charstrings of CIDs 0
    to 2 after a CID map of one font-dictionary byte and two offset bytes per CID."""
    data = cid_glyph_data([[0, 500, "hsbw", "endchar"], T1_GLYPHS["square"], T1_GLYPHS["triangle"]])
    head = (f"/CIDInit /ProcSet findresource begin\n20 dict begin\n/CIDFontName /{name} def\n/CIDFontType 0 def\n"
            "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Identity) def /Supplement 0 def end def\n"
            "/FontMatrix [0.001 0 0 0.001 0 0] def\n/FontBBox [0 0 1000 1000] def\n"
            "/CIDCount 3 def\n/FDBytes 1 def\n/GDBytes 2 def\n/CIDMapOffset 0 def\n"
            "/FDArray 1 array\ndup 0 10 dict begin\n/FontType 1 def\n/FontMatrix [1 0 0 1 0 0] def\n"
            "/PaintType 0 def\n/Private 32 dict begin\n/BlueValues [] def\ncurrentdict end def\n"
            "currentdict end put\ndef\n").encode()
    if hexed:
        text = data.hex()
        return head + f"(Hex) {len(data)} StartData\n".encode() + "\n".join(
            text[i:i + 64] for i in range(0, len(text), 64)).encode() + b">\n"
    return head + f"(Binary) {len(data)} StartData ".encode() + data + b"\n"


@pytest.mark.parametrize("hexed", [True, False], ids=["hex", "binary"])
def test_cidfonttype0_reads_its_glyph_data_after_startdata(tmp_path, hexed):
    """As pdftops writes level 3 PostScript: StartData reads the data, the font becomes a
    CIDFont resource, and composefont sets it under a Type 0 font."""
    program = (BOX.encode() + cid_type0("C", hexed) +
               (show("T0", 10, "<0001 0002>").replace("/T0 findfont", "/T0 /Identity-H [/C] composefont")).encode())
    report, pages = convert(tmp_path, program)
    [path] = outlines(pages[0])
    assert boxes(path) == [(11.0, 66.0, 15.0, 70.0), (16.0, 67.0, 20.0, 70.0)]
    assert report["warnings"] == [UNKNOWN_GLYPHS]


def test_charpath_appends_the_outlines_to_the_path(tmp_path):
    program = (BOX + type42("T42", truetype_font(TT_GLYPHS)) + type0("T0", ["T42"]) +
               "/T0 findfont 10 scalefont setfont 10 30 moveto <0001> false charpath 0.5 setgray fill\n"
               "showpage\n")
    report, pages = convert(tmp_path, program)
    [path] = [e for e in pages[0].iter(SVG + "path") if e.get("data-content-kind") == "eps:path"]
    assert path.get("fill") == "#7f7f7f"
    assert boxes(path) == [(11.0, 66.0, 15.0, 70.0)]
    # The fixture's glyph (c01) names no character: an outline without page text, noted.
    assert outlines(pages[0]) == [] and report["warnings"] == [UNKNOWN_GLYPHS]


# ---- Type 3 fonts ---------------------------------------------------------------------------------


def type3(procedure, width_operator="600 0 100 0 500 400 setcachedevice"):
    """A Type 3 font of 1000 units to the em whose every glyph is a 400-unit square."""
    return ("8 dict begin\n/FontType 3 def\n/FontMatrix [0.001 0 0 0.001 0 0] def\n/FontBBox [0 0 1000 1000] def\n"
            "/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for\n"
            "Encoding 97 /a0 put Encoding 98 /b put\n"
            f"/Square {{ {width_operator} 100 0 moveto 400 0 rlineto 0 400 rlineto -400 0 rlineto closepath fill }} def\n"
            f"{procedure}\ncurrentdict end /T3 exch definefont pop\n")


@pytest.mark.parametrize("procedure", [
    "/BuildGlyph { exch begin pop Square end } bind def",
    "/BuildChar { exch begin pop Square end } bind def",
    "/BuildGlyph { exch begin pop Square end } bind def /BuildChar { pop pop } def",
], ids=["buildglyph", "buildchar", "buildglyph-first"])
def test_type3_glyphs_are_drawn_by_their_procedures(tmp_path, procedure):
    program = BOX + type3(procedure) + show("T3", 10, "(ab)").replace("showpage", "0 5 rlineto stroke showpage")
    report, pages = convert(tmp_path, program)
    [group] = [g for g in pages[0].iter(SVG + "g") if g.get("data-content-kind") == "eps:type3-text"]
    assert [boxes(p)[0] for p in group.iter(SVG + "path")] == [(11.0, 66.0, 15.0, 70.0), (17.0, 66.0, 21.0, 70.0)]
    # a0 names no character outside a Dingbats font; b does.
    assert layer_of(pages[0], group) == "b"
    # The current point ends past both 6-point widths.
    [line] = [p for p in pages[0].iter(SVG + "path") if p.get("stroke") not in (None, "none")]
    assert numbers(line.get("d"))[2:] == [22.0, 65.0]
    assert report["warnings"] == []


def test_type3_glyphs_follow_xyshow_displacements_and_setcharwidth(tmp_path):
    program = (BOX + type3("/BuildGlyph { exch begin pop Square end } bind def", "600 0 setcharwidth") +
               "/T3 findfont 10 scalefont setfont 10 30 moveto (ab) [20 0 7 0] xyshow 0 5 rlineto stroke showpage\n")
    _, pages = convert(tmp_path, program)
    [group] = [g for g in pages[0].iter(SVG + "g") if g.get("data-content-kind") == "eps:type3-text"]
    assert [boxes(p)[0] for p in group.iter(SVG + "path")] == [(11.0, 66.0, 15.0, 70.0), (31.0, 66.0, 35.0, 70.0)]
    [line] = [p for p in pages[0].iter(SVG + "path") if p.get("stroke") not in (None, "none")]
    assert numbers(line.get("d"))[2:] == [37.0, 65.0]


# ---- hostile and broken fonts ---------------------------------------------------------------------


@pytest.mark.parametrize("fonts, string", [
    # An eexec section that is no Type 1 program: skipped, its font left undefined.
    ("16 dict begin /FontName /T1 def /FontType 1 def /FontMatrix [0.001 0 0 0.001 0 0] def currentdict end\n"
     "currentfile eexec\n0123456789ABCDEF\n" + "0" * 64 + "\ncleartomark\n", "/T1 findfont"),
    ("currentfile eexec\n0123\ncleartomark\n", "/Helvetica findfont"),
    ("10 dict begin /FontName /B def /FontType 42 def /FontMatrix [1 0 0 1 0 0] def /sfnts [1 2 3] def "
     "/Encoding StandardEncoding def /CharStrings 1 dict def FontName currentdict end definefont pop\n", "/B findfont"),
    ("20 dict begin /CIDFontType 2 def /FontType 42 def /CIDMap (\\001) def /GDBytes 4 def /FontMatrix [1 0 0 1 0 0] def"
     " /sfnts [<00>] def /CIDFontName /C def CIDFontName currentdict end /CIDFont defineresource pop\n"
     "/T0 /Identity-H [/C] composefont pop\n", "/T0 findfont"),
    ("8 dict begin /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def /Encoding StandardEncoding def\n"
     "/BuildGlyph { pop pop gsave gsave 1 0 div } def currentdict end /T3 exch definefont pop\n", "/T3 findfont"),
    ("8 dict begin /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def /Encoding StandardEncoding def\n"
     "/BuildChar { pop pop (A) show } def currentdict end /T3 exch definefont pop\n", "/T3 findfont"),
    ("{ /CIDInit /ProcSet findresource begin 20 dict begin /CIDFontName /C def /CIDFontType 0 def\n"
     "(Hex) 100 StartData } stopped pop\n00ff>\n", "/Times-Roman findfont"),
    ("/CIDInit /ProcSet findresource begin 20 dict begin /CIDFontName /C def /CIDFontType 0 def /FDArray [] def\n"
     "(Binary) 4 StartData abcd\n/T0 /Identity-H [/C] composefont pop\n", "/T0 findfont"),
], ids=["not-type1", "no-dictionary", "sfnts-numbers", "short-cidmap", "type3-error", "type3-recursion",
        "cid-data-short", "cid-no-map"])
def test_broken_fonts_draw_what_they_can(tmp_path, fonts, string):
    program = BOX + fonts + string + " 10 scalefont setfont 10 30 moveto <0041> { show } stopped pop\n" \
        "10 10 moveto 50 10 lineto stroke showpage\n"
    report, pages = convert(tmp_path, program)
    assert len(pages) == 1
    assert any(p.get("data-content-kind") == "eps:path" for p in pages[0].iter(SVG + "path"))


def test_outline_budget_of_a_page_sets_the_rest_as_text(tmp_path):
    font = truetype_font(TT_GLYPHS, cmap={0x25A0: "square"})
    program = (BOX + type42("T42", font) + type0("T0", ["T42"]) +
               "/T0 findfont 1 scalefont setfont 0 30 moveto <0001> show\n"
               "0 20 moveto " + "<" + "0001" * 100001 + "> show\nshowpage\n")
    report, pages = convert(tmp_path, program)
    assert len(outlines(pages[0])) == 1
    [text] = texts(pages[0])
    assert "".join(text.itertext()).strip() == "\u25a0" * 100001
    assert "PostScript glyph outlines past the page's outline budget are set as text" in report["warnings"]


# ---- golden ---------------------------------------------------------------------------------------


def type0_type42_line():
    glyphs = {"T": (600, [[(0, 600), (600, 600), (600, 520), (340, 520), (340, 0), (260, 0), (260, 520), (0, 520)]]),
              "y": (500, [[(0, 400), (80, 400), (250, 100), (420, 400), (500, 400), (200, -200), (120, -200),
                           (210, 0)]]),
              "p": (560, [[(60, 400), (140, 400), (140, 360), (500, 360), (500, 0), (140, 0), (140, -200),
                           (60, -200)], [(140, 300), (140, 60), (420, 60), (420, 300)]]),
              "e": (520, [[(40, 0), (480, 0), (480, 60), (120, 60), (120, 180), (480, 180), (480, 400), (40, 400)],
                          [(120, 240), (120, 340), (400, 340), (400, 240)]])}
    font = truetype_font(glyphs, cmap={ord(c): c for c in glyphs})
    names = {i: f"c{i:02x}" for i in range(1, 5)}
    return (BOX + "% A composite font over a Type 42 descendant, as pdftops writes a two-byte TrueType font.\n" +
            type42("XYZABC+Sans_00", font, names) + type0("XYZABC+Sans", ["XYZABC+Sans_00"]) +
            "/XYZABC+Sans findfont 24 scalefont setfont 0.1 0.2 0.5 setrgbcolor 20 40 moveto\n"
            "<0001 0002 0003 0004> show\nshowpage\n")


def test_golden_type0_line_drawn_from_its_type42_descendant(tmp_path, update_golden):
    family = GOLDEN / "eps_fonts"
    family.mkdir(exist_ok=True)
    source = tmp_path / "type0_type42_line.eps"
    source.write_text(type0_type42_line(), encoding="latin-1")
    actual = convert_case(source, tmp_path / "out")
    check_golden_files(family, actual, expected_files(family, "type0_type42_line"), update_golden)


def test_strings_shown_again_keep_their_own_fonts_and_places(tmp_path):
    # Two programs with the same glyph names for other shapes, and one string shown in both,
    # again at another size, and spread: each is drawn from its own font, at its own places.
    a = type1_font("A", {"c01": T1_GLYPHS["square"], "c02": T1_GLYPHS["triangle"]}, {1: "c01", 2: "c02"})
    b = type1_font("B", {"c01": T1_GLYPHS["triangle"], "c02": T1_GLYPHS["square"]}, {1: "c01", 2: "c02"})
    string = "<0102>"
    program = (BOX.encode() + a + b + (
        f"/A findfont 10 scalefont setfont 10 30 moveto {string} show {string} show\n"
        f"/B findfont 10 scalefont setfont 10 50 moveto {string} show\n"
        f"/A findfont 20 scalefont setfont 10 70 moveto {string} show\n"
        f"/A findfont 10 scalefont setfont 10 90 moveto 5 0 {string} ashow\nshowpage\n").encode())
    _, [page] = convert(tmp_path, program)
    drawn = [boxes(p) for p in outlines(page)]
    assert drawn == [
        [(11.0, 66.0, 15.0, 70.0), (16.0, 67.0, 20.0, 70.0)],
        [(22.0, 66.0, 26.0, 70.0), (27.0, 67.0, 31.0, 70.0)],
        [(10.0, 47.0, 14.0, 50.0), (16.0, 46.0, 20.0, 50.0)],
        [(12.0, 22.0, 20.0, 30.0), (22.0, 24.0, 30.0, 30.0)],
        [(11.0, 6.0, 15.0, 10.0), (21.0, 7.0, 25.0, 10.0)],
    ]
