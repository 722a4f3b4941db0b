"""Archives, compound files and HDF5 files reach their format id through detection: the
container probes, the late ZIP pass, the HDF5 probe, the Access head test, the compound
file sniffers of the text tail, and the name rules that open .dot, .stc and .vsd files."""

import io
import json
import struct
import zipfile

import pytest

from cfb_builder import CompoundFile
from detect_cases import detected_format, detection_error

# ---- ZIP fixtures -------------------------------------------------------------------------

XML_DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
PNG_STUB = b"\x89PNG\r\n\x1a\n" + b"\0" * 24


def zip_of(entries, stored=("mimetype",)):
    """A ZIP archive of (name, data) entries in order; `stored` names are not deflated, as
    packages keep their mimetype entry."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 3, 1, 12, 0, 0))
            info.compress_type = zipfile.ZIP_STORED if name in stored else zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
    return buffer.getvalue()


def content_types(*overrides):
    parts = "".join(f'<Override PartName="{part}" ContentType="{kind}"/>' for part, kind in overrides)
    return (
        XML_DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>' + parts + "</Types>"
    )


def relationships(*rels):
    items = "".join(
        f'<Relationship Id="rId{i}" Type="{kind}" Target="{target}"/>' for i, (kind, target) in enumerate(rels, 1)
    )
    return XML_DECL + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + items + "</Relationships>"


OFFICE_DOCUMENT = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"
CORE_PROPERTIES = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"
CORE_XML = (
    XML_DECL + '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
    'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:creator>alice</dc:creator></cp:coreProperties>'
)


def ooxml(main_part, main_type, main_xml, *more):
    """An Office Open XML package: content types, package relationships to the main part and
    the core properties, then the main part and further parts."""
    return zip_of([
        ("[Content_Types].xml", content_types((f"/{main_part}", main_type))),
        ("_rels/.rels", relationships((OFFICE_DOCUMENT, main_part), (CORE_PROPERTIES, "docProps/core.xml"))),
        ("docProps/core.xml", CORE_XML),
        (main_part, main_xml),
        *more,
    ])


ODF_MANIFEST = (
    XML_DECL + '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
    '<manifest:file-entry manifest:full-path="/" manifest:media-type="{mime}"/>'
    '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
    "</manifest:manifest>"
)

HWPX = zip_of([
    ("mimetype", "application/hwp+zip"),
    ("version.xml", XML_DECL + '<hv:HCFVersion xmlns:hv="http://www.hancom.co.kr/hwpml/2011/version" major="5" minor="1"/>'),
    ("Contents/header.xml", XML_DECL + '<hh:head xmlns:hh="http://www.hancom.co.kr/hwpml/2011/head" secCnt="1"/>'),
    ("Contents/section0.xml", XML_DECL + '<hs:sec xmlns:hs="http://www.hancom.co.kr/hwpml/2011/section"/>'),
    ("Contents/content.hpf", XML_DECL + '<opf:package xmlns:opf="http://www.idpf.org/2007/opf/"/>'),
    ("Preview/PrvText.txt", "Hello"),
    ("META-INF/container.xml", XML_DECL + '<ocf:container xmlns:ocf="urn:oasis:names:tc:opendocument:xmlns:container"/>'),
    ("META-INF/manifest.xml", XML_DECL + '<odf:manifest xmlns:odf="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"/>'),
])

BCF_TOPIC = "3c5f4a6e-2b1d-4e8f-9a0b-1c2d3e4f5a6b"
BCFZIP = zip_of([
    ("bcf.version", XML_DECL + '<Version VersionId="2.1"><DetailedVersion>2.1</DetailedVersion></Version>'),
    ("project.bcfp", XML_DECL + '<ProjectExtension><Project ProjectId="p1"><Name>Tower</Name></Project></ProjectExtension>'),
    (f"{BCF_TOPIC}/markup.bcf", XML_DECL + f'<Markup><Topic Guid="{BCF_TOPIC}" TopicType="Issue"><Title>Clash</Title></Topic></Markup>'),
    (f"{BCF_TOPIC}/viewpoint.bcfv", XML_DECL + "<VisualizationInfo/>"),
    (f"{BCF_TOPIC}/snapshot.png", PNG_STUB),
])

AASX_ORIGIN = "http://www.admin-shell.io/aasx/relationships/aasx-origin"
AASX = zip_of([
    ("[Content_Types].xml", content_types(("/aasx/aasx-origin", "text/plain"))),
    ("_rels/.rels", relationships((AASX_ORIGIN, "/aasx/aasx-origin"))),
    ("aasx/aasx-origin", "Intentionally empty."),
    ("aasx/_rels/aasx-origin.rels", relationships(("http://www.admin-shell.io/aasx/relationships/aas-spec", "/aasx/data.xml"))),
    ("aasx/data.xml", XML_DECL + '<aas:aasenv xmlns:aas="http://www.admin-shell.io/aas/3/0"/>'),
])

IDML = zip_of([
    ("mimetype", "application/vnd.adobe.indesign-idml-package"),
    ("designmap.xml", XML_DECL + '<?aid style="50" type="document" readerVersion="6.0" featureSet="257"?><Document DOMVersion="18.0" Self="d"/>'),
    ("META-INF/container.xml", XML_DECL + '<container xmlns="urn:oasis:names:tc:opendocument:xmlns:container"/>'),
    ("Resources/Graphic.xml", XML_DECL + '<idPkg:Graphic xmlns:idPkg="http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging"/>'),
    ("Spreads/Spread_ub6.xml", XML_DECL + "<idPkg:Spread/>"),
    ("Stories/Story_u12.xml", XML_DECL + "<idPkg:Story/>"),
])

IWORK = zip_of([
    ("Index/Document.iwa", b"\x00\x2a\x00\x00" + b"\x08\x01\x12\x04" * 8),
    ("Index/Metadata.iwa", b"\x00\x10\x00\x00" + b"\x08\x02" * 8),
    ("Metadata/Properties.plist", b"bplist00\xd1\x01\x02"),
    ("Metadata/DocumentIdentifier", "5F1C9A4E-0B7D-4C2A-9E3F-1A2B3C4D5E6F"),
    ("preview.jpg", b"\xff\xd8\xff\xe0" + b"\0" * 16),
])

THREEDXML = zip_of([
    ("Manifest.xml", XML_DECL + '<Manifest xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
     'xsi:noNamespaceSchemaLocation="Manifest.xsd">\n  <Root>Bracket.3DXML</Root>\n</Manifest>\n'),
    ("Bracket.3DXML", XML_DECL + '<Model_3dxml xmlns="http://www.3ds.com/xsd/3DXML"><Header><SchemaVersion>4.3</SchemaVersion></Header></Model_3dxml>'),
    ("Bracket.3DRep", b"\x00\x01\x02\x03"),
])

OMEX_MANIFEST = (
    XML_DECL + '<omexManifest xmlns="http://identifiers.org/combine.specifications/omex-manifest">'
    '<content location="." format="http://identifiers.org/combine.specifications/omex"/>'
    '<content location="./model.xml" format="http://identifiers.org/combine.specifications/sbml" master="true"/>'
    "</omexManifest>"
)
OMEX = zip_of([
    ("manifest.xml", OMEX_MANIFEST),
    ("model.xml", XML_DECL + '<sbml xmlns="http://www.sbml.org/sbml/level3/version2/core" level="3" version="2"/>'),
    ("simulation.sedml", XML_DECL + '<sedML xmlns="http://sed-ml.org/sed-ml/level1/version3" level="1" version="3"/>'),
    ("metadata.rdf", XML_DECL + '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"/>'),
])

XMIND = zip_of([
    ("content.json", json.dumps([{"id": "s1", "class": "sheet", "title": "Map", "rootTopic": {"id": "t1", "title": "Idea"}}])),
    ("metadata.json", json.dumps({"creator": {"name": "Vana", "version": "23.09"}})),
    ("manifest.json", json.dumps({"file-entries": {"content.json": {}, "metadata.json": {}}})),
    ("Thumbnails/thumbnail.png", PNG_STUB),
])

WACZ_ENTRIES = ("archive/data.warc.gz", "indexes/index.cdx", "pages/pages.jsonl", "datapackage.json")
WACZ = zip_of(
    [
        ("archive/data.warc.gz", b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00"),
        ("indexes/index.cdx", "com,example)/ 20240301120000 {\"url\": \"https://example.com/\"}\n"),
        ("pages/pages.jsonl", '{"format": "json-pages-1.0", "id": "pages", "title": "All Pages"}\n'
         '{"id": "p1", "url": "https://example.com/", "ts": "2024-03-01T12:00:00Z"}\n'),
        ("datapackage.json", json.dumps({
            "profile": "data-package", "wacz_version": "1.1.1",
            "resources": [{"name": "pages.jsonl", "path": "pages/pages.jsonl"}],
        })),
    ],
    stored=WACZ_ENTRIES,
)

CONTAINER_CASES = [
    ("hwpx", HWPX),
    ("bcfzip", BCFZIP),
    ("aasx", AASX),
    ("idml", IDML),
    ("iwork", IWORK),
    ("3dxml", THREEDXML),
    ("omex", OMEX),
    ("xmind", XMIND),
    ("wacz", WACZ),
]


@pytest.mark.parametrize("format_id,data", CONTAINER_CASES, ids=[c[0] for c in CONTAINER_CASES])
def test_container_probe_claims_its_archive(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id


WORD_MAIN = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"
WORD_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
SHEET_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"

XPS = zip_of([
    ("[Content_Types].xml", content_types(("/FixedDocSeq.fdseq", "application/vnd.ms-package.xps-fixeddocumentsequence+xml"))),
    ("_rels/.rels", relationships(
        ("http://schemas.microsoft.com/xps/2005/06/fixedrepresentation", "/FixedDocSeq.fdseq"),
        (CORE_PROPERTIES, "/docProps/core.xml"),
    )),
    ("FixedDocSeq.fdseq", '<FixedDocumentSequence xmlns="http://schemas.microsoft.com/xps/2005/06">'
     '<DocumentReference Source="/Documents/1/FixedDoc.fdoc"/></FixedDocumentSequence>'),
    ("Documents/1/FixedDoc.fdoc", '<FixedDocument xmlns="http://schemas.microsoft.com/xps/2005/06">'
     '<PageContent Source="Pages/1.fpage"/></FixedDocument>'),
    ("Documents/1/Pages/1.fpage", '<FixedPage xmlns="http://schemas.microsoft.com/xps/2005/06" Width="816" Height="1056"/>'),
    ("docProps/core.xml", CORE_XML),
])

DOCX = ooxml(
    "word/document.xml", WORD_MAIN,
    XML_DECL + f'<w:document xmlns:w="{WORD_NS}"><w:body><w:p><w:r><w:t>Hello</w:t></w:r></w:p></w:body></w:document>',
    ("word/styles.xml", XML_DECL + f'<w:styles xmlns:w="{WORD_NS}"/>'),
    ("word/_rels/document.xml.rels", relationships()),
)

PPTX = ooxml(
    "ppt/presentation.xml", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml",
    XML_DECL + '<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main">'
    '<p:sldIdLst><p:sldId id="256" r:id="rId2" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"/>'
    "</p:sldIdLst></p:presentation>",
    ("ppt/slides/slide1.xml", XML_DECL + '<p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"/>'),
    ("ppt/_rels/presentation.xml.rels", relationships()),
)

XLSX = ooxml(
    "xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
    XML_DECL + f'<workbook xmlns="{SHEET_NS}"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1" '
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"/></sheets></workbook>',
    ("xl/worksheets/sheet1.xml", XML_DECL + f'<worksheet xmlns="{SHEET_NS}"><sheetData/></worksheet>'),
    ("xl/_rels/workbook.xml.rels", relationships()),
)

XLSB = ooxml(
    "xl/workbook.bin", "application/vnd.ms-excel.sheet.binary.macroEnabled.main",
    b"\x83\x01\x00\x8f\x01\x00\x99\x01\x04\x00\x00\x00\x00",
    ("xl/worksheets/sheet1.bin", b"\x81\x01\x00\x91\x01\x00\x92\x01\x00\x82\x01\x00"),
    ("xl/_rels/workbook.bin.rels", relationships()),
)

VISIO = ooxml(
    "visio/document.xml", "application/vnd.ms-visio.drawing.main+xml",
    XML_DECL + '<VisioDocument xmlns="http://schemas.microsoft.com/office/visio/2012/main"/>',
    ("visio/pages/pages.xml", XML_DECL + '<Pages xmlns="http://schemas.microsoft.com/office/visio/2012/main">'
     '<Page ID="0" Name="Page-1"/></Pages>'),
    ("visio/pages/page1.xml", XML_DECL + '<PageContents xmlns="http://schemas.microsoft.com/office/visio/2012/main"/>'),
)

FB2_ZIP = zip_of([
    ("The_Book.fb2", XML_DECL + '<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0">'
     "<description><title-info><book-title>The Book</book-title></title-info></description>"
     "<body><section><p>Once.</p></section></body></FictionBook>"),
])

THREEMF = zip_of([
    ("[Content_Types].xml", content_types(("/3D/3dmodel.model", "application/vnd.ms-package.3dmanufacturing-3dmodel+xml"))),
    ("_rels/.rels", relationships(("http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel", "/3D/3dmodel.model"))),
    ("3D/3dmodel.model", XML_DECL + '<model unit="millimeter" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">'
     '<resources><object id="1" type="model"><mesh><vertices><vertex x="0" y="0" z="0"/></vertices>'
     "<triangles/></mesh></object></resources><build><item objectid=\"1\"/></build></model>"),
    ("Metadata/thumbnail.png", PNG_STUB),
])

EPUB = zip_of([
    ("mimetype", "application/epub+zip"),
    ("META-INF/container.xml", '<?xml version="1.0"?>\n<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
     '<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>'),
    ("OEBPS/content.opf", XML_DECL + '<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id"/>'),
    ("OEBPS/toc.ncx", XML_DECL + '<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"/>'),
    ("OEBPS/chapter1.xhtml", '<html xmlns="http://www.w3.org/1999/xhtml"><body><p>One</p></body></html>'),
])

KMZ = zip_of([
    ("doc.kml", XML_DECL + '<kml xmlns="http://www.opengis.net/kml/2.2"><Document><Placemark><name>Here</name>'
     "<Point><coordinates>-122.08,37.42,0</coordinates></Point></Placemark></Document></kml>"),
    ("files/icon.png", PNG_STUB),
])

IFCZIP = zip_of([
    ("Duplex.ifc", "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n"
     "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n#1=IFCPROJECT('0YvctVUKr0kugbFTf53O9L',$,'Duplex',$,$,$,$,$,$);\n"
     "ENDSEC;\nEND-ISO-10303-21;\n"),
])

LATE_ZIP_CASES = [
    ("xps", XPS),
    ("docx", DOCX),
    ("pptx", PPTX),
    ("xlsx", XLSX),
    ("xlsb", XLSB),
    ("visio", VISIO),
    ("fb2", FB2_ZIP),
    ("threemf", THREEMF),
    ("epub", EPUB),
    ("kmz", KMZ),
    ("ifczip", IFCZIP),
]


@pytest.mark.parametrize("format_id,data", LATE_ZIP_CASES, ids=[c[0] for c in LATE_ZIP_CASES])
def test_late_zip_pass_names_the_archive(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id


# Archives that two rows could claim: the earlier row decides.
PRECEDENCE_CASES = [
    # An XMind 8 workbook keeps content.xml beside META-INF/manifest.xml; its manifest is no
    # OMEX manifest, so the XMind probe claims it.
    ("xmind 8 layout is xmind", "xmind", zip_of([
        ("content.xml", XML_DECL + '<xmap-content xmlns="urn:xmind:xmap:xmlns:content:2.0" version="2.0"/>'),
        ("styles.xml", XML_DECL + '<xmap-styles xmlns="urn:xmind:xmap:xmlns:style:2.0"/>'),
        ("META-INF/manifest.xml", XML_DECL + '<manifest xmlns="urn:xmind:xmap:xmlns:manifest:1.0"/>'),
    ])),
    # An XPS package holding a Word part is still XPS: its relationship is tested first.
    ("fixed representation beats word part", "xps", zip_of([
        ("_rels/.rels", relationships(("http://schemas.openxps.org/oxps/v1.0/fixedrepresentation", "/FixedDocumentSequence.fdseq"))),
        ("word/document.xml", XML_DECL + f'<w:document xmlns:w="{WORD_NS}"/>'),
    ])),
    # A book file beside an EPUB container entry: the .fb2 entry outranks it.
    ("fb2 entry beats epub container", "fb2", zip_of([
        ("META-INF/container.xml", '<container xmlns="urn:oasis:names:tc:opendocument:xmlns:container"/>'),
        ("book.fb2", XML_DECL + '<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"/>'),
    ])),
]


@pytest.mark.parametrize("format_id,data", [c[1:] for c in PRECEDENCE_CASES], ids=[c[0] for c in PRECEDENCE_CASES])
def test_earlier_row_decides_between_archive_kinds(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id


# A manifest entry is no OMEX archive unless its root is omexManifest: OpenDocument
# packages of every kind, and other archives with a manifest, are not read as OMEX.
NOT_OMEX_CASES = [
    ("opendocument formula", zip_of([
        ("mimetype", "application/vnd.oasis.opendocument.formula"),
        ("content.xml", XML_DECL + '<math xmlns="http://www.w3.org/1998/Math/MathML"/>'),
        ("META-INF/manifest.xml", ODF_MANIFEST.format(mime="application/vnd.oasis.opendocument.formula")),
    ])),
    ("opendocument database", zip_of([
        ("mimetype", "application/vnd.oasis.opendocument.base"),
        ("META-INF/manifest.xml", ODF_MANIFEST.format(mime="application/vnd.oasis.opendocument.base")),
    ])),
    ("autocorrect list", zip_of([
        ("mimetype", ""),
        ("DocumentList.xml", XML_DECL + '<block-list:block-list xmlns:block-list="http://openoffice.org/2001/block-list"/>'),
        ("META-INF/manifest.xml", ODF_MANIFEST.format(mime="")),
    ])),
    ("manifest without the 3dxml markers", zip_of([
        ("Manifest.xml", XML_DECL + "<Manifest><Root>part.xml</Root></Manifest>"),
    ])),
    ("manifest that is not xml", zip_of([("manifest.xml", "omexManifest")])),
]


@pytest.mark.parametrize("data", [c[1] for c in NOT_OMEX_CASES], ids=[c[0] for c in NOT_OMEX_CASES])
@pytest.mark.parametrize("name", ["input", "pkg.dat"])
def test_manifest_that_is_not_omex_is_not_read_as_omex(tmp_path, data, name):
    message = detection_error(tmp_path, data, name)
    assert "cannot determine format for" in message and "OMEX" not in message


def test_omex_manifest_found_under_either_name_and_case(tmp_path):
    manifest = OMEX_MANIFEST.replace("<omexManifest", "<m:omexManifest").replace("</omexManifest", "</m:omexManifest")
    manifest = manifest.replace('xmlns="', 'xmlns:m="')
    for entry, text in [("META-INF/Manifest.XML", OMEX_MANIFEST), ("manifest.xml", manifest)]:
        assert detected_format(tmp_path, zip_of([("model.xml", "<sbml/>"), (entry, text)])) == "omex"


# ---- HDF5 ---------------------------------------------------------------------------------

UNDEFINED = 0xFFFFFFFFFFFFFFFF
HDF5_SIGNATURE = b"\x89HDF\r\n\x1a\n"


def _rot(x, k):
    return ((x << k) | (x >> (32 - k))) & 0xFFFFFFFF


def lookup3(data, initval=0):
    """Bob Jenkins' lookup3 hash (hashlittle), the checksum of HDF5 metadata."""
    m = 0xFFFFFFFF
    a = b = c = (0xDEADBEEF + len(data) + initval) & m
    rest = data
    while len(rest) > 12:
        x, y, z = struct.unpack_from("<III", rest)
        a, b, c = (a + x) & m, (b + y) & m, (c + z) & m
        a = (a - c) & m; a ^= _rot(c, 4); c = (c + b) & m
        b = (b - a) & m; b ^= _rot(a, 6); a = (a + c) & m
        c = (c - b) & m; c ^= _rot(b, 8); b = (b + a) & m
        a = (a - c) & m; a ^= _rot(c, 16); c = (c + b) & m
        b = (b - a) & m; b ^= _rot(a, 19); a = (a + c) & m
        c = (c - b) & m; c ^= _rot(b, 4); b = (b + a) & m
        rest = rest[12:]
    if not rest:
        return c
    x, y, z = struct.unpack("<III", rest.ljust(12, b"\0"))
    a, b, c = (a + x) & m, (b + y) & m, (c + z) & m
    c ^= b; c = (c - _rot(b, 14)) & m
    a ^= c; a = (a - _rot(c, 11)) & m
    b ^= a; b = (b - _rot(a, 25)) & m
    c ^= b; c = (c - _rot(b, 16)) & m
    a ^= c; a = (a - _rot(c, 4)) & m
    b ^= a; b = (b - _rot(a, 14)) & m
    c ^= b; c = (c - _rot(b, 24)) & m
    return c


