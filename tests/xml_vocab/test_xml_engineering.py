"""PLMXML, STEP-XML and IPC-2581 summaries: count rows, root and namespace tests, the shown
attribute values and their cuts, detection by content and what never reaches a page."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

PLM = "http://www.plmxml.org/Schemas/PLMXMLSchema"
STEP = "urn:iso.org:standard:10303:part(28):version(2):xmlschema:common"
IPC = "http://webstds.ipc.org/2581"
ELLIPSIS = "\u2026"


def squeezed(rows):
    """Rows whose wrapped cells lose the spaces the line breaks put in."""
    return [[cell.replace(" ", "") for cell in row] for row in rows]


# ---- PLMXML --------------------------------------------------------------------------------

PLM_DOC = (f'<PLMXML xmlns="{PLM}" xmlns:p="{PLM}" schemaVersion="6" author="Secret Author">'
           '<ProductDef id="id-secret"><InstanceGraph><Part id="p1" name="Bracket"/><Structure/>'
           '<Instance partRef="#p1"/><Instance/><p:Part/><productdef/><PRODUCTDEF/><ProductDefinition/>'
           '<Representation location="http://cad.example/bracket.xmt_txt"><Geometry/><Geometry/>'
           '</Representation><ConstructionGeometry/><Attribute name="mass" value="4242.5"/>'
           '<ExternalReference location="file:///secret/path.jt"/><ExternalData/><ExternalData/>'
           '</InstanceGraph></ProductDef></PLMXML>')


def test_plmxml_rows_and_stamp(convert):
    c = convert(PLM_DOC, "a.plmxml")
    assert c.report["source_format"] == "plmxml"
    assert c.rows("Detail", 3) == [["Document", "PLMXML", "schemaVersion=6 units=metres"],
                                   ["Product structure", "3", "parts=2 structures=1 instances=2"],
                                   ["Representations", "1", "geometry=2 constructionGeometry=1"],
                                   ["Metadata", "1", "externalReferences=3"]]
    assert c.warnings == [
        "PLMXML product/assembly structure and representation counts are shown; IDs, attribute values, URLs and "
        "external reference payloads are omitted or redacted",
        "PLMXML geometry, XT/Parasolid files, tessellation, formulas, signatures and network resources are never "
        "opened or evaluated"]
    page = c.joined()
    assert "PLMXML product structure" in c.texts()
    assert ("PLMXML product and assembly metadata are rendered as bounded inert rows; referenced CAD geometry and "
            "external resources are not opened") in page
    for secret in ("Secret Author", "id-secret", "Bracket", "4242.5", "cad.example", "secret/path", "#p1"):
        assert secret not in page


@pytest.mark.parametrize("root, detail", [
    (f'<PLMXML xmlns="{PLM.upper()}"/>', "schemaVersion=- units=metres"),
    (f'<plmxml xmlns="{PLM}" schemaVersion=""/>', "schemaVersion=- units=metres"),
    (f'<x:PLMXML xmlns:x="{PLM}" xmlns:v="urn:v" v:SCHEMAVERSION="7.0"/>', "schemaVersion=7.0 units=metres"),
])
def test_plmxml_version_and_namespace_forms(convert, root, detail):
    rows = convert(root, "a.plmxml").rows("Detail", 3)
    assert rows[0] == ["Document", "PLMXML", detail]
    assert [row[1] for row in rows[1:]] == ["0", "0", "0"]


def test_plmxml_long_version_is_cut_twice(convert):
    rows = convert(f'<PLMXML xmlns="{PLM}" schemaVersion="{"v" * 600}"/>', "a.plmxml").rows("Detail", 3)
    assert squeezed(rows)[0][2] == "schemaVersion=" + "v" * 498 + ELLIPSIS


@pytest.mark.parametrize("doc, message", [
    ("<PLMXML/>", "invalid input: PLMXML root uses an unsupported namespace"),
    ('<PLMXML xmlns="http://www.plmxml.org/Schemas/PLMXMLSchema/"/>',
     "invalid input: PLMXML root uses an unsupported namespace"),
    (f'<PLMXMLDoc xmlns="{PLM}"/>', "invalid input: PLMXML document must have a PLMXML root"),
    (f'<!DOCTYPE PLMXML [<!ENTITY e SYSTEM "e.ent">]><PLMXML xmlns="{PLM}"/>',
     "invalid input: PLMXML document type declarations are not supported"),
])
def test_plmxml_refusals(fails, doc, message):
    assert fails(doc, "a.plmxml") == message


def test_plmxml_event_budget_applies(fails):
    assert fails(PLM_DOC, "a.plmxml", max_xml_events=5) == "safety limit exceeded: PLMXML exceeds 5 XML events"


# ---- STEP-XML ------------------------------------------------------------------------------

STEP_DOC = (f'<ex:iso_10303_28 xmlns:ex="{STEP}" xmlns="urn:oid:1.0.10303.214" version="2.0">'
            '<ex:uos id="uos_secret"><Product id="i1"><Name>Secret Gear</Name></Product><PRODUCT/>'
            '<Product_definition/><Product_definition_formation/><Product_definition_formation/>'
            '<Next_assembly_usage_occurrence/><Assembly_component/><Assembly_component/>'
            '<Product_definition_relationship/><Component_occurrence/><Component_occurrence/>'
            '<Component_occurrence/><Shape_representation/><Representation/><Geometric_representation_item/>'
            '<Advanced_brep_shape_representation/><Manifold_surface_shape_representation/>'
            '<Cartesian_point><Coordinates>12.5 99.25 3</Coordinates></Cartesian_point><Cartesian_point/>'
            '<Direction/><Property_definition/><Property_definition_representation/>'
            '<External_reference>http://parts.example/secret.stp</External_reference><Document_file/>'
            '</ex:uos></ex:iso_10303_28>')


def test_stepxml_rows_and_stamp(convert):
    c = convert(STEP_DOC, "a.stpx")
    assert c.report["source_format"] == "stepxml"
    assert c.rows("Detail", 3) == [["Document", "STEP-XML", "version=2.0 units/context=not evaluated"],
                                   ["Products", "2", "product_definitions=1 formations=2"],
                                   ["Assembly", "3", "occurrences=3 relationships=4"],
                                   ["Geometry", "2", "items=3 points=2 directions=1"],
                                   ["Properties", "2", "externalReferences=2"]]
    assert c.warnings == [
        "STEP-XML product, assembly, representation and geometry counts are shown; entity IDs, attribute values, "
        "URLs and external references are omitted or redacted",
        "EXPRESS/schema validation, external schema fetches, CAD geometry resolution, formulas and network "
        "operations never run"]
    page = c.joined()
    assert "STEP-XML product data" in c.texts()
    assert ("STEP-XML entity metadata is rendered as bounded inert rows; EXPRESS rules, external schemas and "
            "referenced geometry are not evaluated") in page
    for secret in ("uos_secret", "Secret Gear", "12.5", "parts.example"):
        assert secret not in page


@pytest.mark.parametrize("doc, version", [
    ('<ISO_10303_28 xmlns="URN:ISO.ORG:STANDARD:10303:PART(28):VERSION(2):XMLSCHEMA:COMMON"/>', "-"),
    (f'<my_iso_10303_28_doc xmlns="{STEP}" version=""/>', "-"),
    (f'<iso_10303_28 xmlns="{STEP}" xmlns:a="urn:a" a:Version="1.9"/>', "1.9"),
])
def test_stepxml_root_forms(convert, doc, version):
    rows = convert(doc, "a.stpx").rows("Detail", 3)
    assert rows[0][2] == f"version={version} units/context=not evaluated"


def test_stepxml_long_version_is_cut_twice(convert):
    rows = convert(f'<iso_10303_28 xmlns="{STEP}" version="{"v" * 600}"/>', "a.stpx").rows("Detail", 3)
    assert squeezed(rows)[0][2] == "version=" + "v" * 504 + ELLIPSIS


@pytest.mark.parametrize("doc, message", [
    ("<iso_10303_28/>", "invalid input: STEP-XML root uses an unsupported namespace"),
    ('<iso_10303_28 xmlns="urn:oid:1.0.10303.28.2.1.1"/>', "invalid input: STEP-XML root uses an unsupported namespace"),
    ('<iso_10303_28 xmlns="http://www.w3.org/2001/XMLSchema"/>',
     "invalid input: STEP-XML root uses an unsupported namespace"),
    (f'<iso_10303_21 xmlns="{STEP}"/>', "invalid input: STEP-XML document must have an iso_10303_28 root"),
])
def test_stepxml_refusals(fails, doc, message):
    assert fails(doc, "a.stpx") == message


# ---- IPC-2581 ------------------------------------------------------------------------------

IPC_DOC = (f'<IPC-2581 xmlns="{IPC}" revision="C" version="1.0" xmlns:v="urn:v" v:secret="x">'
           '<Content roleRef="Owner"><FunctionMode mode="USERDEF"/></Content><LogisticHeader><Person name="Jane Q"/>'
           '</LogisticHeader><HistoryRecord/><HistoryRec number="1"/><Bom><BomItem OEMDesignNumberRef="R1-SECRET"/>'
           '<BomItem/><bomitem/></Bom><Ecad><CadData><Layer name="TOP"/><LAYER/><Stackup/><Step><Package/>'
           '<PadstackDef/><Component refDes="U1"/><LogicalNet/><Net/><NetList/><PhyNetGroup/>'
           '<LayerFeature><Set><Features><Feature/></Features></Set></LayerFeature><Route/></Step>'
           '<Board/></CadData></Ecad><Avl><AvlItem/></Avl></IPC-2581>')

IPC_METRICS = ["Revision", "Version", "Content sections", "Logistic headers", "History records", "BOM items",
               "ECAD sections", "AVL items", "Boards", "Layers", "Components", "Nets", "Routes", "Padstacks",
               "Packages", "Stackups", "Features"]


def test_ipc2581_rows_and_stamp(convert):
    c = convert(IPC_DOC, "board.cvg")
    assert c.report["source_format"] == "ipc2581"
    assert c.rows("Value", 2) == [list(r) for r in zip(IPC_METRICS, [
        "C", "1.0", "1", "1", "1", "3", "1", "1", "1", "2", "1", "1", "1", "1", "1", "1", "1"])]
    assert c.warnings == [
        "IPC-2581 coordinates, stackup/material values, component attributes, tool paths, inspection values, "
        "external references and binary attachments are not rendered",
        "No manufacturing, assembly, inspection, network or file operation is executed"]
    page = c.joined()
    assert "IPC-2581 PCB exchange" in c.texts()
    assert ("IPC-2581 XML structure is rendered as bounded inert metadata; board geometry and manufacturing "
            "payloads are not executed") in page
    for secret in ("Jane Q", "R1-SECRET", "U1", "TOP", "USERDEF"):
        assert secret not in page


def test_ipc2581_value_column_is_right_aligned(convert):
    import xml.etree.ElementTree as ET
    page = convert(IPC_DOC, "board.cvg").pages[0]
    cells = [t for t in ET.fromstring(page).iter("{http://www.w3.org/2000/svg}text")
             if t.get("data-semantic-role") == "table-cell"]
    anchors = [t.get("text-anchor") for t in cells]
    assert anchors[0::2] == ["start"] * 17 and anchors[1::2] == ["end"] * 17


@pytest.mark.parametrize("doc, revision, version", [
    ('<ipc-2581/>', "unspecified", "unspecified"),
    ('<p:IPC-2581 xmlns:p="urn:elsewhere" p:revision="B" Version="2"/>', "unspecified", "unspecified"),
    ('<IPC-2581 revision="" version="1.1"/>', "", "1.1"),
])
def test_ipc2581_attribute_forms(convert, doc, revision, version):
    rows = convert(doc, "board.cvg").rows("Value", 2)
    assert rows[0] == ["Revision", revision] and rows[1] == ["Version", version]
    assert [row[1] for row in rows[2:]] == ["0"] * 15


def test_ipc2581_long_revision_is_shown_whole(convert):
    rows = convert(f'<IPC-2581 revision="{"r" * 2000}"/>', "board.cvg").rows("Value", 2)
    assert squeezed(rows)[0] == ["Revision", "r" * 2000]


@pytest.mark.parametrize("doc, message", [
    ("<IPC-2581X/>", "invalid input: IPC-2581 root must be <IPC-2581>"),
    ("<IPC2581/>", "invalid input: IPC-2581 root must be <IPC-2581>"),
    ('<IPC-2581 revision="C"><Ecad>', "invalid input: IPC-2581 XML ended with unclosed elements"),
])
def test_ipc2581_refusals(fails, doc, message):
    assert fails(doc, "board.cvg") == message


# ---- detection by content ------------------------------------------------------------------

@pytest.mark.parametrize("doc, expected", [
    (PLM_DOC, "plmxml"),
    (f'<?xml version="1.0"?>\n<PlmXml xmlns="{PLM.upper()}" schemaVersion="6"/>', "plmxml"),
    (STEP_DOC.replace("<Product_definition/>", "<Cartesian_point/>"), "stepxml"),
    (IPC_DOC, "ipc2581"),
    (f'<ns:IPC-2581 xmlns:ns="{IPC}" revision="B"/>', "ipc2581"),
])
def test_detected_by_content(convert, doc, expected):
    assert convert(doc, "data.xml").report["source_format"] == expected


@pytest.mark.parametrize("doc, not_expected", [
    ('<PLMXML xmlns="urn:other" schemaVersion="6"><ProductDef/></PLMXML>', "plmxml"),
    (f'<iso_10303_28 xmlns="{STEP}"><uos><Product/></uos></iso_10303_28>', "stepxml"),
    ('<board><note>exported as IPC-2581 rev C</note></board>', "ipc2581"),
])
def test_not_detected_without_the_markers(convert, doc, not_expected):
    assert convert(doc, "data.xml").report["source_format"] != not_expected
