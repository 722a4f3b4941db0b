"""Flat OPC files end to end: the parts rebuilt into the DOCX, XLSX and PPTX converters, the
relabelled pages and their notices, and every refusal of the strict reader (unsafe and
duplicate part names, payload faults, bad Base64, document type declarations)."""

import base64
import json

import pytest

from docx_builder import CONTENT_TYPES, ROOT_RELS, document, para
from lanternquill import _native
from markup_helpers import convert

PKG = "http://schemas.microsoft.com/office/2006/xmlPackage"
NOTICES = [
    "Flat OPC XML and base64 parts are validated before reconstruction; part names stay confined to the in-memory "
    "package and no filesystem extraction occurs",
    "Flat OPC parts were reconstructed as a bounded DOCX/XLSX/PPTX package; package XML is rendered but macros, "
    "external relationships, URLs and embedded active content remain inert",
]
DESCRIPTION = ("Flat OPC was validated and reconstructed as a bounded inert Open XML package; macros and external "
               "resources are not executed")


def strip_decl(xml):
    return xml.split("?>", 1)[1] if xml.startswith("<?xml") else xml


def xml_part(name, xml, content_type="application/xml"):
    return (f'<pkg:part pkg:name="{name}" pkg:contentType="{content_type}"><pkg:xmlData>{strip_decl(xml)}'
            f'</pkg:xmlData></pkg:part>')


def bin_part(name, data, content_type="application/octet-stream"):
    text = base64.b64encode(data).decode()
    return (f'<pkg:part pkg:name="{name}" pkg:contentType="{content_type}"><pkg:binaryData>{text}'
            f'</pkg:binaryData></pkg:part>')


def flat(*parts, head='<?xml version="1.0" standalone="yes"?><?mso-application progid="Word.Document"?>', tail=""):
    return f'{head}<pkg:package xmlns:pkg="{PKG}">{"".join(parts)}</pkg:package>{tail}'


def word(body):
    return (xml_part("/_rels/.rels", ROOT_RELS), xml_part("/word/document.xml", document(body)),
            xml_part("/[Content_Types].xml", CONTENT_TYPES))


def texts(pages):
    return [t for _, t in pages.texts()]


def test_word_document_converts_like_the_docx(tmp_path):
    pages = convert(tmp_path, flat(*word(para("Tom &amp; Jerry &lt;3") + para("second"))), "doc.xml")
    assert "Tom & Jerry <3" in texts(pages)
    assert "second" in texts(pages)
    report = pages.report
    assert report["source_format"] == "flat-opc"
    assert report["warnings"] == sorted(report["warnings"])
    for n in NOTICES:
        assert n in report["warnings"]
    root = pages.root()
    assert root.get("data-source-format") == "flat-opc"
    assert root.find("{http://www.w3.org/2000/svg}desc").text == DESCRIPTION
    for n in NOTICES:
        assert n in pages.page_warnings()


def test_same_text_as_the_docx_itself(tmp_path):
    """The package rebuilt from a Flat OPC file draws the same text as the DOCX it came from."""
    import docx_builder
    body = para("Tom &amp; Jerry &lt;3") + para("x &#x2014; y")
    docx = convert(tmp_path, docx_builder.package(body), "same.docx")
    flat_pages = convert(tmp_path, flat(*word(body)), "same.xml")
    assert texts(docx) == texts(flat_pages)


def test_binary_part_with_broken_lines_decodes(tmp_path):
    png = bytes.fromhex("89504e470d0a1a0a")
    text = base64.b64encode(png * 20).decode()
    broken = "\n\t ".join(text[i:i + 10] for i in range(0, len(text), 10))
    part = (f'<pkg:part pkg:name="/word/media/x.bin" pkg:contentType="image/png"><pkg:binaryData>{broken}'
            f'</pkg:binaryData></pkg:part>')
    pages = convert(tmp_path, flat(*word(para("with binary")), part), "bin.xml")
    assert "with binary" in texts(pages)


def package_parts(data):
    """The parts of a ZIP package as Flat OPC parts: XML inline, everything else as Base64."""
    import io
    import zipfile
    parts = []
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        for name in z.namelist():
            raw = z.read(name)
            if name.endswith(".xml") or name.endswith(".rels"):
                parts.append(xml_part("/" + name, raw.decode()))
            else:
                parts.append(bin_part("/" + name, raw))
    return parts


def test_spreadsheet_flat_opc(tmp_path):
    import xlsx_builder
    from xlsx_builder import cell, row, sheet_xml
    data = xlsx_builder.package([sheet_xml(row(1, cell("A1", inline="<t>apples</t>", t="inlineStr"),
                                               cell("B1", 3)))])
    pages = convert(tmp_path, flat(*package_parts(data)), "book.xml")
    assert pages.report["source_format"] == "flat-opc"
    assert pages.root().get("data-source-format") == "flat-opc"
    assert "apples" in pages.all_text()


def run_error(tmp_path, text, name="bad.xml"):
    source = tmp_path / name
    source.write_text(text, encoding="utf-8")
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(ValueError) as info:
        _native._convert_json(str(source), str(out))
    assert not list(out.iterdir())
    return str(info.value)