def test_lookup3_matches_its_published_values():
    assert lookup3(b"") == 0xDEADBEEF
    assert lookup3(b"Four score and seven years ago") == 0x17770551


def hdf5_v0(file_size=2048, base=0):
    """A version 0 superblock (8-byte offsets and lengths) and its root group symbol table
    entry, padded to `file_size` bytes."""
    sb = HDF5_SIGNATURE + bytes([0, 0, 0, 0, 0, 8, 8, 0]) + struct.pack("<HHI", 4, 16, 0)
    sb += struct.pack("<QQQQ", base, UNDEFINED, file_size - base, UNDEFINED)
    sb += struct.pack("<QQII", 0, 96, 1, 0) + struct.pack("<QQ", 136, 680)  # root group entry, cached B-tree and heap
    return sb.ljust(file_size - base, b"\0")


def hdf5_v2(file_size=2048, version=2, flags=0):
    """A version 2 (or 3) superblock with its lookup3 checksum, padded to `file_size` bytes."""
    sb = HDF5_SIGNATURE + bytes([version, 8, 8, flags]) + struct.pack("<QQQQ", 0, UNDEFINED, file_size, 48)
    sb += struct.pack("<I", lookup3(sb))
    # The root group's object header (version 2) follows the superblock.
    sb += b"OHDR\x02\x00" + b"\0" * 10
    return sb.ljust(file_size, b"\0")


