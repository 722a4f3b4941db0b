"""ZIP families whose main entry is there but cannot be inflated: bzip2 (method 12, which
archivers write) and an unknown method (99). Each is refused with the entry and the method
named, never converted to a blank page, and never reported as a missing entry."""

import io
import struct
import zipfile

import pytest

import docx_builder
import odf_builder
import pptx_builder
import visio_builder
import xlsx_builder
import xps_builder
from lanternquill import _native


def _epub():
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("mimetype", "application/epub+zip")
        z.writestr("META-INF/container.xml", '<?xml version="1.0"?><container xmlns="urn:oasis:names:tc:'
                   'opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/content.opf"/>'
                   '</rootfiles></container>')
        z.writestr("OEBPS/content.opf", '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf">'
                   '<manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/></manifest>'
                   '<spine><itemref idref="a"/></spine></package>')
        z.writestr("OEBPS/a.xhtml", '<html xmlns="http://www.w3.org/1999/xhtml"><body><p>Alpha</p></body></html>')
    return out.getvalue()


def _odf(kind, body, styles=True):
    return odf_builder.package(kind, body, styles=odf_builder.styles_xml() if styles else None)


FAMILIES = {
    "odt": ("doc.odt", lambda: _odf("text", "<text:p>Body words</text:p>"), "content.xml"),
    "odt-no-styles": ("doc.odt", lambda: _odf("text", "<text:p>Body words</text:p>", False), "content.xml"),
    "ods": ("book.ods", lambda: _odf("spreadsheet", '<table:table table:name="S">'
                                     + odf_builder.row(odf_builder.cell("Cell words")) + "</table:table>"),
            "content.xml"),
    "odp": ("deck.odp", lambda: _odf("presentation", '<draw:page draw:name="p1"/>'), "content.xml"),
    "docx": ("doc.docx", lambda: docx_builder.package(docx_builder.para("Body words")), "word/document.xml"),
    "xlsx": ("book.xlsx", lambda: xlsx_builder.package([xlsx_builder.sheet_xml(
        xlsx_builder.row(1, xlsx_builder.cell("A1", "7")))]), "xl/worksheets/sheet1.xml"),
    "xlsx-workbook": ("book.xlsx", lambda: xlsx_builder.package([xlsx_builder.sheet_xml(
        xlsx_builder.row(1, xlsx_builder.cell("A1", "7")))]), "xl/workbook.xml"),
    "pptx": ("deck.pptx", lambda: pptx_builder.build_pptx([pptx_builder.slide_xml()]), "ppt/slides/slide1.xml"),
    "pptx-presentation": ("deck.pptx", lambda: pptx_builder.build_pptx([pptx_builder.slide_xml()]),
                          "ppt/presentation.xml"),
    "epub": ("book.epub", _epub, "OEBPS/a.xhtml"),
    "odg": ("draw.odg", lambda: _odf("drawing", '<draw:page draw:name="p"><draw:rect svg:width="1cm" '
                                     'svg:height="1cm"/></draw:page>'), "content.xml"),
    "xps": ("doc.xps", lambda: xps_builder.build_xps([xps_builder.fixed_page(
        '<Glyphs UnicodeString="Hi" OriginX="10" OriginY="20" FontRenderingEmSize="12"/>')]),
            "Documents/1/Pages/1.fpage"),
    "vsdx": ("draw.vsdx", lambda: visio_builder.build_vsdx([visio_builder.page_contents(
        [visio_builder.shape(1, text="Hello")])]), "visio/pages/page1.xml"),
}


def _rewrite(data, victim, method):
    """The archive again, `victim` bzip2-compressed (method 12) or stored and then marked with
    `method` in both its local and its central header."""
    source = zipfile.ZipFile(io.BytesIO(data))
    assert victim in source.namelist(), victim
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for info in source.infolist():
            payload = source.read(info.filename)
            kind = zipfile.ZIP_STORED if info.filename == "mimetype" else zipfile.ZIP_DEFLATED
            if info.filename == victim:
                kind = zipfile.ZIP_BZIP2 if method == 12 else zipfile.ZIP_STORED
            z.writestr(zipfile.ZipInfo(info.filename, date_time=(2020, 1, 1, 0, 0, 0)), payload, compress_type=kind)
    raw = bytearray(out.getvalue())
    if method != 12:
        info = zipfile.ZipFile(io.BytesIO(bytes(raw))).getinfo(victim)
        struct.pack_into("<H", raw, info.header_offset + 8, method)
        name = victim.encode()
        central = raw.rfind(b"PK\x01\x02" + raw[info.header_offset + 4:info.header_offset + 6])
        while raw[central + 46:central + 46 + len(name)] != name:
            central = raw.rfind(b"PK\x01\x02", 0, central)
        struct.pack_into("<H", raw, central + 10, method)
    return bytes(raw)


@pytest.mark.parametrize("method", [12, 99])
@pytest.mark.parametrize("family", sorted(FAMILIES))
def test_unreadable_main_entry_is_refused_naming_entry_and_method(tmp_path, family, method):
    name, build, victim = FAMILIES[family]
    path = tmp_path / name
    path.write_bytes(_rewrite(build(), victim, method))
    out = tmp_path / "out"
    with pytest.raises(Exception) as caught:
        _native._convert_json(str(path), str(out))
    message = str(caught.value)
    assert victim.rsplit("/", 1)[-1] in message and f"compression method {method}" in message, message
    assert "missing" not in message


@pytest.mark.parametrize("family", sorted(FAMILIES))
def test_the_same_packages_convert_when_their_entries_inflate(tmp_path, family):
    name, build, _ = FAMILIES[family]
    path = tmp_path / name
    path.write_bytes(build())
    report = _native._convert_json(str(path), str(tmp_path / "out"))
    assert '"pages"' in report
