"""The text layer over PDF strings drawn as glyph outlines: each outlined string keeps its
outline and gains an invisible, selectable text element holding its words whole, in reading
order, at the outline's advance; the outline then carries no label of its own. Pages are
built with tests/pdf_builder.py over fonts of Debian packages (read when installed)."""

import pathlib
import subprocess
import xml.etree.ElementTree as ET

import pytest

from pdf_builder import PdfBuilder, ref
from svg_glyph_runs import layer_texts, page_matrix, text_outlines, visible_text_nodes, word_recall
from test_pdf_glyph_outlines import (DEJAVU, NIMBUS_OTF, NIMBUS_T1, cff_table, convert, embedded_font_page,
                                     identity_cid_font, require)
from type1_font_builder import type1_font

# The tools a test runs are not ours: under the sanitizer run they go without its runtime,
# which would abort them on their own faults.
TOOL_ENV = {k: v for k, v in __import__("os").environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}

SVG = "{http://www.w3.org/2000/svg}"


def layers(svg):
    return [t for t in ET.fromstring(svg).iter(SVG + "text") if t.get("data-content-kind") == "text-layer"]


def page_in(tmp_path, kind, content):
    """A page whose F1 is an embedded program of `kind`, codes A=0x41 and B=0x42 (glyph ids
    for the CID font, whose ToUnicode gives A and B)."""
    if kind == "TrueType":
        return embedded_font_page(tmp_path, require(DEJAVU), content)
    if kind == "Type1":
        return embedded_font_page(tmp_path, require(NIMBUS_T1), content, file_key="FontFile", subtype="Type1")
    if kind == "Type1C":
        return embedded_font_page(tmp_path, cff_table(require(NIMBUS_OTF)), content, file_key="FontFile3",
                                  subtype="Type1", stream_extra="/Subtype /Type1C")
    pdf = PdfBuilder()
    font = identity_cid_font(pdf, require(DEJAVU), "ABCDEF+Lanternish")
    cid = (content.replace(b"(AB)", b"<00240025>").replace(b"(BA)", b"<00250024>").replace(b"(A)", b"<0024>")
           .replace(b"(B)", b"<0025>"))
    pdf.page(cid, media_box=(0, 0, 200, 100), resources=f"<< /Font << /F1 {ref(font)} >> >>")
    return convert(tmp_path, pdf.build())


KINDS = ["TrueType", "Type1", "Type1C", "CIDFontType2"]


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("content, words", [
    (b"BT /F1 20 Tf 10 40 Td (AB) Tj ET", ["AB"]),
    # Kerned pieces of one word join; a move of a word space leaves a space.
    (b"BT /F1 20 Tf 10 40 Td [(A) 40 (B) -30 (A)] TJ ET", ["ABA"]),
    (b"BT /F1 20 Tf 10 40 Td [(AB) -400 (BA)] TJ ET", ["AB BA"]),
    # Pieces placed by Td on one line join as kerned TJ pieces do.
    (b"BT /F1 20 Tf 10 40 Td (A) Tj 11.6 0 Td (B) Tj ET", ["AB"]),
    # Another line is another run, in reading order.
    (b"BT /F1 20 Tf 10 60 Td (AB) Tj 0 -30 Td (BA) Tj ET", ["AB", "BA"]),
])
def test_outlined_strings_carry_their_words_as_an_invisible_text_layer(tmp_path, kind, content, words):
    svg, _ = page_in(tmp_path, kind, content)
    outlines = text_outlines(svg)
    assert outlines and all(o.get("aria-label") is None for o in outlines)
    assert layer_texts(svg) == words
    assert not visible_text_nodes(svg)
    for text in layers(svg):
        [run] = text.findall(SVG + "tspan")
        # Painted with no opacity, never taken out of find and selection.
        assert (run.get("fill-opacity"), run.get("fill")) == ("0", "#000000")
        assert "display" not in text.attrib and "visibility" not in text.attrib
        # Its advance is the outline's: a length, or a place for each character.
        assert run.get("textLength") or len(run.get("x").split()) == len(run.text)