HDF5_CASES = [
    ("version 0 superblock", hdf5_v0()),
    ("version 2 superblock", hdf5_v2()),
    ("version 3 superblock written for single-writer access", hdf5_v2(version=3, flags=0x05)),
    ("superblock after a 512-byte user block", b"user block: written by the acquisition software\n".ljust(512, b"\0")
     + hdf5_v0(file_size=2048, base=512)),
]


@pytest.mark.parametrize("data", [c[1] for c in HDF5_CASES], ids=[c[0] for c in HDF5_CASES])
def test_hdf5_probe_finds_the_superblock(tmp_path, data):
    assert detected_format(tmp_path, data) == "hdf5"


# ---- Access -------------------------------------------------------------------------------


def access_page(marker, version):
    """The first 4096-byte page of a Jet or ACE database: page type 00 01, the engine name
    at offset 4, the engine version at 0x14 and the (here unencrypted) header block."""
    page = bytearray(4096)
    page[0:4] = b"\x00\x01\x00\x00"
    page[4:20] = marker.encode("ascii") + b"\0"
    struct.pack_into("<I", page, 0x14, version)
    page[0x18:0x18 + 8] = b"\xb5\x6e\x03\x62\x60\x09\xc2\x55"
    return bytes(page) + bytes(4096)


