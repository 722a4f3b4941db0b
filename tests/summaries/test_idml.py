"""IDML packages built in the tests: entry and element counts in the five summary rows, the
page stamp, and the refusals in their fixed wording."""

import io
import json
import xml.etree.ElementTree as ET
import zipfile

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
DESIGNMAP = '<?xml version="1.0"?><Document DOMVersion="8.0"/>'


def package(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(zipfile.ZipInfo(name), data)
    return buffer.getvalue()


def convert(tmp_path, data, **options):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / "doc.idml"
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    svg = (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")
    return report, svg


def error_of(tmp_path, data, **options):
    with pytest.raises(Exception) as info:
        convert(tmp_path, data, **options)
    return str(info.value)


def texts(svg):
    return ["".join(t.itertext()).strip() for t in ET.fromstring(svg).iter(SVG + "text")]


def rows(svg):
    """The Kind/Value/Detail triples after the table header."""
    cells = texts(svg)
    start = cells.index("Detail") + 1
    return [tuple(cells[i:i + 3]) for i in range(start, len(cells), 3)]


def test_designmap_only(tmp_path):
    report, svg = convert(tmp_path, package([("designmap.xml", DESIGNMAP)]))
    assert texts(svg)[0] == "IDML InDesign package"
    assert rows(svg) == [("Package", "IDML", "entries=1 xmlParts=1"), ("Layout", "0", "stories=0 masterSpreads=0"),
                         ("Resources", "0", "images=0 fonts=0 swatches=0"), ("Text", "0", "characters=0 storyNodes=0"),
                         ("Links", "0", "tables=0 graphics=0")]
    page = report["pages"][0]
    root = ET.fromstring(svg)
    assert root.get("data-source-format") == "idml"
    assert root.find(SVG + "title").text == "IDML InDesign package"
    assert root.find(SVG + "desc").text.startswith("IDML package and XML structure is rendered")
    assert len(report["warnings"]) == 2 and report["warnings"][0].startswith("IDML IDs, text contents")
    assert all(w in page["warnings"] for w in report["warnings"])


def test_counts_entries_and_elements(tmp_path):
    story = ('<idPkg:Story xmlns:idPkg="http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging"><Story>'
             '<ParagraphStyleRange><Paragraph/><paragraph/><Character/><Table/></ParagraphStyleRange>'
             '<HyperLink/><Rectangle><Image/></Rectangle><Graphic/></Story></idPkg:Story>')
    entries = [("DesignMap.XML", DESIGNMAP), ("Stories/", ""), ("Stories/Story_u1.xml", story),
               ("Spreads/Spread_a.xml", "<Spread/>"), ("Spreads/Spread_b.xml", "<Spread/>"),
               ("MasterSpreads/M.xml", "<MasterSpread/>"), ("Resources/Fonts.xml", "<Fonts/>"),
               ("Resources/Graphic.xml", "<Graphic><Color/><color/></Graphic>"),
               ("Resources/Images/a.PNG", b"\x89PNG"), ("Resources/x.otf", b"OTTO"), ("Sub/designmap.xml", "<x/>"),
               ("a\\b.xml", "<x/>")]
    _, svg = convert(tmp_path, package(entries))
    assert rows(svg) == [("Package", "IDML", "entries=12 xmlParts=9"), ("Layout", "2", "stories=1 masterSpreads=1"),
                         ("Resources", "4", "images=1 fonts=1 swatches=2"),
                         ("Text", "2", "characters=1 storyNodes=2"), ("Links", "1", "tables=1 graphics=4")]


@pytest.mark.parametrize("entries, message", [
    ([("Sub/designmap.xml", "<x/>")], "IDML package has no designmap.xml"),
    ([], "IDML package has no designmap.xml"),
    ([("designmap.xml", DESIGNMAP), ("/abs.xml", "<x/>")], "IDML entry path escapes package root: /abs.xml"),
    ([("designmap.xml", DESIGNMAP), ("Stories/../../x.xml", "<x/>")],
     "IDML entry path escapes package root: Stories/../../x.xml"),
    ([("designmap.xml", DESIGNMAP), ("Stories/s.xml", "<a><b></a>")], "mismatched end tag"),
    ([("designmap.xml", '<!DOCTYPE d [<!ENTITY e SYSTEM "e.ent">]><d>&e;</d>')],
     "IDML document type declarations are not supported"),
    ([("designmap.xml", '<!DOCTYPE d [<!ENTITY e "' + "x" * 4097 + '">]><d>&e;</d>')],
     "safety limit exceeded: IDML XML entity replacement text exceeds 4096 bytes"),
])
def test_refusals(tmp_path, entries, message):
    assert message in error_of(tmp_path, package(entries))


def test_part_size_caps(tmp_path):
    big = "<d>" + " " * (33554432) + "</d>"
    assert "IDML entry 'designmap.xml' exceeds 33554432 bytes" in error_of(tmp_path, package([("designmap.xml", big)]))


def test_not_a_zip(tmp_path):
    assert "invalid IDML ZIP package: " in error_of(tmp_path, b"PK\x05\x06 no directory")
