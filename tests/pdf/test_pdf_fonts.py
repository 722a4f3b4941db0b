"""PDF font loading end to end: the warnings the loader gives for composite fonts, for
fonts of the page and of the forms it draws, and the caps on crafted ToUnicode maps and
width arrays."""

import json

import pytest

from lanternquill import _native
from pdf_builder import PdfBuilder, ref

NO_MAP = "Type0 font {} has no usable ToUnicode map; text may require replacement glyphs"
NON_IDENTITY = "Type0 font {} uses non-Identity encoding {}; text positioning may be compromised"


def convert(tmp_path, data):
    source = tmp_path / "doc.pdf"
    source.write_bytes(data)
    out = tmp_path / "out"
    out.mkdir()
    return json.loads(_native._convert_json(str(source), str(out)))


def font_warnings(report):
    return [w for w in report["warnings"] if w.startswith(("Type0 font", "PDF font"))]


def type0(pdf, encoding="/Identity-H", to_unicode=None, descendant_extra=""):
    descendant = pdf.add(f"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /XYZ {descendant_extra} >>")
    entries = f"/Type /Font /Subtype /Type0 /BaseFont /XYZ /DescendantFonts [{ref(descendant)}]"
    if encoding is not None:
        entries += f" /Encoding {encoding}"
    if to_unicode is not None:
        entries += f" /ToUnicode {ref(pdf.stream(to_unicode))}"
    return pdf.add(f"<< {entries} >>")


CMAP = b"1 beginbfchar\n<0001> <0041>\nendbfchar\n"


@pytest.mark.parametrize(
    "encoding, to_unicode, expected",
    [
        ("/Identity-H", None, [NO_MAP.format("F1")]),
        ("/Identity-V", CMAP, []),
        ("/UniJIS-UCS2-H", None, [NO_MAP.format("F1"), NON_IDENTITY.format("F1", "UniJIS-UCS2-H")]),
        ("/UniGB-UCS2-H", CMAP, [NON_IDENTITY.format("F1", "UniGB-UCS2-H")]),
        ("(Identity-H)", CMAP, []),
        (None, CMAP, []),
        # A ToUnicode stream without usable entries counts as none.
        ("/Identity-H", b"1 beginbfchar\n<0001> <0 41>\nendbfchar\n", [NO_MAP.format("F1")]),
    ],
)
def test_type0_warnings(tmp_path, encoding, to_unicode, expected):
    pdf = PdfBuilder()
    font = type0(pdf, encoding, to_unicode)
    pdf.page(b"q Q", resources=f"<< /Font << /F1 {ref(font)} >> >>")
    assert font_warnings(convert(tmp_path, pdf.build())) == expected


def test_simple_fonts_give_no_warnings(tmp_path):
    pdf = PdfBuilder()
    helvetica = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    bare = pdf.add("<< /Type /Font /Subtype /TrueType >>")
    type3 = pdf.add("<< /Type /Font /Subtype /Type3 /CharProcs << >> /FontMatrix [1 0 0 1] >>")
    pdf.page(b"q Q", resources=f"<< /Font << /A {ref(helvetica)} /B {ref(bare)} /C {ref(type3)} /D 5 >> >>")
    assert font_warnings(convert(tmp_path, pdf.build())) == []


def test_one_font_under_two_names_warns_for_each(tmp_path):
    pdf = PdfBuilder()
    font = type0(pdf, "/Foo")
    pdf.page(b"q Q", resources=f"<< /Font << /F1 {ref(font)} /F2 {ref(font)} >> >>")
    assert font_warnings(convert(tmp_path, pdf.build())) == [
        NO_MAP.format("F1"), NON_IDENTITY.format("F1", "Foo"),
        NO_MAP.format("F2"), NON_IDENTITY.format("F2", "Foo"),
    ]