ACCESS_CASES = [
    ("jet 4 mdb", access_page("Standard Jet DB", 1)),
    ("ace accdb", access_page("Standard ACE DB", 2)),
]


@pytest.mark.parametrize("data", [c[1] for c in ACCESS_CASES], ids=[c[0] for c in ACCESS_CASES])
def test_access_database_head(tmp_path, data):
    assert detected_format(tmp_path, data) == "access"


# ---- compound files -----------------------------------------------------------------------


def summary_streams(cfb, title=b""):
    cfb.stream("\x05SummaryInformation", b"\xfe\xff\x00\x00\x06\x02\x00\x00" + b"\0" * 40 + title)
    cfb.stream("\x05DocumentSummaryInformation", b"\xfe\xff\x00\x00\x06\x02\x00\x00" + b"\0" * 40)


def word_document(template=False, title=b""):
    """A Word 97 file: a WordDocument stream of more than 4096 bytes (so it lies in ordinary
    sectors) opening with the FIB base and holding its 8-bit text at 0x600, then the table
    stream and the summary streams."""
    cfb = CompoundFile()
    flags = 0x0200 | (0x0001 if template else 0)  # fWhichTblStm, fDot
    fib = struct.pack("<HHHHHHHIBBHHII", 0xA5EC, 0x00C1, 0, 0x0409, 0, flags, 0x00BF, 0, 0, 0, 0, 0, 0, 0)
    text = b"Minutes of the board meeting\rPresent: Alice, Bob\rThe budget for 2024 was approved.\r"
    cfb.stream("WordDocument", (fib.ljust(0x600, b"\0") + text).ljust(4608, b"\0"))
    cfb.stream("1Table", b"\x02" + b"\0" * 511)
    cfb.stream("\x01CompObj", b"\x01\x00\xfe\xff\x03\x0a\x00\x00" + b"\0" * 60)
    summary_streams(cfb, title)
    return cfb.build()