@pytest.mark.parametrize("kind", KINDS)
def test_kerned_word_characters_stand_at_the_outline_pens(tmp_path, kind):
    """The layer's characters stand where the outline's glyphs are drawn (600-unit glyphs
    of the simple fonts; the CID font's own widths are 600 too through its DW)."""
    svg, _ = page_in(tmp_path, kind, b"BT /F1 20 Tf 10 40 Td [(A) 100 (B) -500 (A)] TJ ET")
    [text] = layers(svg)
    assert text.get("transform") == "matrix(1 0 0 1 10 60)"
    [run] = text.findall(SVG + "tspan")
    assert run.text == "AB A"
    xs = [float(v) for v in run.get("x").split()]
    # A at 0, B at 12 - 2, the space where B's advance ends, A past the 10-unit move.
    assert xs == pytest.approx([0, 10, 22, 32], abs=0.01)


LIGATURE_GLYPHS = {name: [0, 500, "hsbw", 50, 0, "rmoveto", 400, "hlineto", 500, "vlineto", -400, "hlineto",
                          "closepath", "endchar"] for name in ("f", "i", "fi", "x", "box", "space")}


def ligature_page(tmp_path, to_unicode, content, encoding=None):
    encoding = encoding or {102: "f", 105: "i", 2: "fi", 120: "x", 3: "box", 32: "space"}
    program = type1_font("QWERTY+Lantern", LIGATURE_GLYPHS, encoding)
    pdf = PdfBuilder()
    program_ref = pdf.stream(program)
    descriptor = pdf.add(f"<< /Type /FontDescriptor /FontName /QWERTY+Lantern /Flags 4 /FontFile {ref(program_ref)} >>")
    extra = ""
    if to_unicode is not None:
        extra = f"/ToUnicode {ref(pdf.stream(to_unicode))}"
    font = pdf.add(f"<< /Type /Font /Subtype /Type1 /BaseFont /QWERTY+Lantern /FirstChar 0 /LastChar 255 "
                   f"/Widths [{' '.join(['500'] * 256)}] /FontDescriptor {ref(descriptor)} {extra} >>")
    pdf.page(content, media_box=(0, 0, 200, 100), resources=f"<< /Font << /F1 {ref(font)} >> >>")
    return convert(tmp_path, pdf.build())


@pytest.mark.parametrize("to_unicode, content, words", [
    # A ligature glyph reads as its letters, whether its map gives the letters or the
    # ligature's own character.
    (b"1 begincodespacerange <00> <FF> endcodespacerange 2 beginbfchar <02> <00660069> <78> <0078> endbfchar",
     b"BT /F1 10 Tf 10 40 Td (\\002x) Tj ET", ["fix"]),
    (b"1 begincodespacerange <00> <FF> endcodespacerange 2 beginbfchar <02> <FB01> <78> <0078> endbfchar",
     b"BT /F1 10 Tf 10 40 Td (\\002x) Tj ET", ["fix"]),
    # Without a map the glyph names give the text: "fi" through the glyph list.
    (None, b"BT /F1 10 Tf 10 40 Td (\\002x) Tj ET", ["fix"]),
    # A code that maps to nothing gives no character: neither a replacement mark nor its number.
    (b"1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <78> <0078> endbfchar",
     b"BT /F1 10 Tf 10 40 Td (x\\003x) Tj ET", ["xx"]),
    (b"1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <78> <0078> endbfchar",
     b"BT /F1 10 Tf 10 40 Td [(x) -400 (\\003)] TJ ET", ["x"]),
])
def test_ligatures_give_their_letters_and_unmapped_glyphs_no_character(tmp_path, to_unicode, content, words):
    svg, _ = ligature_page(tmp_path, to_unicode, content)
    assert layer_texts(svg) == words
    assert "\ufffd" not in svg
    # The glyphs are all drawn: the box of the unmapped code too.
    [outline] = text_outlines(svg)
    assert outline.uses == content.count(b"\\00") + content.count(b"x")


