"""Parts cut short: a DOCX, XLSX, PPTX or DocBook whose main XML ends with its root still
open, a cut sharedStrings.xml, and a PDF page whose Flate data ends before its end. Each is
drawn as far as it was read, with a notice naming the part or stream; the whole file gets no
such notice. The cut is made as real damage makes it: at an element boundary past 60 %."""

import io
import json
import zlib
import zipfile

import pytest

import docx_builder
import pptx_builder
import xlsx_builder
from lanternquill import _native
from pdf_builder import PdfBuilder, ref

WORDS = [f"Word{k:02d}" for k in range(40)]


def cut(data):
    return data[:data.rfind(b">", 0, len(data) * 6 // 10) + 1]


def cut_entry(package, name):
    """The package rebuilt with entry `name` cut."""
    src = zipfile.ZipFile(io.BytesIO(package))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for info in src.infolist():
            data = src.read(info.filename)
            z.writestr(info.filename, cut(data) if info.filename == name else data)
    return out.getvalue()


def convert(tmp_path, data, name):
    source = tmp_path / name
    source.write_bytes(data)
    report = json.loads(_native._preview_json(str(source)))
    warnings = list(report["warnings"]) + [w for p in report["pages"] for w in p["warnings"]]
    return " ".join(p["svg"] for p in report["pages"]), warnings


def docx():
    return docx_builder.package("".join(docx_builder.para(w) for w in WORDS))


def xlsx_numbers():
    rows = "".join(xlsx_builder.row(i + 1, xlsx_builder.cell(f"A{i + 1}", 1000 + i)) for i in range(40))
    return xlsx_builder.package([xlsx_builder.sheet_xml(rows)])


def xlsx_strings():
    rows = "".join(xlsx_builder.row(i + 1, xlsx_builder.cell(f"A{i + 1}", i, t="s")) for i in range(40))
    strings = xlsx_builder.shared_strings_xml(*[f"<si><t>{w}</t></si>" for w in WORDS])
    return xlsx_builder.package([xlsx_builder.sheet_xml(rows)], strings=strings)


def pptx():
    shapes = "".join(pptx_builder.sp(f"S{k}", frame=pptx_builder.xfrm(0, k * 150000, 4000000, 150000), text=[w])
                     for k, w in enumerate(WORDS))
    return pptx_builder.build_pptx([pptx_builder.slide_xml(shapes)], theme=pptx_builder.theme_xml())


def docbook():
    body = "".join(f"<para>{w}</para>" for w in WORDS)
    return f'<?xml version="1.0"?><article xmlns="http://docbook.org/ns/docbook" version="5.0">{body}</article>'.encode()


def pdf(halve):
    lines = b"".join(b"BT /F1 10 Tf 20 %d Td (%s) Tj ET\n" % (780 - 15 * k, w.encode()) for k, w in enumerate(WORDS))
    data = zlib.compress(lines)
    if halve:
        data = data[:len(data) // 2]
    builder = PdfBuilder()
    font = builder.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    stream = builder.stream(data, dictionary="/Filter /FlateDecode")
    builder.page(contents=ref(stream), resources=f"/Font << /F1 {ref(font)} >>")
    return builder.build()


# (name, whole file, the file cut, the part the notice names)
CASES = [
    ("cut.docx", docx, lambda: cut_entry(docx(), "word/document.xml"), "part word/document.xml"),
    ("cut.xlsx", xlsx_numbers, lambda: cut_entry(xlsx_numbers(), "xl/worksheets/sheet1.xml"),
     "part xl/worksheets/sheet1.xml"),
    ("strings.xlsx", xlsx_strings, lambda: cut_entry(xlsx_strings(), "xl/sharedStrings.xml"),
     "part xl/sharedStrings.xml"),
    ("cut.pptx", pptx, lambda: cut_entry(pptx(), "ppt/slides/slide1.xml"), "part ppt/slides/slide1.xml"),
    ("cut.xml", docbook, lambda: cut(docbook()), "DocBook XML"),
    ("cut.pdf", lambda: pdf(False), lambda: pdf(True), "PDF page 1 content stream"),
]


def shown_words(svg):
    return [w for w in WORDS if w in svg] or [str(1000 + i) for i in range(40) if f">{1000 + i}<" in svg]


@pytest.mark.parametrize("name, whole, damaged, part", CASES, ids=[c[0] for c in CASES])
def test_cut_part_is_drawn_as_far_as_read_with_a_notice(tmp_path, name, whole, damaged, part):
    svg, warnings = convert(tmp_path, whole(), name)
    assert not [w for w in warnings if "is damaged" in w]
    full = shown_words(svg)
    assert len(full) == 40

    svg, warnings = convert(tmp_path, damaged(), name)
    notices = [w for w in warnings if "is damaged" in w]
    assert notices and notices[0].startswith(part), warnings
    kept = shown_words(svg)
    # What was read before the cut is still on the page, in order.
    assert 5 <= len(kept) < 40 and kept == full[:len(kept)]


def test_a_string_cut_inside_keeps_its_first_letters(tmp_path):
    strings = xlsx_builder.shared_strings_xml("<si><t>Alpha</t></si>", "<si><t>Beta</t></si>")
    # The part ends inside the second string: "Be" and the open elements.
    text = strings[:strings.index("ta</t>")]
    rows = xlsx_builder.row(1, xlsx_builder.cell("A1", 0, t="s"), xlsx_builder.cell("B1", 1, t="s"))
    svg, warnings = convert(tmp_path, xlsx_builder.package([xlsx_builder.sheet_xml(rows)], strings=text), "s.xlsx")
    assert ">Alpha<" in svg and ">Be<" in svg
    assert any(w.startswith("part xl/sharedStrings.xml is damaged") for w in warnings)


def test_a_stream_missing_only_its_checksum_is_not_damaged(tmp_path):
    # Some writers leave out the four checksum bytes after a whole DEFLATE stream.
    lines = b"BT /F1 10 Tf 20 700 Td (Whole) Tj ET\n"
    builder = PdfBuilder()
    font = builder.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    stream = builder.stream(zlib.compress(lines)[:-4], dictionary="/Filter /FlateDecode")
    builder.page(contents=ref(stream), resources=f"/Font << /F1 {ref(font)} >>")
    svg, warnings = convert(tmp_path, builder.build(), "adler.pdf")
    assert "Whole" in svg
    assert not [w for w in warnings if "is damaged" in w]