def powerpoint_presentation():
    """A PowerPoint 97 file: the Current User atom and a PowerPoint Document stream whose
    document container holds a slide title as a text bytes atom."""
    cfb = CompoundFile()
    user = b"alice"
    atom = struct.pack("<IIIHHBBH", 0x14, 0xE391C05F, 0, len(user), 0x03F4, 3, 0, 0) + user + struct.pack("<I", 8)
    cfb.stream("Current User", struct.pack("<HHI", 0x0000, 0x0FF6, len(atom)) + atom)
    title = b"Roadmap 2024"
    text_atoms = struct.pack("<HHI", 0x0000, 0x0F9F, 4) + struct.pack("<I", 0)
    text_atoms += struct.pack("<HHI", 0x0000, 0x0FA8, len(title)) + title
    document = struct.pack("<HHI", 0x000F, 0x03E8, len(text_atoms)) + text_atoms
    cfb.stream("PowerPoint Document", document)
    cfb.stream("Pictures", b"")
    summary_streams(cfb)
    return cfb.build()


def visio_drawing(stream_name="VisioDocument"):
    cfb = CompoundFile()
    cfb.stream(stream_name, b"Visio (TM) Drawing\r\n".ljust(8192, b"\0"))
    summary_streams(cfb)
    return cfb.build()