def test_text_clip_modes_keep_their_clip_and_gain_the_text_layer(tmp_path):
    svg, _ = page_in(tmp_path, "TrueType", b"BT /F1 20 Tf 10 40 Td 7 Tr (AB) Tj ET 0 0 1 rg 0 0 200 100 re f")
    root = ET.fromstring(svg)
    assert root.find(f".//{SVG}clipPath") is not None
    assert layer_texts(svg) == ["AB"] and text_outlines(svg) == []


def test_explicit_outline_option_keeps_its_meaning(tmp_path):
    """Asked for, outlines of a font that is not a custom one are noted on the page; the
    text layer stays."""
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    content = b"BT /F1 20 Tf 10 40 Td (AB) Tj ET"
    base = "ABCDEF+ArialMT"
    plain, plain_warnings = embedded_font_page(tmp_path / "a", require(DEJAVU), content, base=base)
    asked, asked_warnings = embedded_font_page(tmp_path / "b", require(DEJAVU), content, base=base,
                                               outline_embedded_pdf_text=True)
    assert plain_warnings == []
    assert any("was outlined by explicit fidelity mode" in w for w in asked_warnings)
    assert layer_texts(plain) == layer_texts(asked) == ["AB"]


def test_text_layer_of_a_form_stands_where_the_form_draws_its_outline(tmp_path):
    """A string drawn in a transparency group: its text joins the page's text layer, at the
    end of the page in reading order, under a copy of the group's transform and clip (so it
    stands on the outline and shows where it does); the group's opacity does not matter to
    text that paints nothing."""
    program = require(DEJAVU)
    pdf = PdfBuilder()
    program_ref = pdf.stream(program)
    descriptor = pdf.add(f"<< /Type /FontDescriptor /FontName /QZXWVU+Lanternish /Flags 32 /FontFile2 {ref(program_ref)} >>")
    font = pdf.add(f"<< /Type /Font /Subtype /TrueType /BaseFont /QZXWVU+Lanternish /FirstChar 32 /LastChar 66 "
                   f"/Widths [{' '.join(['600'] * 35)}] /FontDescriptor {ref(descriptor)} >>")
    form = pdf.stream(b"BT /F1 20 Tf 10 40 Td (AB) Tj ET",
                      f"/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency >> "
                      f"/Resources << /Font << /F1 {ref(font)} >> >>")
    gs = pdf.add("<< /Type /ExtGState /ca 0.5 /CA 0.5 >>")
    pdf.page(b"/G gs /X Do", media_box=(0, 0, 200, 100),
             resources=f"<< /XObject << /X {ref(form)} >> /ExtGState << /G {ref(gs)} >> >>")
    svg, _ = convert(tmp_path, pdf.build())
    root = ET.fromstring(svg)
    [text] = [t for t in root.iter(SVG + "text") if t.get("data-content-kind") == "text-layer"]
    [outline] = text_outlines(root)
    text_at, text_groups = page_matrix(root, text)
    outline_at, outline_groups = page_matrix(root, outline.element)
    # Under a copy of the form's group, whose clip (the form's box) still bounds it.
    assert text_groups[0] == "text-layer" and text_groups[-1] == outline_groups[-1] + "-t"
    assert text_at[4:] == pytest.approx(outline_at[4:], abs=1e-6)
    assert "".join(text.itertext()).strip() == "AB"


