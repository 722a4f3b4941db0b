"""Extensionless inputs that no container probe and no head test claims reach their format
id through the common rows of the text tail, each before any later row can take it."""

import struct

import pytest

from detect_cases import detected_format

XML_DECL = '<?xml version="1.0" encoding="UTF-8"?>\n'

# ---- geospatial, calendars, feeds and subtitles -----------------------------------------

GEO_AND_TIME_CASES = [
    ("opencrg", "* OpenCRG road surface\n$CT\nsample road, straight reference line\n$\n"
                "$ROAD_CRG\nREFERENCE_LINE_START_U = 0.0\nREFERENCE_LINE_END_U = 100.0\n"
                "REFERENCE_LINE_INCREMENT = 0.01\n$\n$KD_DEFINITION\n#:KRBI\nU:reference line u,m,730.000,0.010\n"
                "D:reference line phi,rad\nD:long section at v = -1.000,m\n$\n"),
    ("ttml", XML_DECL + '<tt xmlns="http://www.w3.org/ns/ttml" xmlns:tts="http://www.w3.org/ns/ttml#styling" '
             'xml:lang="en">\n  <head><styling><style xml:id="s1" tts:color="white"/></styling></head>\n'
             '  <body><div><p begin="00:00:01.000" end="00:00:04.000" style="s1">Hello there.</p></div></body>\n'
             '</tt>\n'),
    ("vcalendar", "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nPRODID:-//Example//Palm Desktop//EN\r\nBEGIN:VEVENT\r\n"
                  "DTSTART:19960401T033000Z\r\nDTEND:19960401T043000Z\r\nSUMMARY:Team meeting\r\n"
                  "END:VEVENT\r\nEND:VCALENDAR\r\n"),
    ("ical", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example Corp.//CalDAV Client//EN\r\nBEGIN:VEVENT\r\n"
             "UID:19970610T172345Z-AF23B2@example.com\r\nDTSTAMP:19970610T172345Z\r\n"
             "DTSTART:19970714T170000Z\r\nDTEND:19970715T040000Z\r\nSUMMARY:Bastille Day Party\r\n"
             "END:VEVENT\r\nEND:VCALENDAR\r\n"),
    ("kml", XML_DECL + '<kml xmlns="http://www.opengis.net/kml/2.2">\n  <Document>\n    <Placemark>\n'
            '      <name>Office</name>\n      <Point><coordinates>-122.0822,37.4222,0</coordinates></Point>\n'
            '    </Placemark>\n  </Document>\n</kml>\n'),
    ("gpx", '<?xml version="1.0" encoding="UTF-8" standalone="no" ?>\n'
            '<gpx version="1.1" creator="Example Logger" xmlns="http://www.topografix.com/GPX/1/1" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n  <trk><name>Morning run</name><trkseg>\n'
            '    <trkpt lat="47.644548" lon="-122.326897"><ele>4.46</ele><time>2009-10-17T18:37:26Z</time></trkpt>\n'
            '  </trkseg></trk>\n</gpx>\n'),
    # The older namespaces the KML and GPX readers read alike.
    ("kml", XML_DECL + '<kml xmlns="http://earth.google.com/kml/2.1">\n  <Placemark>\n'
            '    <Point><coordinates>-122.0822,37.4222,0</coordinates></Point>\n  </Placemark>\n</kml>\n'),
    ("gpx", XML_DECL + '<gpx version="1.0" creator="Logger" xmlns="http://www.topografix.com/GPX/1/0">\n'
            '  <trk><trkseg><trkpt lat="47.6" lon="-122.3"><speed>1.2</speed></trkpt></trkseg></trk>\n</gpx>\n'),
    ("gml", XML_DECL + '<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml">\n  <gml:featureMember>\n'
            '    <gml:Point srsName="EPSG:4326"><gml:coordinates>100.0,0.0</gml:coordinates></gml:Point>\n'
            '  </gml:featureMember>\n</gml:FeatureCollection>\n'),
    ("gml", XML_DECL + '<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs" '
            'xmlns:gml="http://www.opengis.net/gml" xmlns:app="http://example.com/app">\n  <gml:featureMember>\n'
            '    <app:road><app:geom><gml:LineString><gml:posList>0 0 1 1</gml:posList></gml:LineString>'
            '</app:geom></app:road>\n  </gml:featureMember>\n</wfs:FeatureCollection>\n'),
    ("graphgml", 'graph [\n  comment "A small directed graph"\n  directed 1\n'
                 '  node [ id 1 label "start" ]\n  node [ id 2 label "end" ]\n'
                 '  edge [ source 1 target 2 label "go" ]\n]\n'),
    ("georss", XML_DECL + '<feed xmlns="http://www.w3.org/2005/Atom" xmlns:georss="http://www.georss.org/georss">\n'
               '  <title>Earthquakes</title>\n  <entry>\n    <title>M 3.2, Mona Passage</title>\n'
               '    <georss:point>45.256 -71.92</georss:point>\n  </entry>\n</feed>\n'),
    ("rdf-xml", '<?xml version="1.0"?>\n<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"\n'
                '         xmlns:foaf="http://xmlns.com/foaf/0.1/">\n'
                '  <rdf:Description rdf:about="http://example.org/alice">\n'
                '    <foaf:name>Alice</foaf:name>\n  </rdf:Description>\n</rdf:RDF>\n'),
    ("feed", XML_DECL + '<rss version="2.0">\n<channel>\n  <title>Example news</title>\n'
             '  <link>https://example.com/</link>\n  <description>Latest</description>\n'
             '  <item><title>First post</title><link>https://example.com/1</link></item>\n</channel>\n</rss>\n'),
    ("feed", XML_DECL + '<feed xmlns="http://www.w3.org/2005/Atom">\n  <title>Example blog</title>\n'
             '  <updated>2024-01-01T12:00:00Z</updated>\n  <id>urn:uuid:60a76c80-d399-11d9-b93C-0003939e0af6</id>\n'
             '  <entry><title>Hello</title><id>urn:uuid:1225c695</id></entry>\n</feed>\n'),
    ("wkt", "POLYGON ((30 10, 40 40, 20 40, 10 20, 30 10))\n"),
    ("wkt", "SRID=4326;MULTIPOINT ((10 40), (40 30), (20 20), (30 10))\n"),
    ("srt", "1\n00:00:01,000 --> 00:00:04,000\nHello there.\n\n2\n00:00:05,000 --> 00:00:07,500\nGeneral Kenobi.\n"),
    ("vtt", "WEBVTT\n\n00:00:01.000 --> 00:00:04.000\nHello there.\n\n00:00:05.000 --> 00:00:07.500\nGoodbye.\n"),
    ("vtt", "1\n00:01.000 --> 00:04.000\nA cue without the signature line.\n"),
]

