"""Embedded font programs drawn as glyph outlines end to end: custom TrueType and Type 1
fonts from Debian font packages (read when installed, never stored), strings of spaces,
the clipping modes and the fallback to text. Pages are built with tests/pdf_builder.py."""

import json
import pathlib
import re
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from pdf_builder import PdfBuilder, ref
from svg_glyph_runs import layer_texts, text_outlines, visible_text_nodes
from type1_font_builder import type1_font

SVG = "{http://www.w3.org/2000/svg}"
DEJAVU = pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
NIMBUS_T1 = pathlib.Path("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1")


def convert(tmp_path, data, **options):
    source = tmp_path / "doc.pdf"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    return (out / "page-0001.svg").read_text(), report["pages"][0]["warnings"]


def embedded_font_page(tmp_path, program, content, file_key="FontFile2", subtype="TrueType",
                       base="QZXWVU+Lanternish", stream_extra="", **options):
    pdf = PdfBuilder()
    program_ref = pdf.stream(program, stream_extra)
    descriptor = pdf.add(f"<< /Type /FontDescriptor /FontName /{base} /Flags 32 /{file_key} {ref(program_ref)} >>")
    font = pdf.add(f"<< /Type /Font /Subtype /{subtype} /BaseFont /{base} /FirstChar 32 /LastChar 66 "
                   f"/Widths [{' '.join(['600'] * 35)}] /FontDescriptor {ref(descriptor)} >>")
    pdf.page(content, media_box=(0, 0, 200, 100), resources=f"<< /Font << /F1 {ref(font)} >> >>")
    return convert(tmp_path, pdf.build(), **options)


def outline_paths(svg):
    """The outlined strings: paths, or glyph runs read as the path of their glyphs."""
    return text_outlines(svg)


def text_nodes(svg):
    """Text that paints: the text layer over outlines is not among it."""
    return visible_text_nodes(svg)


def require(path):
    if not path.exists():
        pytest.skip(f"{path.name} is not installed (scripts/debian-packages-test.txt)")
    return path.read_bytes()


def test_custom_truetype_font_becomes_one_outline_path(tmp_path):
    program = require(DEJAVU)
    svg, warnings = embedded_font_page(tmp_path, program, b"BT /F1 20 Tf 10 40 Td (AB) Tj ET")
    paths = outline_paths(svg)
    assert len(paths) == 1 and not text_nodes(svg)
    path = paths[0]
    assert path.get("id").startswith("pdf-text-outline-1-")
    assert path.get("fill-rule") == "nonzero"
    # Two glyphs, the second 0.6 em to the right: em units under a transform scaled by Tfs.
    assert path.get("d").startswith("M ") and path.get("d").count("M ") >= 2
    assert warnings == []


@pytest.mark.parametrize("content, nodes", [
    (b"BT /F1 20 Tf (   ) Tj ET", 0),   # spaces: nothing drawn, nothing said
    (b"BT /F1 20 Tf 7 Tr (A) Tj ET", 0),  # clip only: the outline waits for ET as a clip
    (b"BT /F1 20 Tf 6 Tr (A) Tj ET", 1),  # fill, stroke and clip
])
def test_outlined_strings_by_mode(tmp_path, content, nodes):
    program = require(DEJAVU)
    svg, warnings = embedded_font_page(tmp_path, program, content)
    assert len(outline_paths(svg)) == nodes and not text_nodes(svg)
    # Only the page's own notice when it drew nothing at all.
    assert [w for w in warnings if "drew nothing" not in w] == []
    if nodes:
        assert outline_paths(svg)[0].get("stroke") not in (None, "none")


def test_custom_type1_font_outlines(tmp_path):
    program = require(NIMBUS_T1)
    svg, warnings = embedded_font_page(tmp_path, program, b"BT /F1 20 Tf (AB) Tj ET", file_key="FontFile",
                                       subtype="Type1")
    assert len(outline_paths(svg)) == 1 and not text_nodes(svg)
    assert warnings == []