def utf16(text):
    return text.encode("utf-16-le")


def outlook_message():
    """An Outlook item: the root property stream, the string properties as streams, the named
    property map and one recipient storage."""
    cfb = CompoundFile()
    strings = {
        0x001A: "IPM.Note",
        0x0037: "Quarterly figures",
        0x0C1A: "Alice Example",
        0x1000: "Numbers attached, see you Monday.",
    }
    props = b"\0" * 8 + struct.pack("<IIII", 1, 0, 1, 0) + b"\0" * 8
    for prop_id, text in strings.items():
        tag = prop_id << 16 | 0x001F
        props += struct.pack("<IIII", tag, 0x06, len(utf16(text)) + 2, 0)
        cfb.stream(f"__substg1.0_{tag:08X}", utf16(text))
    cfb.stream("__properties_version1.0", props)
    nameid = cfb.storage("__nameid_version1.0")
    for kind in ("00020102", "00030102", "00040102"):
        cfb.stream(f"__substg1.0_{kind}", b"", parent=nameid)
    recipient = cfb.storage("__recip_version1.0_#00000000")
    cfb.stream("__substg1.0_3001001F", utf16("Bob Example"), parent=recipient)
    cfb.stream("__properties_version1.0", b"\0" * 8 + struct.pack("<IIII", 0x3001001F, 0x06, 24, 0), parent=recipient)
    return cfb.build()


