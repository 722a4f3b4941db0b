"""The text layer over PostScript and EPS strings drawn from embedded font programs or Type 3
procedures: the words stay page text (invisible, selectable, whole), as Ghostscript's
txtwrite and pdftotext of the source read them. Cases follow the issue's recipes; the ones
that need Ghostscript, poppler, reportlab or matplotlib build their files at test time."""

import gzip
import json
import pathlib
import shutil
import subprocess
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from svg_glyph_runs import layer_texts, visible_text_nodes, word_recall

# The tools a test runs are not ours: under the sanitizer run they go without its runtime,
# which would abort them on their own faults.
TOOL_ENV = {k: v for k, v in __import__("os").environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}

SVG = "{http://www.w3.org/2000/svg}"
BOX = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 300 100\n"


def convert(tmp_path, data, name="page.eps"):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / name
    source.write_bytes(data.encode("latin-1") if isinstance(data, str) else data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, [(out / page["svg"]).read_text() for page in report["pages"]]


def need(*tools):
    for tool in tools:
        if not shutil.which(tool):
            pytest.skip(f"{tool} is not installed (scripts/debian-packages-test.txt)")


def words(texts):
    return [w for t in texts for w in t.split()]


TYPE3 = ("8 dict begin /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def /FontBBox [0 0 1000 1000] def\n"
         "/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for Encoding 72 /H put Encoding 105 /i put\n"
         "/CharProcs 2 dict def CharProcs begin\n"
         "/H { 100 0 moveto 0 700 rlineto 100 0 rlineto 0 -700 rlineto closepath fill } def\n"
         "/i { 100 0 moveto 0 500 rlineto 100 0 rlineto 0 -500 rlineto closepath fill } def end\n"
         "{PROC} currentdict end /T3 exch definefont pop\n")
BUILD_GLYPH = ("/BuildGlyph { exch begin 600 0 0 0 600 700 setcachedevice CharProcs exch get exec end } bind def "
               "/BuildChar { 1 index /Encoding get exch get 1 index /BuildGlyph get exec } bind def")
BUILD_CHAR = ("/BuildChar { exch begin Encoding exch get 600 0 0 0 600 700 setcachedevice "
              "CharProcs exch get exec end } bind def")


@pytest.mark.parametrize("procedure", [BUILD_GLYPH, BUILD_CHAR], ids=["BuildGlyph", "BuildChar"])
def test_type3_string_is_page_text_beside_plain_text(tmp_path, procedure):
    program = (BOX + TYPE3.replace("{PROC}", procedure) +
               "/T3 findfont 20 scalefont setfont 10 50 moveto (Hi) show\n"
               "/Helvetica findfont 20 scalefont setfont 60 50 moveto (Plain) show showpage\n")
    report, [svg] = convert(tmp_path, program)
    assert layer_texts(svg) == ["Hi"]
    assert ["".join(t.itertext()).strip() for t in visible_text_nodes(svg)] == ["Plain"]
    assert report["warnings"] == []


def test_type3_pieces_on_one_baseline_join_into_one_word(tmp_path):
    """dvips sets words of bitmap (Type 3) fonts in kerned pieces: one run, a space only at
    the word gap."""
    program = (BOX + TYPE3.replace("{PROC}", BUILD_GLYPH) +
               "/T3 findfont 10 scalefont setfont 10 50 moveto (Hi) show 0.4 0 rmoveto (H) show "
               "5 0 rmoveto (iH) show showpage\n")
    _, [svg] = convert(tmp_path, program)
    assert layer_texts(svg) == ["HiH iH"]


# A bitmap font as dvips writes one: glyphs one unit a device pixel at 600 dpi (its matrix
# says nothing of its size), widths of 60 and 30 pixels (10 pt type), drawn in dvips' frame.
PIXEL_FONT = ("8 dict begin /FontType 3 def /FontMatrix [1 0 0 -1 0 0] def /FontBBox [0 0 0 0] def\n"
              "/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for Encoding 72 /H put "
              "Encoding 105 /i put\n/W 2 dict def W /H 60 put W /i 30 put\n"
              "/BuildGlyph { exch /W get 1 index get dup 0 0 -70 4 -1 roll 0 setcachedevice"
              " 5 0 moveto 0 -70 rlineto 10 0 rlineto 0 70 rlineto closepath fill pop } bind def\n"
              "/BuildChar { 1 index /Encoding get exch get 1 index /BuildGlyph get exec } bind def\n"
              "currentdict end /Fa exch definefont pop\n"
              "0 100 translate 72 600 div dup neg scale /Fa findfont setfont 100 400 moveto\n")


@pytest.mark.parametrize("moves, text", [
    ("(Hi) show -2 0 rmoveto (H) show -5 0 rmoveto (iH) show", ["HiHiH"]),
    ("(Hi) show 2 0 rmoveto (H) show 1 0 rmoveto (iH) show", ["HiHiH"]),
    ("(Hi) show -3 0 rmoveto (H) show 25 0 rmoveto (iH) show", ["HiH iH"]),
    ("(H) show 40 0 rmoveto (i) show", ["H i"]),
    # TeX's AV kern: a ninth of an em back.
    ("(H) show -10 0 rmoveto (iH) show", ["HiH"]),
], ids=["kerned closer", "kerned apart", "a word space", "one glyph each", "drawn back a ninth of an em"])
def test_pieces_of_a_font_drawn_a_unit_a_pixel_join_by_the_size_of_its_glyphs(tmp_path, moves, text):
    """dvips' bitmap fonts are one unit a pixel: a kern of a few pixels is inside a word, a
    gap of a third of an em is a word space."""
    _, [svg] = convert(tmp_path, BOX + PIXEL_FONT + moves + " showpage\n")
    assert layer_texts(svg) == text


def letters_font():
    """A Type 1 program whose glyphs, named after their letters, are each a 600-unit square."""
    from test_postscript_fonts import T1_GLYPHS
    from type1_font_builder import type1_font
    letters = "ATEXLdorw"
    # Code 1 is a glyph whose name tells no character (a space glyph set as one).
    return type1_font("Letters", {**{c: T1_GLYPHS["square"] for c in letters}, "g12": T1_GLYPHS["square"]},
                      {**{ord(c): c for c in letters}, 1: "g12"})


def letters(size, x, y, string):
    return f"/Letters findfont {size} scalefont setfont {x} {y} moveto ({string}) show\n"


@pytest.mark.parametrize("pieces, text", [
    # LaTeX's logo after a word: its small raised A set 0.36 em back over the L, the lowered
    # E of TeX.
    ([(10, 10, 50, "word"), (10, 37.3, 50, "L"), (7, 39.7, 52, "A"), (10, 42.4, 50, "T"), (10, 46.73, 47.85, "E"),
      (10, 51.48, 50, "X"), (10, 60.8, 50, "word")], ["word LATEX word"]),
    ([(10, 10, 50, "word"), (10, 37.3, 50, "T"), (10, 41.63, 47.85, "E"), (10, 46.38, 50, "X")], ["word TEX"]),
    # A letter at its size off the line a word gap away, and a larger word after a small
    # raised mark, start anew.
    ([(10, 10, 50, "T"), (10, 19, 47.85, "E")], ["T", "E"]),
    ([(6, 10, 54, "A"), (10, 15, 50, "word")], ["A", "word"]),
], ids=["LaTeX", "TeX", "off the line apart", "after a raised mark"])
def test_logo_letters_set_off_the_line_join_their_word(tmp_path, pieces, text):
    program = BOX.encode() + letters_font() + "".join(letters(*p) for p in pieces).encode() + b"showpage\n"
    report, [svg] = convert(tmp_path, program)
    assert layer_texts(svg) == text and report["warnings"] == []


@pytest.mark.parametrize("pieces, text", [
    # A word space of a tightly justified line, 0.148 em, is one; a kern is none.
    ([(10, 10, 50, "wo"), (10, 22.3, 50, "rd"), (10, 35.48, 50, "word")], ["word word"]),
    # A glyph with no character between two words (a typewriter font's space glyph, as code
    # listings set it) leaves its gap as a space.
    ([(10, 10, 50, "word"), (10, 34, 50, "\\001"), (10, 40, 50, "word")], ["word word"]),
], ids=["justified space", "space glyph"])
def test_pieces_join_unless_a_word_gap_stands_between_them(tmp_path, pieces, text):
    program = BOX.encode() + letters_font() + "".join(letters(*p) for p in pieces).encode() + b"showpage\n"
    _, [svg] = convert(tmp_path, program)
    assert layer_texts(svg) == text


def test_tex_math_glyph_names_read_as_their_characters(tmp_path):
    """TeX's symbol fonts name glyphs outside the Adobe list (angbracketleft, epsilon1): they
    read as their characters, not as outlines without text between the letters around them."""
    from test_postscript_fonts import T1_GLYPHS
    from type1_font_builder import type1_font
    names = {0x61: "a", 0x68: "angbracketleft", 0x69: "angbracketright", 0x31: "one", 0x22: "epsilon1"}
    font = type1_font("CMSY", {n: T1_GLYPHS["square"] for n in names.values()}, names)
    program = BOX.encode() + font + b"/CMSY findfont 10 scalefont setfont 10 50 moveto (aah1i\\042) show showpage\n"
    _, [svg] = convert(tmp_path, program)
    assert layer_texts(svg) == ["aa\u30081\u3009\u03b5"]


def dvips_bitmap_font(comment, glyphs=3):
    """A bitmap font as dvips 5.86 and later defines one: its glyphs in a BitMaps array, each
    glyph named after its code in a form of dvips' own ("BT" for 65), the TeX font it is made
    of named only by the comment before it."""
    return (f"{comment}\n8 dict begin /FontType 3 def /FontMatrix [1 0 0 -1 0 0] def /FontBBox [0 0 0 0] def\n"
            f"/BitMaps {glyphs} array def /Encoding 256 array def\n"
            "0 1 255 { dup 360 add 36 2 string cvrs cvn Encoding 3 1 roll put } for\n"
            "/BuildChar { pop pop 60 0 0 0 60 70 setcachedevice 5 0 moveto 0 -70 rlineto 10 0 rlineto 0 70 rlineto "
            "closepath fill } bind def\ncurrentdict end dup definefont setfont\n")


@pytest.mark.parametrize("comment, glyphs, string, text", [
    # cmr10 sets "fi" as one glyph at code 12; the EC fonts have their accented letters.
    ("%DVIPSBitmapFont: Fa cmr10 10 3", 3, "(\\014ne)", ["fine"]),
    ("%DVIPSBitmapFont: Fb ecrm1000 10 2", 2, "(\\351t\\351)", ["\u00e9t\u00e9"]),
    ("%DVIPSBitmapFont: Fc cmtt9 9 3", 3, "(a\\137b)", ["a_b"]),
    # Without the comment, for a font of another glyph count, or a TeX font whose encoding is
    # not known, nothing tells what the glyphs are.
    ("%", 3, "(fine)", []),
    ("%DVIPSBitmapFont: Fa cmr10 10 5", 3, "(fine)", []),
    ("%DVIPSBitmapFont: Fa ifsym10 10 3", 3, "(fine)", []),
], ids=["cmr10", "ecrm1000", "cmtt9", "no comment", "other count", "unknown font"])
def test_dvips_bitmap_fonts_read_through_their_tex_fonts_encodings(tmp_path, comment, glyphs, string, text):
    program = (BOX + "0 100 translate 72 600 div dup neg scale\n" + dvips_bitmap_font(comment, glyphs) +
               f"100 400 moveto {string} show showpage\n")
    _, [svg] = convert(tmp_path, program)
    assert layer_texts(svg) == text


def pdftops_eps(tmp_path, pdf, *flags):
    eps = tmp_path / ("page" + "".join(flags).replace("-", "_") + ".eps")
    subprocess.run(env=TOOL_ENV, args=["pdftops", *flags, "-eps", "-f", "1", "-l", "1", str(pdf), str(eps)], check=True,
                   capture_output=True)
    return eps.read_bytes()


def type1_pdf(tmp_path):
    need("gs")
    ps = tmp_path / "t1.ps"
    ps.write_text("/NimbusRoman-Regular findfont 20 scalefont setfont 72 700 moveto (The pac) show "
                  "0.6 0 rmoveto (kage works) show showpage\n")
    pdf = tmp_path / "t1.pdf"
    subprocess.run(env=TOOL_ENV, args=["gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-dEmbedAllFonts=true",
                    f"-sOutputFile={pdf}", str(ps)], check=True, capture_output=True)
    return pdf, ["The package works"]


def type42_pdf(tmp_path):
    reportlab = pytest.importorskip("reportlab")
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas
    dejavu = pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
    if not dejavu.exists():
        pytest.skip("DejaVuSans.ttf is not installed")
    assert reportlab
    pdfmetrics.registerFont(TTFont("DejaVuLayer", str(dejavu)))
    pdf = tmp_path / "t42.pdf"
    c = canvas.Canvas(str(pdf))
    c.setFont("DejaVuLayer", 14)
    c.drawString(72, 700, "TrueType words shown here")
    c.save()
    return pdf, ["TrueType words shown here"]


def type0_pdf(tmp_path):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    with matplotlib.rc_context({"pdf.fonttype": 42}):
        fig = plt.figure(figsize=(3, 1))
        fig.text(0.1, 0.5, "Composite words shown")
        pdf = tmp_path / "t0.pdf"
        fig.savefig(pdf)
        plt.close(fig)
    return pdf, ["Composite words shown"]


@pytest.mark.parametrize("make", [type1_pdf, type42_pdf, type0_pdf], ids=["Type1", "Type42", "Type0"])
@pytest.mark.parametrize("flags", [(), ("-level3",)], ids=["level2", "level3"])
def test_pdftops_eps_pages_keep_their_words(tmp_path, make, flags):
    need("pdftops")
    pdf, expected = make(tmp_path)
    report, [svg] = convert(tmp_path / "eps", pdftops_eps(tmp_path, pdf, *flags))
    if make is type0_pdf and not flags:
        # Level 2 writes the CID font as a Type 0 font over Type 42 pieces whose glyphs are
        # named after bytes of their CIDs (c43): no font there says which character a glyph
        # is, so none is made up (such bytes of TeX's subsets read as other letters); the
        # outlines stay, with the notice. Level 3 keeps the CIDFont, and its words.
        assert layer_texts(svg) == []
        assert "PostScript glyphs whose fonts name no character are drawn as outlines without page text" in (
            report["warnings"])
        return
    assert layer_texts(svg) == expected
    # The PDF itself reads the same.
    _, [page] = convert(tmp_path / "pdf", pdf.read_bytes(), "page.pdf")
    assert layer_texts(page) == expected


def test_groff_manual_page_as_pdftops_reads_as_pdftotext(tmp_path):
    """The issue's recipe through PostScript: a man page made PDF by ps2pdf, then pdftops:
    Type 1C subsets become Type 1 programs drawn as outlines, every word still page text."""
    need("groff", "ps2pdf", "pdftops", "pdftotext")
    man = pathlib.Path("/usr/share/man/man1/ls.1.gz")
    if not man.exists():
        pytest.skip("ls.1.gz is not installed")
    ps = subprocess.run(env=TOOL_ENV, args=["groff", "-man", "-Tps"], input=gzip.decompress(man.read_bytes()), capture_output=True,
                        check=True).stdout
    pdf = tmp_path / "ls.pdf"
    subprocess.run(env=TOOL_ENV, args=["ps2pdf", "-", str(pdf)], input=ps, check=True)
    _, [svg] = convert(tmp_path / "eps", pdftops_eps(tmp_path, pdf))
    expected = subprocess.run(env=TOOL_ENV, args=["pdftotext", "-layout", "-f", "1", "-l", "1", str(pdf), "-"], capture_output=True,
                              text=True, check=True).stdout.split()
    assert word_recall(expected, words(layer_texts(svg))) >= 0.95
    # groff's own PostScript names standard fonts: its words stay plain text elements, as
    # before (its ligatures and the comma spaced by ashow read apart from pdftotext's).
    _, pages = convert(tmp_path / "ps", ps, "ls.ps")
    plain = words("".join(t.itertext()) for t in visible_text_nodes(pages[0]))
    assert word_recall(expected, plain) >= 0.75 and layer_texts(pages[0]) == []


def test_glyph_without_a_character_stays_an_outline_with_a_notice(tmp_path):
    from test_postscript_fonts import BOX as FONT_BOX, pdftops_type1, show
    program = FONT_BOX.encode() + pdftops_type1("D", True) + show("D", 20, "(\\001\\002)").encode()
    report, [svg] = convert(tmp_path, program)
    root = ET.fromstring(svg)
    assert [p for p in root.iter(SVG + "path") if p.get("data-content-kind") == "eps:text-outline"]
    assert layer_texts(svg) == [] and "\ufffd" not in svg
    assert report["warnings"] == [
        "PostScript glyphs whose fonts name no character are drawn as outlines without page text"]


def charpath_font():
    from test_postscript_fonts import TT_GLYPHS, type42
    from truetype_font_builder import truetype_font
    return type42("F", truetype_font(TT_GLYPHS), {65: "A", 66: "B"}).replace("/A 65 def", "/A 1 def").replace(
        "/B 66 def", "/B 2 def")


@pytest.mark.parametrize("drawing, text", [
    # The outlines charpath makes, filled or stroked: the painted path carries their text.
    ("10 30 moveto (AB) true charpath fill", ["AB"]),
    ("10 30 moveto (AB) false charpath 0.5 setlinewidth stroke", ["AB"]),
    ("10 30 moveto (AB) true charpath 40 30 moveto 60 30 lineto 60 40 lineto closepath fill", ["AB"]),
    # A path drawn after the outlines were thrown away is no text.
    ("10 30 moveto (AB) true charpath newpath 0 0 moveto 20 0 lineto 20 20 lineto closepath fill", []),
    ("10 30 moveto (AB) true charpath clip newpath 0 0 moveto 200 0 lineto 200 100 lineto closepath fill", []),
])
def test_charpath_outlines_keep_their_text(tmp_path, drawing, text):
    program = BOX + charpath_font() + "/F findfont 12 scalefont setfont\n" + drawing + "\nshowpage\n"
    report, [svg] = convert(tmp_path, program)
    assert layer_texts(svg) == text
    root = ET.fromstring(svg)
    for layer in root.iter(SVG + "text"):
        if layer.get("data-content-kind") == "text-layer":
            painted = layer.get("id")[:-2]
            assert any(p.get("id") == painted and p.get("data-content-kind") == "eps:path" for p in root.iter(SVG + "path"))
