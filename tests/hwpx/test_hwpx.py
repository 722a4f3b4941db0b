"""HWPX packages built in the tests and converted end to end: section order, entry-name
checks, paragraphs and tables (text around a table kept in order), BinData pictures and their
budgets, and the warnings and refusals in their fixed wording."""

import io
import json
import struct
import xml.etree.ElementTree as ET
import zipfile
import zlib

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
HP = 'xmlns:hp="http://www.hancom.co.kr/hwpml/2011/paragraph" xmlns:hs="http://www.hancom.co.kr/hwpml/2011/section"'


def section(body):
    return f'<?xml version="1.0" encoding="UTF-8"?><hs:sec {HP}>{body}</hs:sec>'


def para(*texts):
    return "<hp:p>" + "".join(f"<hp:run><hp:t>{t}</hp:t></hp:run>" for t in texts) + "</hp:p>"


def table(rows):
    return "<hp:tbl>" + "".join(
        "<hp:tr>" + "".join(f"<hp:tc><hp:subList>{para(c)}</hp:subList></hp:tc>" for c in row) + "</hp:tr>"
        for row in rows) + "</hp:tbl>"


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\0" * (1 + 3 * width) * height)) + chunk(b"IEND", b""))


def build_hwpx(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("mimetype", "application/hwp+zip")
        for name, data in entries.items():
            z.writestr(name, data)
    return buffer.getvalue()


def convert(tmp_path, data, **options):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / "doc.hwpx"
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    texts = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return report, texts


def error_of(tmp_path, data, **options):
    with pytest.raises(ValueError) as info:
        convert(tmp_path, data, **options)
    return str(info.value)


def words(svg_text):
    root = ET.fromstring(svg_text)
    return " ".join("".join(t.itertext()).strip() for t in root.iter(SVG + "text"))


def test_sections_in_numeric_order_then_unnumbered(tmp_path):
    data = build_hwpx({"Contents/section10.xml": section(para("ten")), "Contents/section2.xml": section(para("two")),
                       "Contents/sectionA.xml": section(para("letter")), "Contents/section0.xml": section(para("zero"))})
    _, texts = convert(tmp_path, data)
    text = " ".join(words(t) for t in texts)
    assert text.index("zero") < text.index("two") < text.index("ten") < text.index("letter")


@pytest.mark.parametrize("name", ["Contents/../x.xml", "a\\b.xml", "/abs.xml", "BinData/../../etc/passwd"])
def test_unsafe_entry_names_fail_even_when_unused(tmp_path, name):
    data = build_hwpx({"Contents/section0.xml": section(para("x")), name: b"x"})
    assert f"HWPX package contains an unsafe entry name: {name}" in error_of(tmp_path, data)


def test_lower_case_section_is_not_a_section(tmp_path):
    data = build_hwpx({"contents/section0.xml": section(para("x"))})
    assert "HWPX package contains no Contents/section*.xml parts" in error_of(tmp_path, data)


def test_paragraph_runs_and_entities(tmp_path):
    body = "<hp:p><hp:run><hp:t>A &amp; B</hp:t></hp:run>\n    <hp:run><hp:t>next</hp:t></hp:run></hp:p><hp:p> </hp:p>"
    report, texts = convert(tmp_path, build_hwpx({"Contents/section0.xml": section(body)}))
    assert "A & B next" in words(texts[0])


def test_text_after_a_table_in_the_same_paragraph_is_kept_in_order(tmp_path):
    body = ("<hp:p><hp:run><hp:t>Before table</hp:t>" + table([["H1", "H2"], ["c1", "c2"]])
            + "<hp:t>After table</hp:t></hp:run></hp:p>" + para("Next paragraph"))
    _, texts = convert(tmp_path, build_hwpx({"Contents/section0.xml": section(body)}))
    text = words(texts[0])
    for word in ("Before table", "H1", "c2", "After table", "Next paragraph"):
        assert word in text
    assert text.index("Before table") < text.index("H1") < text.index("c2") < text.index("After table") \
        < text.index("Next paragraph")


def test_ragged_table_is_padded(tmp_path):
    body = table([["a", "b"], ["c", "d", "e"], ["f"]]) + "<hp:tbl></hp:tbl>"
    _, texts = convert(tmp_path, build_hwpx({"Contents/section0.xml": section(body)}))
    text = words(texts[0])
    assert all(w in text for w in "abcdef")


def test_pictures_resolve_by_name_and_stem(tmp_path):
    body = ('<hp:p><hp:pic><hp:img binaryItemIDRef="IMAGE1"/></hp:pic></hp:p>'
            '<hp:p><hp:img binaryItemIDRef="Sub/image1.png"/><hp:img binaryItemIDRef="image1.png."/>'
            '<hp:img/><hp:t>caption</hp:t></hp:p>')
    data = build_hwpx({"Contents/section0.xml": section(body), "BinData/Image1.PNG": png(4, 2),
                       "BinData/anim.gif": b"GIF89a" + b"\0" * 30})
    report, texts = convert(tmp_path, data)
    assert texts[0].count("data:image/png;base64,") == 2
    w = report["warnings"]
    assert "HWPX image BinData reference was missing or unsupported" in w
    assert "HWPX image without binaryItemIDRef was omitted" in w
    assert "unsupported HWPX BinData images were omitted; only PNG/JPEG are embedded" in w
    assert w == sorted(set(w))


def test_controls_and_doctype_warnings(tmp_path):
    body = '<!DOCTYPE x [<!ENTITY e SYSTEM "file:///etc/passwd">]>' + section(para("x") + "<hp:ctrl/>" + "<hp:ole></hp:ole>")
    report, texts = convert(tmp_path, build_hwpx({"Contents/section0.xml": body.replace('<?xml version="1.0" encoding="UTF-8"?>', "")}))
    assert "HWPX document type declarations were ignored; external entities were not loaded" in report["warnings"]
    assert "HWPX controls, OLE objects, and scripts were omitted" in report["warnings"]
    assert "root:" not in texts[0]


def test_event_budget_and_empty(tmp_path):
    data = build_hwpx({"Contents/section0.xml": section(para("a") * 5)})
    assert "HWPX section exceeds 10 parser events" in error_of(tmp_path, data, max_xml_events=10)
    empty = build_hwpx({"Contents/section0.xml": section("<hp:p> </hp:p>")})
    assert "HWPX sections contain no renderable text, table, or image content" in error_of(tmp_path / "b", empty)


def test_not_a_zip(tmp_path):
    assert "invalid HWPX ZIP package" in error_of(tmp_path, b"PK\x03\x04 not really")