# ---- documents, archives and libraries --------------------------------------------------

DOCUMENT_CASES = [
    ("visio", XML_DECL + '<VisioDocument xmlns="http://schemas.microsoft.com/visio/2003/core" '
              'xml:space="preserve">\n  <DocumentProperties><Creator>Alice</Creator></DocumentProperties>\n'
              '  <Pages><Page ID="0" NameU="Page-1"/></Pages>\n</VisioDocument>\n'),
    ("fb2", '<?xml version="1.0" encoding="utf-8"?>\n'
            '<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0" xmlns:l="http://www.w3.org/1999/xlink">\n'
            '  <description><title-info><genre>prose</genre><book-title>A Tale</book-title><lang>en</lang>'
            '</title-info></description>\n  <body><section><p>Once upon a time.</p></section></body>\n'
            '</FictionBook>\n'),
    ("jats", XML_DECL + '<!DOCTYPE article PUBLIC "-//NLM//DTD JATS (Z39.96) Journal Publishing DTD v1.2 20190208//EN"'
             ' "JATS-journalpublishing1.dtd">\n<article xmlns:xlink="http://www.w3.org/1999/xlink" '
             'article-type="research-article" dtd-version="1.2">\n  <front>\n'
             '    <journal-meta><journal-id journal-id-type="publisher-id">JEX</journal-id></journal-meta>\n'
             '    <article-meta><title-group><article-title>Results</article-title></title-group></article-meta>\n'
             '  </front>\n</article>\n'),
    ("ead", XML_DECL + '<ead xmlns="urn:isbn:1-931666-22-9" xmlns:xlink="http://www.w3.org/1999/xlink">\n'
            '  <eadheader><eadid countrycode="us">mss001</eadid><filedesc><titlestmt>'
            '<titleproper>Papers of A. Person</titleproper></titlestmt></filedesc></eadheader>\n'
            '  <archdesc level="collection"><did><unittitle>Papers</unittitle></did></archdesc>\n</ead>\n'),
    ("eac-cpf", XML_DECL + '<eac-cpf xmlns="urn:isbn:1-931666-33-4" xmlns:xlink="http://www.w3.org/1999/xlink">\n'
                '  <control><recordId>person-001</recordId><maintenanceStatus>new</maintenanceStatus></control>\n'
                '  <cpfDescription><identity><entityType>person</entityType>'
                '<nameEntry><part>Person, A.</part></nameEntry></identity></cpfDescription>\n</eac-cpf>\n'),
    ("dublin-core", XML_DECL + '<oai_dc:dc xmlns:oai_dc="http://www.openarchives.org/OAI/2.0/oai_dc/"\n'
                    '           xmlns:dc="http://purl.org/dc/elements/1.1/">\n'
                    '  <dc:title>Annual report</dc:title>\n  <dc:creator>Example Library</dc:creator>\n'
                    '  <dc:date>2024</dc:date>\n</oai_dc:dc>\n'),
    ("iso19115", XML_DECL + '<gmd:MD_Metadata xmlns:gmd="http://www.isotc211.org/2005/gmd" '
                 'xmlns:gco="http://www.isotc211.org/2005/gco" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
                 '  <gmd:fileIdentifier><gco:CharacterString>abc-123</gco:CharacterString></gmd:fileIdentifier>\n'
                 '  <gmd:identificationInfo><gmd:MD_DataIdentification><gmd:abstract>'
                 '<gco:CharacterString>Rivers</gco:CharacterString></gmd:abstract></gmd:MD_DataIdentification>'
                 '</gmd:identificationInfo>\n</gmd:MD_Metadata>\n'),
    ("ubl", XML_DECL + '<Invoice xmlns="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"\n'
            '  xmlns:cac="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2"\n'
            '  xmlns:cbc="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2">\n'
            '  <cbc:UBLVersionID>2.1</cbc:UBLVersionID>\n  <cbc:ID>INV-0001</cbc:ID>\n'
            '  <cbc:IssueDate>2024-01-31</cbc:IssueDate>\n'
            '  <cac:AccountingSupplierParty><cac:Party/></cac:AccountingSupplierParty>\n</Invoice>\n'),
    ("xbrl", XML_DECL + '<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" '
             'xmlns:link="http://www.xbrl.org/2003/linkbase" xmlns:xlink="http://www.w3.org/1999/xlink">\n'
             '  <link:schemaRef xlink:type="simple" xlink:href="example-2024.xsd"/>\n'
             '  <xbrli:context id="c2024"><xbrli:entity><xbrli:identifier scheme="http://www.sec.gov/CIK">'
             '0000000001</xbrli:identifier></xbrli:entity></xbrli:context>\n</xbrli:xbrl>\n'),
    ("s1000d", XML_DECL + '<!DOCTYPE dmodule>\n<dmodule xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
               'xsi:noNamespaceSchemaLocation="http://www.s1000d.org/S1000D_4-1/xml_schema_flat/descript.xsd">\n'
               '  <identAndStatusSection><dmAddress><dmIdent><dmCode modelIdentCode="BIKE" systemCode="DA0" '
               'infoCode="040"/></dmIdent></dmAddress></identAndStatusSection>\n'
               '  <content><description><para>The bicycle.</para></description></content>\n</dmodule>\n'),
    ("alto", XML_DECL + '<alto xmlns="http://www.loc.gov/standards/alto/ns-v4#">\n'
             '  <Description><MeasurementUnit>pixel</MeasurementUnit></Description>\n'
             '  <Layout><Page ID="P1" WIDTH="2480" HEIGHT="3508" PHYSICAL_IMG_NR="1"><PrintSpace>'
             '<TextBlock ID="B1"><TextLine><String CONTENT="Hello" HPOS="10" VPOS="10"/></TextLine></TextBlock>'
             '</PrintSpace></Page></Layout>\n</alto>\n'),
    ("mets", XML_DECL + '<mets xmlns="http://www.loc.gov/METS/" xmlns:xlink="http://www.w3.org/1999/xlink">\n'
             '  <metsHdr CREATEDATE="2024-01-01T00:00:00"/>\n'
             '  <fileSec><fileGrp USE="master"><file ID="F1" MIMETYPE="image/tiff">'
             '<FLocat LOCTYPE="URL" xlink:href="page1.tif"/></file></fileGrp></fileSec>\n'
             '  <structMap TYPE="physical"><div ORDER="1"><fptr FILEID="F1"/></div></structMap>\n</mets>\n'),
    ("marcxml", XML_DECL + '<collection xmlns="http://www.loc.gov/MARC21/slim">\n  <record>\n'
                '    <leader>00925njm  22002777a 4500</leader>\n    <controlfield tag="001">5637241</controlfield>\n'
                '    <datafield tag="245" ind1="1" ind2="0"><subfield code="a">Title</subfield></datafield>\n'
                '  </record>\n</collection>\n'),
    ("mods", XML_DECL + '<mods xmlns="http://www.loc.gov/mods/v3" version="3.7">\n'
             '  <titleInfo><title>Sound and fury</title></titleInfo>\n'
             '  <name type="personal"><namePart>Faulkner, William</namePart></name>\n</mods>\n'),
    ("dita", XML_DECL + '<!DOCTYPE concept PUBLIC "-//OASIS//DTD DITA Concept//EN" "concept.dtd">\n'
             '<concept id="intro">\n  <title>Introduction</title>\n  <conbody><p>Welcome.</p></conbody>\n'
             '</concept>\n'),
    ("org", "#+TITLE: Weekly notes\n#+AUTHOR: Alice\n\n* Tasks\n** TODO Write the report\n** DONE Review\n"),
    ("rst", "Project title\n=============\n\nAn introduction paragraph with *emphasis*.\n\n"
            "Installation\n------------\n\nRun the installer.\n"),
    ("rst", ".. _overview:\n\nOverview\n--------\n\nText.\n"),
    ("drawio", '<mxfile host="app.diagrams.net" modified="2024-01-01T00:00:00.000Z" agent="Mozilla/5.0" '
               'version="21.0.0" type="device">\n  <diagram id="d1" name="Page-1">\n'
               '    <mxGraphModel dx="1000" dy="600" grid="1"><root><mxCell id="0"/>'
               '<mxCell id="1" parent="0"/></root></mxGraphModel>\n  </diagram>\n</mxfile>\n'),
]

