"""3DXML packages: the manifest names, the Root target rule and its fallback, the counted
product-structure names, the size and entry budgets, and what is never opened."""

import zipfile

import pytest
from xml_vocab_helpers import convert, fails, package  # noqa: F401 (fixtures)

METRICS = ["Manifest", "Root target", "ProductStructure", "Reference3D", "Instance3D", "ReferenceRep",
           "InstanceRep", "Representations", "Geometry markers", "Metadata markers", "ZIP entries"]

PRODUCT = ('<Model_3dxml xmlns="http://www.3ds.com/xsd/3DXML"><Header><Author>Secret Author</Author></Header>'
           '<ProductStructure root="1"><Reference3D id="1" name="Secret Assembly"/><reference3d id="2"/>'
           '<REFERENCE3D id="3"/><Instance3D id="4"><IsAggregatedBy>1</IsAggregatedBy></Instance3D>'
           '<ReferenceRep id="5" associatedFile="urn:3DXMLRep:part.3DRep"/><InstanceRep id="6"/>'
           '<PLMEntity/><UserRefProperties/></ProductStructure>'
           '<Rep/><REP/><Representation/><3DRep/><Polygon/><Triangle/><VertexBuffer/></Model_3dxml>')
PRODUCT = PRODUCT.replace("<3DRep/>", "")  # an element name may not begin with a digit in XML


def manifest(root_text):
    return f'<?xml version="1.0"?><Manifest xmlns="http://www.3ds.com/xsd/3DXML"><Root>{root_text}</Root></Manifest>'


def table(c):
    rows = c.rows("Value", 2)
    assert [row[0] for row in rows] == METRICS
    return {row[0]: row[1] for row in rows}


def test_summary_rows_and_stamp(convert):
    c = convert(package([("Manifest.xml", manifest("urn:3DXML:Product.3dxml")), ("Product.3dxml", PRODUCT),
                         ("part.3DRep", b"\x00\x01 binary tessellation \xff"),
                         ("texture.jpg", b"\xff\xd8 not opened")]), "model.3dxml")
    assert c.report["source_format"] == "3dxml"
    assert table(c) == {"Manifest": "present", "Root target": "Product.3dxml", "ProductStructure": "1",
                        "Reference3D": "3", "Instance3D": "1", "ReferenceRep": "1", "InstanceRep": "1",
                        "Representations": "3", "Geometry markers": "3", "Metadata markers": "2",
                        "ZIP entries": "4"}
    assert c.warnings == [
        "3DXML tessellation, NURBS/exact geometry, transforms, materials, textures, annotations, and binary 3DRep "
        "data are not decoded",
        "External files, URLs, scripts, plug-in automation, and viewer operations remain inert and are never opened"]
    page = c.joined()
    assert "Dassault 3DXML package" in c.texts()
    assert ("3DXML manifest and product-structure metadata are rendered as bounded inert rows; binary "
            "representations are not decoded") in page
    assert "Secret Author" not in page and "Secret Assembly" not in page


def test_detected_by_its_manifest_without_a_suffix(convert):
    c = convert(package([("Manifest.xml", manifest("Product.3dxml")), ("Product.3dxml", PRODUCT)]), "model")
    assert c.report["source_format"] == "3dxml"


def counts_of(c):
    return table(c)["Reference3D"]


@pytest.mark.parametrize("members, target, references", [
    # Both spellings present: "Manifest.xml" is taken.
    ([("manifest.xml", manifest("b.3dxml")), ("Manifest.xml", manifest("a.3dxml")),
      ("a.3dxml", "<Model><Reference3D/></Model>"), ("b.3dxml", "<Model/>")], "a.3dxml", "1"),
    ([("_3DXML/Manifest.xml", manifest("a.3dxml")), ("a.3dxml", "<Model><Reference3D/><Reference3D/></Model>")],
     "a.3dxml", "2"),
    # A backslash is a folder separator; the folder entry is read when it exists...
    ([("Manifest.xml", manifest("sub\\part.3dxml")), ("sub/part.3dxml", "<M><Reference3D/></M>"),
      ("part.3dxml", "<M/>")], "sub/part.3dxml", "1"),
    # ...and the top-level entry of the last piece when it does not.
    ([("Manifest.xml", manifest("sub\\part.3dxml")), ("part.3dxml", "<M><Reference3D/><Reference3D/></M>")],
     "sub/part.3dxml", "2"),
    # A piece "." stays in the looked-up name.
    ([("Manifest.xml", manifest("./a.3dxml")), ("./a.3dxml", "<M><Reference3D/></M>"), ("a.3dxml", "<M/>")],
     "./a.3dxml", "1"),
    # Only the two exact prefix spellings are removed.
    ([("Manifest.xml", manifest("URN:3DXML:p.3dxml")), ("URN:3DXML:p.3dxml", "<M><Reference3D/></M>")],
     "URN:3DXML:p.3dxml", "1"),
    ([("Manifest.xml", manifest("urn:3dxml:p.3dxml")), ("p.3dxml", "<M><Reference3D/></M>")], "p.3dxml", "1"),
    # A Root of white space does not stop the search; text is trimmed.
    ([("Manifest.xml", "<Manifest><Root> \n\t</Root><Other><ROOT>\n  p.3dxml \n</ROOT></Other></Manifest>"),
      ("p.3dxml", "<M><Reference3D/></M>")], "p.3dxml", "1"),
    # The root element of the product document counts too.
    ([("Manifest.xml", manifest("p.3dxml")), ("p.3dxml", "<Reference3D><Reference3D/></Reference3D>")],
     "p.3dxml", "2"),
])
def test_manifest_and_root_target(convert, members, target, references):
    c = convert(package(members), "m.3dxml")
    assert table(c)["Root target"] == target
    assert counts_of(c) == references