def test_groff_manual_page_words_are_page_text(tmp_path):
    """The issue's recipe: a man page through groff and ps2pdf (Type 1C subsets of the
    Times faces) reads as pdftotext reads it, counting text elements only."""
    import shutil
    import subprocess
    if not (shutil.which("groff") and shutil.which("ps2pdf") and shutil.which("pdftotext")):
        pytest.skip("groff, ps2pdf and pdftotext are needed (scripts/debian-packages-test.txt)")
    man = pathlib.Path("/usr/share/man/man1/ls.1.gz")
    if not man.exists():
        pytest.skip("ls.1.gz is not installed")
    import gzip
    ps = subprocess.run(env=TOOL_ENV, args=["groff", "-man", "-Tps"], input=gzip.decompress(man.read_bytes()), capture_output=True,
                        check=True).stdout
    pdf = tmp_path / "g.pdf"
    subprocess.run(env=TOOL_ENV, args=["ps2pdf", "-", str(pdf)], input=ps, check=True)
    svg, _ = convert(tmp_path, pdf.read_bytes())
    words = [w for t in layer_texts(svg) for w in t.split()]
    expected = subprocess.run(env=TOOL_ENV, args=["pdftotext", "-layout", "-f", "1", "-l", "1", str(pdf), "-"], capture_output=True,
                              text=True, check=True).stdout.split()
    assert word_recall(expected, words) >= 0.95


@pytest.mark.parametrize("kind", ["TrueType", "Type1"])
def test_layer_is_set_at_the_size_it_shows_and_the_page_renders(tmp_path, kind):
    """Strings set at a unit font size and scaled up by the text matrix (as page-layout
    programs write them): the layer's font size is the size shown and its transform keeps
    no scale, so a renderer that scales unit-size text up (and failed on large text, drawing
    nothing of the page) draws the page."""
    content = b"BT /F1 1 Tf 12 0 0 12 10 80 Tm (AB) Tj 90 0 0 90 10 5 Tm (BA) Tj ET"
    svg, _ = page_in(tmp_path, kind, content)
    assert layer_texts(svg) == ["AB", "BA"]
    placed = []
    for text in layers(svg):
        [run] = text.findall(SVG + "tspan")
        # The run's extent in the shown size: its length, or B's pen after A (600-unit glyphs).
        extent = float(run.get("textLength")) / 2 if run.get("textLength") else float(run.get("x").split()[-1])
        placed.append((text.get("transform"), run.get("font-size"), pytest.approx(extent, abs=0.05)))
    assert placed == [("matrix(1 0 0 1 10 20)", "12", 7.2), ("matrix(1 0 0 1 10 95)", "90", 54)]
    page = tmp_path / "page.svg"
    page.write_text(svg)
    drawn = subprocess.run(["rsvg-convert", "-w", "800", "-b", "white", str(page), "-o", str(tmp_path / "page.png")],
                           capture_output=True, env=TOOL_ENV)
    assert drawn.returncode == 0, drawn.stderr


@pytest.mark.parametrize("kind", ["TrueType", "Type1"])
@pytest.mark.parametrize("content, words", [
    # A logo in a justified line of an expanded font: its lowered letter set unexpanded right
    # against the letter before, the next letter back on the line (TeX's T, E, X).
    (b"BT /F1 10 Tf 102 Tz 10 40 Td (AB) Tj 100 Tz 10.57 -2.15 Td (B) Tj 102 Tz 4.75 2.15 Td (A) Tj ET", ["ABBA"]),
    # The same letters at one horizontal scale.
    (b"BT /F1 10 Tf 10 40 Td (AB) Tj 10.33 -2.15 Td (B) Tj 4.75 2.15 Td (A) Tj ET", ["ABBA"]),
    # A piece a whole line lower is no part of the word.
    (b"BT /F1 10 Tf 10 40 Td (AB) Tj 11 -12 Td (B) Tj ET", ["AB", "B"]),
], ids=["expanded-logo", "logo", "next-line"])
def test_a_lowered_logo_letter_joins_its_word_across_horizontal_scales(tmp_path, kind, content, words):
    svg, _ = page_in(tmp_path, kind, content)
    assert layer_texts(svg) == words