def excel_workbook():
    cfb = CompoundFile()
    bof = struct.pack("<HHHHII", 0x0809, 16, 0x0600, 0x0005, 0x00000DBB, 0x000007CC)
    eof = struct.pack("<HH", 0x000A, 0)
    cfb.stream("Workbook", (bof + eof).ljust(4096 + 512, b"\0"))
    summary_streams(cfb)
    return cfb.build()


COMPOUND_CASES = [
    ("vsd", visio_drawing()),
    ("doc", word_document()),
    # Its summary title lies in the head and holds "MOBI"; a compound file is no Mobipocket book.
    ("doc", word_document(title=b"AUTOMOBILE SERVICE RECORD\0")),
    ("ppt", powerpoint_presentation()),
    ("msg", outlook_message()),
]


@pytest.mark.parametrize("format_id,data", COMPOUND_CASES, ids=[f"{c[0]}-{i}" for i, c in enumerate(COMPOUND_CASES)])
def test_compound_file_sniffer_claims_its_file(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id


def test_workbook_is_claimed_by_no_compound_sniffer(tmp_path):
    # Content sniffing has no row for legacy workbooks: only their name finds them.
    message = detection_error(tmp_path, excel_workbook(), "input")
    assert "cannot determine format for" in message and "(no extension)" in message
    assert detected_format(tmp_path, excel_workbook(), name="book.xls") == "xls"


# ---- names whose rule opens the file ------------------------------------------------------

STARCALC_TEMPLATE = zip_of([
    ("mimetype", "application/vnd.sun.xml.calc.template"),
    # Larger than the 256 bytes the sniffer reads of the mimetype entry.
    ("content.xml", XML_DECL + '<office:document-content xmlns:office="http://openoffice.org/2000/office" '
     'xmlns:table="http://openoffice.org/2000/table" xmlns:text="http://openoffice.org/2000/text" office:class="spreadsheet">'
     '<office:body><table:table table:name="Budget">'
     + '<table:table-row><table:table-cell><text:p>Rent</text:p></table:table-cell></table:table-row>' * 8
     + '</table:table></office:body></office:document-content>'),
    ("styles.xml", XML_DECL + '<office:document-styles xmlns:office="http://openoffice.org/2000/office"/>'),
    ("META-INF/manifest.xml", ODF_MANIFEST.format(mime="application/vnd.sun.xml.calc.template")),
])
STARCALC = zip_of([
    ("mimetype", "application/vnd.sun.xml.calc"),
    ("content.xml", XML_DECL + '<office:document-content xmlns:office="http://openoffice.org/2000/office"/>'),
    ("META-INF/manifest.xml", ODF_MANIFEST.format(mime="application/vnd.sun.xml.calc")),
])
GERBER = "G04 #@! TF.FileFunction,Copper,L1,Top*\n%FSLAX46Y46*%\n%MOMM*%\n%ADD10C,0.150000*%\nD10*\nX0Y0D02*\nX1000000Y0D01*\nM02*\n"

NAMED_CASES = [
    ("dot word template", "letter.dot", word_document(template=True), "doc"),
    ("dot upper case", "LETTER.DOT", word_document(template=True), "doc"),
    ("dot graph", "graph.dot", "digraph G {\n  rankdir=LR;\n  a -> b;\n}\n", "dot"),
    ("dot compound without word stream", "sheet.dot", excel_workbook(), "dot"),
    ("stc starcalc template", "budget.stc", STARCALC_TEMPLATE, "ods"),
    ("stc starcalc spreadsheet", "budget.stc", STARCALC, "ods"),
    ("stc opendocument spreadsheet", "budget.stc", zip_of([
        ("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
        ("META-INF/manifest.xml", ODF_MANIFEST.format(mime="application/vnd.oasis.opendocument.spreadsheet")),
    ]), "gerber"),
    ("stc gerber", "board.stc", GERBER, "gerber"),
    ("vsd drawing", "plan.vsd", visio_drawing(), "vsd"),
    ("vsd stream name in any case", "plan.vsd", visio_drawing("VISIODOCUMENT"), "vsd"),
]


@pytest.mark.parametrize("name,data,format_id", [c[1:] for c in NAMED_CASES], ids=[c[0] for c in NAMED_CASES])
def test_name_rule_opens_the_file(tmp_path, name, data, format_id):
    assert detected_format(tmp_path, data, name=name) == format_id


def test_vsd_name_without_a_compound_file_is_refused(tmp_path):
    data = b"Visio (TM) Drawing\r\n".ljust(1024, b"\0")
    message = detection_error(tmp_path, data, "plan.vsd")
    assert "VSD input is not a legacy Visio Compound File Binary document" in message


def test_vsd_name_on_a_compound_file_without_visio_stream_reaches_the_converter(tmp_path):
    # The converter, not detection, says what the container lacks.
    assert detected_format(tmp_path, visio_drawing("Drawing"), name="plan.vsd") == "vsd"
