"""CDA, CML, TMX, TBX and SBML summaries: counts, the values they may show and their errors."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

DASH = "\u2014"


def summary(c):
    return c.rows("Detail", 3)


def test_cda_shows_structure_only(convert):
    c = convert('<ClinicalDocument xmlns="urn:hl7-org:v3"><templateId root="2.16"/><recordTarget><patientRole>'
                '<patient><name><given>Alice</given></name><birthTime value="19700101"/></patient></patientRole>'
                '</recordTarget><author/><component><structuredBody><component><Section><text>Secret note</text>'
                '<entry><observation/></entry><table/></Section></component><component><section><text>x</text>'
                '<entry><observation/></entry></section></component></structuredBody></component>'
                '</ClinicalDocument>', "c.xml")
    assert c.report["source_format"] == "cda"
    rows = summary(c)
    rows[0][1] = rows[0][1].replace(" ", "")  # the narrow column wraps the name mid-word
    assert rows == [["Document", "ClinicalDocument", "sections=2 templates=1"],
                    ["Clinical entries", "2", "observations=2 acts=0 organizers=0"],
                    ["Care context", "0", "procedures=0 authors=1 participants=0 entities=0"],
                    ["Narrative", "3", "narrative values omitted"]]
    for secret in ("Alice", "19700101", "Secret note"):
        assert secret not in c.joined()


def test_cml_molecules(convert):
    c = convert('<cml xmlns="http://www.xml-cml.org/schema"><molecule title="water"><atomArray>'
                '<atom elementType="O" x3="1.0"/><atom elementType="H"/><atom elementType="H"/></atomArray>'
                '<bondArray><bond/><bond/></bondArray><molecule id="m1"><atom/></molecule></molecule>'
                '<molecule/><property><scalar>1.5</scalar></property></cml>', "m.cml")
    assert c.report["source_format"] == "cml"
    assert summary(c) == [["Molecule", "water", "atoms=4 bonds=2"], ["Molecule", "m1", "atoms=1 bonds=0"],
                          ["Molecule", "[unnamed molecule]", "atoms=0 bonds=0"],
                          ["Document", "CML", "molecules=3 reactions=0 spectra=0"],
                          ["Atoms/bonds", "4/2", "coordinates and bond payloads omitted"],
                          ["Elements", "H=2 O=1", "elementType counts"],
                          ["Properties", "1", "values/dictionaries omitted"]]


MOLECULE = ('<molecule{ns} id="m1"><atomArray><atom id="a1" elementType="C"/><atom id="a2" elementType="O"/>'
            '</atomArray><bondArray><bond atomRefs2="a1 a2" order="2"/></bondArray></molecule>')


CML2 = ' xmlns="http://www.xml-cml.org/schema/cml2/core"'


@pytest.mark.parametrize("ns, name", [(' xmlns="http://www.xml-cml.org/schema"', "m.cml"), ("", "m.cml"),
                                      (' xmlns:cml="urn:other"', "m.cml"), (CML2, "m.cml"),
                                      # Found by content alone: a molecule root in either CML namespace.
                                      (' xmlns="http://www.xml-cml.org/schema"', "m.xml"), (CML2, "m.xml")])
def test_cml_molecule_root_reads_as_a_cml_root_holding_it(convert, ns, name):
    c = convert(MOLECULE.format(ns=ns), name)
    assert c.report["source_format"] == "cml"
    rows = summary(c)
    assert rows == [["Molecule", "m1", "atoms=2 bonds=1"], ["Document", "CML", "molecules=1 reactions=0 spectra=0"],
                    ["Atoms/bonds", "2/1", "coordinates and bond payloads omitted"],
                    ["Elements", "C=1 O=1", "elementType counts"], ["Properties", "0", "values/dictionaries omitted"]]
    for root_ns in (' xmlns="http://www.xml-cml.org/schema"', CML2):
        wrapped = convert(f"<cml{root_ns}>" + MOLECULE.format(ns="") + "</cml>", "w.cml")
        assert summary(wrapped) == rows


@pytest.mark.parametrize("text, message", [
    ('<molecule xmlns="urn:not-cml"/>', "CML namespace is missing or unsupported"),
    ("<cml/>", "CML namespace is missing or unsupported"),
    ('<molecule xmlns="http://www.xml-cml.org/schema/cml3/core"/>', "CML namespace is missing or unsupported"),
    ('<chem xmlns="http://www.xml-cml.org/schema"/>', "CML root must be <cml>"),
])
def test_cml_root_refusals(fails, text, message):
    assert fails(text, "m.cml") == "invalid input: " + message


def test_tmx_languages(convert):
    tus = "".join(f'<tu><tuv xml:lang="l{i:02d}"><seg>secret {i}</seg></tuv></tu>' for i in range(18))
    c = convert(f'<tmx version="1.4"><header srclang="en" creationtool="T"/><body>{tus}'
                '<tu><tuv lang="en-US"><seg>a</seg></tuv><tuv xml:lang="en-us"/></tu></body></tmx>', "t.tmx")
    assert c.report["source_format"] == "tmx"
    rows = summary(c)
    assert rows[0] == ["Document", "TMX", "version=1.4"]
    assert rows[1] == ["Translation units", "19", "variants=20 segments=19"]
    assert rows[2][:2] == ["Languages", "20"]
    assert rows[2][2].startswith("en-US, en-us, l00, ") and rows[2][2].endswith("l13, +4 more")
    assert rows[3] == ["Metadata", "headers=1 bodies=1", "notes=0 properties=0"]
    assert "secret" not in c.joined()


def test_tmx_requires_a_version(fails):
    assert fails("<tmx><body/></tmx>", "t.tmx") == "invalid input: TMX root must declare a version"


def test_tbx_dialect_and_languages(convert):
    c = convert('<tbx type="TBX-Basic" xmlns="urn:iso:std:iso:30042:ed-2"><text><body><termEntry><langSet '
                'xml:lang="de"><tig><term>Haus</term></tig></langSet><langSet xml:lang="en"><termSec><term>house'
                '</term></termSec><descrip>d</descrip></langSet></termEntry></body></text></tbx>', "t.tbx")
    assert c.report["source_format"] == "tbx"
    assert summary(c) == [["Document", "tbx", "dialect=TBX-Basic"],
                          ["Terminology", "1", "terms=2 languageSets=2"], ["Languages", "2", "de, en"],
                          ["Metadata", "termItems=2 descriptions=1", "admin=0 notes=0 transactions=0 references=0"]]
    assert "Haus" not in c.joined()
    legacy = convert('<martif><text/></martif>', "old.tbx")
    assert summary(legacy)[0] == ["Document", "martif", "dialect=martif"]
    assert summary(legacy)[2] == ["Languages", "0", "none"]


def test_sbml_counts(convert):
    c = convert('<sbml xmlns="http://www.sbml.org/sbml/level3/version2/core" level="3" version="2"><model>'
                '<listOfCompartments><compartment id="c"/></listOfCompartments><listOfSpecies><species id="A"/>'
                '<species id="B"/></listOfSpecies><listOfReactions><reaction id="r"><kineticLaw/></reaction>'
                '</listOfReactions><listOfRules><rateRule/><assignmentRule/></listOfRules><notes/></model></sbml>',
                "m.sbml")
    assert c.report["source_format"] == "sbml"
    assert summary(c) == [["Model", "1", "level=3 version=2"], ["Network", "species=2", "compartments=1 reactions=1"],
                          ["Parameters", "0", "rules=2 events=0 units=0"],
                          ["Extensions", "0", "annotations=1 package values omitted"]]
    bare = convert('<sbml xmlns="http://www.sbml.org/sbml/level2"><model/></sbml>', "n.sbml")
    assert summary(bare)[0] == ["Model", "1", f"level={DASH} version={DASH}"]


def test_pvd_collection(convert, fails):
    c = convert('<?xml version="1.0"?><VTKFile type="Collection" version="0.1"><Collection>'
                '<DataSet timestep="0" group="" part="0" file="a_0.vtu"/>'
                '<DataSet timestep="1" part="1" file="https://data.example/b.vtu"/></Collection></VTKFile>', "s.pvd")
    assert c.report["source_format"] == "pvd"
    assert summary(c) == [["Collection", "2", "version=0.1 groups=1"],
                          ["Time", "2", "partitions=2 collectionNodes=1"],
                          ["Files", "2", "remoteRefs=1 targets unopened"]]
    assert "a_0.vtu" not in c.joined() and "data.example" not in c.joined()
    assert fails('<VTKFile type="UnstructuredGrid"><Collection/></VTKFile>', "s.pvd") == \
        "invalid input: PVD VTKFile type must be Collection"


def test_xdmf_counts(convert):
    c = convert('<?xml version="1.0"?><Xdmf Version="3.0"><Domain><Grid><Topology/><Geometry><DataItem>h5:/xy'
                '</DataItem></Geometry><Attribute><DataItem ItemType="Function" Function="$0*2"/></Attribute>'
                '<Time Value="0.5"/></Grid></Domain></Xdmf>', "m.xdmf")
    assert c.report["source_format"] == "xdmf"
    assert summary(c) == [["Model", "3.0", "domains=1 grids=1"], ["Mesh", "1", "geometries=1 attributes=1"],
                          ["Data", "2", "times=1 references=0"],
                          ["Functions", "1", "DataItem function expressions omitted"]]
    assert "$0*2" not in c.joined()


def test_wadl_counts(convert, fails):
    ns = "http://wadl.dev.java.net/2009/02"
    c = convert(f'<application xmlns="{ns}"><doc title="API"/><grammars><include href="s.xsd"/></grammars>'
                '<resources base="https://api.example/"><resource path="a"><method name="GET"><request><param '
                'name="q"/></request><response><representation mediaType="application/json"/></response></method>'
                '</resource></resources></application>', "a.wadl")
    assert c.report["source_format"] == "wadl"
    assert summary(c) == [["Resources", "1", "resourceTypes=0 methods=1"],
                          ["HTTP", "1", "responses=1 representations=1 params=1"],
                          ["Schemas", "1", "includes=1 links=0"], ["Documentation", "1", "titles and payloads omitted"]]
    assert "api.example" not in c.joined()


def test_b2mml_counts(convert):
    c = convert('<ProductionSchedule xmlns="http://www.mesa.org/xml/B2MML"><ID>secret-id</ID><ProductionRequest>'
                '<SegmentRequirement><EquipmentRequirement/><MaterialLot/></SegmentRequirement></ProductionRequest>'
                '<Equipment/><Person/><File>https://plant.example/x</File></ProductionSchedule>', "b.xml")
    assert c.report["source_format"] == "b2mml"
    assert summary(c) == [["Schedules", "0", "performances=0 requests=1 responses=0"],
                          ["Resources", "1", "materials=1 personnel=1"],
                          ["Process", "1", "products=0 capabilities=0 maintenance=0"],
                          ["Transactions", "0", "externalReferences=1"]]
    assert "secret-id" not in c.joined()


def test_gbxml_counts(convert):
    c = convert('<gbXML xmlns="http://www.gbxml.org/schema" version="6.01"><Campus><Location/><Building>'
                '<BuildingStorey/><Space/><Space/></Building><Surface><Opening/><RectangularGeometry/></Surface>'
                '</Campus><Construction/><Material/><Schedule/><DaySchedule/><Zone/></gbXML>', "g.xml")
    assert c.report["source_format"] == "gbxml"
    assert summary(c) == [["Model", "gbXML", "version=6.01"], ["Building", "1", "campuses=1 spaces=2 zones=1"],
                          ["Envelope", "1", "openings=1 shellGeometry=1"],
                          ["Materials", "1", "constructions=1 schedules=2"],
                          ["Systems", "1", "locations=1 occupants=0"]]


def test_xpdl_counts(convert, fails):
    c = convert('<Package xmlns="http://www.wfmc.org/2009/XPDL2.2"><PackageHeader><XPDLVersion>2.2</XPDLVersion>'
                '</PackageHeader><Pools><Pool><Lanes><Lane/></Lanes></Pool></Pools><WorkflowProcesses><WorkflowProcess>'
                '<Activities><Activity/><Activity/></Activities><Transitions><Transition/></Transitions>'
                '</WorkflowProcess></WorkflowProcesses></Package>', "p.xpdl")
    assert c.report["source_format"] == "xpdl"
    assert summary(c) == [["Package", "1", "version=\u2014"], ["Workflow", "1", "activities=2 transitions=1"],
                          ["Roles", "0", "pools=1 lanes=1"],
                          ["Integration", "0", "dataFields=0 connectors=0 externalRefs=0"]]


def test_saml_counts(convert, fails):
    md = "urn:oasis:names:tc:SAML:2.0:metadata"
    c = convert(f'<md:EntitiesDescriptor xmlns:md="{md}"><md:EntityDescriptor entityID="https://idp.example/x">'
                '<md:IDPSSODescriptor><md:KeyDescriptor><KeyInfo><X509Certificate>MIIC</X509Certificate></KeyInfo>'
                '</md:KeyDescriptor><md:SingleSignOnService Location="https://idp.example/sso"/></md:IDPSSODescriptor>'
                '</md:EntityDescriptor><md:EntityDescriptor><md:SPSSODescriptor/></md:EntityDescriptor>'
                '</md:EntitiesDescriptor>', "m.xml")
    assert c.report["source_format"] == "saml"
    assert summary(c) == [["Entities", "entities=2", "IdP=1 SP=1 roles=0"], ["Endpoints", "1", "keys=2 certificates=1"],
                          ["Attributes", "0", "organizations=0 contacts=0"],
                          ["Integrity", "0", "signatures and entity IDs omitted"]]
    assert "idp.example" not in c.joined() and "MIIC" not in c.joined()
    single = convert(f'<EntityDescriptor xmlns="{md}"/>', "s.xml")
    assert summary(single)[0][1] == "entities=1"


def test_xdp_packets_and_fields(convert):
    c = convert('<xdp:xdp xmlns:xdp="http://ns.adobe.com/xdp/"><template xmlns="http://www.xfa.org/schema/xfa-template/3.3/">'
                '<subform><field name="Name"><value><text>secret</text></value></field><field/><event><script>app.alert(1)'
                '</script></event></subform></template><datasets a="1"/><other/></xdp:xdp>', "f.xdp")
    assert c.report["source_format"] == "xdp"
    assert summary(c) == [["Packet", "template", "children=1 attributes=1"], ["Packet", "datasets", "children=0 attributes=1"],
                          ["Field", "Name", "template field name only"], ["Field", "[unnamed]", "template field name only"]]
    assert "secret" not in c.joined() and "alert" not in c.joined()
    assert "Scripts/calculations: 1" in c.texts()


@pytest.mark.parametrize("root, fmt, label", [("JDF", "jdf", "JDF job ticket"), ("XJDF", "xjdf", "XJDF job ticket")])
def test_jdf_variants(convert, root, fmt, label):
    c = convert(f'<{root} xmlns="http://www.CIP4.org/JDFSchema_2_0" Version="2.0" JobID="secret-job">'
                '<ResourcePool><Media/><RunList><FileSpec URL="https://files.example/a.pdf"/></RunList></ResourcePool>'
                f'<JDF Type="Product"/></{root}>', "ticket.xml")
    assert c.report["source_format"] == fmt
    assert c.texts()[0] == label
    rows = summary(c)
    assert rows[0] == ["Document", root, "version=2.0 status=-"]
    assert rows[2] == ["Resources", "3", "pools=1 links=0 devices=0 media=1"]
    assert rows[4] == ["References", "1", "URL/file links counted; targets not opened"]
    assert "secret-job" not in c.joined() and "files.example" not in c.joined()


def test_qif_counts(convert):
    c = convert('<QIFDocument xmlns="http://qifstandards.org/xsd/qif3" versionQIF="3.0.0"><Product/><Feature/>'
                '<MeasuredFeature><Measurement value="12.5031"/></MeasuredFeature>'
                '<ExternalFileReference URI="https://cad.example/part.step"/></QIFDocument>', "q.qif")
    assert c.report["source_format"] == "qif"
    assert summary(c) == [["Document", "QIF", "version=- namespace=qif"], ["Product", "1", "definitions=0 datums=0"],
                          ["Inspection", "0", "results=0 traceability=0"],
                          ["Measurements", "1", "features=2 characteristics=0"],
                          ["External files", "1", "references counted; payloads omitted"]]
    assert "12.5031" not in c.joined() and "cad.example" not in c.joined()


def test_onix_counts(convert):
    c = convert('<ONIXMessage xmlns="http://ns.editeur.org/onix/3.0/reference" release="3.0"><Header/><Product>'
                '<ProductIdentifier><IDValue>9780000000002</IDValue></ProductIdentifier><DescriptiveDetail>'
                '<TitleText>Secret Title</TitleText><Contributor/></DescriptiveDetail><ProductSupply><SupplyDetail>'
                '<Price><PriceAmount>9.99</PriceAmount></Price></SupplyDetail></ProductSupply></Product></ONIXMessage>',
                "o.xml")
    assert c.report["source_format"] == "onix"
    assert summary(c) == [["Message", "ONIXMessage", "release=3.0"],
                          ["Products", "1", "identifiers=1 publishingStatus=0"],
                          ["Description", "1", "collateral=0 textContent=1 contributors=1"],
                          ["Supply", "1", "prices=1 measures=0 languages=0"],
                          ["Resources", "0", "subjects=0 external payloads omitted"]]
    for secret in ("9780000000002", "Secret Title", "9.99"):
        assert secret not in c.joined()
