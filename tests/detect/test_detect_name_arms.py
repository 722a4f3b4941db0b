"""Named inputs whose extension is shared or generic reach their format id through the
content tests of their extension arm, each test in its place in the arm's order, through the
arm's own fall-back, or through the folder and exact-name rules that come before the arms."""

import io
import json
import struct
import zipfile

import pytest

from detect_cases import detected_format, detection_error, undetermined


def pretty(value):
    """JSON as editors and tools save it: two-space indent, one member per line."""
    return json.dumps(value, indent=2) + "\n"


def ids_of(cases):
    return [f"{case[0]}:{case[1]}" for case in cases]


def fresh_dir(tmp_path, label):
    """A directory of its own for one call, so that each call has an empty output folder."""
    path = tmp_path / label
    path.mkdir()
    return path


def data_of(cases, format_id):
    """The input of the first case of a table that expects `format_id`."""
    return next(case[2] for case in cases if case[0] == format_id)


# ---- builders of binary fixtures ---------------------------------------------------------

def dicom_file(sop_class_uid, transfer_syntax="1.2.840.10008.1.2.1"):
    """A DICOM file: 128-byte preamble, "DICM", the File Meta group in explicit-VR little
    endian, then a short data set with the SOP class and a patient name."""

    def uid(value):
        data = value.encode("ascii")
        return data + b"\0" if len(data) % 2 else data

    def short(group, element, vr, value):
        return struct.pack("<HH2sH", group, element, vr, len(value)) + value

    def long(group, element, vr, value):
        return struct.pack("<HH2sHI", group, element, vr, 0, len(value)) + value

    meta = b"".join([
        long(0x0002, 0x0001, b"OB", b"\x00\x01"),
        short(0x0002, 0x0002, b"UI", uid(sop_class_uid)),
        short(0x0002, 0x0003, b"UI", uid("1.2.826.0.1.3680043.8.498.1")),
        short(0x0002, 0x0010, b"UI", uid(transfer_syntax)),
        short(0x0002, 0x0012, b"UI", uid("1.2.826.0.1.3680043.8.498")),
    ])
    group_length = short(0x0002, 0x0000, b"UL", struct.pack("<I", len(meta)))
    data_set = short(0x0008, 0x0016, b"UI", uid(sop_class_uid)) + short(0x0010, 0x0010, b"PN", b"Doe^Jane")
    return b"\0" * 128 + b"DICM" + group_length + meta + data_set


def netcdf_classic(dims, global_attrs, variables, version=1):
    """A netCDF classic file (version 1) or 64-bit offset file (version 2). `variables`
    holds (name, dim indices, attributes, values as doubles); text attributes only."""

    def name(text):
        data = text.encode("ascii")
        return struct.pack(">I", len(data)) + data + b"\0" * (-len(data) % 4)

    def attr_list(attrs):
        if not attrs:
            return b"\0" * 8
        out = struct.pack(">II", 0x0C, len(attrs))
        for key, value in attrs:
            data = value.encode("ascii")
            out += name(key) + struct.pack(">II", 2, len(data)) + data + b"\0" * (-len(data) % 4)
        return out

    offset_format = ">I" if version == 1 else ">Q"
    header = b"CDF" + bytes([version]) + struct.pack(">I", 0)
    header += struct.pack(">II", 0x0A, len(dims)) + b"".join(name(n) + struct.pack(">I", size) for n, size in dims)
    header += attr_list(global_attrs)

    def var_list(begins):
        out = struct.pack(">II", 0x0B, len(variables))
        for (var_name, dim_ids, attrs, values), begin in zip(variables, begins):
            out += name(var_name) + struct.pack(">I", len(dim_ids))
            out += b"".join(struct.pack(">I", d) for d in dim_ids)
            out += attr_list(attrs) + struct.pack(">II", 6, 8 * len(values)) + struct.pack(offset_format, begin)
        return out

    start = len(header) + len(var_list([0] * len(variables)))
    begins, data, at = [], b"", start
    for _, _, _, values in variables:
        begins.append(at)
        chunk = struct.pack(f">{len(values)}d", *values)
        data += chunk
        at += len(chunk)
    return header + var_list(begins) + data


def hdf5_superblock_v2():
    """The head of an HDF5 file (what netCDF-4 writes): signature and a version 2 superblock."""
    body = b"\x89HDF\r\n\x1a\n" + bytes([2, 8, 8, 0]) + struct.pack("<QQQQ", 0, 0xFFFFFFFFFFFFFFFF, 2048, 48)
    return body + struct.pack("<I", 0) + b"\0" * (2048 - len(body) - 4)


