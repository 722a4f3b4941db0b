"""PostScript and EPS programs written in the tests and converted end to end: the page box,
paths through the current transformation, colours and line settings, procedures, loops and
dictionaries, pages and max_pages, the operators that reach outside the program (never run),
and the budgets and refusals."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
BOX = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n"


def convert(tmp_path, text, name="drawing.eps", **options):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / name
    source.write_bytes(text.encode("utf-8") if isinstance(text, str) else text)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    texts = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return report, [ET.fromstring(t) for t in texts], texts


def error_of(tmp_path, text, **options):
    with pytest.raises(ValueError) as info:
        convert(tmp_path, text, **options)
    return str(info.value)


def paths(page):
    return [e for e in page.iter(SVG + "path") if (e.get("id") or "").startswith("eps-path-")]


def test_bounding_box_sizes_the_page_and_maps_coordinates(tmp_path):
    report, pages, texts = convert(tmp_path, "%!PS\n%%BoundingBox: 10 20 210 120\n10 20 moveto 12 54.5 lineto stroke\n")
    page = pages[0]
    assert page.get("width") == "200pt" and page.get("height") == "100pt"
    assert paths(page)[0].get("d") == "M 0.00,100.00 L 2.00,65.50 "
    assert "<title>PostScript page 1</title>" in texts[0]


@pytest.mark.parametrize("header, size", [
    ("%%BoundingBox: (atend)\n", ("612pt", "792pt")),
    ("%%BoundingBox: 10 10 10 20\n%%HiResBoundingBox: 0 0 300 40\n", ("300pt", "40pt")),
    ("%%BoundingBox: 0 0 50000 0.5\n", ("20000pt", "1pt")),
    ("%%DocumentMedia: A4 595 842 0 () ()\n", ("595pt", "842pt")),
])
def test_page_size_sources(tmp_path, header, size):
    _, pages, _ = convert(tmp_path, "%!PS\n" + header + "0 0 moveto 5 5 lineto stroke\n")
    assert (pages[0].get("width"), pages[0].get("height")) == size


def test_trailer_box_wins_over_atend(tmp_path):
    text = "%!PS\n%%BoundingBox: (atend)\n0 0 moveto 5 5 lineto stroke\n%%Trailer\n%%BoundingBox: 0 0 400 300\n"
    _, pages, _ = convert(tmp_path, text)
    assert pages[0].get("width") == "400pt"


def test_colours_fill_rules_and_initial_black_fill(tmp_path):
    text = BOX + ("0 0 moveto 10 0 lineto 10 10 lineto closepath fill\n"
                  "0.5 setgray 0 0 moveto 10 0 lineto 10 10 lineto eofill\n"
                  "2 0 -1 setrgbcolor 0 0 moveto 5 5 lineto stroke\n"
                  "0 0 1 0 setcmykcolor 0 0 moveto 10 10 lineto fill\n")
    _, pages, _ = convert(tmp_path, text)
    p = paths(pages[0])
    assert p[0].get("fill") == "#000000" and p[0].get("fill-rule") == "nonzero"
    assert p[1].get("fill") == "#7f7f7f" and p[1].get("fill-rule") == "evenodd"
    assert p[2].get("stroke") == "#ff0000" and p[2].get("fill") == "none"
    assert p[3].get("fill") == "#ffff00"


def test_line_width_follows_the_transform(tmp_path):
    text = BOX + "2 2 scale 3 setlinewidth 0 0 moveto 10 0 lineto stroke\n"
    _, pages, _ = convert(tmp_path, text)
    path = paths(pages[0])[0]
    assert path.get("stroke-width") == "6"
    assert path.get("d") == "M 0.00,100.00 L 20.00,100.00 "


def test_procedures_loops_and_transforms(tmp_path):
    text = BOX + ("/box { newpath 0 0 moveto 10 0 rlineto 0 10 rlineto -10 0 rlineto closepath } def\n"
                  "/count 0 def\n"
                  "1 1 3 { pop gsave count 20 mul 0 translate box fill grestore /count count 1 add def } for\n"
                  "4 { } repeat\n"
                  "count 3 eq { 50 50 translate 90 rotate box stroke } if\n")
    _, pages, _ = convert(tmp_path, text)
    p = paths(pages[0])
    assert len(p) == 4
    assert p[1].get("d").startswith("M 20.00,100.00 L 30.00,100.00")
    assert p[3].get("d").startswith("M 50.00,50.00 L 50.00,40.00")


def test_arc_draws_curves(tmp_path):
    _, pages, _ = convert(tmp_path, BOX + "newpath 50 50 20 0 360 arc closepath stroke\n")
    d = paths(pages[0])[0].get("d")
    assert d.startswith("M 70.00,50.00 C") and d.count("C ") == 4


def test_two_pages_at_max_pages_two_and_refusal_at_one(tmp_path):
    text = BOX + "0 0 moveto 5 5 lineto stroke showpage\n0 0 moveto 9 9 lineto stroke showpage\n"
    report, _, texts = convert(tmp_path, text, max_pages=2)
    assert report["page_count"] == 2 and "<title>PostScript page 2</title>" in texts[1]
    assert "PostScript exceeded max_pages" in error_of(tmp_path / "b", text, max_pages=1)
    one = BOX + "0 0 moveto 5 5 lineto stroke showpage\n"
    assert convert(tmp_path / "c", one, max_pages=1)[0]["page_count"] == 1


def test_empty_showpage_makes_no_page_and_ids_run_on(tmp_path):
    text = BOX + "showpage 0 0 moveto 5 5 lineto stroke showpage showpage 0 0 moveto 1 1 lineto stroke\n"
    report, pages, _ = convert(tmp_path, text)
    assert report["page_count"] == 2
    assert paths(pages[1])[0].get("id") == "eps-path-2"


def test_neighbouring_file_is_neither_read_nor_deleted(tmp_path):
    secret = tmp_path / "secret.txt"
    tmp_path.mkdir(parents=True, exist_ok=True)
    secret.write_text("TOP SECRET 0 0 moveto 99 99 lineto stroke\n")
    victim = tmp_path / "victim.txt"
    victim.write_text("keep me")
    text = BOX + (f"0 0 moveto ({secret}) (r) file dup 100 string readstring pop show\n"
                  f"({secret}) run\n"
                  f"({victim}) deletefile\n"
                  f"({victim}) (x.txt) renamefile\n"
                  "(%pipe%touch /tmp/lq-ps-pipe) (w) file\n"
                  "(*) { pop } 100 string filenameforall\n"
                  "0 0 moveto 5 5 lineto stroke\n")
    report, pages, texts = convert(tmp_path / "o", text)
    assert victim.read_text() == "keep me"
    assert not (tmp_path / "x.txt").exists()
    assert "SECRET" not in texts[0] and "99.00" not in texts[0]
    assert "PostScript execution/file operators were blocked" in report["warnings"]
    assert len(paths(pages[0])) == 1


def test_inline_image_data_is_read_by_the_image_not_run(tmp_path):
    text = BOX + ("/s 3 string def 1 1 8 [1 0 0 1 0 0] { currentfile s readhexstring pop } false 3 colorimage\n"
                  "ff00ff\n0 0 moveto 5 5 lineto stroke\n")
    report, pages, _ = convert(tmp_path, text)
    assert report["warnings"] == []
    assert len(paths(pages[0])) == 1
    assert [e.get("id") for e in pages[0].iter(SVG + "image")] == ["eps-image-1"]


@pytest.mark.parametrize("program, message", [
    ("moveto", "PostScript path operator is missing y"),
    ("1 moveto", "PostScript path operator is missing x"),
    ("setgray", "PostScript setgray is missing value"),
    ("1 2 setrgbcolor", "PostScript setrgbcolor is missing red"),
    ("/x 1 def x", "PostScript contains no renderable paths"),
    ("0 0 moveto 10000000 0 lineto stroke", "PostScript coordinate/value is out of range"),
])
def test_refusals(tmp_path, program, message):
    assert message in error_of(tmp_path, BOX + program + "\n")


def test_error_after_drawing_keeps_the_pages(tmp_path):
    report, pages, _ = convert(tmp_path, BOX + "0 0 moveto 5 5 lineto stroke\n1 moveto\n")
    assert len(paths(pages[0])) == 1
    assert any(w.startswith("PostScript program stopped at an error:") for w in report["warnings"])


def test_stopped_catches_errors(tmp_path):
    _, pages, _ = convert(tmp_path, BOX + "{ moveto } stopped { 0 0 moveto 5 5 lineto stroke } if\n")
    assert len(paths(pages[0])) == 1


@pytest.mark.parametrize("program, message", [
    ("{ 1 } loop", "PostScript operand stack exceeds 100000 entries"),
    ("{ } loop", "PostScript exceeds 50000000 operations"),
    ("/f { f } def f", "PostScript execution nests deeper than 10000 levels"),
    ("{ 1000000 string } loop", "bytes of memory"),
])
def test_budgets(tmp_path, program, message):
    assert message in error_of(tmp_path, BOX + program + "\n")


# Composites nested a hundred thousand deep once overflowed the C stack when they were freed
# (each reference freeing the next); building them past the depth bound is refused instead.
@pytest.mark.parametrize("program", [
    "[] 1 1 150000 { pop [ exch ] } for pop",
    "<< >> 1 1 1000000 { pop << /k 3 -1 roll >> } for pop",
    "[] 1 1 1000000 { pop [ exch ] cvx } for pop",
    "[null] 1 1 5000 { pop [null] dup 0 4 -1 roll put } for pop",
    "[null] 1 1 5000 { pop 1 array dup 3 -1 roll 0 exch put } for pop",
    "[] 1 1 5000 { pop 1 array astore } for pop",
])
def test_deep_composites_are_refused_at_the_depth_bound(tmp_path, program):
    message = error_of(tmp_path, BOX + "0 0 moveto 5 5 lineto stroke\n" + program + "\nshowpage\n")
    assert message == "safety limit exceeded: PostScript composite objects nest deeper than 1000"


def test_a_deep_chain_built_by_put_is_freed_without_recursion(tmp_path):
    # Each new array is stored into the last one, so only the container written to knows it
    # grew; dropping the head of the 300,000-long chain mid-program once overflowed the stack.
    program = ("/a [null] def /c a def 1 1 300000 { pop [null] dup c exch 0 exch put /c exch def } for "
               "/a null def /c null def 0 0 moveto 5 5 lineto stroke\n")
    _, pages, _ = convert(tmp_path, BOX + program)
    assert len(paths(pages[0])) == 1


def test_composites_below_the_depth_bound_convert(tmp_path):
    _, pages, _ = convert(tmp_path, BOX + "[] 1 1 998 { pop [ exch ] } for pop 0 0 moveto 5 5 lineto stroke\n")
    assert len(paths(pages[0])) == 1


# Integer operators once converted any number to a 64-bit integer (undefined behaviour past
# its range); a number outside it stops the program with the operator's range check. (The
# arithmetic operators already refuse to make an infinity or a NaN.)
@pytest.mark.parametrize("operand", ["1e300", "-1e300", "9.3e18", "-9.3e18"])
@pytest.mark.parametrize("program", ["{x} 1 and", "{x} 1 or", "{x} 1 xor", "1 {x} and", "{x} not",
                                     "(ab) 0 {x} put"])
def test_integer_operators_range_check_their_operands(tmp_path, operand, program):
    text = BOX + "0 0 moveto 5 5 lineto stroke\n" + program.replace("{x}", operand) + "\n"
    report, pages, _ = convert(tmp_path, text)
    assert len(paths(pages[0])) == 1
    stop = [w for w in report["warnings"] if w.startswith("PostScript program stopped at an error:")]
    assert stop and stop[0].endswith("operand is outside the integer range"), report["warnings"]


# PostScript is bytes: Latin-1 comments and strings are read as they stand, a string shown
# through its font's encoding, and a name of such bytes is valid text in its message.
def test_eight_bit_programs_are_read(tmp_path):
    text = (BOX.encode() + b"%% les formules ont \xe9t\xe9 r\xe9cup\xe9r\xe9es\n"
            b"/Helvetica findfont 10 scalefont setfont 10 10 moveto (caf\xe9) show\n"
            b"0 0 moveto 5 5 lineto stroke \xff\xfe\n")
    report, pages, _ = convert(tmp_path, text)
    assert run_text(texts(pages[0])[0]) == "caf\u00d8"  # code 0xE9 of the standard encoding
    assert len(paths(pages[0])) == 1
    assert "PostScript name '\ufffd\ufffd' is undefined and was skipped" in report["warnings"]


def texts(page):
    return [e for e in page.iter(SVG + "text") if (e.get("id") or "").startswith("eps-text-")]


def run_text(node):
    return "".join(t.text or "" for t in node.iter(SVG + "tspan"))


def test_shown_text_is_drawn_at_the_current_point_in_the_set_font(tmp_path):
    text = "%!PS\n/Helvetica findfont 24 scalefont setfont\n72 700 moveto (Hello PostScript) show\nshowpage\n"
    report, pages, _ = convert(tmp_path, text, name="text.ps")
    assert report["page_count"] == 1 and report["warnings"] == []
    (node,) = texts(pages[0])
    run = node.find(SVG + "tspan")
    assert run_text(node) == "Hello PostScript"
    assert (node.get("x"), node.get("y")) == ("72", "92")
    assert run.get("font-size") == "24" and run.get("font-family").startswith("Helvetica")
    # The advance of the standard Helvetica widths: 7113/1000 em at 24 pt.
    assert run.get("textLength") == "170.712"


# Each show operator: the string drawn, and where the next show starts (the current point
# moved by the font's widths plus the operator's own spacing).
@pytest.mark.parametrize("program, first, next_x", [
    ("(AB) show", "AB", 27.34),                       # Helvetica A 667 + B 667 at 10 pt, from 14
    ("1 0 (AB) ashow", "AB", 29.34),
    ("5 0 32 (A B) widthshow", "A B", 35.12),         # A 667, space 278 + 5, B 667
    ("5 0 32 1 0 (A B) awidthshow", "A B", 38.12),
    ("{ pop pop } (AB) kshow", "AB", 27.34),
    ("(AB) [3 4] xshow", "AB", 21),
    ("(AB) [3 0 4 0] xyshow", "AB", 21),
    ("/A glyphshow", "A", 20.67),
])
def test_show_operators(tmp_path, program, first, next_x):
    # The Z shown next continues the baseline, so it joins the same text node.
    text = BOX + f"/Helvetica findfont 10 scalefont setfont 14 50 moveto {program} (Z) show\n"
    _, pages, _ = convert(tmp_path, text)
    (node,) = texts(pages[0])
    assert run_text(node) == first + "Z"
    assert char_places(node)[-1] == pytest.approx(("Z", next_x), abs=0.01)


def char_places(node):
    """(character, x on the page) of a node whose characters each carry their place."""
    shift = float(node.get("transform").split("(")[1].split()[4])
    return [(t.text, shift + float(t.get("x"))) for t in node.iter(SVG + "tspan") if t.get("x") is not None]


def test_fragments_on_one_baseline_join_into_words(tmp_path):
    # Kerned fragments join; a gap of a word space becomes a space; a new line stays apart.
    text = BOX + ("/Times-Roman findfont 10 scalefont setfont\n"
                  "10 50 moveto (Ve) show 21.5 50 moveto (rsion) show 48 50 moveto (one) show\n"
                  "10 38 moveto (next line) show\n")
    _, pages, _ = convert(tmp_path, text)
    first, second = texts(pages[0])
    assert run_text(first) == "Version one" and run_text(second) == "next line"
    places = dict(char_places(first)[:3])
    assert places["V"] == pytest.approx(10) and places["r"] == pytest.approx(21.5)


@pytest.mark.parametrize("font, string, text", [
    # The Symbol and Dingbats faces have their own encodings built in: findfont gives them.
    ("Symbol", "(abw)", "\u03b1\u03b2\u03c9"),
    ("ZapfDingbats", "(4)", "\u2714"),
    ("Times-Roman", "(abw)", "abw"),
])
def test_standard_fonts_read_through_their_built_in_encodings(tmp_path, font, string, text):
    _, pages, _ = convert(tmp_path, BOX + f"/{font} findfont 10 scalefont setfont 10 50 moveto {string} show\n")
    assert [run_text(t) for t in texts(pages[0])] == [text]


def test_letters_shown_one_by_one_between_strokes_join_into_words(tmp_path):
    """A plotting program labels a figure letter by letter, stroking the path before each
    moveto ("/m {stroke moveto}"): the strokes of a lone moveto paint nothing and leave no
    node between the letters, so the label reads as its words."""
    shows = "".join(f"{10 + 6.2 * i:.1f} 50 m ({c}) show " for i, c in enumerate("Encapsulated"))
    text = BOX + ("/m {stroke moveto} def /Courier-Bold findfont 10 scalefont setfont\n" + shows +
                  "10 30 m (EPS) show 40 30 m 60 30 lineto stroke\n")
    _, pages, _ = convert(tmp_path, text)
    assert [run_text(t) for t in texts(pages[0])] == ["Encapsulated", "EPS"]
    assert len(paths(pages[0])) == 1


# A typesetter that letter-spaces a fragment takes the spacing after its last character
# back before the next fragment: the word goes on there, and the wider tracking inside the
# fragment is no word space. A real word space after the spacing still is one.
@pytest.mark.parametrize("program, expected", [
    ("10 50 moveto 3 0 (tb) ashow -3 0 rmoveto (efore) show", ["tbefore"]),
    ("10 50 moveto 2 0 32 -0.7 0 (Te x) awidthshow 0.7 0 rmoveto (t) show", ["Te xt"]),
    ("10 50 moveto 3 0 (tb) ashow -3 0 rmoveto 2.5 0 rmoveto (next) show", ["tb next"]),
])
def test_letter_spaced_fragments_join_where_their_letters_end(tmp_path, program, expected):
    text = BOX + f"/Times-Roman findfont 10 scalefont setfont\n{program}\n"
    _, pages, _ = convert(tmp_path, text)
    assert [run_text(t) for t in texts(pages[0])] == expected


def test_stringwidth_measures_with_the_font_so_centring_lands(tmp_path):
    text = BOX + ("/Times-Bold findfont 20 scalefont setfont\n"
                  "(Title) dup stringwidth pop 2 div 100 exch sub 50 moveto show\n")
    _, pages, _ = convert(tmp_path, text)
    (node,) = texts(pages[0])
    run = node.find(SVG + "tspan")
    assert run.get("font-weight") == "700" and "serif" in run.get("font-family")
    # Times-Bold "Title": T 667 i 278 t 333 l 278 e 444 = 2000/1000 em = 40 pt, centred on 100.
    assert node.get("x") == "80" and run.get("textLength") == "40"


def test_selectfont_reencoded_fonts_slant_and_rotation(tmp_path):
    text = BOX + ("/Times-Italic findfont dup length dict begin { 1 index /FID ne { def } { pop pop } ifelse } forall\n"
                  "/Encoding ISOLatin1Encoding def currentdict end /TI@0 exch definefont pop\n"
                  "/TI@0 findfont 12 scalefont setfont 10 10 moveto (caf\\351) show\n"
                  "/Courier 8 selectfont gsave 100 50 translate 90 rotate 0 0 moveto (up) show grestore\n")
    _, pages, _ = convert(tmp_path, text)
    latin, rotated = texts(pages[0])
    assert run_text(latin) == "café" and latin.find(SVG + "tspan").get("font-style") == "italic"
    assert rotated.find(SVG + "tspan").get("font-family").endswith("monospace")
    assert rotated.get("transform") == "matrix(0 -1 1 0 100 50)"


def test_a_page_of_text_alone_is_a_page(tmp_path):
    text = BOX + ("/Helvetica findfont 12 scalefont setfont 10 10 moveto (first page) show showpage\n"
                  "0 0 moveto 50 50 lineto stroke showpage\n")
    report, pages, _ = convert(tmp_path, text)
    assert report["page_count"] == 2
    assert run_text(texts(pages[0])[0]) == "first page" and len(paths(pages[1])) == 1


def test_show_without_a_current_point_stops_the_program(tmp_path):
    message = error_of(tmp_path, BOX + "/Helvetica findfont 12 scalefont setfont (x) show\n")
    assert "PostScript show has no current point" in message


def test_page_size_ignores_the_box_of_an_embedded_picture(tmp_path):
    text = ("%!PS-Adobe-3.0\n%%DocumentMedia: Default 595 842 0 () ()\n%%BoundingBox: (atend)\n%%EndComments\n"
            "72 72 moveto 500 72 lineto stroke\n"
            "%%BeginDocument: logo.eps\n%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 205 170\n"
            "0 0 moveto 205 170 lineto stroke\n%%EndDocument\nshowpage\n%%Trailer\n")
    _, pages, _ = convert(tmp_path, text, name="manual.ps")
    assert (pages[0].get("width"), pages[0].get("height")) == ("595pt", "842pt")
    # The trailer's box is the document's: one the medium holds leaves the medium the page,
    # one wider than the medium is the page.
    for box, width in [("0 0 400 300", "595pt"), ("0 0 700 300", "700pt")]:
        trailer = text.replace("%%Trailer\n", "%%Trailer\n%%BoundingBox: " + box + "\n")
        _, pages, _ = convert(tmp_path / box.replace(" ", "-"), trailer, name="manual.ps")
        assert pages[0].get("width") == width


def test_restore_ends_definitions_and_graphics_state_made_after_save(tmp_path):
    # An included picture's "/showpage {} def" and a page's scale end with their save.
    text = BOX + ("/BP { /level0 save def 2 2 scale } def /EP { level0 restore showpage } def\n"
                  "BP /showpage { } def 0 0 moveto 5 5 lineto stroke EP\n"
                  "BP 0 0 moveto 5 5 lineto stroke EP\n")
    report, pages, _ = convert(tmp_path, text)
    assert report["page_count"] == 2
    assert [paths(p)[0].get("d") for p in pages] == ["M 0.00,100.00 L 10.00,90.00 "] * 2


def test_current_colour_reads_back_what_was_set(tmp_path):
    text = BOX + ("/Helvetica findfont 10 scalefont setfont 0.5 0.25 1 setrgbcolor\n"
                  "currentrgbcolor /b exch def /g exch def /r exch def 10 10 moveto\n"
                  "r 100 mul cvi 4 string cvs show ( ) show g 100 mul cvi 4 string cvs show ( ) show\n"
                  "b 100 mul cvi 4 string cvs show ( ) show currentgray 100 mul cvi 4 string cvs show\n")
    _, pages, _ = convert(tmp_path, text)
    assert run_text(texts(pages[0])[0]) == "50 25 100 40"


# Query operators answer, cvrs converts in any radix, and what a program prints from them is
# shown on the page.
@pytest.mark.parametrize("program, shown", [
    ("255 16 3 string cvrs", "FF"),
    ("5 2 8 string cvrs", "101"),
    ("-1 16 8 string cvrs", "FFFFFFFF"),
    ("35 36 2 string cvrs", "Z"),
    ("12.5 10 8 string cvrs", "12.5"),
    ("product (Ghostscript) search {pop pop pop revision 927 gt}{pop false} ifelse {(gs)}{(other)} ifelse",
     "other"),
    ("/df currentflat def df 4 string cvs", "1"),
    ("2 setlinecap 1 setlinejoin currentlinecap currentlinejoin add 4 string cvs", "3"),
    ("[3 1] 2 setdash currentdash exch length add 4 string cvs", "4"),
    ("currentpagedevice /PageSize get 0 get 4 string cvs", "200"),
    ("0 0 1 setrgbcolor currenthsbcolor pop pop 1000 mul cvi 4 string cvs", "666"),
    ("0.25 0.5 1 setrgbcolor currentcmykcolor pop pop pop 100 mul cvi 4 string cvs", "75"),
    ("true setstrokeadjust true setoverprint currentstrokeadjust currentoverprint or {(t)}{(f)} ifelse", "f"),
    ("true setglobal currentglobal not realtime usertime add 0 eq and {(t)}{(f)} ifelse", "t"),
    # Halftone, transfer and colour-separation settings are taken; their queries answer.
    ("currentscreen 3 1 roll pop pop 60 45 3 -1 roll setscreen currentscreen pop add 4 string cvs", "105"),
    ("currenttransfer settransfer currentcolortransfer setcolortransfer 0 setsmoothness (ok)", "ok"),
    ("currentblackgeneration setblackgeneration currentundercolorremoval setundercolorremoval (ok)", "ok"),
    ("1 2 {} 3 4 {} 5 6 {} 7 8 {} setcolorscreen << /HalftoneType 1 >> sethalftone (ok)", "ok"),
    ("/CharStrings 1 dict def CharStrings rcheck CharStrings wcheck and {(t)}{(f)} ifelse", "t"),
    # The matrix operators that fill a matrix operand.
    ("[2 0 0 2 0 0] [1 0 0 1 3 4] matrix concatmatrix 5 get 4 string cvs", "4"),
    ("[2 0 0 4 6 8] matrix invertmatrix dup 3 get exch 4 get mul 100 mul cvi 4 string cvs", "-75"),
    ("matrix identmatrix 0 get 4 string cvs", "1"),
    # packedarray, as pswrite's prolog builds its image procedures with it.
    ("(a) (b) (c) 3 packedarray dup length exch 2 get exch 4 string cvs exch", "c"),
    ("/p {(x) (y) 2 packedarray cvx} def p length 4 string cvs", "2"),
    # Resources: a character map program of the CIDInit procedure set runs, what it defines
    # is found again, and fonts are the font directory's.
    ("/CIDInit /ProcSet findresource begin 10 dict begin begincmap 1 begincodespacerange <0000> <ffff>"
     " endcodespacerange 0 usefont 1 begincidrange <0000> <ffff> 0 endcidrange endcmap"
     " /Id currentdict /CMap defineresource pop end end"
     " /Id /CMap resourcestatus {pop pop /Id /CMap findresource /CMapType known {(t)}{(k)} ifelse}{(f)} ifelse",
     "k"),
    ("/Courier /Font findresource 10 scalefont setfont /Id /CMap resourcestatus {(t)}{(f)} ifelse", "f"),
])
def test_query_operators_and_cvrs(tmp_path, program, shown):
    text = BOX + "/Helvetica findfont 10 scalefont setfont 10 10 moveto " + program + " show\n"
    report, pages, _ = convert(tmp_path, text)
    assert run_text(texts(pages[0])[0]) == shown
    assert not any("undefined" in w or "stopped" in w for w in report["warnings"])


# The idioms programs use to ask which interpreter runs them: the language level (a number
# in systemdict, as FreeHand's EPS reads it), the version, the transfer function and the
# revision; each answers and the drawing after it is made.
@pytest.mark.parametrize("program, shown", [
    ("/islevel2 systemdict /languagelevel known dup {pop systemdict /languagelevel get 2 ge} if def"
     " islevel2 {(2)}{(1)} ifelse", "2"),
    ("systemdict /languagelevel get 1 add 4 string cvs", "4"),
    ("languagelevel 4 string cvs", "3"),
    ("/languagelevel where {pop languagelevel} {1} ifelse 3 eq {(t)}{(f)} ifelse", "t"),
    ("version cvr 2000 ge {(new)}{(old)} ifelse", "new"),
    ("0 currenttransfer exec .5 ge {(inverted)}{(plain)} ifelse", "plain"),
    ("revision 4 string cvs", "1"),
    ("statusdict /revision get 4 string cvs", "1"),
])
def test_interpreter_queries_answer_and_the_drawing_follows(tmp_path, program, shown):
    text = BOX + "/Helvetica findfont 10 scalefont setfont 10 10 moveto " + program + " show\n" + \
        "10 50 moveto 90 50 lineto stroke\n"
    report, pages, _ = convert(tmp_path, text)
    assert run_text(texts(pages[0])[0]) == shown
    assert len(paths(pages[0])) == 1
    assert not any("undefined" in w or "stopped" in w for w in report["warnings"])


@pytest.mark.parametrize("program, message", [
    ("17 37 4 string cvrs", "PostScript cvrs radix must be a whole number from 2 to 36"),
    ("255 16 1 string cvrs", "PostScript cvrs string is too short"),
    ("frobnicate (Ghostscript) search", "PostScript name 'frobnicate' is undefined"),
    ("/Nope /Encoding findresource", "PostScript resource 'Nope' of category 'Encoding' is undefined"),
])
def test_query_refusals_name_the_cause(tmp_path, program, message):
    assert message in error_of(tmp_path, BOX + program + "\n")


# Pathforall hands each element of the current path to the procedure of its kind, with its
# coordinates in user space as the matrix stands when it runs; exit ends the walk, and the
# procedures may be operators (as a prolog's "/pathforall load stopped" gives them).
RECORD = "/s 8 string def /i 0 def /k {s i 3 -1 roll putinterval /i i 1 add def} def "


@pytest.mark.parametrize("program, shown", [
    (RECORD + "newpath 10 20 moveto 30 40 lineto 1 2 3 4 5 6 curveto closepath 7 8 moveto"
     " {pop pop (M) k} {pop pop (L) k} {6 {pop} repeat (C) k} {(Z) k} pathforall s 0 i getinterval", "MLCZM"),
    ("newpath 2 2 scale 5 7 moveto {exch 10 mul add round cvi 4 string cvs} {} {} {} pathforall", "57"),
    ("newpath 2 2 scale 5 7 moveto 0.5 0.5 scale {exch 100 mul add round cvi 8 string cvs} {} {} {} pathforall",
     "1014"),
    ("newpath 1 2 moveto 3 4 rlineto 1 2 3 4 5 6 curveto closepath [ {} {} {} {} pathforall ] length 4 string cvs",
     "10"),
    ("newpath 1 2 moveto 3 4 lineto [ {/moveto load} {/lineto load} {/curveto load} {/closepath load}"
     " /pathforall load stopped {pop pop pop pop} if ] length 4 string cvs", "6"),
    ("newpath 1 2 moveto 3 4 lineto 5 6 lineto /n 0 def {pop pop /n n 1 add def}"
     " {pop pop /n n 1 add def n 2 eq {exit} if} {} {} pathforall n 4 string cvs", "2"),
    ("newpath /n 0 def {/n 1 def} dup dup dup pathforall n 4 string cvs", "0"),
])
def test_pathforall_walks_the_path_in_user_space(tmp_path, program, shown):
    text = BOX + "/Helvetica findfont 10 scalefont setfont " + program + " 10 10 moveto show\n"
    report, pages, _ = convert(tmp_path, text)
    assert run_text(texts(pages[0])[0]) == shown
    assert not any("undefined" in w or "stopped" in w for w in report["warnings"])


def test_pathforall_without_its_procedures_stops_the_program(tmp_path):
    report, pages, _ = convert(tmp_path, BOX + "0 0 moveto 5 5 lineto stroke 1 1 moveto {} {} {} pathforall\n")
    assert len(paths(pages[0])) == 1
    assert ("PostScript program stopped at an error: PostScript pathforall is missing operands or has operands"
            " of the wrong type") in report["warnings"]


# Width 0 is the thinnest line the device draws: one pixel at any scale, never a faint
# fraction of a point; other widths keep their size.
@pytest.mark.parametrize("setting, width, effect", [
    ("0 0.5 dtransform truncate idtransform setlinewidth pop", "1", "non-scaling-stroke"),
    ("0 setlinewidth 4 4 scale", "1", "non-scaling-stroke"),
    ("0.5 setlinewidth", "0.5", None),
    ("0.01 setlinewidth", "0.1", None),
    ("2 setlinewidth 3 3 scale", "6", None),
])
def test_zero_line_width_is_a_device_pixel(tmp_path, setting, width, effect):
    _, pages, _ = convert(tmp_path, BOX + setting + "\nnewpath 10 10 moveto 90 90 lineto stroke\nshowpage\n")
    path = paths(pages[0])[0]
    assert (path.get("stroke-width"), path.get("vector-effect")) == (width, effect)