# ---- mail, notebooks, molecules and meshes ----------------------------------------------

RECORD_AND_MESH_CASES = [
    ("pdb", "HEADER    HYDROLASE                               01-JAN-00   1ABC              \n"
            "TITLE     EXAMPLE PROTEIN STRUCTURE                                             \n"
            "ATOM      1  N   MET A   1      38.198  19.582  28.998  1.00 48.38           N  \n"
            "ATOM      2  CA  MET A   1      37.314  20.756  28.793  1.00 47.24           C  \n"),
    ("mhtml", "From: <Saved by Blink>\r\nSnapshot-Content-Location: https://example.com/\r\n"
              "Subject: Example Domain\r\nDate: Mon, 1 Jan 2024 12:00:00 -0000\r\nMIME-Version: 1.0\r\n"
              "Content-Type: multipart/related;\r\n\ttype=\"text/html\";\r\n"
              "\tboundary=\"----MultipartBoundary--abc----\"\r\n\r\n------MultipartBoundary--abc----\r\n"
              "Content-Type: text/html\r\nContent-Location: https://example.com/\r\n\r\n"
              "<html><body>Example</body></html>\r\n------MultipartBoundary--abc------\r\n"),
    ("emlx", "312\nReturn-Path: <alice@example.com>\nFrom: Alice <alice@example.com>\nTo: bob@example.com\n"
             "Subject: Lunch\nDate: Mon, 1 Jan 2024 12:00:00 +0000\nMIME-Version: 1.0\n"
             "Content-Type: text/plain; charset=us-ascii\n\nSee you at noon.\n"
             '<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
             '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n<plist version="1.0">\n<dict>\n'
             "\t<key>flags</key>\n\t<integer>8590195713</integer>\n</dict>\n</plist>\n"),
    ("eml", "Return-Path: <alice@example.com>\r\nReceived: from mail.example.com (mail.example.com [192.0.2.1])\r\n"
            "\tby mx.example.org with ESMTP id abc123; Mon, 1 Jan 2024 12:00:01 +0000\r\n"
            "Message-ID: <1234@mail.example.com>\r\nDate: Mon, 1 Jan 2024 12:00:00 +0000\r\n"
            "From: Alice <alice@example.com>\r\nTo: bob@example.org\r\nSubject: Lunch\r\n"
            "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\nSee you at noon.\r\n"),
    ("jupyter", '{\n "cells": [\n  {\n   "cell_type": "markdown",\n   "metadata": {},\n'
                '   "source": [\n    "# Analysis"\n   ]\n  },\n  {\n   "cell_type": "code",\n'
                '   "execution_count": 1,\n   "metadata": {},\n   "outputs": [],\n'
                '   "source": [\n    "import math"\n   ]\n  }\n ],\n'
                ' "metadata": {\n  "kernelspec": {\n   "display_name": "Python 3",\n   "language": "python",\n'
                '   "name": "python3"\n  }\n },\n "nbformat": 4,\n "nbformat_minor": 5\n}\n'),
    ("medit", "MeshVersionFormatted 2\n\nDimension 3\n\nVertices\n3\n0 0 0 1\n1 0 0 1\n0 1 0 1\n\n"
              "Triangles\n1\n1 2 3 1\n\nEnd\n"),
    ("off", "OFF\n# a single triangle\n3 1 0\n0.0 0.0 0.0\n1.0 0.0 0.0\n0.0 1.0 0.0\n3 0 1 2\n"),
    ("lsdyna", "*KEYWORD\n$ created by a preprocessor\n*TITLE\nplate model\n*NODE\n"
               "       1             0.0             0.0             0.0\n"
               "*ELEMENT_SHELL\n       1       1       1       2       3       4\n*END\n"),
    ("nastran", "$ simple plate\nSOL 101\nCEND\nTITLE = PLATE\nBEGIN BULK\n"
                "GRID           1               0.      0.      0.\n"
                "GRID           2               1.      0.      0.\n"
                "CTRIA3         1       1       1       2       3\nENDDATA\n"),
    ("nastran", "BEGIN BULK\nGRID,1,,0.0,0.0,0.0\nGRID,2,,1.0,0.0,0.0\nENDDATA\n"),
    ("abaqus", "*HEADING\nSimple block model\n** units: mm\n*NODE\n1, 0.0, 0.0, 0.0\n2, 1.0, 0.0, 0.0\n"
               "*ELEMENT, TYPE=C3D8, ELSET=BLOCK\n1, 1, 2, 3, 4, 5, 6, 7, 8\n"),
]


