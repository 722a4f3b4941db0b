"""OPML outlines, XMP packets, SpreadsheetML workbooks, TEI texts and Dublin Core records:
their tables, paragraphs, markers and errors."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

DASH = "\u2014"
SS = "urn:schemas-microsoft-com:office:spreadsheet"
TEI = "http://www.tei-c.org/ns/1.0"
DC = "http://purl.org/dc/elements/1.1/"


def paragraph(c, first_header):
    texts = c.texts()
    return texts[1:texts.index(first_header)]


def opml(body, version="2.0", head="<head><title>Feeds</title><title>Second</title></head>"):
    return f'<?xml version="1.0"?><opml version="{version}">{head}<body>{body}</body></opml>'


def test_opml_outline_rows(convert):
    c = convert(opml('<outline text="A"><outline title="B"/></outline>'
                     '<outline text="News" type="RSS" xmlUrl="https://x.example/feed" htmlUrl="https://x.example/"/>'
                     '<outline text="Empty url" xmlUrl=""/><outline text="Not a feed" type="rss2"/>'
                     '<group><outline text="hidden"/></group>'), "f.opml")
    assert c.report["source_format"] == "opml"
    assert c.rows("Kind", 4) == [["A", "outline", "1", "outline"], ["B", "outline", "2", "outline"],
                                 ["News", "RSS", "1", "feed"], ["Empty url", "outline", "1", "feed"],
                                 ["Not a feed", "rss2", "1", "outline"]]
    assert paragraph(c, "Outline") == ["Version: 2.0", "Title: Feeds", "Created: " + DASH, "Outlines: 5",
                                       "Feed outlines: 2", "Maximum depth: 2"]
    assert "x.example" not in c.joined()
    assert len(c.warnings) == 2


def test_opml_without_outlines_and_deep_indentation(convert):
    c = convert(opml("<group><outline text='x'/></group>", head="<head><title></title></head>"), "f.opml")
    assert c.rows("Kind", 4) == [[DASH, DASH, "0", "outline"]]
    assert c.warnings[-1] == "OPML body contains no outline elements"
    assert "Title: " + DASH in c.texts()
    deep = convert(opml("<outline text='d'>" * 40 + "</outline>" * 40), "d.opml")
    assert deep.rows("Kind", 4)[-1][2] == "40"


@pytest.mark.parametrize("doc, message", [
    ('<?xml version="1.0"?><opml version="1.1"><head/><body/></opml>',
     "unsupported input: OPML version '1.1' is unsupported; expected 1.0 or 2.0"),
    ("<opml><head/></opml>", "unsupported input: OPML version '' is unsupported; expected 1.0 or 2.0"),
    ('<opml version="2.0"><head/></opml>', "invalid input: OPML document requires a body element"),
    ('<outlines version="2.0"><head/><body/></outlines>', "invalid input: OPML XML root must be opml"),
], ids=["version", "no-version", "no-body", "root"])
def test_opml_errors(fails, doc, message):
    assert fails(doc, "f.opml") == message


def test_xmp_properties(convert):
    c = convert('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
                '<rdf:Description xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:xmp="http://ns.adobe.com/xap/1.0/"'
                ' xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/" xmp:Label="attribute-form">'
                '<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Report</rdf:li></rdf:Alt></dc:title>'
                '<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>'
                '<xmp:CreateDate>2024-01-02</xmp:CreateDate><xmp:CreatorTool>https://tool.example/</xmp:CreatorTool>'
                '<dc:subject> </dc:subject><xmpMM:DocumentID>uuid:1</xmpMM:DocumentID><xmp:Thumbnails/>'
                '</rdf:Description></rdf:RDF></x:xmpmeta>', "p.xmp")
    assert c.report["source_format"] == "xmp"
    assert c.rows("Detail", 3) == [["Title", "Report", "XMP property"], ["Creator", "Ann Bob", "XMP property"],
                                   ["Create date", "2024-01-02", "XMP property"],
                                   ["Creator tool", "[URL omitted]", "XMP property"],
                                   ["Packet", "xmpmeta", "properties=4 omitted=1"]]
    assert paragraph(c, "Kind") == ["Packet wrapper: xmpmeta", "Properties shown: 4", "Titles: 1", "Creators: 1",
                                    "Dates: 1", "Private/identifier properties omitted: 1"]
    assert "uuid:1" not in c.joined() and "attribute-form" not in c.joined()


@pytest.mark.parametrize("doc, message", [
    ('<x:meta xmlns:x="adobe:ns:meta/"/>', "XMP root must be <xmpmeta> or <RDF>"),
    ('<xmpmeta xmlns="urn:other"><title>t</title></xmpmeta>', "XMP namespace is missing or unsupported"),
    ('<x:xmpmeta xmlns:x="adobe:ns:meta/"><Identifier>i</Identifier><Rights>r</Rights></x:xmpmeta>',
     "XMP packet contains no supported descriptive properties"),
], ids=["root", "namespace", "no-properties"])
def test_xmp_errors(fails, doc, message):
    assert fails(doc, "p.xmp") == "invalid input: " + message


def test_spreadsheetml_cells(convert):
    c = convert(f'<?xml version="1.0"?><ss:Workbook xmlns:ss="{SS}"><ss:Worksheet ss:Name="Data"><ss:Table>'
                '<ss:Row><ss:Cell><ss:Data ss:Type="String">Name</ss:Data></ss:Cell>'
                '<ss:Cell ss:Index="5" ss:Formula="=SUM(1,2)"><ss:Data ss:Type="Number">3</ss:Data></ss:Cell></ss:Row>'
                '<ss:Row/><ss:Row ss:Index="10"><ss:Cell/><ss:Cell><ss:Data>https://x.example</ss:Data></ss:Cell>'
                '</ss:Row></ss:Table></ss:Worksheet><ss:Worksheet><ss:Table><ss:Row><ss:Cell><ss:Data ss:Type="String">'
                + "w" * 600 + '</ss:Data></ss:Cell></ss:Row></ss:Table></ss:Worksheet></ss:Workbook>', "b.xml")
    assert c.report["source_format"] == "spreadsheetml"
    rows = c.rows("Formula", 5)
    assert rows[:4] == [["Data", "R1C1", "String", "Name", "-"], ["Data", "R1C2", "Number", "3", "[formula omitted]"],
                        ["Data", "R3C1", "unknown", "-", "-"], ["Data", "R3C2", "unknown", "[URL omitted]", "-"]]
    assert rows[4][:3] == ["[unnamed sheet]", "R1C1", "String"]
    assert "".join(c.texts()).count("w") >= 512 and "w" * 513 not in "".join(c.texts())
    assert paragraph(c, "Sheet") == ["Worksheets: 2", "Rows: 4", "Cells: 5", "Formula cells: 1"]
    assert "SUM" not in c.joined()


@pytest.mark.parametrize("doc, message", [
    ('<Workbook xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet"/>',
     "SpreadsheetML namespace is missing or unsupported"),
    (f'<Workbook xmlns="{SS}"><Worksheet><Table><Row/></Table></Worksheet></Workbook>',
     "SpreadsheetML workbook contains no Worksheet cells"),
], ids=["namespace", "no-cells"])
def test_spreadsheetml_errors(fails, doc, message):
    assert fails(doc, "b.xml") == "invalid input: " + message


def test_tei_outline(convert):
    c = convert(f'<TEI xmlns="{TEI}"><teiHeader><fileDesc><titleStmt><title>Collected <hi>Letters</hi></title>'
                '<title>Second</title><author><persName></persName>  Ann  </author><author><persName>Bob</persName>'
                '</author></titleStmt><publicationStmt><date>1901</date></publicationStmt></fileDesc></teiHeader>'
                '<text><body><div type="chapter"><head>One</head><p>See <ref target="https://x.example">this</ref>.'
                '</p><p>Hello <note>world</note></p><table><row><cell/><cell/><cell/></row><row><cell/><cell/><cell/>'
                '</row></table><div><figure><note>n</note></figure><list><item>i</item></list></div></div></body>'
                '</text></TEI>', "t.tei.xml")
    assert c.report["source_format"] == "tei"
    assert c.rows("N", 4) == [["div", "1", "chapter", "1"], ["head", "2", "One", "1"], ["p", "2", "See this.", "1"],
                              ["p", "2", "Hello world", "1"], ["note", "3", "world", "1"],
                              ["table", "2", "6 cells", "1"], ["div", "2", DASH, "1"],
                              ["figure", "3", "external media omitted", "1"], ["list", "3", DASH, "1"],
                              ["item", "4", "i", "1"]]
    assert paragraph(c, "Kind") == ["Title: Collected Letters", "Authors: Ann, Bob", "Date: 1901", "Divisions: 2",
                                    "Headings: 1", "Paragraphs: 2", "Notes: 1", "Lists: 1", "Figures: 1",
                                    "Tables: 1"]
    assert "x.example" not in c.joined()
    assert len(c.warnings) == 2


def test_tei_empty_text_and_errors(convert, fails):
    c = convert(f'<tei xmlns="{TEI}"><text><body><ab/></body></text></tei>', "t.tei")
    assert c.rows("N", 4) == [["ab", "1", "", "1"]]
    c = convert(f'<TEI xmlns="{TEI}"><text/></TEI>', "t.tei")
    assert c.rows("N", 4) == [[DASH, DASH, DASH, "0"]]
    assert c.warnings[-1] == "TEI text contains no renderable head or paragraph elements"
    assert fails(f'<TEI xmlns="{TEI}"><teiHeader/></TEI>', "t.tei") == \
        "invalid input: TEI document requires a text element"


def test_dublin_core_records(convert):
    c = convert(f'<metadata xmlns:dc="{DC}"><oai_dc:dc xmlns:oai_dc="http://www.openarchives.org/OAI/2.0/oai_dc/">'
                '<dc:title>First</dc:title><dc:creator>Ann</dc:creator><dc:identifier>doi:1</dc:identifier>'
                '<dc:Title>ignored</dc:Title></oai_dc:dc><oai_dc:dc xmlns:oai_dc="http://www.openarchives.org/OAI/2.0/oai_dc/">'
                '<dc:source>https://src.example</dc:source><dc:description>long text</dc:description><dc:date/>'
                '<dc:rights>(c)</dc:rights></oai_dc:dc></metadata>', "r.dc.xml")
    assert c.report["source_format"] == "dublin-core"
    assert c.rows("Value", 3) == [["1", "title", "First"], ["1", "creator", "Ann"], ["1", "identifier", "[value omitted]"],
                                  ["2", "source", "[value omitted]"], ["2", "description", "[description omitted]"],
                                  ["2", "date", ""], ["2", "rights", "[value omitted]"]]
    assert paragraph(c, "Record") == ["Records: 2", "Fields: 7", "Titles: 1", "Creators: 1", "Subjects: 0",
                                      "URL/identifier fields: 1"]


@pytest.mark.parametrize("doc, message", [
    ("<OAI-PMH><dc/></OAI-PMH>", "Dublin Core XML root must be <dc> or <metadata>"),
    (f'<dc xmlns:dc="{DC}"><dc:Title>x</dc:Title></dc>', "Dublin Core document contains no metadata elements"),
], ids=["root", "empty"])
def test_dublin_core_errors(fails, doc, message):
    assert fails(doc, "r.dc.xml") == "invalid input: " + message
