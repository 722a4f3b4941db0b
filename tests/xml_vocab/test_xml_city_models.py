"""CityGML city models: the model row, the class rows in byte order, LoD counts, the
conditional warnings and the root and namespace errors."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

NS = ('xmlns="http://www.opengis.net/citygml/2.0" xmlns:core="http://www.opengis.net/citygml/2.0" '
      'xmlns:bldg="http://www.opengis.net/citygml/building/2.0" '
      'xmlns:tran="http://www.opengis.net/citygml/transportation/2.0" '
      'xmlns:frn="http://www.opengis.net/citygml/cityfurniture/2.0" '
      'xmlns:gml="http://www.opengis.net/gml" xmlns:xlink="http://www.w3.org/1999/xlink"')
FIXED = [
    "CityGML geometry, appearance/textures, address data, names, attributes, XLinks and external "
    "schemas/resources remain omitted; no CRS transformation or 3D operation runs",
    "CityGML XML is bounded by input, XML event/node/depth/text, object and rendered-row limits; LoD tags are "
    "counted without expanding geometry"]
NOTICE = ("CityGML thematic and LoD metadata is rendered inertly; geometry, XLinks, textures and external "
          "resources are not displayed or resolved")
DOT = " \u00b7 "


def model(body, root="core:CityModel", ns=NS):
    return f'<?xml version="1.0"?><{root} {ns}>{body}</{root}>'


def breakdown(*n):
    return DOT.join(f"lod{i} {v}" for i, v in enumerate(n))


MODEL = model(
    '<gml:boundedBy><gml:Envelope srsName="EPSG:25832"><gml:lowerCorner>1 2 3</gml:lowerCorner>'
    '</gml:Envelope></gml:boundedBy>'
    '<core:cityObjectMember><tran:Road gml:id="r1"><tran:lod1MultiSurface/></tran:Road></core:cityObjectMember>'
    '<core:cityObjectMember><bldg:Building gml:id="b1"><gml:name>Town hall</gml:name>'
    '<bldg:lod1Solid/><bldg:lod2MultiSurface><gml:MultiSurface/></bldg:lod2MultiSurface><bldg:lod5Solid/>'
    '<bldg:lodXSolid/><bldg:boundedBy><bldg:WallSurface><bldg:lod3MultiSurface/></bldg:WallSurface>'
    '</bldg:boundedBy><bldg:address xlink:href="#addr1"/></bldg:Building></core:cityObjectMember>'
    '<core:cityObjectMember><bldg:Building><bldg:lod2Solid/></bldg:Building></core:cityObjectMember>'
    '<core:cityObjectMember><frn:CityFurniture gml:id="f1"/></core:cityObjectMember>'
    '<core:cityObjectMember xlink:href="http://example.org/remote.gml"/>'
    '<core:cityObjectMember><bldg:Building other:href="#x" xmlns:other="urn:o"/></core:cityObjectMember>')


def test_rows_paragraph_and_warnings(convert):
    c = convert(MODEL, "city.gml")
    assert c.report["source_format"] == "citygml"
    assert c.rows("LoD breakdown", 4) == [
        ["CityModel", "\u2014", "5", "3 thematic types"],
        ["Building", "1", "3", breakdown(0, 1, 2, 0, 0)],
        ["CityFurniture", "1", "0", breakdown(0, 0, 0, 0, 0)],
        ["Road", "1", "1", breakdown(0, 1, 0, 0, 0)],
    ]
    assert c.texts()[:6] == ["OGC CityGML", "Objects: 5", "Thematic types: 3", "LoD-tagged objects: 4",
                             "Envelope: present", "CRS metadata: present"]
    # WallSurface, lod3MultiSurface, lod2MultiSurface, MultiSurface, tran:lod1MultiSurface.
    assert c.warnings == [
        "5 CityGML thematic/extension element(s) were not in the supported object inventory",
        "2 CityGML XLink/external reference(s) were counted but not resolved"] + FIXED
    for page in c.report["pages"]:
        assert page["warnings"] == c.warnings
    assert NOTICE in c.joined()
    assert "Town hall" not in c.joined() and "example.org" not in c.joined()


def test_empty_model_without_namespace(convert):
    c = convert('<CityModel><gml:Envelope xmlns:gml="http://www.opengis.net/gml"/></CityModel>', "m.citygml")
    assert c.rows("LoD breakdown", 4) == [["CityModel", "\u2014", "0", "0 thematic types"]]
    assert c.texts()[1:6] == ["Objects: 0", "Thematic types: 0", "LoD-tagged objects: 0", "Envelope: present",
                              "CRS metadata: missing"]
    assert c.warnings == FIXED


def test_href_elements_count_as_links(convert):
    c = convert(model('<x:href xmlns:x="urn:x">#a</x:href><Building xlink:href="#b"/>'), "m.citygml.xml")
    assert c.warnings[0] == "2 CityGML XLink/external reference(s) were counted but not resolved"


@pytest.mark.parametrize("doc, name, message", [
    (model("", "core:citymodel"), "m.citygml", "invalid input: CityGML XML root must be CityModel"),
    (model("", "CityModel", 'xmlns="http://www.opengis.net/CITYGML/2.0"'), "m.citygml",
     "unsupported input: CityGML namespace 'http://www.opengis.net/CITYGML/2.0' is unsupported"),
])
def test_errors(fails, doc, name, message):
    assert fails(doc, name) == message


def test_gml_file_goes_by_its_root(convert):
    assert convert(model(""), "m.gml").report["source_format"] == "citygml"
    assert convert(model(""), "m.xml").report["source_format"] == "citygml"