@pytest.mark.parametrize("root_text", [
    "/Product.3dxml", "a//b.3dxml", "folder/", "../Product.3dxml", "a/../b.3dxml", "a\\..\\b.3dxml", "urn:3DXML:",
    "   ", "x" * 1025,
])
def test_unsafe_root_targets_are_refused(fails, root_text):
    members = [("Manifest.xml", manifest(root_text)), ("Product.3dxml", PRODUCT), ("b.3dxml", PRODUCT)]
    assert fails(package(members), "m.3dxml") == "invalid input: 3DXML manifest has no safe Root target"


def test_longest_root_target_is_accepted(convert):
    name = "x" * 1024
    c = convert(package([("Manifest.xml", manifest(name)), (name, "<M/>")]), "m.3dxml")
    assert table(c)["Root target"].replace(" ", "") == name


@pytest.mark.parametrize("members, message", [
    ([("MANIFEST.XML", manifest("p.3dxml")), ("p.3dxml", PRODUCT)], "invalid input: 3DXML package has no Manifest.xml"),
    ([("Manifest.xml", "<Manifest><Other>p.3dxml</Other></Manifest>")],
     "invalid input: 3DXML manifest has no safe Root target"),
    ([("Manifest.xml", manifest("p.3dxml"))], "ZIP error: entry not found: p.3dxml"),
    ([("Manifest.xml", manifest("p.3dxml")), ("p.3dxml", "<M><Unclosed>")],
     "invalid input: 3DXML product structure XML ended with unclosed elements"),
    ([("Manifest.xml", "<Manifest><Root>p.3dxml</Root>")], "invalid input: 3DXML manifest XML ended with unclosed elements"),
    ([("Manifest.xml", '<!DOCTYPE Manifest [<!ENTITY e SYSTEM "p.ent">]><Manifest><Root>&e;</Root></Manifest>'),
      ("p.3dxml", PRODUCT)], "invalid input: 3DXML manifest document type declarations are not supported"),
])
def test_package_refusals(fails, members, message):
    assert message in fails(package(members), "m.3dxml")


def test_only_the_second_read_error_is_reported(fails):
    # The folder entry is over the entry budget; the fallback entry does not exist.
    members = [("Manifest.xml", manifest("sub/p.3dxml")), ("sub/p.3dxml", "<M>" + "x" * 5000 + "</M>")]
    assert fails(package(members), "m.3dxml", max_zip_entry_bytes=4096) == "ZIP error: entry not found: p.3dxml"


def test_entry_budget_applies_to_the_root_document(fails):
    members = [("Manifest.xml", manifest("p.3dxml")), ("p.3dxml", "<M>" + "x" * 5000 + "</M>")]
    message = fails(package(members, zipfile.ZIP_STORED), "m.3dxml", max_zip_entry_bytes=4096)
    assert message == "safety limit exceeded: ZIP entry p.3dxml is 5007 bytes; maximum is 4096 bytes"


def test_event_option_does_not_lower_the_budgets(convert):
    c = convert(package([("Manifest.xml", manifest("p.3dxml")), ("p.3dxml", PRODUCT)]), "m.3dxml", max_xml_events=3)
    assert table(c)["Reference3D"] == "3"


def test_input_size_cap_is_inclusive(convert, fails):
    data = package([("Manifest.xml", manifest("p.3dxml")), ("p.3dxml", PRODUCT)])
    assert convert(data, "m.3dxml", max_input_bytes=len(data)).report["source_format"] == "3dxml"
    # The driver's own length test comes first; the converter's is the same rule (tests/cpp).
    assert fails(data, "m.3dxml", max_input_bytes=len(data) - 1) == (
        f"safety limit exceeded: input is {len(data)} bytes; maximum is {len(data) - 1} bytes")


def test_compound_file_is_refused(fails):
    data = bytes([0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1]) + b"\x00" * 600
    assert fails(data, "m.3dxml") == ("unsupported input: encrypted or legacy binary Office documents are unsupported; "
                                      "access controls are not bypassed")