def zip_bytes(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for entry_name, data in entries:
            archive.writestr(entry_name, data, compress_type=zipfile.ZIP_STORED if entry_name == "mimetype"
                             else zipfile.ZIP_DEFLATED)
    return buffer.getvalue()


def lcov_record(source, lines):
    """One LCOV section: a source file with `lines` executed lines."""
    body = [f"SF:{source}", "FN:1,main", "FNDA:1,main", "FNF:1", "FNH:1"]
    body += [f"DA:{n},{n % 3}" for n in range(1, lines + 1)]
    body += [f"LF:{lines}", f"LH:{lines * 2 // 3}", "end_of_record"]
    return "\n".join(body) + "\n"


# ---- the xml arm ------------------------------------------------------------------------

XML_DECL = '<?xml version="1.0" encoding="UTF-8"?>\n'

# One positive per rule of the arm, in the arm's order; every name avoids the name rules.
XML_ARM_CASES = [
    ("reqif", "requirements.reqif.xml", XML_DECL +
     '<REQ-IF xmlns="http://www.omg.org/spec/ReqIF/20110401/reqif.xsd">\n'
     '  <THE-HEADER><REQ-IF-HEADER IDENTIFIER="h1"><TITLE>Brakes</TITLE></REQ-IF-HEADER></THE-HEADER>\n'
     '  <CORE-CONTENT><REQ-IF-CONTENT/></CORE-CONTENT>\n</REQ-IF>\n'),
    ("ipc2581", "board.xml", XML_DECL +
     '<IPC-2581 revision="C" xmlns="http://webstds.ipc.org/2581" '
     'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
     '  <Content roleRef="Owner">\n    <FunctionMode mode="ASSEMBLY"/>\n  </Content>\n</IPC-2581>\n'),
    ("flat-opc", "letter.xml", '<?xml version="1.0" standalone="yes"?>\n'
     '<?mso-application progid="Word.Document"?>\n'
     '<pkg:package xmlns:pkg="http://schemas.microsoft.com/office/2006/xmlPackage">\n'
     '  <pkg:part pkg:name="/_rels/.rels" '
     'pkg:contentType="application/vnd.openxmlformats-package.relationships+xml">\n'
     '    <pkg:xmlData/>\n  </pkg:part>\n</pkg:package>\n'),
    ("fhir-xml", "patient.xml", XML_DECL +
     '<Patient xmlns="http://hl7.org/fhir">\n  <id value="example"/>\n'
     '  <name><family value="Chalmers"/><given value="Peter"/></name>\n</Patient>\n'),
    ("tmx", "memory.xml", XML_DECL +
     '<!DOCTYPE tmx SYSTEM "tmx14.dtd">\n<tmx version="1.4">\n'
     '  <header creationtool="demo" creationtoolversion="1" segtype="sentence" o-tmf="none" '
     'adminlang="en" srclang="en" datatype="plaintext"/>\n'
     '  <body><tu><tuv xml:lang="en"><seg>Hello</seg></tuv><tuv xml:lang="de"><seg>Hallo</seg></tuv></tu>'
     '</body>\n</tmx>\n'),
    ("tbx", "glossary.xml", XML_DECL +
     '<tbx type="TBX-Basic" style="dca" xml:lang="en" xmlns="urn:iso:std:iso:30042:ed-2">\n'
     '  <tbxHeader><fileDesc><sourceDesc><p>Terms</p></sourceDesc></fileDesc></tbxHeader>\n'
     '  <text><body><conceptEntry id="c1"/></body></text>\n</tbx>\n'),
    ("tbx", "legacy-glossary.xml", XML_DECL +
     '<martif type="TBX" xml:lang="en">\n  <martifHeader><fileDesc/></martifHeader>\n'
     '  <text><body><termEntry id="t1"/></body></text>\n</martif>\n'),
    ("gbxml", "building.xml", XML_DECL +
     '<gbXML xmlns="http://www.gbxml.org/schema" temperatureUnit="C" lengthUnit="Meters" '
     'areaUnit="SquareMeters" volumeUnit="CubicMeters" useSIUnitsForResults="true" version="0.37">\n'
     '  <Campus id="campus-1"><Building id="b1" buildingType="Office"/></Campus>\n</gbXML>\n'),
    ("oaipmh", "response.xml", XML_DECL +
     '<OAI-PMH xmlns="http://www.openarchives.org/OAI/2.0/" '
     'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
     'xsi:schemaLocation="http://www.openarchives.org/OAI/2.0/ http://www.openarchives.org/OAI/2.0/OAI-PMH.xsd">\n'
     '  <responseDate>2002-02-08T08:55:46Z</responseDate>\n'
     '  <request verb="Identify">http://memory.loc.gov/cgi-bin/oai</request>\n</OAI-PMH>\n'),
    ("onix", "catalogue.xml", XML_DECL +
     '<ONIXMessage release="3.0" xmlns="http://ns.editeur.org/onix/3.0/reference">\n'
     '  <Header><Sender><SenderName>Example Books</SenderName></Sender></Header>\n</ONIXMessage>\n'),
    ("xpdl", "process.xml", XML_DECL +
     '<Package xmlns="http://www.wfmc.org/2008/XPDL2.1" Id="order" Name="Order handling">\n'
     '  <PackageHeader><XPDLVersion>2.1</XPDLVersion></PackageHeader>\n</Package>\n'),
    ("cda", "discharge.xml", XML_DECL +
     '<ClinicalDocument xmlns="urn:hl7-org:v3" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
     '  <realmCode code="US"/>\n  <typeId root="2.16.840.1.113883.1.3" extension="POCD_HD000040"/>\n'
     '</ClinicalDocument>\n'),
    ("iso20022", "payments.xml", XML_DECL +
     '<Document xmlns="urn:iso:std:iso:20022:tech:xsd:pain.001.001.03">\n'
     '  <CstmrCdtTrfInitn><GrpHdr><MsgId>MSG-1</MsgId></GrpHdr></CstmrCdtTrfInitn>\n</Document>\n'),
    ("sbml", "model.xml", XML_DECL +
     '<sbml xmlns="http://www.sbml.org/sbml/level3/version2/core" level="3" version="2">\n'
     '  <model id="glycolysis"><listOfSpecies/></model>\n</sbml>\n'),
    ("cellml", "hodgkin.xml", XML_DECL +
     '<model xmlns="http://www.cellml.org/cellml/2.0#" name="hodgkin_huxley">\n'
     '  <component name="membrane"/>\n</model>\n'),
    ("ocel-xml", "orders-log.xml", XML_DECL +
     '<log>\n  <object-types><object-type name="order"><attributes/></object-type></object-types>\n'
     '  <event-types><event-type name="place order"><attributes/></event-type></event-types>\n'
     '  <objects/>\n  <events/>\n</log>\n'),
    ("sedml", "simulation.xml", XML_DECL +
     '<sedML xmlns="http://sed-ml.org/sed-ml/level1/version3" level="1" version="3">\n'
     '  <listOfSimulations/>\n</sedML>\n'),
    ("sbgnml", "pathway.xml", XML_DECL +
     '<map xmlns="http://sbgn.org/libsbgn/0.3" language="process description">\n'
     '  <glyph class="macromolecule" id="g1"><label text="MAPK"/></glyph>\n</map>\n'),
    ("xdmf", "mesh.xml", '<?xml version="1.0" ?>\n<!DOCTYPE Xdmf SYSTEM "Xdmf.dtd" []>\n'
     '<Xdmf Version="3.0" xmlns:xi="http://www.w3.org/2001/XInclude">\n'
     '  <Domain><Grid Name="mesh" GridType="Uniform"/></Domain>\n</Xdmf>\n'),
    ("pvd", "series.xml", '<?xml version="1.0"?>\n'
     '<VTKFile type="Collection" version="0.1" byte_order="LittleEndian">\n  <Collection>\n'
     '    <DataSet timestep="0" group="" part="0" file="out_0.vtu"/>\n  </Collection>\n</VTKFile>\n'),
    ("abiword", "essay.xml", XML_DECL +
     '<!DOCTYPE abiword PUBLIC "-//ABISOURCE//DTD AWML 1.0 Strict//EN" "http://www.abisource.com/awml.dtd">\n'
     '<abiword template="false" xmlns="http://www.abisource.com/awml.dtd" version="3.0.4" fileformat="1.1">\n'
     '  <section><p>Hello</p></section>\n</abiword>\n'),
    ("neuroml", "channel.xml", XML_DECL +
     '<neuroml xmlns="http://www.neuroml.org/schema/neuroml2" id="NML2_SimpleIonChannel">\n'
     '  <ionChannelHH id="na" conductance="10pS" species="na"/>\n</neuroml>\n'),
    ("biopax", "pathway-data.xml", XML_DECL +
     '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" '
     'xmlns:bp="http://www.biopax.org/release/biopax-level3.owl#">\n'
     '  <bp:Pathway rdf:ID="p1"><bp:displayName>Glycolysis</bp:displayName></bp:Pathway>\n</rdf:RDF>\n'),
    ("xsd", "order-schema.xml", XML_DECL +
     '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" elementFormDefault="qualified">\n'
     '  <xs:element name="order" type="xs:string"/>\n</xs:schema>\n'),
    ("xslt", "to-html.xml", XML_DECL +
     '<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">\n'
     '  <xsl:template match="/"><html/></xsl:template>\n</xsl:stylesheet>\n'),
    ("xsl-fo", "print.xml", XML_DECL +
     '<fo:root xmlns:fo="http://www.w3.org/1999/XSL/Format">\n'
     '  <fo:layout-master-set><fo:simple-page-master master-name="A4"/></fo:layout-master-set>\n</fo:root>\n'),
    ("xproc", "pipeline.xml", XML_DECL +
     '<p:declare-step xmlns:p="http://www.w3.org/ns/xproc" version="3.0">\n'
     '  <p:input port="source"/>\n  <p:identity/>\n</p:declare-step>\n'),
    ("wadl", "service.xml", XML_DECL +
     '<application xmlns="http://wadl.dev.java.net/2009/02">\n'
     '  <resources base="http://example.com/api/"><resource path="items"/></resources>\n</application>\n'),
    ("opensearch", "search.xml", XML_DECL +
     '<OpenSearchDescription xmlns="http://a9.com/-/spec/opensearch/1.1/">\n'
     '  <ShortName>Web Search</ShortName>\n'
     '  <Url type="text/html" template="http://example.com/?q={searchTerms}"/>\n</OpenSearchDescription>\n'),
    ("saml", "idp-metadata.xml", XML_DECL +
     '<md:EntityDescriptor xmlns:md="urn:oasis:names:tc:SAML:2.0:metadata" '
     'entityID="https://idp.example.org/saml">\n'
     '  <md:IDPSSODescriptor protocolSupportEnumeration="urn:oasis:names:tc:SAML:2.0:protocol"/>\n'
     '</md:EntityDescriptor>\n'),
    ("xacml", "access.xml", XML_DECL +
     '<Policy xmlns="urn:oasis:names:tc:xacml:3.0:core:schema:wd-17" PolicyId="urn:example:policy:1" '
     'RuleCombiningAlgId="urn:oasis:names:tc:xacml:3.0:rule-combining-algorithm:deny-overrides" Version="1.0">\n'
     '  <Target/>\n</Policy>\n'),
    ("cyclonedx", "sbom.xml", XML_DECL +
     '<bom xmlns="http://cyclonedx.org/schema/bom/1.5" '
     'serialNumber="urn:uuid:3e671687-395b-41f5-a30f-a58921a69b79" version="1">\n'
     '  <metadata><timestamp>2024-01-01T00:00:00Z</timestamp></metadata>\n'
     '  <components><component type="library"><name>zlib</name></component></components>\n</bom>\n'),
    ("projectxml", "schedule.xml", XML_DECL +
     '<Project xmlns="http://schemas.microsoft.com/project">\n  <SaveVersion>14</SaveVersion>\n'
     '  <Name>Office move</Name>\n  <Tasks/>\n</Project>\n'),
    ("junit", "results.xml", XML_DECL +
     '<testsuites name="pytest" tests="2" failures="0">\n'
     '  <testsuite name="pytest" tests="2" errors="0" failures="0" skipped="0" time="0.1">\n'
     '    <testcase classname="test_app" name="test_one" time="0.05"/>\n  </testsuite>\n</testsuites>\n'),
    ("coverage", "cov.xml", '<?xml version="1.0" ?>\n'
     '<coverage version="7.3.2" timestamp="1700000000000" lines-valid="10" lines-covered="8" '
     'line-rate="0.8" branches-covered="0" branches-valid="0" branch-rate="0" complexity="0">\n'
     '\t<sources>\n\t\t<source>/src</source>\n\t</sources>\n\t<packages>\n'
     '\t\t<package name="app" line-rate="0.8" branch-rate="0" complexity="0"/>\n\t</packages>\n</coverage>\n'),
    ("coverage", "jacoco-report.xml", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
     '<!DOCTYPE report PUBLIC "-//JACOCO//DTD Report 1.1//EN" "report.dtd">'
     '<report name="demo"><sessioninfo id="host-1" start="1700000000000" dump="1700000001000"/>'
     '<package name="org/example"><class name="org/example/App"/></package></report>'),
]

# The arm has no "otherwise": what no rule claims is sniffed by content from scratch.
XML_FALLBACK_CASES = [
    ("xml", "catalog.xml", XML_DECL + '<catalog>\n  <book id="bk101"><title>XML Guide</title></book>\n</catalog>\n'),
    ("gpx", "track.xml", XML_DECL +
     '<gpx version="1.1" creator="demo" xmlns="http://www.topografix.com/GPX/1/1">\n'
     '  <trk><name>Run</name><trkseg><trkpt lat="47.6" lon="-122.3"/></trkseg></trk>\n</gpx>\n'),
]


@pytest.mark.parametrize("format_id,name,data", XML_ARM_CASES + XML_FALLBACK_CASES,
                         ids=ids_of(XML_ARM_CASES + XML_FALLBACK_CASES))
def test_xml_arm(tmp_path, format_id, name, data):
    assert detected_format(tmp_path, data, name=name) == format_id


def test_reqif_name_comes_before_every_xml_content_test(tmp_path):
    # The head of an IPC-2581 board, which the first content test would claim.
    board = data_of(XML_ARM_CASES, "ipc2581")
    assert detected_format(fresh_dir(tmp_path, "named"), board, name="board.reqif.xml") == "reqif"
    assert detected_format(fresh_dir(tmp_path, "plain"), board, name="board.xml") == "ipc2581"


# The arm's tests run before content sniffing, whose early rows take these heads for
# OpenSCAD source: they hold "translate(" or "rotate(" and a ';'.
XML_ARM_AHEAD_OF_CONTENT_CASES = [
    ("xslt", "names.xml", XML_DECL +
     '<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">\n'
     '  <xsl:template match="name">\n'
     "    <b><xsl:value-of select=\"translate(., 'abc', 'ABC')\"/>&#160;</b>\n"
     '  </xsl:template>\n</xsl:stylesheet>\n'),
    ("xsl-fo", "badge.xml", XML_DECL +
     '<fo:root xmlns:fo="http://www.w3.org/1999/XSL/Format">\n'
     '  <fo:layout-master-set><fo:simple-page-master master-name="A4"/></fo:layout-master-set>\n'
     '  <fo:page-sequence master-reference="A4"><fo:flow flow-name="xsl-region-body"><fo:block>'
     '<fo:instream-foreign-object><svg xmlns="http://www.w3.org/2000/svg" width="20" height="20">'
     '<rect width="10" height="10" transform="rotate(45)" style="fill:red;"/></svg>'
     '</fo:instream-foreign-object></fo:block></fo:flow></fo:page-sequence>\n</fo:root>\n'),
]


@pytest.mark.parametrize("format_id,name,data", XML_ARM_AHEAD_OF_CONTENT_CASES,
                         ids=ids_of(XML_ARM_AHEAD_OF_CONTENT_CASES))
def test_xml_arm_decides_before_content_sniffing(tmp_path, format_id, name, data):
    assert detected_format(tmp_path, data, name=name) == format_id


# ---- the json arm -----------------------------------------------------------------------

JSON_ARM_CASES = [
    ("postman", "api-collection.json", pretty({
        "info": {"_postman_id": "7f1c2a5e-3b1d-4c9e-9a77-0d2b6f1e8a10", "name": "Demo API",
                 "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
        "item": [{"name": "List users", "request": {"method": "GET", "header": [],
                                                     "url": {"raw": "https://api.example.com/users"}}}]})),
    ("kubernetes", "deployment.json", pretty({
        "apiVersion": "apps/v1", "kind": "Deployment",
        "metadata": {"name": "web", "labels": {"app": "web"}},
        "spec": {"replicas": 2, "selector": {"matchLabels": {"app": "web"}},
                 "template": {"metadata": {"labels": {"app": "web"}},
                              "spec": {"containers": [{"name": "web", "image": "nginx:1.25",
                                                       "ports": [{"containerPort": 80}]}]}}}})),
    ("compose", "stack.json", pretty({
        "services": {"web": {"image": "nginx:1.25", "ports": ["8080:80"], "depends_on": ["db"]},
                     "db": {"image": "postgres:16", "environment": {"POSTGRES_PASSWORD": "example"}}},
        "volumes": {"data": {}}})),
    ("sarif", "scan.json", pretty({
        "$schema": "https://json.schemastore.org/sarif-2.1.0.json", "version": "2.1.0",
        "runs": [{"tool": {"driver": {"name": "CodeQL", "version": "2.15.0"}}, "results": []}]})),
    ("terraform-plan", "plan.json", pretty({
        "format_version": "1.2", "terraform_version": "1.6.0",
        "planned_values": {"root_module": {"resources": []}},
        "resource_changes": [{"address": "aws_instance.web", "type": "aws_instance", "name": "web",
                              "change": {"actions": ["create"]}}]})),
    ("cyclonedx", "sbom.json", pretty({
        "bomFormat": "CycloneDX", "specVersion": "1.5",
        "serialNumber": "urn:uuid:3e671687-395b-41f5-a30f-a58921a69b79", "version": 1,
        "metadata": {"component": {"type": "application", "name": "demo"}},
        "components": [{"type": "library", "name": "zlib", "version": "1.3"}]})),
    ("spdx", "sbom-spdx.json", pretty({
        "spdxVersion": "SPDX-2.3", "dataLicense": "CC0-1.0", "SPDXID": "SPDXRef-DOCUMENT", "name": "demo",
        "documentNamespace": "https://example.com/spdx/demo-1",
        "creationInfo": {"created": "2024-01-01T00:00:00Z", "creators": ["Tool: demo"]},
        "packages": [{"name": "zlib", "SPDXID": "SPDXRef-zlib", "downloadLocation": "NOASSERTION"}]})),
    ("stix-json", "indicators.json", pretty({
        "type": "bundle", "id": "bundle--5d0092c5-5f74-4287-9642-33f4c354e56d",
        "objects": [{"type": "indicator", "spec_version": "2.1",
                     "id": "indicator--8e2e2d2b-17d4-4cbf-938f-98ee46b3cd3f",
                     "created": "2024-01-01T00:00:00.000Z", "modified": "2024-01-01T00:00:00.000Z",
                     "pattern": "[file:hashes.'SHA-256' = 'abc']", "pattern_type": "stix"}]})),
    ("taxii-json", "envelope.json", pretty({
        "more": False,
        "objects": [{"type": "indicator", "spec_version": "2.1",
                     "id": "indicator--8e2e2d2b-17d4-4cbf-938f-98ee46b3cd3f",
                     "created": "2024-01-01T00:00:00.000Z"}]})),
    ("taxii-json", "discovery.json", pretty({
        "title": "Example TAXII Server", "description": "Threat intelligence feeds",
        "default": "https://taxii.example.com/api1/", "api_roots": ["https://taxii.example.com/api1/"]})),
    ("jsonpatch", "changes.json", pretty([
        {"op": "replace", "path": "/baz", "value": "boo"},
        {"op": "add", "path": "/hello", "value": ["world"]},
        {"op": "remove", "path": "/foo"}])),
    ("jsonfeed", "feed.json", pretty({
        "version": "https://jsonfeed.org/version/1.1", "title": "My Example Feed",
        "home_page_url": "https://example.org/", "feed_url": "https://example.org/feed.json",
        "items": [{"id": "2", "content_text": "This is a second item.", "url": "https://example.org/second-item"}]})),
    ("iiif", "book1.json", pretty({
        "@context": "http://iiif.io/api/presentation/3/context.json",
        "id": "https://example.org/iiif/book1/manifest", "type": "Manifest",
        "label": {"en": ["Book 1"]}, "items": []})),
    ("csl-json", "references.json", pretty([{
        "id": "smith2020", "type": "article-journal", "title": "A study of examples",
        "author": [{"family": "Smith", "given": "Jane"}], "container-title": "Journal of Examples",
        "issued": {"date-parts": [[2020, 5]]}, "DOI": "10.1000/xyz123"}])),
    ("cloudevents", "event.json", pretty({
        "specversion": "1.0", "type": "com.github.pull_request.opened",
        "source": "https://github.com/cloudevents/spec/pull", "subject": "123", "id": "A234-1234-1234",
        "time": "2018-04-05T17:31:00Z", "datacontenttype": "application/json", "data": {"number": 123}})),
    ("fhir-json", "patient.json", pretty({
        "resourceType": "Patient", "id": "example",
        "name": [{"use": "official", "family": "Chalmers", "given": ["Peter", "James"]}],
        "gender": "male", "birthDate": "1974-12-25"})),
    ("avro", "user.json", pretty({
        "type": "record", "name": "User", "namespace": "example.avro",
        "fields": [{"name": "name", "type": "string"}, {"name": "favorite_number", "type": ["int", "null"]}]})),
    ("otlp-json", "traces.json", pretty({
        "resourceSpans": [{
            "resource": {"attributes": [{"key": "service.name", "value": {"stringValue": "checkout"}}]},
            "scopeSpans": [{"scope": {"name": "demo"}, "spans": [{
                "traceId": "5b8efff798038103d269b633813fc60c", "spanId": "eee19b7ec3c1b174", "name": "GET /cart",
                "kind": 2, "startTimeUnixNano": "1544712660000000000",
                "endTimeUnixNano": "1544712661000000000"}]}]}]})),
    ("ocel-json", "process-log.json", pretty({
        "objectTypes": [{"name": "order", "attributes": [{"name": "price", "type": "float"}]}],
        "eventTypes": [{"name": "place order", "attributes": []}],
        "objects": [{"id": "o1", "type": "order", "attributes": [{"name": "price", "value": 10.5,
                                                                   "time": "2023-01-01T10:00:00Z"}]}],
        "events": [{"id": "e1", "type": "place order", "time": "2023-01-01T10:00:00Z", "attributes": [],
                    "relationships": [{"objectId": "o1", "qualifier": "placed"}]}]})),
    ("json-api", "article.json", pretty({
        "data": {"type": "articles", "id": "1", "attributes": {"title": "JSON:API paints my bikeshed!"},
                 "relationships": {"author": {"data": {"id": "42", "type": "people"}}}}})),
    ("openlabel", "labels.json", pretty({
        "openlabel": {"metadata": {"schema_version": "1.0.0"},
                      "objects": {"0": {"name": "car1", "type": "car"}},
                      "frames": {"0": {"objects": {"0": {}}}}}})),
    ("cityjson", "district.json", pretty({
        "type": "CityJSON", "version": "2.0",
        "transform": {"scale": [0.001, 0.001, 0.001], "translate": [0, 0, 0]},
        "CityObjects": {"id-1": {"type": "Building", "geometry": []}}, "vertices": [[0, 0, 0]]})),
    ("har", "session.json", pretty({
        "log": {"version": "1.2", "creator": {"name": "WebInspector", "version": "537.36"}, "pages": [],
                "entries": [{"startedDateTime": "2024-01-01T00:00:00.000Z", "time": 12.5,
                             "request": {"method": "GET", "url": "https://example.com/"}}]}})),
    ("asyncapi", "streetlights.json", pretty({
        "asyncapi": "2.6.0", "info": {"title": "Streetlights API", "version": "1.0.0"},
        "channels": {"light/measured": {"subscribe": {"message": {"payload": {
            "type": "object", "properties": {"lumens": {"type": "integer"}}}}}}}})),
    ("jsonschema", "product.json", pretty({
        "$schema": "https://json-schema.org/draft/2020-12/schema",
        "$id": "https://example.com/product.schema.json", "title": "Product", "type": "object",
        "properties": {"productId": {"type": "integer"}}, "required": ["productId"]})),
    ("jsonschema", "config-shape.json", pretty({
        "title": "Config", "type": "object", "properties": {"port": {"type": "integer"}}})),
    ("openapi", "petstore.json", pretty({
        "openapi": "3.0.3", "info": {"title": "Petstore", "version": "1.0.0"},
        "paths": {"/pets": {"get": {"summary": "List all pets",
                                     "responses": {"200": {"description": "A list of pets"}}}}}})),
    ("openapi", "legacy-api.json", pretty({
        "swagger": "2.0", "info": {"title": "Legacy", "version": "1.0.0"}, "host": "api.example.com",
        "paths": {"/pets": {"get": {"responses": {"200": {"description": "OK"}}}}}})),
    ("topojson", "counties.json", pretty({
        "type": "Topology", "transform": {"scale": [1, 1], "translate": [0, 0]},
        "objects": {"example": {"type": "GeometryCollection", "geometries": [
            {"type": "Point", "properties": {"prop0": "value0"}, "coordinates": [4000, 5000]}]}},
        "arcs": [[[4000, 0], [1999, 9999]]]})),
    ("geojsonseq", "stream.json",
     "\x1e" + json.dumps({"type": "Feature", "geometry": {"type": "Point", "coordinates": [102.0, 0.5]},
                          "properties": {}}) + "\n"
     "\x1e" + json.dumps({"type": "Feature", "geometry": {"type": "Point", "coordinates": [103.0, 1.5]},
                          "properties": {}}) + "\n"),
    ("jsonld", "person.json", pretty({
        "@context": "https://schema.org", "@type": "Person", "name": "Jane Doe", "jobTitle": "Professor",
        "url": "http://www.janedoe.com"})),
    ("geojson", "places.json", pretty({
        "type": "FeatureCollection",
        "features": [{"type": "Feature", "geometry": {"type": "Point", "coordinates": [102.0, 0.5]},
                      "properties": {"prop0": "value0"}}]})),
    ("chart", "revenue.json", pretty({
        "type": "bar", "title": "Quarterly revenue", "labels": ["Q1", "Q2", "Q3", "Q4"],
        "series": [{"name": "2024", "data": [10, 12, 9, 14]}]})),
    ("excalidraw", "sketch.json", pretty({
        "type": "excalidraw", "version": 2, "source": "https://excalidraw.com",
        "elements": [{"id": "r1", "type": "rectangle", "x": 10, "y": 10, "width": 100, "height": 50}],
        "appState": {"viewBackgroundColor": "#ffffff"}, "files": {}})),
    ("json", "package.json", pretty({
        "name": "demo", "version": "1.0.0", "scripts": {"test": "jest"}, "dependencies": {"left-pad": "^1.3.0"}})),
]


@pytest.mark.parametrize("format_id,name,data", JSON_ARM_CASES, ids=ids_of(JSON_ARM_CASES))
def test_json_arm(tmp_path, format_id, name, data):
    assert detected_format(tmp_path, data, name=name) == format_id


def test_kubernetes_json_is_reached_only_by_the_json_arm(tmp_path):
    manifest = data_of(JSON_ARM_CASES, "kubernetes")
    assert detected_format(fresh_dir(tmp_path, "named"), manifest, name="deployment.json") == "kubernetes"
    # Without the name, content sniffing has no Kubernetes JSON test: the manifest is JSON.
    assert detected_format(fresh_dir(tmp_path, "bare"), manifest, name="deployment") == "json"


# Where an earlier test of the arm claims an input that a later test would also accept.
JSON_ORDER_CASES = [
    # A Postman collection of a feature service: a folder named "features" and a collection
    # variable with the value "FeatureCollection" also satisfy the GeoJSON test.
    ("postman", "geo-service.json", pretty({
        "info": {"name": "Feature service",
                 "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
        "item": [{"name": "features", "item": [{"name": "List", "request": {
            "method": "GET", "url": {"raw": "{{base}}/collections/parcels/items"}}}]}],
        "variable": [{"key": "base", "value": "https://geo.example.com"},
                     {"key": "responseType", "value": "FeatureCollection"}]})),
    # An OpenAPI document with a titled info block and component schemas has the shape the
    # JSON Schema test looks for, and that test comes first; its "openapi" key makes the
    # JSON Schema test step aside.
    ("openapi", "orders-api.json", pretty({
        "openapi": "3.0.3", "info": {"title": "Orders", "version": "1.0.0"}, "paths": {},
        "components": {"schemas": {"Order": {"type": "object", "properties": {"id": {"type": "integer"}}}}}})),
    # A GeoJSON feature whose properties carry chart-like keys is still GeoJSON.
    ("geojson", "station.json", pretty({
        "type": "Feature", "geometry": {"type": "Point", "coordinates": [8.5, 47.4]},
        "properties": {"chart": "line", "series": [1, 2], "labels": ["a", "b"]}})),
]


@pytest.mark.parametrize("format_id,name,data", JSON_ORDER_CASES, ids=ids_of(JSON_ORDER_CASES))
def test_json_arm_earlier_test_wins(tmp_path, format_id, name, data):
    assert detected_format(tmp_path, data, name=name) == format_id


def test_postman_case_also_carries_the_geojson_markers():
    collection = data_of(JSON_ORDER_CASES, "postman")
    assert '"FeatureCollection"' in collection and '"features"' in collection


# ---- the yaml and yml arms --------------------------------------------------------------

YAML_ARM_CASES = [
    ("kubernetes", "configmap.yaml",
     "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: app-config\ndata:\n  LOG_LEVEL: info\n"),
    ("kubernetes", "all.yml",
     "# generated\n---\napiVersion: v1\nkind: Service\nmetadata:\n  name: web\nspec:\n  ports:\n"
     "    - port: 80\n---\napiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: web\n"),
    ("compose", "stack.yml",
     'version: "3.8"\nservices:\n  web:\n    image: nginx:1.25\n    ports:\n      - "8080:80"\n'
     "  db:\n    image: postgres:16\n"),
    ("github-actions", "ci.yaml",
     "name: CI\non:\n  push:\n    branches: [main]\njobs:\n  build:\n    runs-on: ubuntu-latest\n"
     "    steps:\n      - uses: actions/checkout@v4\n      - run: make test\n"),
    ("asyncapi", "account-events.yaml",
     "asyncapi: 3.0.0\ninfo:\n  title: Account Service\n  version: 1.0.0\nchannels:\n  userSignedup:\n"
     "    address: user/signedup\n    messages:\n      UserSignedUp:\n        payload:\n          type: object\n"
     "          properties:\n            displayName:\n              type: string\n"),
    ("jsonschema", "person.yaml",
     "$schema: https://json-schema.org/draft/2020-12/schema\ntitle: Person\ntype: object\nproperties:\n"
     "  name:\n    type: string\n"),
    ("jsonschema", "settings.yml",
     "title: Settings\ntype: object\nproperties:\n  port:\n    type: integer\n    default: 8080\n"),
    ("openapi", "petstore.yaml",
     "openapi: 3.0.3\ninfo:\n  title: Petstore\n  version: 1.0.0\npaths:\n  /pets:\n    get:\n"
     "      responses:\n        '200':\n          description: OK\ncomponents:\n  schemas:\n    Pet:\n"
     "      type: object\n      properties:\n        id:\n          type: integer\n"),
    ("openapi", "legacy-api.yml",
     'swagger: "2.0"\ninfo:\n  title: Legacy\n  version: 1.0.0\npaths: {}\n'),
    ("yaml", "playbook.yml",
     "- hosts: all\n  tasks:\n    - name: ping the hosts\n      ping:\n"),
    ("yaml", "settings.yaml", "server:\n  port: 8080\n  host: 0.0.0.0\nlogging:\n  level: info\n"),
]


@pytest.mark.parametrize("format_id,name,data", YAML_ARM_CASES, ids=ids_of(YAML_ARM_CASES))
def test_yaml_arm(tmp_path, format_id, name, data):
    assert detected_format(tmp_path, data, name=name) == format_id


WORKFLOW = ("name: CI\non: [push]\njobs:\n  test:\n    runs-on: ubuntu-latest\n    steps:\n"
            "      - uses: actions/checkout@v4\n")
COMPOSE = "services:\n  web:\n    image: nginx:1.25\n"

WORKFLOW_PATH_CASES = [
    # The folder rule needs no content test and comes before every name rule.
    ("github-actions", ".github/workflows/ci.yml", WORKFLOW),
    ("github-actions", ".GITHUB/WORKFLOWS/RELEASE.YAML", WORKFLOW),
    ("github-actions", ".github/workflows/docker-compose.yml", COMPOSE),
    # Outside that folder the name rules and the yaml arm decide.
    ("compose", "workflows/docker-compose.yml", COMPOSE),
    ("compose", ".github/docker-compose.yml", COMPOSE),
    ("compose", "workflows/stack.yml", COMPOSE),
]


@pytest.mark.parametrize("format_id,name,data", WORKFLOW_PATH_CASES, ids=ids_of(WORKFLOW_PATH_CASES))
def test_github_workflow_folder_rule(tmp_path, format_id, name, data):
    (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
    assert detected_format(tmp_path, data, name=name) == format_id


# ---- exact names and the JUnit prefix, ahead of the arms ---------------------------------

ISO19115_HEAD = (XML_DECL + '<gmd:MD_Metadata xmlns:gmd="http://www.isotc211.org/2005/gmd">\n'
                 '  <gmd:identificationInfo/>\n</gmd:MD_Metadata>\n')
JUNIT_HEAD = data_of(XML_ARM_CASES, "junit")

NAME_RULE_CASES = [
    ("dicomdir", "DICOMDIR", dicom_file("1.2.840.10008.1.3.10")),
    ("compose", "docker-compose.yml", 'version: "3"\nservices:\n  app:\n    build: .\n'),
    ("junit", "junit.xml", JUNIT_HEAD),
    # Maven Surefire names its reports TEST-<class>.xml.
    ("junit", "TEST-com.example.AppTest.xml", JUNIT_HEAD),
    # The JUnit prefix comes after table A and before table B; a test-*.xml whose head shows
    # another root element is judged by table B and the xml arm instead.
    ("junit", "test-run.iso19115.xml", JUNIT_HEAD),
    ("iso19115", "test-run.iso19115.xml", ISO19115_HEAD),
    ("tmx", "test-run.tmx.xml", data_of(XML_ARM_CASES, "tmx")),
    ("coverage", "coverage.xml", data_of(XML_ARM_CASES, "coverage")),
    ("cyclonedx", "bom.json", data_of(JSON_ARM_CASES, "cyclonedx")),
    ("spdx", "spdx", data_of(JSON_ARM_CASES, "spdx")),
    ("terraform-plan", "tfplan.json", data_of(JSON_ARM_CASES, "terraform-plan")),
]


@pytest.mark.parametrize("format_id,name,data", NAME_RULE_CASES, ids=ids_of(NAME_RULE_CASES))
def test_name_rules_before_the_arms(tmp_path, format_id, name, data):
    assert detected_format(tmp_path, data, name=name) == format_id


# ---- the small arms ---------------------------------------------------------------------

NETCDF_TIME_SERIES = netcdf_classic(
    dims=[("time", 3)], global_attrs=[("title", "Station temperatures"), ("Conventions", "CF-1.8")],
    variables=[("time", [0], [("units", "days since 2024-01-01")], [0.0, 1.0, 2.0])])
EXODUS_MESH = netcdf_classic(
    dims=[("len_string", 33), ("num_dim", 2), ("num_nodes", 4)],
    global_attrs=[("title", "quad mesh")],
    variables=[("coordx", [2], [], [0.0, 1.0, 1.0, 0.0]), ("coordy", [2], [], [0.0, 0.0, 1.0, 1.0])])

SMALL_ARM_CASES = [
    # gml
    ("citygml", "city.gml", XML_DECL +
     '<core:CityModel xmlns:core="http://www.opengis.net/citygml/2.0" '
     'xmlns:bldg="http://www.opengis.net/citygml/building/2.0" xmlns:gml="http://www.opengis.net/gml">\n'
     '  <gml:name>Demo</gml:name>\n  <core:cityObjectMember><bldg:Building gml:id="b1"/></core:cityObjectMember>\n'
     '</core:CityModel>\n'),
    ("graphgml", "network.gml",
     '# exported network\ngraph [\n  directed 1\n  node [\n    id 1\n    label "A"\n  ]\n'
     '  node [\n    id 2\n    label "B"\n  ]\n  edge [\n    source 1\n    target 2\n  ]\n]\n'),
    ("gml", "parcels.gml", XML_DECL +
     '<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs/2.0" '
     'xmlns:gml="http://www.opengis.net/gml/3.2" numberMatched="1" numberReturned="1">\n'
     '  <wfs:member><gml:Point gml:id="p1"><gml:pos>47.6 -122.3</gml:pos></gml:Point></wfs:member>\n'
     '</wfs:FeatureCollection>\n'),
    # geojson
    ("geojsonseq", "points.geojson",
     "\x1e" + json.dumps({"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, 2]},
                          "properties": {}}) + "\n"),
    ("geojson", "countries.geojson", pretty({"type": "FeatureCollection", "features": []})),
    # atom, georss, rss
    ("georss", "quakes.atom", XML_DECL +
     '<feed xmlns="http://www.w3.org/2005/Atom" xmlns:georss="http://www.georss.org/georss">\n'
     '  <title>Earthquakes</title>\n  <entry><title>M 3.2</title>'
     '<georss:point>45.256 -71.92</georss:point></entry>\n</feed>\n'),
    ("georss", "sightings.rss", XML_DECL +
     '<rss version="2.0" xmlns:georss="http://www.georss.org/georss">\n  <channel><title>Sightings</title>\n'
     '    <item><title>Owl</title><georss:point>47.6 -122.3</georss:point></item>\n  </channel>\n</rss>\n'),
    ("feed", "blog.atom", XML_DECL +
     '<feed xmlns="http://www.w3.org/2005/Atom">\n  <title>Example blog</title>\n'
     '  <entry><title>Hello</title><id>urn:uuid:1</id></entry>\n</feed>\n'),
    ("feed", "news.rss", XML_DECL +
     '<rss version="2.0">\n  <channel><title>News</title><item><title>Item</title></item></channel>\n</rss>\n'),
    ("feed", "points.georss", XML_DECL +
     '<rss version="2.0">\n  <channel><title>No places yet</title></channel>\n</rss>\n'),
    # ifc
    ("ifcxml", "house.ifc", XML_DECL +
     '<ifcXML xmlns="http://www.buildingsmart-tech.org/ifcXML/IFC4/Add2" '
     'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
     '  <header><name>house</name></header>\n  <IfcProject id="i1" Name="House"/>\n</ifcXML>\n'),
    ("ifc", "office.ifc",
     "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n"
     "FILE_NAME('office.ifc','2024-01-01T00:00:00',(''),(''),'','','');\nFILE_SCHEMA(('IFC4'));\nENDSEC;\n"
     "DATA;\n#1=IFCPROJECT('0YvctVUKr0kugbFTf53O9L',$,'Office',$,$,$,$,$,$);\nENDSEC;\nEND-ISO-10303-21;\n"),
    # vcf
    ("vcf", "calls.vcf",
     "##fileformat=VCFv4.2\n##source=demo\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n"
     "20\t14370\trs6054257\tG\tA\t29\tPASS\tDP=14\n"),
    ("vcard", "contacts.vcf",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jane Doe\r\nN:Doe;Jane;;;\r\nTEL;TYPE=CELL:+1-555-0100\r\nEND:VCARD\r\n"),
    # dcm, dicom
    ("dicomdir", "index.dcm", dicom_file("1.2.840.10008.1.3.10")),
    ("dicom-sr", "report.dcm", dicom_file("1.2.840.10008.5.1.4.1.1.88.22")),
    ("dicom-sr", "measurements.dicom", dicom_file("1.2.840.10008.5.1.4.1.1.88.33")),
    ("dicom", "slice.dcm", dicom_file("1.2.840.10008.5.1.4.1.1.2")),
    ("dicom", "slice.dicom", dicom_file("1.2.840.10008.5.1.4.1.1.4", transfer_syntax="1.2.840.10008.1.2")),
    # asc
    ("esri_ascii_grid", "elevation.asc",
     "ncols        4\nnrows        3\nxllcorner    0.0\nyllcorner    0.0\ncellsize     50.0\n"
     "NODATA_value -9999\n1 2 3 4\n5 6 7 8\n9 10 11 12\n"),
    ("ltspice_asc", "filter.asc",
     "Version 4\nSHEET 1 880 680\nWIRE 96 96 16 96\nSYMBOL res 80 80 R0\nSYMATTR InstName R1\n"
     "SYMATTR Value 1k\n"),
    ("ltspice_asc", "filter-utf16.asc",
     b"\xff\xfe" + "Version 4\r\nSHEET 1 880 680\r\nWIRE 96 96 16 96\r\n".encode("utf-16-le")),
    ("asciidoc", "guide.asc", "= User Guide\nJane Doe <jane@example.com>\n\n== Install\n\nRun the installer.\n"),
    # dat
    ("uniprot", "entries.dat",
     "ID   001R_FRG3G              Reviewed;         256 AA.\nAC   Q6GZX4;\n"
     "DT   28-JUN-2011, integrated into UniProtKB/Swiss-Prot.\n//\n"),
    ("tecplot", "flow.dat",
     'TITLE = "Example: Simple XY Plot"\nVARIABLES = "X", "Y"\nZONE T="Zone 1", I=4, F=POINT\n'
     "0 0\n1 1\n2 4\n3 9\n"),
    # geo
    ("ensight", "engine.geo",
     "EnSight Model Geometry File\nmesh of one part\nnode id given\nelement id given\npart\n         1\n"
     "2D uns-elements\ncoordinates\n         4\n"),
    # sch
    ("kicad_sch_legacy", "amp.sch",
     "EESchema Schematic File Version 4\nEELAYER 30 0\nEELAYER END\n$Descr A4 11693 8268\n$EndDescr\n"),
    ("eagle_sch", "amp-eagle.sch", '<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE eagle SYSTEM "eagle.dtd">\n'
     '<eagle version="9.6.2">\n<drawing>\n<settings><setting alwaysvectorfont="no"/></settings>\n'
     '<schematic/>\n</drawing>\n</eagle>\n'),
    # info, lcov
    ("lcov", "app.info", "TN:\n" + lcov_record("/src/app.c", 3)),
    ("lcov", "run.lcov", "TN:unit\n" + lcov_record("/src/lib.c", 2) + lcov_record("/src/util.c", 2)),
    # nc
    ("netcdf", "stations.nc", NETCDF_TIME_SERIES),
    ("netcdf", "stations-64bit.nc", netcdf_classic(
        dims=[("time", 2)], global_attrs=[], variables=[("time", [0], [], [0.0, 1.0])], version=2)),
    ("gcode", "bracket.nc", "%\nO1000 (BRACKET)\nG21 G90 G17\nT1 M06\nS1200 M03\nG00 X0 Y0\nG01 Z-1.0 F100\nM30\n%\n"),
    # e
    ("exodus", "mesh.e", EXODUS_MESH),
    # key
    ("iwork", "slides.key", zip_bytes([("Index/Document.iwa", b"\0" * 16), ("Metadata/Properties.plist", b"")])),
    ("lsdyna", "crash.key",
     "*KEYWORD\n$ crash deck\n*NODE\n       1             0.0             0.0             0.0\n*END\n"),
    # An include deck opens with any keyword card, not necessarily *KEYWORD.
    ("lsdyna", "include.key", "$ included part\n*PART\npart 1\n         1         1         1\n*END\n"),
]


# An SVG export of the draw.io editor carries its model, escaped, in the root's content
# attribute, often far past the head; only that attribute of the root makes one.
_DRAWIO_MODEL = ("&lt;mxfile host=&quot;test&quot;&gt;&lt;diagram id=&quot;a&quot;&gt;"
                 + "x" * 6000 + "&lt;/diagram&gt;&lt;/mxfile&gt;")
_SVG_OPEN = '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"'
SVG_ARM_CASES = [
    ("drawio", "export.svg", f'{_SVG_OPEN} content="{_DRAWIO_MODEL}"><rect width="5" height="5"/></svg>'),
    ("drawio", "export.svg", '<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" '
     '"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">\n'
     f"{_SVG_OPEN}\n  content='&lt;mxGraphModel&gt;&lt;root/&gt;&lt;/mxGraphModel&gt;'><g/></svg>"),
    ("drawio", "input", f'{_SVG_OPEN} content="{_DRAWIO_MODEL}"><rect width="5" height="5"/></svg>'),
    ("svg", "plain.svg", f'{_SVG_OPEN} content="a drawing"><rect width="5" height="5"/></svg>'),
    ("svg", "plain.svg", f'{_SVG_OPEN} data-content="&lt;mxfile&gt;"><rect width="5" height="5"/></svg>'),
    ("svg", "plain.svg", f'{_SVG_OPEN}><meta content="&lt;mxfile&gt;"/><rect width="5" height="5"/></svg>'),
    ("svg", "input", f'{_SVG_OPEN}><meta content="&lt;mxfile&gt;"/><rect width="5" height="5"/></svg>'),
]


@pytest.mark.parametrize("format_id,name,data", SVG_ARM_CASES, ids=ids_of(SVG_ARM_CASES))
def test_svg_arm_sends_draw_io_exports_to_their_reader(tmp_path, format_id, name, data):
    assert detected_format(tmp_path, data, name=name) == format_id


@pytest.mark.parametrize("format_id,name,data", SMALL_ARM_CASES, ids=ids_of(SMALL_ARM_CASES))
def test_small_arms(tmp_path, format_id, name, data):
    assert detected_format(tmp_path, data, name=name) == format_id


# Arms without an "otherwise" hand what their tests do not claim to content sniffing.
FALLBACK_CASES = [
    ("csv", "readings.dat", "time,value\n0,1.5\n1,2.5\n2,3.0\n"),
    ("kicad_sch", "amp-v6.sch", '(kicad_sch (version 20230121) (generator eeschema)\n'
     '  (uuid 6f4bd5b2-58c4-4d7e-8d0e-1c6a2a0b3a11)\n  (paper "A4")\n)\n'),
    ("geojson", "outline.geo", pretty({"type": "FeatureCollection", "features": []})),
    ("json", "dataset.info", pretty({"name": "stations", "version": 3, "files": ["a.csv", "b.csv"]})),
    # Exodus written as netCDF-4 is an HDF5 file: content sniffing finds the HDF5 signature.
    ("hdf5", "mesh-nc4.e", hdf5_superblock_v2()),
]


@pytest.mark.parametrize("format_id,name,data", FALLBACK_CASES, ids=ids_of(FALLBACK_CASES))
def test_arms_without_otherwise_fall_back_to_content(tmp_path, format_id, name, data):
    assert detected_format(tmp_path, data, name=name) == format_id


@pytest.mark.parametrize("name,ext,data", [
    ("plate.geo", ".geo", "lc = 0.1;\nPoint(1) = {0, 0, 0, lc};\nPoint(2) = {1, 0, 0, lc};\nLine(1) = {1, 2};\n"),
    ("manual.info", ".info", "This is manual.info, produced by makeinfo version 7.0 from manual.texi.\n"),
    ("notes.e", ".e", "class\n    HELLO\ncreate\n    make\nfeature\n    make\n        do\n"
     "            print (\"Hello%N\")\n        end\nend\n"),
], ids=["geo", "info", "e"])
def test_fallback_keeps_the_content_verdict(tmp_path, name, ext, data):
    assert detection_error(tmp_path, data, name) == undetermined(tmp_path / name, ext)


# A tracefile whose first section runs past the 4096-byte head.
BIG_TRACEFILE = "TN:\n" + lcov_record("/src/parser.c", 600)


@pytest.mark.parametrize("name", ["lcov.info", "coverage.info"])
def test_lcov_exact_names_need_no_content_test(tmp_path, name):
    assert "end_of_record" not in BIG_TRACEFILE[:4096]
    assert detected_format(tmp_path, BIG_TRACEFILE, name=name) == "lcov"


@pytest.mark.parametrize("name", ["parser.info", "parser.lcov"])
def test_lcov_arms_take_a_head_of_record_lines(tmp_path, name):
    # No "end_of_record" in the head, but every line of it is an LCOV record: the arm takes it
    # (lcov over gcc 12 writes long sections that begin with function records).
    assert detected_format(tmp_path, BIG_TRACEFILE, name=name) == "lcov"


def test_lcov_arm_refuses_a_head_of_other_lines(tmp_path):
    text = "TN:\n" + "not a record line\n" * 400
    assert detection_error(tmp_path, text, "parser.info") == undetermined(tmp_path / "parser.info", ".info")


# ---- the arms that open the file themselves ---------------------------------------------

@pytest.mark.parametrize("format_id,name,data", [
    ("dot", "graph.dot", "digraph G {\n  rankdir=LR;\n  a -> b;\n}\n"),
    ("gerber", "board.stc", "%FSLAX26Y26*%\n%MOMM*%\n%ADD10C,0.1*%\nD10*\nX0Y0D02*\nX1000000Y0D01*\nM02*\n"),
    ("ods", "budget.stc", zip_bytes([
        ("mimetype", b"application/vnd.sun.xml.calc.template"),
        ("content.xml", b'<?xml version="1.0"?><office:document-content '
                        b'xmlns:office="http://openoffice.org/2000/office"/>'),
        ("META-INF/manifest.xml", b'<?xml version="1.0"?><manifest:manifest '
                                  b'xmlns:manifest="http://openoffice.org/2001/manifest"/>')])),
], ids=["dot", "stc-gerber", "stc-ods"])
def test_file_opening_arms(tmp_path, format_id, name, data):
    assert detected_format(tmp_path, data, name=name) == format_id
