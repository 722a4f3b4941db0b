"""ISO 19115 metadata records (ISO 19139 and ISO 19115-3 encodings): the rows, the paragraph,
the bounding box, the masks and the errors."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

GMD = 'xmlns:gmd="http://www.isotc211.org/2005/gmd" xmlns:gco="http://www.isotc211.org/2005/gco"'
NOTICES = [
    "ISO 19115/19139 titles, dates, topics, CRS codes, bounding boxes and section counts are shown; contacts, "
    "abstract/lineage text, identifiers and online-resource URLs are omitted or redacted",
    "ISO 19115 XML traversal and rendered rows are bounded; DTD/entities, XInclude, network retrieval, URL "
    "dereferencing and CRS coordinate transformation never run"]
NOTICE = ("ISO 19115/19139 metadata is rendered as a bounded inert summary; contacts, URLs and descriptive "
          "payloads are not resolved")


def cited(date, kind="publication"):
    return (f'<gmd:date><gmd:CI_Date><gmd:date><gco:Date>{date}</gco:Date></gmd:date><gmd:dateType>'
            f'<gmd:CI_DateTypeCode codeList="http://x/codelists.xml#CI_DateTypeCode" codeListValue="{kind}">{kind}'
            '</gmd:CI_DateTypeCode></gmd:dateType></gmd:CI_Date></gmd:date>')


def bbox(w, e, s, n, wrap="gmd:EX_GeographicBoundingBox"):
    return (f'<{wrap}><gmd:westBoundLongitude><gco:Decimal>{w}</gco:Decimal></gmd:westBoundLongitude>'
            f'<gmd:eastBoundLongitude><gco:Decimal>{e}</gco:Decimal></gmd:eastBoundLongitude>'
            f'<gmd:southBoundLatitude><gco:Decimal>{s}</gco:Decimal></gmd:southBoundLatitude>'
            f'<gmd:northBoundLatitude><gco:Decimal>{n}</gco:Decimal></gmd:northBoundLatitude></{wrap.split()[0]}>')


RECORD = (
    f'<gmd:MD_Metadata {GMD}>'
    '<gmd:fileIdentifier><gco:CharacterString>secret-id-42</gco:CharacterString></gmd:fileIdentifier>'
    '<gmd:language><gco:CharacterString>eng</gco:CharacterString></gmd:language>'
    '<gmd:characterSet><gmd:MD_CharacterSetCode codeList="http://x#MD_CharacterSetCode" codeListValue="utf8">'
    'utf8</gmd:MD_CharacterSetCode></gmd:characterSet>'
    '<gmd:hierarchyLevel><gmd:MD_ScopeCode codeList="http://x#MD_ScopeCode" codeListValue="dataset"/>'
    '</gmd:hierarchyLevel>'
    '<gmd:contact><gmd:CI_ResponsibleParty><gmd:individualName><gco:CharacterString>Jane Roe'
    '</gco:CharacterString></gmd:individualName></gmd:CI_ResponsibleParty></gmd:contact>'
    '<gmd:referenceSystemInfo><gmd:MD_ReferenceSystem><gmd:referenceSystemIdentifier><gmd:RS_Identifier>'
    '<gmd:code><gco:CharacterString>EPSG:4326</gco:CharacterString></gmd:code></gmd:RS_Identifier>'
    '</gmd:referenceSystemIdentifier></gmd:MD_ReferenceSystem></gmd:referenceSystemInfo>'
    '<gmd:identificationInfo><gmd:MD_DataIdentification><gmd:citation><gmd:CI_Citation>'
    '<gmd:title><gco:CharacterString> Rivers of the north </gco:CharacterString></gmd:title>'
    + cited("2020-01-01") + cited("2021-06-30", "revision") +
    '</gmd:CI_Citation></gmd:citation><gmd:abstract><gco:CharacterString>Hidden abstract words'
    '</gco:CharacterString></gmd:abstract>'
    '<gmd:graphicOverview/><gmd:resourceConstraints/><gmd:resourceConstraints/>'
    '<gmd:topicCategory><gmd:MD_TopicCategoryCode>inlandWaters</gmd:MD_TopicCategoryCode></gmd:topicCategory>'
    '<gmd:topicCategory><gmd:MD_TopicCategoryCode>environment</gmd:MD_TopicCategoryCode></gmd:topicCategory>'
    '<gmd:extent><gmd:EX_Extent><gmd:geographicElement>'
    + bbox(" -180 ", "180", "-90", "90") +
    '</gmd:geographicElement></gmd:EX_Extent></gmd:extent></gmd:MD_DataIdentification></gmd:identificationInfo>'
    '<gmd:distributionInfo><gmd:MD_Distribution><gmd:transferOptions><gmd:MD_DigitalTransferOptions>'
    '<gmd:onLine><gmd:CI_OnlineResource><gmd:linkage><gmd:URL>https://example.org/data</gmd:URL></gmd:linkage>'
    '</gmd:CI_OnlineResource></gmd:onLine></gmd:MD_DigitalTransferOptions></gmd:transferOptions>'
    '</gmd:MD_Distribution></gmd:distributionInfo>'
    '<gmd:dataQualityInfo><gmd:DQ_DataQuality><gmd:lineage><gmd:LI_Lineage><gmd:statement>'
    '<gco:CharacterString>Hidden lineage</gco:CharacterString></gmd:statement></gmd:LI_Lineage></gmd:lineage>'
    '</gmd:DQ_DataQuality></gmd:dataQualityInfo>'
    '</gmd:MD_Metadata>')


def record(body, root="gmd:MD_Metadata"):
    return f'<{root} {GMD}>{body}</{root}>'


def kv(c):
    return [tuple(r) for r in c.rows("Detail", 3)]


def test_full_record_rows_paragraph_and_stamp(convert):
    c = convert(RECORD, "rivers.iso19139.xml")
    assert c.report["source_format"] == "iso19115"
    assert kv(c) == [
        ("Title", "Rivers of the north", "identification"),
        ("Date", "2020-01-01", "citation"),
        ("Date", "2021-06-30", "citation"),
        ("Hierarchy level", "dataset", "scope"),
        ("Language", "eng", "metadata"),
        ("Character set", "utf8", "metadata"),
        ("Topic", "inlandWaters", "identification"),
        ("Topic", "environment", "identification"),
        ("Reference system", "EPSG:4326", "CRS code"),
        ("Geographic bounding box", "west=-180, east=180, south=-90, north=90",
         "coordinates shown without transformation"),
        ("Section counts", "identification=1 reference-system=1 quality=1 distribution=1", "metadata structure"),
        ("Resource links", "1", "URLs counted but omitted"),
        ("Contacts", "1", "contact payload omitted"),
        ("Quality/constraints", "quality=1 constraints=2 graphics=1", "payloads omitted"),
    ]
    texts = c.texts()
    assert texts[:7] == ["ISO 19115 metadata", "Title: Rivers of the north", "Identification sections: 1",
                         "Reference systems: 1", "Data quality sections: 1", "Distribution sections: 1",
                         "Geographic bounding box: present"]
    assert c.warnings == NOTICES
    page = c.report["pages"][0]
    assert page["warnings"] == NOTICES
    joined = c.joined()
    assert NOTICE in joined
    for hidden in ("secret-id-42", "Jane Roe", "Hidden abstract", "Hidden lineage", "example.org"):
        assert hidden not in joined


def test_iso19115_3_record_is_recognised_by_content(convert):
    ns = ('xmlns:mdb="http://standards.iso.org/iso/19115/-3/mdb/2.0" '
          'xmlns:cit="http://standards.iso.org/iso/19115/-3/cit/2.0" '
          'xmlns:gco="http://standards.iso.org/iso/19115/-3/gco/1.0"')
    doc = (f'<?xml version="1.0"?><mdb:MD_Metadata {ns}><mdb:identificationInfo><cit:CI_Citation><cit:title>'
           '<gco:CharacterString>Soils</gco:CharacterString></cit:title><cit:date><cit:CI_Date><cit:date>'
           '<gco:DateTime>2019-05-04T10:00:00</gco:DateTime></cit:date></cit:CI_Date></cit:date>'
           '</cit:CI_Citation></mdb:identificationInfo></mdb:MD_Metadata>')
    c = convert(doc, "record.xml")
    assert c.report["source_format"] == "iso19115"
    assert kv(c)[0:2] == [("Title", "Soils", "identification"), ("Date", "2019-05-04T10:00:00", "citation")]


@pytest.mark.parametrize("body, rows", [
    # A date property holding only text gives that text; two citations with one date give one row.
    ('<gmd:identificationInfo/><gmd:date>2001</gmd:date>' + cited("2002") + cited("2002"),
     [("Date", "2001"), ("Date", "2002")]),
    # Scope codes: only a codeList attribute is shown unchanged; an empty codeListValue gives no level;
    # a level without a code gives its text.
    ('<gmd:identificationInfo/><gmd:hierarchyLevel><gmd:MD_ScopeCode codeList="http://x#MD_ScopeCode"/>'
     '</gmd:hierarchyLevel><gmd:hierarchyLevel><gmd:MD_ScopeCode codeListValue="">series</gmd:MD_ScopeCode>'
     '</gmd:hierarchyLevel><gmd:hierarchyLevel> tile </gmd:hierarchyLevel>',
     [("Hierarchy level", "http://x#MD_ScopeCode"), ("Hierarchy level", "tile")]),
    # A character set given only as a code-list attribute has no row.
    ('<gmd:identificationInfo/><gmd:characterSet><gmd:MD_CharacterSetCode codeListValue="utf8"/>'
     '</gmd:characterSet>', []),
    # An upper-case element name deep in another section can give the title.
    ('<gmd:dataQualityInfo><x:TITLE xmlns:x="urn:x">Deep</x:TITLE></gmd:dataQualityInfo>'
     '<gmd:title>Later</gmd:title>', []),
])
def test_gathered_rows(convert, body, rows):
    c = convert(record(body), "r.iso19115")
    got = [(k, v) for k, v, _ in kv(c) if k in ("Date", "Hierarchy level", "Character set")]
    assert got == rows
    if "TITLE" in body:
        assert kv(c)[0] == ("Title", "Deep", "identification")


def test_url_and_long_texts(convert):
    long = "é" * 300  # 600 bytes
    c = convert(record('<gmd:identificationInfo/><gmd:title>see https://example.org/x</gmd:title>'
                       f'<gmd:topicCategory>{long}</gmd:topicCategory>'), "r.iso19115")
    rows = kv(c)
    assert rows[0] == ("Title", "[URL omitted]", "identification")
    assert rows[1][0] == "Topic" and rows[1][1].replace(" ", "") == "é" * 256 + "\u2026"
    assert "Title: [URL omitted]" in c.texts()


def test_title_missing_shows_dash_in_paragraph(convert):
    c = convert(record('<gmd:identificationInfo/>'), "r.iso19115")
    assert kv(c)[0] == ("Title", "", "identification")
    assert "Title: -" in c.texts()
    assert "Geographic bounding box: none" in c.texts()


@pytest.mark.parametrize("box, expected", [
    (bbox("12.5", "0.0001", "-0", "1e2"), "west=12.5, east=0.0001, south=-0, north=100"),
    (bbox("-180", "180", "NaN", "90"), None),
    (bbox("-180", "inf", "-90", "90"), None),
    (bbox("-180", "x", "-90", "90"), None),
    # Without EX_GeographicBoundingBox the first geographicElement gives the box.
    (bbox("1", "2", "3", "4", "gmd:geographicElement"), "west=1, east=2, south=3, north=4"),
    # A bound that does not read as a number gives way to a later one of the same name.
    ('<gmd:EX_GeographicBoundingBox><gmd:westBoundLongitude>n/a</gmd:westBoundLongitude>'
     '<gmd:westBoundLongitude>7</gmd:westBoundLongitude><gmd:eastBoundLongitude>8</gmd:eastBoundLongitude>'
     '<gmd:southBoundLatitude>9</gmd:southBoundLatitude><gmd:northBoundLatitude>10</gmd:northBoundLatitude>'
     '</gmd:EX_GeographicBoundingBox>', "west=7, east=8, south=9, north=10"),
    # Only the first box element is read.
    (bbox("1", "2", "3", "x") + bbox("5", "6", "7", "8"), None),
])
def test_bounding_box(convert, box, expected):
    c = convert(record('<gmd:identificationInfo/>' + box), "r.iso19115")
    rows = [v for k, v, _ in kv(c) if k == "Geographic bounding box"]
    assert rows == ([expected] if expected else [])
    assert f"Geographic bounding box: {'present' if expected else 'none'}" in c.texts()


def test_root_in_lower_case_converts_by_name_but_not_by_content(convert):
    body = '<gmd:title>T</gmd:title><gmd:identificationInfo/>'
    c = convert(record(body, "gmd:md_metadata"), "r.iso19139")
    assert c.report["source_format"] == "iso19115"
    assert kv(c)[0] == ("Title", "T", "identification")
    assert convert(record(body, "gmd:md_metadata"), "r.xml").report["source_format"] != "iso19115"


def test_content_needs_a_section_word_in_the_head(convert):
    body = '<gmd:title>T</gmd:title>' + "<gmd:x/>" * 700 + '<gmd:identificationInfo/>'
    assert convert(record(body), "r.xml").report["source_format"] != "iso19115"
    assert convert(record('<gmd:identificationInfo/>'), "r.xml").report["source_format"] == "iso19115"
    assert convert(record(body), "r.iso19115").report["source_format"] == "iso19115"


@pytest.mark.parametrize("doc, message", [
    (record('<gmd:distributionInfo/><gmd:contact/>'),
     "invalid input: ISO 19115 metadata contains no identification, reference-system or quality information"),
    (f'<gmd:Metadata {GMD}><gmd:title>T</gmd:title></gmd:Metadata>',
     "invalid input: ISO 19115 XML root must be <MD_Metadata>"),
    ('<!DOCTYPE gmd:MD_Metadata [<!ENTITY x SYSTEM "file:///etc/passwd">]>' + record('<gmd:title>&x;</gmd:title>'),
     None),
])
def test_errors(fails, doc, message):
    got = fails(doc, "r.iso19115")
    if message:
        assert got == message
    else:
        assert got.startswith(("invalid input: ISO 19115", "XML error: ISO 19115")), got


def test_title_only_record_converts(convert):
    assert kv(convert(record('<gmd:title>Only</gmd:title>'), "r.iso19115"))[0] == ("Title", "Only", "identification")


def test_row_limit_counts_every_list(convert, fails):
    topics = "<gmd:topicCategory>t</gmd:topicCategory>" * 200000
    assert fails(record('<gmd:identificationInfo/>' + topics), "r.iso19115") == \
        "safety limit exceeded: ISO 19115 rendered rows exceed 200000"


def test_nested_dates_are_read_once(convert):
    # Deeply nested date properties around one long value: every level yields the same date,
    # kept once, and the conversion does not read the long text once per level.
    depth = 90
    value = "2020-" + "1" * 3_000_000
    doc = record('<gmd:identificationInfo/>' + "<gmd:date>" * depth + value + "</gmd:date>" * depth)
    rows = [r for r in kv(convert(doc, "r.iso19115")) if r[0] == "Date"]
    assert [(k, v.replace(" ", ""), d) for k, v, d in rows] == [("Date", value[:512] + "\u2026", "citation")]