def test_fonts_of_a_form_warn_on_the_page_once(tmp_path):
    pdf = PdfBuilder()
    font = type0(pdf)
    form = pdf.stream(b"q Q", f"/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                              f"/Resources << /Font << /G {ref(font)} >> >>")
    pdf.page(b"/X Do /X Do", resources=f"<< /XObject << /X {ref(form)} >> >>")
    assert font_warnings(convert(tmp_path, pdf.build())) == [NO_MAP.format("G")]


def test_crafted_tounicode_map_is_capped(tmp_path):
    # Each line asks for 65537 entries: the map stops at its cap and the page says so.
    lines = b"".join(b"<000000> <010000> <0041>\n" for _ in range(6))
    pdf = PdfBuilder()
    font = type0(pdf, to_unicode=b"beginbfrange\n" + lines + b"endbfrange\n")
    pdf.page(b"q Q", resources=f"<< /Font << /F1 {ref(font)} >> >>")
    assert font_warnings(convert(tmp_path, pdf.build())) == [
        "PDF font F1 has more than 262144 ToUnicode entries; the rest are ignored"
    ]


def test_crafted_width_array_is_capped(tmp_path):
    ranges = " ".join(f"{i * 65537} {i * 65537 + 65536} 500" for i in range(6))
    pdf = PdfBuilder()
    font = type0(pdf, to_unicode=CMAP, descendant_extra=f"/W [{ranges}]")
    pdf.page(b"q Q", resources=f"<< /Font << /F1 {ref(font)} >> >>")
    assert font_warnings(convert(tmp_path, pdf.build())) == [
        "PDF font F1 has more than 262144 width entries; the rest take the default width"
    ]


def page_font_warnings(tmp_path, data, jobs):
    source = tmp_path / "doc.pdf"
    source.write_bytes(data)
    out = tmp_path / f"out{jobs}"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out), jobs=jobs))
    return [[w for w in page["warnings"] if w.startswith(("Type0 font", "PDF font"))] for page in report["pages"]]


@pytest.mark.parametrize("jobs", [1, 2])
def test_font_warnings_are_said_on_every_page_under_its_name(tmp_path, jobs):
    # A font loaded for one page is kept for the pages after it: each page still says the
    # warnings of the fonts it uses, under the resource name it uses them by.
    lines = b"".join(b"<000000> <010000> <0041>\n" for _ in range(6))
    pdf = PdfBuilder()
    plain = type0(pdf)
    capped = type0(pdf, to_unicode=b"beginbfrange\n" + lines + b"endbfrange\n")
    text = b"BT /%s 12 Tf 10 10 Td <0001> Tj ET"
    pdf.page(text % b"F1", resources=f"<< /Font << /F1 {ref(plain)} >> >>")
    pdf.page(text % b"F1", resources=f"<< /Font << /F1 {ref(plain)} /C {ref(capped)} >> >>")
    pdf.page(text % b"F2", resources=f"<< /Font << /F2 {ref(plain)} >> >>")
    pdf.page(text % b"D", resources=f"<< /Font << /D {ref(capped)} >> >>")
    cap = "PDF font {} has more than 262144 ToUnicode entries; the rest are ignored"
    assert page_font_warnings(tmp_path, pdf.build(), jobs) == [
        [NO_MAP.format("F1")],
        [cap.format("C"), NO_MAP.format("F1")],
        [NO_MAP.format("F2")],
        [cap.format("D")],
    ]


def test_a_font_kept_for_later_pages_draws_them_as_the_first(tmp_path):
    # The same page content with the same fonts (a standard font and an embedded Type3
    # one) gives the same page bytes on every page, whichever page loaded the fonts.
    pdf = PdfBuilder()
    helvetica = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    glyph = pdf.stream(b"500 0 d0 0 0 400 700 re f")
    type3 = pdf.add(f"<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 500 700] "
                    f"/CharProcs << /A {ref(glyph)} >> /Encoding << /Differences [65 /A] >> "
                    f"/FirstChar 65 /LastChar 65 /Widths [500] >>")
    content = b"BT /H 12 Tf 10 700 Td (Kept fonts) Tj /T 20 Tf 0 -40 Td (AAA) Tj ET"
    resources = f"<< /Font << /H {ref(helvetica)} /T {ref(type3)} >> >>"
    for _ in range(3):
        pdf.page(content, resources=resources)
    source = tmp_path / "doc.pdf"
    source.write_bytes(pdf.build())
    out = tmp_path / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out), jobs=1))
    def numbered(page):
        text, n = (out / page["svg"]).read_text(), page["number"]
        for spelled in ('page="{}"', '"page":{}', "PDF page {} ", "-{}-", "page:{}:"):
            text = text.replace(spelled.format(n), spelled.format("N"))
        return text

    pages = [numbered(page) for page in report["pages"]]
    assert "Kept fonts" in pages[0] and pages[0].count("<path") == 3
    assert pages[1] == pages[0] and pages[2] == pages[0]
