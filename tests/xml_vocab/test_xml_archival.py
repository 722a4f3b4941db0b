"""EAD, METS, MODS and ALTO readers: their tables, paragraphs, roots, notices and errors."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

DASH = "\u2014"
EAD_NS = "urn:isbn:1-931666-22-9"
METS_NS = "http://www.loc.gov/METS/"
MODS_NS = "http://www.loc.gov/mods/v3"
ALTO_NS = "http://www.loc.gov/standards/alto/ns-v4#"


# ---- EAD -----------------------------------------------------------------------------------

EAD_DOC = (f'<ead xmlns="{EAD_NS}"><eadheader><eadid>x</eadid></eadheader><archdesc level="collection">'
           '<did><unittitle>Smith papers</unittitle><repository>City archive</repository>'
           '<unitdate>1900-1950</unitdate><unitdate>1920</unitdate></did><scopecontent><p>s</p></scopecontent>'
           '<dsc><c01 level="series"><did><unittitle>Letters</unittitle><unitdate>1901</unitdate></did>'
           '<c02><did><unittitle>To Ann</unittitle><unitdate>1901</unitdate></did><dao href="https://x/y.jpg"/>'
           '</c02><c3/><c level="file"><did><unittitle>https://example.org/t</unittitle></did></c></c01>'
           '<c01/></dsc></archdesc><archdesc><did><unittitle>Second</unittitle></did><c01/><note/></archdesc></ead>')


def test_ead_components_in_document_order(convert):
    c = convert(EAD_DOC, "f.xml")
    assert c.report["source_format"] == "ead"
    assert c.rows("Detail", 4) == [
        ["component", "1", "Letters", "series 1901"],
        ["component", "2", "To Ann", "c02 1901"],
        ["component", "2", "[URL omitted]", f"file {DASH}"],
        ["component", "1", "", f"c01 {DASH}"]]
    joined = c.joined()
    for line in ("Title: Smith papers", "Repository: City archive", "Components: 4", "Unit dates: 2",
                 "Notes/scope: 2", "Digital objects: 1"):
        assert line in joined
    assert "https://" not in joined and "Second" not in joined
    assert c.warnings[0].startswith("EAD finding-aid titles, dates, levels")
    assert c.report["pages"][0]["warnings"] == c.warnings


@pytest.mark.parametrize("doc, message", [
    ('<ead><eadheader/><archdesc><did/></archdesc></ead>',
     "invalid input: EAD document contains no archival description or components"),
    ('<ead><eadheader/></ead>', "invalid input: EAD document contains no archival description or components"),
])
def test_ead_errors(fails, doc, message):
    assert fails(doc, "f.ead.xml") == message


def test_ead_without_title(convert):
    c = convert('<ead><archdesc><dsc><c01/></dsc></archdesc></ead>', "f.xml")
    assert "Title: " + DASH in c.joined() and "Repository: " + DASH in c.joined()


# ---- METS ----------------------------------------------------------------------------------

METS_DOC = (f'<mets xmlns="{METS_NS}" xmlns:m="{METS_NS}" LABEL="Book one" OBJID="obj-7"><dmdSec/><amdSec/>'
            '<fileSec><fileGrp><file ID="f1" MIMETYPE="image/tiff" SIZE="1024">'
            '<FLocat href="file:///secret/a.tif"/></file><file/></fileGrp></fileSec>'
            '<structMap TYPE="physical"><div TYPE="book" LABEL="Vol"><div TYPE="chapter">'
            '<fptr FILEID="f1"/></div><m:DIV/></div></structMap>'
            '<structMap><div/></structMap></mets>')


def test_mets_maps_divisions_and_files(convert):
    c = convert(METS_DOC, "m.xml")
    assert c.report["source_format"] == "mets"
    assert c.rows("Value", 4) == [
        ["structMap", "physical", "hierarchy", DASH],
        ["div", "book", "depth 1, 1 pointers", "Vol"],
        ["div", "chapter", "depth 2, 1 pointers", DASH],
        ["structMap", DASH, "hierarchy", DASH],
        ["div", "div", "depth 1, 0 pointers", DASH],
        ["file", "image/tiff", "size 1024", DASH],
        ["file", DASH, f"size {DASH}", DASH]]
    joined = c.joined()
    for line in ("Label: Book one", "Object ID: obj-7", "File sections: 1", "Files: 2", "Structural maps: 2",
                 "Divisions: 4", "File pointers: 1", "Descriptive sections: 1", "Administrative sections: 1"):
        assert line in joined
    shown = " ".join(c.texts())
    assert "secret" not in shown and "f1" not in shown


def test_mets_empty_structure(convert):
    c = convert('<mets LABEL=""><dmdSec/><fileSec/></mets>', "m.xml")
    assert c.rows("Value", 4)[0] == ["METS", DASH, "empty structure", DASH]
    assert "Object ID: " + DASH in c.joined()


# ---- MODS ----------------------------------------------------------------------------------

MODS_DOC = (f'<modsCollection xmlns="{MODS_NS}"><mods><titleInfo><title>Moby Dick</title>'
            '<subTitle>or, The Whale</subTitle></titleInfo><titleInfo type="alternative"><subTitle>s</subTitle>'
            '</titleInfo><name type="personal"><namePart>Herman</namePart><namePart>Melville</namePart></name>'
            '<originInfo><dateIssued>1851</dateIssued><publisher>Harper</publisher></originInfo>'
            '<subject><topic>Whaling</topic></subject><identifier type="uri">https://x/1</identifier>'
            '<identifier type="isbn"> 123 </identifier><location><url>https://x/2</url></location>'
            '<genre>novel</genre><relatedItem><titleInfo><title>Hidden</title></titleInfo></relatedItem></mods>'
            '<mods><name/></mods><MODS><titleInfo><title>Skipped</title></titleInfo></MODS></modsCollection>')


def test_mods_rows_by_record(convert):
    c = convert(MODS_DOC, "r.xml")
    assert c.report["source_format"] == "mods"
    assert c.rows("Value", 4) == [
        ["1", "title", DASH, "Moby Dick: or, The Whale"],
        ["1", "title", "alternative", ": s"],
        ["1", "name", "personal", "Herman"],
        ["1", "publisher", DASH, "Harper"],
        ["1", "dateIssued", DASH, "1851"],
        ["1", "subject", DASH, "Whaling"],
        ["1", "identifier", "uri", "[URL omitted]"],
        ["1", "identifier", "isbn", "123"],
        ["1", "location", DASH, "external location omitted"],
        ["1", "genre", DASH, "novel"],
        ["2", "name", DASH, ""]]
    joined = c.joined()
    for line in ("Records: 2", "Title elements: 2", "Name elements: 2", "Subjects: 1", "Identifiers: 2",
                 "Locations: 1", "Genres: 1"):
        assert line in joined
    assert "Hidden" not in joined and "Skipped" not in joined and "https://" not in joined
    assert 'text-anchor="end"' in c.pages[0]  # the No. column is right-aligned


@pytest.mark.parametrize("doc, message", [
    ('<modsCollection><MODS><name/></MODS></modsCollection>', "invalid input: MODS collection contains no records"),
])
def test_mods_errors(fails, doc, message):
    assert fails(doc, "r.xml") == message


# ---- ALTO ----------------------------------------------------------------------------------

ALTO_DOC = (f'<alto xmlns="{ALTO_NS}" VERSION="4.2"><Description><sourceImageInformation><fileName>/scan/a.tif'
            '</fileName></sourceImageInformation></Description><Layout>'
            '<Page ID="P1" PHYSICAL_IMG_NR="12"><PrintSpace><TextBlock><TextLine HPOS="1">'
            '<String CONTENT="Hello" WC="0.95"/><SP/><String CONTENT="World" WC="0.85"/></TextLine>'
            '<TextLine><String CONTENT="Odd" WC="95"/><String WC="nan"/></TextLine><TextLine/>'
            '</TextBlock></PrintSpace></Page><Page/></Layout></alto>')


def test_alto_pages_lines_and_confidence(convert):
    c = convert(ALTO_DOC, "a.xml")
    assert c.report["source_format"] == "alto"
    assert c.rows("Confidence", 4) == [
        ["Page", "12", "layout", DASH],
        ["Line", "12", "Hello World", "0.900"],
        ["Line", "12", f"Odd {DASH}", DASH],
        ["Line", "12", "", DASH],
        ["Page", DASH, "layout", DASH]]
    joined = c.joined()
    for line in ("Version: 4.2", "Pages: 2", "Text lines: 3", "OCR strings: 4", "Average confidence: 0.900"):
        assert line in joined
    assert "/scan/a.tif" not in joined


@pytest.mark.parametrize("wc, shown", [("1", "1.000"), ("0", "0.000"), ("+0.5", "0.500"), ("5e-1", "0.500"),
                                       (" 0.5", DASH), ("1.01", DASH), ("-0", "0.000"), ("inf", DASH), ("", DASH)])
def test_alto_word_confidence_syntax(convert, wc, shown):
    c = convert(f'<alto><Layout><Page><TextLine><String CONTENT="w" WC="{wc}"/></TextLine></Page></Layout></alto>',
                "a.xml")
    assert c.rows("Confidence", 4)[1] == ["Line", DASH, "w", shown]


def test_alto_long_line_is_cut(convert):
    c = convert('<alto><Layout><Page><TextLine><String CONTENT="' + "a" * 600 +
                '"/></TextLine></Page></Layout></alto>', "a.xml")
    assert "a" * 512 + "\u2026" in c.rows("Confidence", 4)[1][2].replace(" ", "")


@pytest.mark.parametrize("doc, message", [
    ('<alto><Layout><String/></Layout></alto>', "invalid input: ALTO document contains no Page elements"),
])
def test_alto_errors(fails, doc, message):
    assert fails(doc, "a.xml") == message
