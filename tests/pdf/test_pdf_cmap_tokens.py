"""PDF text maps read as PostScript (a ToUnicode CMap's line ends mean nothing), and glyphs
of codes no map reads drawn from the font's own glyphs, a replacement mark never painted."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from pdf_builder import PdfBuilder, ref
from svg_glyph_runs import layer_texts, text_outlines, visible_text_nodes
from truetype_font_builder import truetype_font

SVG = "{http://www.w3.org/2000/svg}"


def convert(tmp_path, data):
    source = tmp_path / "doc.pdf"
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out)))
    return (out / report["pages"][0]["svg"]).read_text(), report["pages"][0]["warnings"]


HEAD = b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Adobe-Identity-UCS def "
SPACE = b"1 begincodespacerange <00> <FF> endcodespacerange "
TAIL = b"endcmap CMapName currentdict /CMap defineresource pop end end"


@pytest.mark.parametrize("cmap", [
    # One line, as some writers put the whole map.
    HEAD + SPACE + b"3 beginbfchar <41> <0041> <42> <0662> <43> <0663> endbfchar " + TAIL,
    # A line break after each token group.
    HEAD.replace(b" ", b"\n") + SPACE + b"3 beginbfchar\n<41>\n<0041>\n<42>\n<0662>\n<43>\n<0663>\nendbfchar\n" + TAIL,
    # Several pairs a line, and carriage returns alone for line ends.
    HEAD + b"\r" + SPACE + b"\r3 beginbfchar\r<41> <0041> <42> <0662>\r<43> <0663>\rendbfchar\r" + TAIL,
    # A range and its array form on one line.
    HEAD + SPACE + b"2 beginbfrange <41> <41> <0041> <42> <43> [<0662> <0663>] endbfrange " + TAIL,
    # White space inside hex strings, and a comment.
    HEAD + SPACE + b"% the map\n3 beginbfchar <4 1> <00 41> <42> <06\n62> <43> <0663> endbfchar " + TAIL,
], ids=["one-line", "token-lines", "cr-pairs", "ranges", "spaced-hex"])
def test_tounicode_cmap_layouts_read_alike(tmp_path, cmap):
    pdf = PdfBuilder()
    to_unicode = pdf.stream(cmap)
    font = pdf.add(f"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode {ref(to_unicode)} >>")
    pdf.page(b"BT /F1 20 Tf 10 40 Td (ABC) Tj ET", media_box=(0, 0, 200, 100),
             resources=f"<< /Font << /F1 {ref(font)} >> >>")
    svg, warnings = convert(tmp_path, pdf.build())
    assert ["".join(t.itertext()).strip() for t in visible_text_nodes(svg)] == ["A\u0662\u0663"]
    assert warnings == []


BOX = [[(100, 0), (500, 0), (500, 600), (100, 600)]]


def symbolic_truetype():
    """A symbolic TrueType font whose (1,0) cmap gives 0x01 a box and 0x33 an empty glyph."""
    font = truetype_font({"box": (600, BOX), "blank": (600, [])}, cmap={0x01: "box", 0x33: "blank"})
    return font.replace(b"\x00\x00\x00\x01\x00\x03\x00\x01\x00\x00\x00\x0c",
                        b"\x00\x00\x00\x01\x00\x01\x00\x00\x00\x00\x00\x0c")


@pytest.mark.parametrize("string, boxes, text", [
    (b"<01>", 1, ["\u25a0"]),
    (b"<33>", 0, []),
    (b"<013301>", 2, ["\u25a0\u25a0"]),
])
def test_a_glyph_without_text_is_drawn_from_the_font_and_no_mark_is_painted(tmp_path, string, boxes, text):
    pdf = PdfBuilder()
    program = pdf.stream(symbolic_truetype())
    descriptor = pdf.add(f"<< /Type /FontDescriptor /FontName /ABCDEF+Symbolish /Flags 4 /FontFile2 {ref(program)} >>")
    to_unicode = pdf.stream(SPACE + b"1 beginbfchar <01> <25A0> endbfchar")
    font = pdf.add(f"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Symbolish /FirstChar 0 /LastChar 255 "
                   f"/Widths [{' '.join(['600'] * 256)}] /FontDescriptor {ref(descriptor)} "
                   f"/ToUnicode {ref(to_unicode)} >>")
    pdf.page(b"BT /F1 20 Tf 10 40 Td " + string + b" Tj ET", media_box=(0, 0, 200, 100),
             resources=f"<< /Font << /F1 {ref(font)} >> >>")
    svg, warnings = convert(tmp_path, pdf.build())
    assert "\ufffd" not in svg
    assert not visible_text_nodes(svg)
    drawn = text_outlines(svg)
    assert sum(o.get("d").count("M") for o in drawn) == boxes
    if boxes == 2:
        # Box, gap, box: the blank glyph keeps its advance.
        lefts = sorted(float(p.split()[0]) for p in drawn[0].get("d").split("M")[1:])
        assert lefts == pytest.approx([0.1, 1.3])
    assert layer_texts(svg) == text
    assert not any("emitted as editable fallback text" in w for w in warnings)


WIDE_SPACE = b"1 begincodespacerange <0000> <FFFF> endcodespacerange "


@pytest.mark.parametrize("entries, string, text", [
    # groff's maps: two-byte sources for the ligatures and the hyphen only; every other code
    # reads through the font's encoding.
    (b"2 beginbfrange <008b> <008c> [<00660066> <00660069>] <00ad> <00ad> <002d> endbfrange",
     b"(o\\213ice and \\214ve \\255 x)", "office and five - x"),
    # A two-byte source <00XX> is code XX, over what the encoding names.
    (b"1 beginbfchar <0041> <005A> endbfchar", b"(AB)", "ZB"),
    # A two-byte code a simple font can never show is no entry.
    (b"1 beginbfchar <4142> <0058> endbfchar", b"(AB)", "AB"),
    # A one-byte source for the same code as a two-byte one is the one that reads.
    (b"2 beginbfchar <0041> <0059> <41> <005A> endbfchar", b"(A)", "Z"),
], ids=["groff-ligatures", "wide-source", "unreachable", "one-byte-first"])
def test_simple_font_codes_are_one_byte_whatever_the_map_declares(tmp_path, entries, string, text):
    pdf = PdfBuilder()
    to_unicode = pdf.stream(HEAD + WIDE_SPACE + entries + b" " + TAIL)
    encoding = pdf.add("<< /Type /Encoding /Differences [139 /ff /fi 173 /hyphen] >>")
    font = pdf.add(f"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding {ref(encoding)} "
                   f"/ToUnicode {ref(to_unicode)} >>")
    pdf.page(b"BT /F1 12 Tf 10 40 Td " + string + b" Tj ET", media_box=(0, 0, 200, 100),
             resources=f"<< /Font << /F1 {ref(font)} >> >>")
    svg, warnings = convert(tmp_path, pdf.build())
    # The page's text paints (it had no ink when every one-byte code missed the map).
    assert ["".join(t.itertext()).strip() for t in visible_text_nodes(svg)] == [text]
    assert warnings == []


def test_embedded_simple_font_reads_a_two_byte_map_and_its_glyph_names(tmp_path):
    from test_pdf_text_layer import ligature_page

    svg, _ = ligature_page(tmp_path, WIDE_SPACE + b"1 beginbfchar <0002> <00660069> endbfchar",
                           b"BT /F1 10 Tf 10 40 Td (\\002x f) Tj ET")
    # The ligature through the map, x and f through the program's glyph names.
    assert layer_texts(svg) == ["fix f"]
    assert "\ufffd" not in svg