# ---- web pages: the SVG and HTML converters exist, so these convert ---------------------

WEB_CASES = [
    ("svg", XML_DECL + '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">\n'
            '  <rect x="10" y="10" width="80" height="80" fill="steelblue"/>\n</svg>\n'),
    ("svg", '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><circle cx="5" cy="5" r="4"/></svg>\n'),
    ("html", '<!DOCTYPE html>\n<html lang="en">\n<head><meta charset="utf-8"><title>Hello</title></head>\n'
             '<body><h1>Hello</h1><p>A short page.</p></body>\n</html>\n'),
    ("html", '<html>\n<head><title>Old page</title></head>\n<body bgcolor="white"><p>Hi</p></body>\n</html>\n'),
]


# ---- binary records, built field by field -----------------------------------------------

def marc21_record():
    """One bibliographic MARC 21 record: leader, directory, fields, record terminator."""
    field_end, record_end, subfield = b"\x1e", b"\x1d", b"\x1f"
    fields = [
        (b"001", b"ocm01234567" + field_end),
        (b"008", b"840629s1984    nyu           000 1 eng  " + field_end),
        (b"100", b"1 " + subfield + b"aKnuth, Donald E." + field_end),
        (b"245", b"14" + subfield + b"aThe TeXbook /" + subfield + b"cDonald E. Knuth." + field_end),
    ]
    directory, data = b"", b""
    for tag, body in fields:
        directory += tag + b"%04d%05d" % (len(body), len(data))
        data += body
    directory += field_end
    base = 24 + len(directory)
    length = base + len(data) + 1
    leader = b"%05dnam a22%05d a 4500" % (length, base)
    assert len(leader) == 24
    return leader + directory + data + record_end