def identity_cid_font(pdf, program, base):
    """A Type0 font over an embedded TrueType program: codes are glyph ids (A and B of a
    font in the standard Macintosh order), the text comes from ToUnicode."""
    program_ref = pdf.stream(program)
    descriptor = pdf.add(f"<< /Type /FontDescriptor /FontName /{base} /Flags 32 /FontFile2 {ref(program_ref)} >>")
    cid = pdf.add(f"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /{base} /CIDToGIDMap /Identity /DW 600 "
                  f"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                  f"/FontDescriptor {ref(descriptor)} >>")
    to_unicode = pdf.stream(b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                            b"2 beginbfchar\n<0024> <0041>\n<0025> <0042>\nendbfchar\n")
    return pdf.add(f"<< /Type /Font /Subtype /Type0 /BaseFont /{base} /Encoding /Identity-H "
                   f"/DescendantFonts [{ref(cid)}] /ToUnicode {ref(to_unicode)} >>")


@pytest.mark.parametrize("kind, base", [
    # Subsets of well-known families draw their own glyphs as custom ones do: set as text in
    # a substitute face, their letters would run into each other.
    ("TrueType", "ABCDEF+HelveticaNeueLTStd-BdCn"),
    ("TrueType", "ABCDEF+ArialMT"),
    ("Type1", "ABCDEF+Times-Roman"),
    ("Type1C", "ABCDEF+Helvetica"),
    ("CIDFontType2", "ABCDEF+Arial-BoldMT"),
])
def test_embedded_programs_of_well_known_families_are_outlined(tmp_path, kind, base):
    content = b"BT /F1 24 Tf 20 50 Td (AB) Tj ET"
    if kind == "TrueType":
        svg, warnings = embedded_font_page(tmp_path, require(DEJAVU), content, base=base)
    elif kind == "Type1":
        svg, warnings = embedded_font_page(tmp_path, require(NIMBUS_T1), content, file_key="FontFile",
                                           subtype="Type1", base=base)
    elif kind == "Type1C":
        svg, warnings = embedded_font_page(tmp_path, cff_table(require(NIMBUS_OTF)), content, file_key="FontFile3",
                                           subtype="Type1", base=base, stream_extra="/Subtype /Type1C")
    else:
        pdf = PdfBuilder()
        font = identity_cid_font(pdf, require(DEJAVU), base)
        pdf.page(b"BT /F1 24 Tf 20 50 Td <00240025> Tj ET", media_box=(0, 0, 200, 100),
                 resources=f"<< /Font << /F1 {ref(font)} >> >>")
        svg, warnings = convert(tmp_path, pdf.build())
    [path] = outline_paths(svg)
    assert not text_nodes(svg)
    # The outline stays searchable: its text is its label.
    assert path.text == "AB"
    assert warnings == []


def test_well_known_family_without_an_embedded_program_stays_text(tmp_path):
    pdf = PdfBuilder()
    font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    pdf.page(b"BT /F1 24 Tf 20 50 Td (AB) Tj ET", media_box=(0, 0, 200, 100),
             resources=f"<< /Font << /F1 {ref(font)} >> >>")
    svg, warnings = convert(tmp_path, pdf.build())
    assert ["".join(t.itertext()).strip() for t in text_nodes(svg)] == ["AB"]
    assert not outline_paths(svg) and warnings == []


SYMBOLS_T1 = pathlib.Path("/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1")


def test_font_without_encoding_or_tounicode_reads_its_programs_own_encoding(tmp_path):
    # A subset symbol font under a made-up name (no standard-14 name to fall back on), no
    # Encoding entry, no ToUnicode: the program's Encoding array names code 0x61 "alpha".
    # Its text must say so, not fall back to StandardEncoding's "a".
    program = require(SYMBOLS_T1)
    svg, warnings = embedded_font_page(tmp_path, program, b"BT /F1 20 Tf 10 40 Td (ab) Tj ET", file_key="FontFile",
                                       subtype="Type1", base="QZXWVU+MathSymbols")
    paths = outline_paths(svg)
    assert len(paths) == 1 and paths[0].text == "\u03b1\u03b2"
    assert not any("replacement glyphs" in w for w in warnings)


def test_kerned_outlined_strings_join_into_one_path_with_the_whole_text(tmp_path):
    """The strings of one TJ array outline into one path drawn from the array's start: the
    same glyphs, at the same places, as the strings drawn one by one, and the run's whole
    text (a space at the word gap) as its label."""
    program = require(DEJAVU)
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    joined, warnings = embedded_font_page(tmp_path / "a", program, b"BT /F1 20 Tf 10 40 Td [(A) 120 (B) -400 (A)] TJ ET")
    assert warnings == []
    [path] = outline_paths(joined)
    assert path.text == "AB A"
    assert path.get("transform") == "matrix(20 0 0 -20 10 60)"
    # Drawn one by one at the same pens: x 0, 0.6 - 0.12 and 0.48 + 0.6 + 0.4 em.
    pieces, _ = embedded_font_page(tmp_path / "b", program,
                                   b"BT /F1 20 Tf 10 40 Td (A) Tj ET BT /F1 20 Tf 19.6 40 Td (B) Tj ET "
                                   b"BT /F1 20 Tf 39.6 40 Td (A) Tj ET")
    # Text objects of their own on one baseline: three outlines, and their text reads as
    # the joined string's, one text node after the last of them.
    separate = outline_paths(pieces)
    assert [p.text for p in separate] == ["AB A", None, None]

    def points(d, shift):
        numbers = [float(v) for v in re.findall(r"-?[0-9.]+(?:e-?[0-9]+)?", d)]
        return [round(v + (shift if i % 2 == 0 else 0), 3) for i, v in enumerate(numbers)]

    expected = points(separate[0].get("d"), 0) + points(separate[1].get("d"), 0.48) + points(separate[2].get("d"), 1.48)
    assert points(path.get("d"), 0) == expected


NIMBUS_OTF = pathlib.Path("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf")


def cff_table(program):
    """The bare CFF program of an OpenType font (its 'CFF ' table)."""
    count = int.from_bytes(program[4:6], "big")
    for i in range(count):
        record = program[12 + 16 * i:28 + 16 * i]
        if record[:4] == b"CFF ":
            offset, length = int.from_bytes(record[8:12], "big"), int.from_bytes(record[12:16], "big")
            return program[offset:offset + length]
    raise AssertionError("no CFF table")


def two_face_page(tmp_path, program, content, kind="TrueType"):
    """F1 and F2: two font dictionaries over one embedded program (as a document setting
    code in two faces of one family): TrueType, or bare CFF ("Type1C")."""
    pdf = PdfBuilder()
    program_ref = pdf.stream(program, "/Subtype /Type1C" if kind == "Type1C" else "")
    file_key, subtype = ("FontFile3", "Type1") if kind == "Type1C" else ("FontFile2", "TrueType")
    fonts = []
    for base in ("QZXWVU+Lanternish", "QZXWVV+Lanternish-Bold"):
        descriptor = pdf.add(f"<< /Type /FontDescriptor /FontName /{base} /Flags 32 /{file_key} {ref(program_ref)} >>")
        fonts.append(pdf.add(f"<< /Type /Font /Subtype /{subtype} /BaseFont /{base} /FirstChar 32 /LastChar 90 "
                             f"/Widths [{' '.join(['600'] * 59)}] /FontDescriptor {ref(descriptor)} >>"))
    pdf.page(content, media_box=(0, 0, 200, 100),
             resources=f"<< /Font << /F1 {ref(fonts[0])} /F2 {ref(fonts[1])} >> >>")
    return convert(tmp_path, pdf.build())


def page_points(path):
    """The path's points mapped by its transform to page coordinates, rounded."""
    a, b, c, d, e, f = (float(v) for v in re.findall(r"-?[0-9.]+", path.get("transform")))
    numbers = [float(v) for v in re.findall(r"-?[0-9.]+(?:e-?[0-9]+)?", path.get("d"))]
    return [(round(a * x + c * y + e, 2), round(b * x + d * y + f, 2)) for x, y in zip(numbers[::2], numbers[1::2])]


@pytest.mark.parametrize("joined, pieces, label", [
    # A logo: a smaller letter raised and a letter lowered between letters of the run's
    # size, kerned into one word.
    (b"BT /F1 20 Tf 10 40 Td (L) Tj 8 4 Td /F1 14 Tf (A) Tj 6.4 -4 Td /F1 20 Tf (T) Tj "
     b"10 -3 Td (E) Tj 12 3 Td (X) Tj ET",
     b"BT /F1 20 Tf 10 40 Td (L) Tj ET BT /F1 14 Tf 18 44 Td (A) Tj ET BT /F1 20 Tf 24.4 40 Td (T) Tj ET "
     b"BT /F1 20 Tf 34.4 37 Td (E) Tj ET BT /F1 20 Tf 46.4 40 Td (X) Tj ET",
     "LATEX"),
    # The same logo with the font size at 1 and every size set by a text matrix of its own.
    (b"BT /F1 1 Tf 20 0 0 20 10 40 Tm (L) Tj 14 0 0 14 18 44 Tm (A) Tj 20 0 0 20 24.4 40 Tm (T) Tj "
     b"0.5 -0.15 Td (E) Tj 0.6 0.15 Td (X) Tj ET",
     b"BT /F1 20 Tf 10 40 Td (L) Tj ET BT /F1 14 Tf 18 44 Td (A) Tj ET BT /F1 20 Tf 24.4 40 Td (T) Tj ET "
     b"BT /F1 20 Tf 34.4 37 Td (E) Tj ET BT /F1 20 Tf 46.4 40 Td (X) Tj ET",
     "LATEX"),
    # Code set in two faces of one size: one word across the change of font.
    (b"BT /F1 20 Tf 10 40 Td (AB) Tj /F2 20 Tf (BA) Tj ET",
     b"BT /F1 20 Tf 10 40 Td (AB) Tj ET BT /F2 20 Tf 34 40 Td (BA) Tj ET",
     "ABBA"),
    # A superscript after a word gap: its own word in the run's label.
    (b"BT /F1 20 Tf 10 40 Td (AB) Tj 30 8 Td /F1 12 Tf (A) Tj ET",
     b"BT /F1 20 Tf 10 40 Td (AB) Tj ET BT /F1 12 Tf 40 48 Td (A) Tj ET",
     "AB A"),
])
@pytest.mark.parametrize("kind", ["TrueType", "Type1C"])
def test_outlined_strings_in_other_faces_sizes_and_baselines_join_into_one_word(tmp_path, joined, pieces, label,
                                                                               kind):
    """Outlines carry their own shapes, so an outlined string joins the run before it in
    another font, at a script size or raised and lowered off the line: one path with the
    whole word as its label, every glyph where it stands when drawn by itself."""
    program = require(DEJAVU) if kind == "TrueType" else cff_table(require(NIMBUS_OTF))
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    svg, warnings = two_face_page(tmp_path / "a", program, joined, kind)
    assert warnings == []
    [path] = outline_paths(svg)
    assert path.text == label
    alone, _ = two_face_page(tmp_path / "b", program, pieces, kind)
    separate = outline_paths(alone)
    assert len(separate) > 1
    assert page_points(path) == [p for piece in separate for p in page_points(piece)]


@pytest.mark.parametrize("content, labels", [
    # Under half the run's size, more than half an em off its line, or a line below: a
    # node of its own.
    (b"BT /F1 20 Tf 10 40 Td (AB) Tj /F1 9 Tf (A) Tj ET", ["AB", "A"]),
    (b"BT /F1 20 Tf 10 40 Td (AB) Tj 24 11 Td (A) Tj ET", ["AB", "A"]),
    (b"BT /F1 20 Tf 10 40 Td (AB) Tj 0 -24 Td (BA) Tj ET", ["AB", "BA"]),
    # A mark at a script size raised before a word (a footnote mark): the word is its own.
    (b"BT /F1 12 Tf 10 45 Td (A) Tj /F1 20 Tf 8 -5 Td (AB) Tj ET", ["A", "AB"]),
    # Another paint is another node.
    (b"BT /F1 20 Tf 10 40 Td (AB) Tj 1 0 0 rg /F2 20 Tf (BA) Tj ET", ["AB", "BA"]),
])
def test_outlined_strings_beyond_the_limits_stay_apart(tmp_path, content, labels):
    program = require(DEJAVU)
    svg, _ = two_face_page(tmp_path, program, content)
    assert [p.text for p in outline_paths(svg)] == labels


# A symbol font drawn in layers, as knitting charts are: the marks layer has a real glyph for
# "A" and blank glyphs (advance only) for "=", whose grid another layer draws. Code 66 names a
# glyph the program lacks.
MARK = [0, 600, "hsbw", 100, 0, "rmoveto", 400, "hlineto", 700, "vlineto", -400, "hlineto", "closepath", "endchar"]
BLANK = [0, 600, "hsbw", "endchar"]
MARKS_T1 = type1_font("Lanternish-Marks", {"A": MARK, "equal": BLANK}, {61: "equal", 65: "A", 66: "B"})


@pytest.mark.parametrize("content, labels, fallback, mark_x", [
    # Blank glyphs only: nothing drawn and nothing said, as the font draws it; the pen still
    # moves, so the mark after them stands 1.2 em (24 pt) in.
    (b"BT /F1 20 Tf 10 40 Td (==) Tj (A) Tj ET", ["A"], False, 10 + 24 + 2),
    (b"BT /F1 20 Tf 10 40 Td (=A=) Tj ET", ["=A="], False, 10 + 12 + 2),
    # A code whose glyph the program lacks still falls back to text, with its reason; its
    # text is only the mark of a code no map reads, which is never painted.
    (b"BT /F1 20 Tf 10 40 Td (B) Tj ET", [], True, None),
])
def test_type1_blank_glyphs_draw_nothing_and_marks_keep_their_place(tmp_path, content, labels, fallback, mark_x):
    svg, warnings = embedded_font_page(tmp_path, MARKS_T1, content, file_key="FontFile", subtype="Type1",
                                       base="QZXWVU+Lanternish-Marks")
    paths = outline_paths(svg)
    assert [p.text for p in paths] == labels
    assert len(text_nodes(svg)) == 0 and "\ufffd" not in svg
    assert fallback == any("Type1 glyph name is absent from CharStrings" in w for w in warnings)
    assert not any("no visible glyph outlines" in w for w in warnings)
    if labels:
        # The mark's one contour, 0.1 em into its glyph, in page units.
        d = paths[0].get("d")
        assert d.count("M") == 1
        a, _, _, _, e, _ = (float(v) for v in re.findall(r"-?[0-9.]+", paths[0].get("transform")))
        assert e + a * float(re.findall(r"-?[0-9.]+", d)[0]) == pytest.approx(mark_x)


def test_bare_cff_blank_glyph_named_by_the_encoding_draws_nothing(tmp_path):
    # Code 66 names the program's blank "space" glyph and its text is "=" (a visible mark
    # the font leaves blank, as the grid layer of a symbol font does): nothing drawn, no
    # fallback text, and the "A" after it keeps its place 0.6 em on.
    program = cff_table(require(NIMBUS_OTF))
    pdf = PdfBuilder()
    program_ref = pdf.stream(program, "/Subtype /Type1C")
    to_unicode = pdf.stream(b"2 beginbfchar\n<41> <0041>\n<42> <003D>\nendbfchar\n")
    descriptor = pdf.add(f"<< /Type /FontDescriptor /FontName /QZXWVU+Lanternish /Flags 4 "
                         f"/FontFile3 {ref(program_ref)} >>")
    font = pdf.add(f"<< /Type /Font /Subtype /Type1 /BaseFont /QZXWVU+Lanternish /FirstChar 65 /LastChar 66 "
                   f"/Widths [600 600] /Encoding << /Differences [66 /space] >> /ToUnicode {ref(to_unicode)} "
                   f"/FontDescriptor {ref(descriptor)} >>")
    pdf.page(b"BT /F1 20 Tf 10 40 Td (BB) Tj (A) Tj ET", media_box=(0, 0, 200, 100),
             resources=f"<< /Font << /F1 {ref(font)} >> >>")
    svg, warnings = convert(tmp_path, pdf.build())
    assert [p.text for p in outline_paths(svg)] == ["A"] and not text_nodes(svg)
    assert not any("no visible glyph outlines" in w for w in warnings)
    assert outline_paths(svg)[0].get("transform").startswith("matrix(20 0 0 -20 34 ")


# A glyph with a curve and y coordinates of several decimals, for the outline writer's
# repeated glyphs (their y texts are written once and reused).
BOWL = [0, 600, "hsbw", 101, -13, "rmoveto", 397, 0, 1, 333, -7, 371, "rrcurveto", -391, 9, "rlineto",
        "closepath", "endchar"]
BOWL_T1 = type1_font("Lanternish-Bowl", {"A": BOWL}, {65: "A"})


def glyph_pieces(d):
    """The path data split where each glyph's outline starts (at each M)."""
    return ["M " + piece.strip() for piece in d.split("M")[1:]]


def repeated_glyph_pages(tmp_path, program, file_key, stream_extra=""):
    """Two pages of "A" and then "AAA" in an embedded font (widths 600): the outline paths of
    each page's two strings."""
    pdf = PdfBuilder()
    program_ref = pdf.stream(program, stream_extra)
    descriptor = pdf.add(f"<< /Type /FontDescriptor /FontName /QZXWVU+Lanternish-Bowl /Flags 32 "
                         f"/{file_key} {ref(program_ref)} >>")
    font = pdf.add(f"<< /Type /Font /Subtype /Type1 /BaseFont /QZXWVU+Lanternish-Bowl /FirstChar 65 /LastChar 65 "
                   f"/Widths [600] /Encoding << /Differences [65 /A] >> /FontDescriptor {ref(descriptor)} >>")
    for _ in range(2):
        pdf.page(b"BT /F1 20 Tf 10 40 Td (A) Tj 0 -20 Td (AAA) Tj ET", media_box=(0, 0, 200, 100),
                 resources=f"<< /Font << /F1 {ref(font)} >> >>")
    source = tmp_path / "doc.pdf"
    source.write_bytes(pdf.build())
    out = tmp_path / "out"
    out.mkdir()
    json.loads(_native._convert_json(str(source), str(out)))
    return [outline_paths((out / page).read_text()) for page in ("page-0001.svg", "page-0002.svg")]


@pytest.mark.parametrize("kind", ["Type1", "bare CFF"])
def test_a_glyph_drawn_again_writes_the_outline_of_its_first_use(tmp_path, kind):
    # The first "A" is read from the program; the others, on this page and the next (which
    # takes the document's font record), replay it: each must be the first moved by its
    # advance (0.6 em), with the same commands and the same y texts.
    if kind == "Type1":
        pages = repeated_glyph_pages(tmp_path, BOWL_T1, "FontFile")
    else:
        pages = repeated_glyph_pages(tmp_path, cff_table(require(NIMBUS_OTF)), "FontFile3", "/Subtype /Type1C")
    first = None
    for paths in pages:
        assert [p.text for p in paths] == ["A", "AAA"]
        single = glyph_pieces(paths[0].get("d"))
        first = first or single
        assert single == first
        if kind == "Type1":
            assert first == ["M 0.101 -0.013 C 0.498 -0.013 0.499 0.32 0.492 0.691 L 0.101 0.7 L 0.101 -0.013 Z"]
        pieces = glyph_pieces(paths[1].get("d"))
        assert len(pieces) == 3 * len(first)
        for k, piece in enumerate(pieces):
            words, expected = piece.split(), first[k % len(first)].split()
            assert [w for w in words if w.isalpha()] == [w for w in expected if w.isalpha()]
            numbers = [w for w in words if not w.isalpha()]
            reference = [w for w in expected if not w.isalpha()]
            assert numbers[1::2] == reference[1::2]  # the y texts, as written the first time
            advance = 0.6 * (k // len(first))
            assert [float(x) for x in numbers[0::2]] == pytest.approx([float(x) + advance for x in reference[0::2]])
