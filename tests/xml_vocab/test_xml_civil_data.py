"""LandXML documents: the surface rows, the summary rows, units, the namespace test and the
errors."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

NS = 'xmlns="http://www.landxml.org/schema/LandXML-1.2"'
NOTICES = [
    "LandXML version/date/units and surface, alignment, survey-point, parcel and pipe-network counts are shown; "
    "coordinate payloads, boundary geometry, design profiles, external schema URLs and survey metadata are "
    "omitted",
    "LandXML XML traversal and rows are bounded; DTD/entities, XInclude, external schema fetches, file "
    "references, terrain calculations, stationing and CAD/field-device operations never run"]
NOTICE = ("LandXML civil-engineering structures are rendered as a bounded inert summary; external references "
          "and survey calculations are not resolved")


def doc(body, root="LandXML", ns=NS, attrs=' version="1.2" date="2024-03-01"'):
    return f'<?xml version="1.0"?><{root} {ns}{attrs}>{body}</{root}>'


def tin(name_attr, points, faces):
    pnts = "".join(f'<P id="{i}">{i} 0 0</P>' for i in range(points))
    fcs = "".join("<F>1 2 3</F>" for _ in range(faces))
    return f'<Surface{name_attr}><Definition surfType="TIN"><Pnts>{pnts}</Pnts><Faces>{fcs}</Faces></Definition></Surface>'


DOC = doc(
    '<Units><Metric linearUnit="meter" areaUnit="squareMeter" angularUnit="decimal degrees"/></Units>'
    '<CgPoints><CgPoint name="1">4500.1 1200.2</CgPoint><CgPoint name="2">4501 1201</CgPoint></CgPoints>'
    '<Surfaces>' + tin(' name="Ground"', 4, 2) + tin("", 1, 0) + '</Surfaces>'
    '<Alignments><Alignment name="A"><CoordGeom><Line/><Curve/><Spiral/><Line/></CoordGeom></Alignment>'
    '</Alignments><Alignments><Alignment><CoordGeom><Line/></CoordGeom></Alignment></Alignments>'
    '<Parcels><Parcel name="Lot 7"/></Parcels>'
    '<PipeNetworks><PipeNetwork><Structs><Struct/><Struct/></Structs><Pipes><Pipe/></Pipes></PipeNetwork>'
    '</PipeNetworks>')


def test_rows_paragraph_and_stamp(convert):
    c = convert(DOC, "site.xml")
    assert c.report["source_format"] == "landxml"
    assert c.rows("Detail", 3) == [
        ["Surface", "Ground", "points=4 faces=2"],
        ["Surface", "[unnamed surface]", "points=1 faces=0"],
        ["Document", "LandXML", "version=1.2 date=2024-03-01"],
        ["Units", "meter", "root units"],
        ["Surfaces", "2", "points=5 faces=2"],
        ["Alignments", "2", "segments=4"],
        ["Survey points", "2", "CgPoint coordinates omitted"],
        ["Parcels", "1", "boundary geometry omitted"],
        ["Pipe networks", "1", "pipes=1 structures=2"],
    ]
    assert c.texts()[:9] == ["LandXML civil model", "Version: 1.2", "Date: 2024-03-01", "Units: meter",
                             "Surfaces: 2 (5 points / 2 faces)", "Alignments: 2", "Survey points: 2",
                             "Parcels: 1", "Pipe networks: 1"]
    assert c.warnings == NOTICES
    assert all(p["warnings"] == NOTICES for p in c.report["pages"])
    assert NOTICE in c.joined()
    assert "4500.1" not in c.joined() and "Lot 7" not in c.joined()


@pytest.mark.parametrize("units, shown", [
    ('<Units><Imperial volumeUnit="cubicYard"/><Imperial linearUnit="foot"/></Units>', "cubicYard"),
    ('<Units><Metric angularUnit="radians"/></Units>', "unspecified"),
    ('<Units><Imperial angularUnit="radians"/><Metric areaUnit="hectare"/></Units>', "hectare"),
    ("", "unspecified"),
])
def test_units(convert, units, shown):
    c = convert(doc(units + "<Parcels><Parcel/></Parcels>"), "a.landxml")
    assert ["Units", shown, "root units"] in c.rows("Detail", 3)


def test_missing_attributes_and_case_insensitive_names(convert):
    c = convert(doc('<Surfaces><Surface name=""><p/><PNT/><pface/></Surface></Surfaces>', "landxml", attrs=""),
                "a.landxml")
    rows = c.rows("Detail", 3)
    assert rows[0] == ["Surface", "", "points=2 faces=1"]
    assert rows[1] == ["Document", "LandXML", "version=- date=-"]
    assert c.texts()[1:3] == ["Version: -", "Date: -"]


def test_lower_case_root_is_not_recognised_by_content(convert):
    body = "<Surfaces><Surface/></Surfaces>"
    assert convert(doc(body, "landxml"), "a.xml").report["source_format"] != "landxml"
    assert convert(doc(body, "LandXml"), "a.xml").report["source_format"] == "landxml"
    # A prefixed container start tag is not one the sniffer knows.
    prefixed = doc("<l:Surfaces xmlns:l='http://www.landxml.org/schema/LandXML-1.2'/><Parcel/>")
    assert convert(prefixed, "a.xml").report["source_format"] != "landxml"


@pytest.mark.parametrize("text, message", [
    (doc("<Surfaces/>", ns=""), "invalid input: LandXML namespace is missing or unsupported"),
    (doc("<Surfaces/>", ns='xmlns="http://www.landxml.org/schema/landxml-1.2"'),
     "invalid input: LandXML namespace is missing or unsupported"),
    (doc("<Units/><Pipe/><Pipe/><Struct/>"), "invalid input: LandXML contains no supported civil structures"),
    (doc("<Surfaces/>", root="LandXMLs"), "invalid input: LandXML root must be <LandXML>"),
])
def test_errors(fails, text, message):
    assert fails(text, "a.landxml") == message


def test_row_limit(fails):
    surfaces = "<Surface/>" * 199994
    assert fails(doc(surfaces), "a.landxml") == "safety limit exceeded: LandXML rows exceed 200000"