def mobi_book():
    """A Mobipocket book: the 78-byte database header with type BOOK and creator MOBI, the
    record list, then record 0 with its text header and the MOBI header."""
    name = b"Example_Novel".ljust(32, b"\0")
    created = 0xD2A3B400  # seconds since 1904
    records = 2
    list_end = 78 + 8 * records + 2
    record0 = struct.pack(">HHIHHHH", 1, 0, 11, 1, 4096, 0, 0)
    record0 += b"MOBI" + struct.pack(">III", 232, 2, 65001) + b"\0" * 220
    text = b"Chapter one"
    header = name + struct.pack(">HHIIIIII", 0, 0, created, created, 0, 0, 0, 0)
    header += b"BOOK" + b"MOBI" + struct.pack(">IIH", 2 * records, 0, records)
    assert len(header) == 78
    entries = struct.pack(">II", list_end, 0) + struct.pack(">II", list_end + len(record0), 2)
    return header + entries + b"\0\0" + record0 + text


def medit_binary(big_endian, version):
    """A binary Medit mesh of one triangle: the byte-order code 1, the version, then the
    Dimension, Vertices, Triangles and End keywords with their next-keyword positions
    (32-bit up to version 2, 64-bit after)."""
    order = ">" if big_endian else "<"
    position = "q" if version > 2 else "i"
    pos_size = struct.calcsize(position)
    out = bytearray(struct.pack(order + "ii", 1, version))

    def keyword(code, payload):
        next_at = len(out) + 4 + pos_size + len(payload)
        out.extend(struct.pack(order + "i" + position, code, next_at) + payload)

    keyword(3, struct.pack(order + "i", 3))
    vertices = b"".join(struct.pack(order + "fffi", *v, 0) for v in [(0, 0, 0), (1, 0, 0), (0, 1, 0)])
    keyword(4, struct.pack(order + "i", 3) + vertices)
    keyword(6, struct.pack(order + "i", 1) + struct.pack(order + "iiii", 1, 2, 3, 0))
    out.extend(struct.pack(order + "i" + position, 54, 0))
    return bytes(out)


BINARY_CASES = [
    ("marc21", marc21_record()),
    ("marc21", marc21_record() * 3),
    ("mobi", mobi_book()),
    ("medit", medit_binary(big_endian=False, version=2)),
    ("medit", medit_binary(big_endian=True, version=3)),
]


def _cases(table):
    return pytest.mark.parametrize("format_id,data", table, ids=[f"{c[0]}-{i}" for i, c in enumerate(table)])


@_cases(GEO_AND_TIME_CASES)
def test_geospatial_calendar_feed_and_subtitle_inputs(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id


@_cases(DOCUMENT_CASES)
def test_document_archive_and_library_inputs(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id


@_cases(RECORD_AND_MESH_CASES)
def test_mail_notebook_molecule_and_mesh_inputs(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id


@_cases(WEB_CASES)
def test_svg_and_html_inputs_convert_under_their_format(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id


@_cases(BINARY_CASES)
def test_binary_record_book_and_mesh_inputs(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id