DOC = xml_part("/word/document.xml", document(para("x")))


@pytest.mark.parametrize("parts, message", [
    ((xml_part("/word/../evil.xml", "<a/>"), DOC), 'unsafe Flat OPC part name "/word/../evil.xml"'),
    ((xml_part("word//document.xml", "<a/>"),), 'unsafe Flat OPC part name "word//document.xml"'),
    ((xml_part("word\\document.xml", "<a/>"),), 'unsafe Flat OPC part name "word\\\\document.xml"'),
    ((xml_part("/", "<a/>"),), 'unsafe Flat OPC part name "/"'),
    ((DOC, xml_part("word/document.xml", "<a/>")), "Flat OPC contains duplicate part word/document.xml"),
    ((DOC, xml_part("/xl/workbook.xml", "<a/>")), "Flat OPC must contain exactly one DOCX, XLSX or PPTX main part"),
    ((xml_part("/a.xml", "<a/>"),), "Flat OPC must contain exactly one DOCX, XLSX or PPTX main part"),
    ((DOC, xml_part("/b.xml", "<a/><b/>")), "Flat OPC xmlData must contain exactly one XML root"),
    ((DOC, xml_part("/b.xml", "just text")), "Flat OPC xmlData must contain exactly one XML root"),
    ((DOC, xml_part("/b.xml", "<a>&nbsp;</a>")), "Flat OPC XML payload contains a general entity reference"),
    ((DOC, '<pkg:part pkg:name="/b.bin" pkg:contentType="x"><pkg:binaryData>QUJD</pkg:binaryData></pkg:part>'
           .replace("QUJD", "QUI")), "invalid Flat OPC base64 payload: "),
    ((DOC, "<pkg:part pkg:name='/a.xml' pkg:contentType='text/xml'/>"), "Flat OPC package contains an unexpected child"),
    ((DOC, '<pkg:part pkg:contentType="x"><pkg:xmlData><a/></pkg:xmlData></pkg:part>'), "Flat OPC part is missing name"),
    ((DOC, '<pkg:part pkg:name="/c.xml"><pkg:xmlData><a/></pkg:xmlData></pkg:part>'),
     "Flat OPC part is missing contentType"),
    ((DOC, '<pkg:part pkg:name="/c.xml" pkg:contentType="x"></pkg:part>'),
     "Flat OPC part c.xml has no XML or binary payload"),
    ((DOC, '<pkg:part pkg:name="/c.xml" pkg:contentType="x"><pkg:xmlData><a/></pkg:xmlData>'
           '<pkg:xmlData><a/></pkg:xmlData></pkg:part>'), "Flat OPC part has multiple payloads"),
    ((DOC, '<pkg:part pkg:name="/c.bin" pkg:contentType="x"><pkg:binaryData><x/></pkg:binaryData></pkg:part>'),
     "Flat OPC binaryData contains nested XML"),
])
def test_refusals(tmp_path, parts, message):
    assert message in run_error(tmp_path, flat(*parts))


def test_leading_slashes_are_normalised(tmp_path):
    pages = convert(tmp_path, flat(xml_part("/_rels/.rels", ROOT_RELS),
                                   xml_part("//word/document.xml", document(para("slashes")))), "s.xml")
    assert "slashes" in texts(pages)


def test_entity_references_in_attributes_and_text_survive(tmp_path):
    body = '<w:p><w:r><w:t xml:space="preserve">a &quot;b&quot; &#169; c</w:t></w:r></w:p>'
    pages = convert(tmp_path, flat(*word(body)), "attr.xml")
    assert 'a "b" © c' in texts(pages)


@pytest.mark.parametrize("text, message", [
    (f'<!DOCTYPE x><pkg:package xmlns:pkg="{PKG}"><pkg:part/></pkg:package>', "Flat OPC document has no package root"),
    ('<pkg:package xmlns:pkg="urn:example:xmlPackage"><pkg:part/></pkg:package>',
     "Flat OPC root must be pkg:package in the Office XML package namespace"),
    (f'<pkg:package xmlns:pkg="{PKG}">{DOC}', "Flat OPC package root is not closed"),
    (flat(DOC, tail="<!-- fine -->") + "<x/>", "Flat OPC contains data after the package root"),
    (flat(DOC).replace("</pkg:package>", "text</pkg:package>"), "Flat OPC package contains an unexpected child"),
])
def test_document_level_refusals(tmp_path, text, message):
    assert message in run_error(tmp_path, text)


def test_comment_after_root_is_accepted(tmp_path):
    pages = convert(tmp_path, flat(*word(para("ok")), tail="<!-- saved -->\n"), "c.xml")
    assert "ok" in texts(pages)


def test_event_budget(tmp_path):
    many = "".join("<!--c-->" for _ in range(500001))
    assert "Flat OPC XML events exceed 500000" in run_limit(tmp_path, flat(DOC, many))


def run_limit(tmp_path, text):
    source = tmp_path / "limit.xml"
    source.write_text(text, encoding="utf-8")
    out = tmp_path / "out-limit"
    out.mkdir()
    with pytest.raises(ValueError) as info:
        _native._convert_json(str(source), str(out))
    return str(info.value)
