"""Extensionless inputs of the first sixty head tests (CAD and product data, XML
vocabularies, simulation and science records, bioinformatics texts) reach their format
id: each realistic head gets past every earlier test and is taken by its own."""

import struct

import pytest

from detect_cases import detected_format, detection_error

XML_DECL = '<?xml version="1.0" encoding="UTF-8"?>\n'
XSI = 'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"'


def fixed_card(text):
    """One 80-column header card of a FITS file."""
    return text.ljust(80).encode("ascii")


def fits_primary_header():
    cards = [
        "SIMPLE  =                    T / conforming to FITS standard",
        "BITPIX  =                   16 / array data type",
        "NAXIS   =                    2 / number of array dimensions",
        "NAXIS1  =                  512",
        "NAXIS2  =                  512",
        "OBJECT  = 'M31     '",
        "DATE-OBS= '2023-10-14T21:05:00'",
        "END",
    ]
    header = b"".join(fixed_card(c) for c in cards)
    return header + b" " * (2880 - len(header)) + b"\x00" * 2880


def nifti1_header(byte_order, single_file):
    """A NIfTI-1 header of 348 bytes for a 64x64x32 int16 volume: the single-file form
    ("n+1", voxels from byte 352 after the extension flag) or the header of a pair ("ni1",
    voxels in a separate file)."""
    fields = [
        348, b"", b"", 0, 0, b"r", 0,
        3, 64, 64, 32, 1, 1, 1, 1,  # dim
        0.0, 0.0, 0.0, 0, 4, 16, 0,  # intents, datatype int16, bitpix
        1.0, 2.0, 2.0, 3.0, 1.0, 1.0, 1.0, 1.0,  # pixdim
        352.0 if single_file else 0.0, 1.0, 0.0, 0, 0, 10, 0.0, 0.0, 0.0, 0.0, 0, 0,
        b"T1 weighted scan", b"", 1, 1,
        0.0, 0.0, 0.0, -64.0, -64.0, -48.0,
        2.0, 0.0, 0.0, -64.0, 0.0, 2.0, 0.0, -64.0, 0.0, 0.0, 3.0, -48.0,
        b"", b"n+1\x00" if single_file else b"ni1\x00",
    ]
    header = struct.pack(byte_order + "i10s18sihcb8h3f4h8f3fhbb4f2i80s24s2h6f4f4f4f16s4s", *fields)
    assert len(header) == 348
    return (header + b"\x00\x00\x00\x00" + b"\x00\x01" * 256) if single_file else header


def dwg_head(version):
    """The fixed start of a DWG file: version string, zero bytes, maintenance release,
    preview address, writer versions and code page."""
    return (version + b"\x00" * 5 + bytes([0x00, 0x01]) + struct.pack("<I", 0x1C0) + bytes([0x21, 0x06])
            + struct.pack("<H", 30) + b"\x00" * 100)


def rhino_3dm_head():
    """An openNURBS file: the 32-byte identification, then the comment chunk."""
    comment = b"3DM I/O processor: OpenNURBS toolkit version 7.0.0\r\n"
    return (b"3D Geometry File Format        7" + struct.pack("<II", 0x00000001, len(comment)) + comment
            + struct.pack("<II", 0x10000002, 0) + b"\x00" * 64)


def jt_head(version):
    """A JT file header: 80-byte version text, byte order, reserved word, TOC offset and
    the LSG segment id."""
    text = version.ljust(80, b" ")
    return text + b"\x00" + struct.pack("<iQ", 0, 0x9C) + bytes(range(16)) + b"\x00" * 64


def binary_plist():
    """A binary property list holding {"key": "value"}: three objects, their offset
    table and the 32-byte trailer."""
    objects = [b"\xd1\x01\x02", b"\x53key", b"\x55value"]
    body = b"bplist00"
    offsets = []
    for obj in objects:
        offsets.append(len(body))
        body += obj
    table_at = len(body)
    body += bytes(offsets)
    return body + b"\x00" * 6 + struct.pack(">BBQQQ", 1, 1, len(objects), 0, table_at)


BINARY_CASES = [
    ("dwg", dwg_head(b"AC1032")),
    ("dwg", dwg_head(b"AC1015")),
    ("3dm", rhino_3dm_head()),
    ("jt", jt_head(b"Version 10.0 JT")),
    ("jt", jt_head(b"Version 9.5 JT")),
    ("nifti", nifti1_header("<", single_file=True)),
    ("nifti", nifti1_header(">", single_file=False)),
    ("fits", fits_primary_header()),
    ("plist", binary_plist()),
]

BINARY_IDS = ["dwg-2018", "dwg-2000", "3dm", "jt-10", "jt-9", "nifti-single-le", "nifti-pair-be", "fits",
              "plist-binary"]


@pytest.mark.parametrize("format_id,data", BINARY_CASES, ids=BINARY_IDS)
def test_binary_head_reaches_its_format(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id


# CAD, product and manufacturing data (rows 5 to 13).
PRODUCT_CASES = [
    ("flat-opc",
     '<?xml version="1.0" standalone="yes"?>\n<?mso-application progid="Word.Document"?>\n'
     '<pkg:package xmlns:pkg="http://schemas.microsoft.com/office/2006/xmlPackage">'
     '<pkg:part pkg:name="/_rels/.rels" pkg:contentType="application/vnd.openxmlformats-package.relationships+xml">'
     '<pkg:xmlData><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
     '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
     'officeDocument" Target="word/document.xml"/></Relationships></pkg:xmlData></pkg:part>\n'),
    ("ipc2581",
     XML_DECL + '<IPC-2581 revision="B" xmlns="http://webstds.ipc.org/2581" ' + XSI + '>\n'
     '  <Content roleRef="Owner">\n    <FunctionMode mode="ASSEMBLY"/>\n    <StepRef name="board"/>\n'),
    ("openscad",
     "// Parametric enclosure\n$fn = 64;\nwall = 2;\n\n"
     "module shell(size) {\n  difference() {\n    cube(size, center = true);\n"
     "    translate([0, 0, wall]) cube(size - [2*wall, 2*wall, 0], center = true);\n  }\n}\n\nshell([40, 30, 20]);\n"),
    ("openscad", "use <MCAD/involute_gears.scad>\ninclude <settings.scad>\n\ngear(number_of_teeth = 17);\n"),
    ("amf",
     XML_DECL + '<amf unit="millimeter" version="1.1">\n  <metadata type="name">Bracket</metadata>\n'
     '  <object id="0">\n    <mesh>\n      <vertices>\n        <vertex><coordinates><x>0</x><y>0</y><z>0</z>'
     '</coordinates></vertex>\n'),
    ("plmxml",
     '<?xml version="1.0" encoding="utf-8"?>\n'
     '<PLMXML xmlns="http://www.plmxml.org/Schemas/PLMXMLSchema" schemaVersion="6" date="2023-05-02" '
     'time="10:15:00" author="Teamcenter V13000.1.0">\n  <ProductDef id="id1">\n'
     '    <InstanceGraph id="id2" rootRefs="id5">\n'),
    ("stepxml",
     XML_DECL + '<iso_10303_28 ' + XSI + ' xmlns:exp="urn:oid:1.0.10303.28.2.1.1" version="2.0">\n'
     '  <exp:iso_10303_28_header>\n    <exp:name>bracket.stpx</exp:name>\n  </exp:iso_10303_28_header>\n'
     '  <uos id="uos_1" xmlns="urn:oid:1.0.10303.214.2.1.1">\n'
     '    <product_definition id="i10"><id>design</id></product_definition>\n'
     '    <cartesian_point id="i20"><coordinates>0.0 0.0 0.0</coordinates></cartesian_point>\n'),
    ("qif",
     XML_DECL + '<QIFDocument xmlns="http://qifstandards.org/xsd/qif3" ' + XSI + ' idMax="120" versionQIF="3.0.0" '
     'xsi:schemaLocation="http://qifstandards.org/xsd/qif3 ../QIFApplications/QIFDocument.xsd">\n'
     '  <Version>\n    <ThisInstanceQPId>d7e8c2a4-0000-4000-8000-000000000001</ThisInstanceQPId>\n  </Version>\n'),
    ("b2mml",
     XML_DECL + '<ProductionSchedule xmlns="http://www.mesa.org/xml/B2MML-V0600" ' + XSI + '>\n'
     '  <ID>PS-2024-017</ID>\n  <PublishedDate>2024-02-01T06:00:00Z</PublishedDate>\n'
     '  <ProductionRequest>\n    <ID>PR-1</ID>\n'),
    ("b2mml",
     XML_DECL + '<EquipmentInformation xmlns="http://www.mesa.org/xml/B2MML" ' + XSI + '>\n'
     '  <Equipment><ID>Line-1</ID><EquipmentLevel>ProductionLine</EquipmentLevel></Equipment>\n'),
    ("jdf",
     XML_DECL + '<JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" ID="n0001" Type="Product" JobID="J-4711" '
     'Status="Waiting" Version="1.7" Activation="Active">\n  <ResourcePool>\n'),
    ("jdf",
     XML_DECL + '<JMF xmlns="http://www.CIP4.org/JDFSchema_1_1" SenderID="MIS" TimeStamp="2024-03-01T08:00:00Z" '
     'Version="1.7">\n  <Query ID="q1" Type="KnownDevices"/>\n</JMF>\n'),
    ("xjdf",
     XML_DECL + '<XJDF xmlns="http://www.CIP4.org/JDFSchema_2_0" JobID="J-4711" Types="Product">\n'
     '  <ProductList><Product ID="p1" IsRoot="true"/></ProductList>\n'),
]

PRODUCT_IDS = ["flat-opc", "ipc2581", "openscad-module", "openscad-include", "amf", "plmxml", "stepxml", "qif",
               "b2mml-schedule", "b2mml-equipment", "jdf", "jdf-jmf", "xjdf"]


@pytest.mark.parametrize("format_id,text", PRODUCT_CASES, ids=PRODUCT_IDS)
def test_product_data_reaches_its_format(tmp_path, format_id, text):
    assert detected_format(tmp_path, text) == format_id


# Records, publishing, health, finance and life-science XML (rows 14 to 25).
RECORD_CASES = [
    ("fhir-xml",
     XML_DECL + '<Patient xmlns="http://hl7.org/fhir">\n  <id value="example"/>\n'
     '  <name><family value="Chalmers"/><given value="Peter"/></name>\n</Patient>\n'),
    ("fhir-xml",
     '<Bundle xmlns="http://hl7.org/fhir">\n  <type value="collection"/>\n  <entry>\n'),
    ("tmx",
     XML_DECL + '<!DOCTYPE tmx SYSTEM "tmx14.dtd">\n<tmx version="1.4">\n'
     '  <header creationtool="Translate" creationtoolversion="1.0" segtype="sentence" o-tmf="none" '
     'adminlang="en-US" srclang="en-US" datatype="plaintext"/>\n  <body>\n'
     '    <tu><tuv xml:lang="en-US"><seg>Hello</seg></tuv><tuv xml:lang="fr-FR"><seg>Bonjour</seg></tuv></tu>\n'),
    ("tbx",
     XML_DECL + '<?xml-model href="TBXcoreStructV03.rng" type="application/xml"?>\n'
     '<tbx type="TBX-Basic" style="dca" xml:lang="en" xmlns="urn:iso:std:iso:30042:ed-2">\n'
     '  <tbxHeader><fileDesc><sourceDesc><p>Glossary</p></sourceDesc></fileDesc></tbxHeader>\n'),
    ("tbx",
     XML_DECL + '<!DOCTYPE martif SYSTEM "TBXcoreStructV02.dtd">\n<martif type="TBX" xml:lang="en">\n'
     '  <martifHeader><fileDesc><sourceDesc><p>Terms</p></sourceDesc></fileDesc></martifHeader>\n'),
    ("gbxml",
     XML_DECL + '<gbXML xmlns="http://www.gbxml.org/schema" temperatureUnit="C" lengthUnit="Meters" '
     'areaUnit="SquareMeters" volumeUnit="CubicMeters" useSIUnitsForResults="true" version="6.01">\n'
     '  <Campus id="campus-1">\n    <Location><Name>Denver</Name></Location>\n'),
    ("oaipmh",
     XML_DECL + '<OAI-PMH xmlns="http://www.openarchives.org/OAI/2.0/" ' + XSI + '>\n'
     '  <responseDate>2024-01-15T12:00:00Z</responseDate>\n'
     '  <request verb="ListRecords" metadataPrefix="oai_dc">https://repo.example.org/oai</request>\n'
     '  <ListRecords>\n'),
    ("onix",
     XML_DECL + '<ONIXMessage release="3.0" xmlns="http://ns.editeur.org/onix/3.0/reference">\n'
     '  <Header><Sender><SenderName>Example Books</SenderName></Sender>'
     '<SentDateTime>20240101T1200Z</SentDateTime></Header>\n'),
    ("xpdl",
     XML_DECL + '<Package xmlns="http://www.wfmc.org/2008/XPDL2.1" ' + XSI + ' Id="pkg-orders" Name="Orders">\n'
     '  <PackageHeader><XPDLVersion>2.1</XPDLVersion><Vendor>Example</Vendor></PackageHeader>\n'),
    ("cda",
     XML_DECL + '<?xml-stylesheet type="text/xsl" href="CDA.xsl"?>\n'
     '<ClinicalDocument xmlns="urn:hl7-org:v3" ' + XSI + ' xmlns:sdtc="urn:hl7-org:sdtc">\n'
     '  <realmCode code="US"/>\n  <typeId root="2.16.840.1.113883.1.3" extension="POCD_HD000040"/>\n'),
    ("iso20022",
     XML_DECL + '<Document xmlns="urn:iso:std:iso:20022:tech:xsd:pain.001.001.09" ' + XSI + '>\n'
     '  <CstmrCdtTrfInitn>\n    <GrpHdr><MsgId>MSG-0001</MsgId><CreDtTm>2024-04-01T09:30:00</CreDtTm>'
     '<NbOfTxs>1</NbOfTxs></GrpHdr>\n'),
    ("iso20022",
     XML_DECL + '<AppHdr xmlns="urn:iso:std:iso:20022:tech:xsd:head.001.001.02">\n'
     '  <Fr><FIId><FinInstnId><BICFI>BANKDEFFXXX</BICFI></FinInstnId></FIId></Fr>\n'),
    ("sbml",
     XML_DECL + '<sbml xmlns="http://www.sbml.org/sbml/level3/version2/core" level="3" version="2">\n'
     '  <model id="glycolysis" name="Glycolysis">\n    <listOfCompartments>\n'
     '      <compartment id="cytosol" size="1" constant="true"/>\n'),
    ("cellml",
     XML_DECL + '<model xmlns="http://www.cellml.org/cellml/2.0#" name="hodgkin_huxley_1952">\n'
     '  <units name="millisecond"><unit prefix="milli" units="second"/></units>\n'),
    ("ocel-xml",
     XML_DECL + '<log>\n  <object-types>\n    <object-type name="order">\n      <attributes>\n'
     '        <attribute name="price" type="float"/>\n      </attributes>\n    </object-type>\n'
     '  </object-types>\n  <event-types>\n    <event-type name="place order">\n'),
]

RECORD_IDS = ["fhir-patient", "fhir-bundle", "tmx", "tbx", "tbx-martif", "gbxml", "oaipmh", "onix", "xpdl", "cda",
              "iso20022-document", "iso20022-apphdr", "sbml", "cellml", "ocel-xml"]


@pytest.mark.parametrize("format_id,text", RECORD_CASES, ids=RECORD_IDS)
def test_record_vocabulary_reaches_its_format(tmp_path, format_id, text):
    assert detected_format(tmp_path, text) == format_id


# Building energy, navigation, solid models and simulation (rows 26 to 36).
SCIENCE_CASES = [
    ("energyplus-idf",
     "!-Generator IDFEditor 1.51\n!-Option SortedOrder\n\n"
     "!-   ===========  ALL OBJECTS IN CLASS: VERSION ===========\n\n"
     "Version,\n    9.6;                     !- Version Identifier\n\n"
     "!-   ===========  ALL OBJECTS IN CLASS: SIMULATIONCONTROL ===========\n\n"
     "SimulationControl,\n    No,                      !- Do Zone Sizing Calculation\n"),
    ("energyplus-epw",
     "LOCATION,Chicago Ohare Intl Ap,IL,USA,TMY3,725300,41.98,-87.92,-6.0,201.0\n"
     "DESIGN CONDITIONS,1,Climate Design Data 2009 ASHRAE Handbook,,Heating,1,-20.0,-16.6\n"
     "TYPICAL/EXTREME PERIODS,6,Summer - Week Nearest Max Temperature For Period,Extreme,7/ 6,7/12\n"
     "GROUND TEMPERATURES,3,.5,,,,-1.89,-3.06,-0.99,2.23,10.68,17.20\n"
     "HOLIDAYS/DAYLIGHT SAVINGS,No,0,0,0\n"
     "COMMENTS 1,Custom/User Format -- WMO#725300; TMY3\n"
     "DATA PERIODS,1,1,Data,Sunday, 1/ 1,12/31\n"
     "1986,1,1,1,0,?9?9?9?9E0?9?9?9?9?9?9?9?9?9?9?9?9?9?9?9*9*9?9*9*9,-8.3,-11.7,77,99300,0,0,264\n"),
    ("rinex",
     "     3.04           OBSERVATION DATA    M                   RINEX VERSION / TYPE\n"
     "teqc  2019Feb25     UNAVCO              20240101 00:00:00UTCPGM / RUN BY / DATE\n"
     "P041                                                        MARKER NAME\n"),
    ("rinex",
     "     2.11           N: GPS NAV DATA                         RINEX VERSION / TYPE\n"
     "CCRINEXN V1.6.0 UX  CDDIS               01-JAN-24 00:10     PGM / RUN BY / DATE\n"
     "                                                            END OF HEADER\n"),
    ("sat",
     "700 0 1 0\n"
     "18 Spatial - ACIS 7.0 8 ACIS 7.0 24 Mon Jan 15 10:00:00 2024\n"
     "25.4 9.9999999999999995e-07 1e-10\n"
     "body $-1 $1 $-1 $-1 #\n"
     "lump $-1 $-1 $2 $0 #\n"
     "shell $-1 $-1 $-1 $3 $1 #\n"
     "face $-1 $-1 $4 $2 $-1 $5 forward single #\n"),
    ("sedml",
     XML_DECL + '<sedML xmlns="http://sed-ml.org/sed-ml/level1/version3" level="1" version="3">\n'
     '  <listOfModels>\n    <model id="model1" language="urn:sedml:language:sbml" source="model.xml"/>\n'
     '  </listOfModels>\n'),
    ("sbgnml",
     XML_DECL + '<map xmlns="http://sbgn.org/libsbgn/0.3" id="map1" language="process description">\n'
     '  <glyph class="macromolecule" id="g1"><label text="ERK"/>'
     '<bbox x="10" y="10" w="60" h="30"/></glyph>\n'),
    ("xdmf",
     '<?xml version="1.0" ?>\n<!DOCTYPE Xdmf SYSTEM "Xdmf.dtd" []>\n'
     '<Xdmf xmlns:xi="http://www.w3.org/2001/XInclude" Version="3.0">\n  <Domain>\n'
     '    <Grid Name="mesh" GridType="Uniform">\n'
     '      <Topology TopologyType="Triangle" NumberOfElements="2" NodesPerElement="3">\n'),
    ("pvd",
     '<?xml version="1.0"?>\n<VTKFile type="Collection" version="0.1" byte_order="LittleEndian">\n'
     '  <Collection>\n    <DataSet timestep="0" group="" part="0" file="out_000.vtu"/>\n'
     '    <DataSet timestep="0.1" group="" part="0" file="out_001.vtu"/>\n'),
    ("abiword",
     XML_DECL + '<!DOCTYPE abiword PUBLIC "-//ABISOURCE//DTD AWML 1.0 Strict//EN" '
     '"http://www.abisource.com/awml.dtd">\n'
     '<abiword template="false" xmlns:fo="http://www.w3.org/1999/XSL/Format" '
     'xmlns:math="http://www.w3.org/1998/Math/MathML" xmlns:dc="http://purl.org/dc/elements/1.1/" '
     'xmlns="http://www.abisource.com/awml.dtd" version="3.0.4" fileformat="1.1">\n'
     '<metadata>\n<m key="dc.format">application/x-abiword</m>\n</metadata>\n'),
    ("neuroml",
     XML_DECL + '<neuroml xmlns="http://www.neuroml.org/schema/neuroml2" ' + XSI + ' id="HH_cell">\n'
     '  <ionChannelHH id="na" conductance="10pS" species="na">\n'),
    ("biopax",
     XML_DECL + '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" '
     'xmlns:bp="http://www.biopax.org/release/biopax-level3.owl#" xmlns:owl="http://www.w3.org/2002/07/owl#" '
     'xml:base="http://example.org/pathway#">\n'
     '<owl:Ontology rdf:about=""><owl:imports rdf:resource="http://www.biopax.org/release/biopax-level3.owl#"/>'
     '</owl:Ontology>\n<bp:Pathway rdf:ID="Pathway1"><bp:displayName>Glycolysis</bp:displayName></bp:Pathway>\n'),
]

SCIENCE_IDS = ["energyplus-idf", "energyplus-epw", "rinex-obs", "rinex-nav", "sat", "sedml", "sbgnml", "xdmf",
               "pvd", "abiword", "neuroml", "biopax"]


@pytest.mark.parametrize("format_id,text", SCIENCE_CASES, ids=SCIENCE_IDS)
def test_science_record_reaches_its_format(tmp_path, format_id, text):
    assert detected_format(tmp_path, text) == format_id


# W3C and OASIS vocabularies, config and preservation records (rows 37 to 48).
STANDARD_CASES = [
    ("xsd",
     XML_DECL + '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:example:orders" '
     'elementFormDefault="qualified">\n  <xs:element name="order">\n    <xs:complexType>\n'),
    ("xslt",
     XML_DECL + '<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">\n'
     '  <xsl:output method="html" indent="yes"/>\n  <xsl:template match="/">\n'
     '    <html><body><xsl:apply-templates select="catalog/book"/></body></html>\n  </xsl:template>\n'),
    ("xslt",
     XML_DECL + '<xsl:transform version="2.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">\n'
     '  <xsl:template match="/"><out/></xsl:template>\n</xsl:transform>\n'),
    ("xsl-fo",
     '<?xml version="1.0" encoding="utf-8"?>\n<fo:root xmlns:fo="http://www.w3.org/1999/XSL/Format">\n'
     '  <fo:layout-master-set>\n'
     '    <fo:simple-page-master master-name="A4" page-height="29.7cm" page-width="21cm" margin="2cm">\n'
     '      <fo:region-body/>\n    </fo:simple-page-master>\n  </fo:layout-master-set>\n'),
    ("xproc",
     '<p:declare-step xmlns:p="http://www.w3.org/ns/xproc" version="3.0">\n'
     '  <p:input port="source"/>\n  <p:output port="result"/>\n'
     '  <p:xslt><p:with-input port="stylesheet" href="style.xsl"/></p:xslt>\n</p:declare-step>\n'),
    ("wadl",
     XML_DECL + '<application xmlns="http://wadl.dev.java.net/2009/02" '
     'xmlns:xsd="http://www.w3.org/2001/XMLSchema">\n'
     '  <resources base="https://api.example.com/v1/">\n    <resource path="orders">\n'
     '      <method name="GET" id="listOrders"/>\n'),
    ("opensearch",
     XML_DECL + '<OpenSearchDescription xmlns="http://a9.com/-/spec/opensearch/1.1/">\n'
     '  <ShortName>Example Search</ShortName>\n  <Description>Search example.com</Description>\n'
     '  <Url type="text/html" template="https://example.com/search?q={searchTerms}"/>\n'),
    ("saml",
     XML_DECL + '<md:EntityDescriptor xmlns:md="urn:oasis:names:tc:SAML:2.0:metadata" '
     'entityID="https://idp.example.org/idp/shibboleth">\n'
     '  <md:IDPSSODescriptor protocolSupportEnumeration="urn:oasis:names:tc:SAML:2.0:protocol">\n'),
    ("xacml",
     XML_DECL + '<Policy xmlns="urn:oasis:names:tc:xacml:3.0:core:schema:wd-17" PolicyId="urn:example:policy:1" '
     'RuleCombiningAlgId="urn:oasis:names:tc:xacml:3.0:rule-combining-algorithm:deny-overrides" Version="1.0">\n'
     '  <Target/>\n  <Rule RuleId="permit-read" Effect="Permit"/>\n'),
    ("fds",
     "&HEAD CHID='room_fire', TITLE='Single room fire' /\n"
     "&MESH IJK=32,32,16, XB=0.0,3.2,0.0,3.2,0.0,1.6 /\n&TIME T_END=600.0 /\n"
     "&REAC FUEL='PROPANE' /\n&SURF ID='BURNER', HRRPUA=1000.0 /\n&TAIL /\n"),
    ("plist",
     XML_DECL + '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
     '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n<plist version="1.0">\n<dict>\n'
     '\t<key>CFBundleIdentifier</key>\n\t<string>com.example.app</string>\n'),
    ("premis",
     XML_DECL + '<premis xmlns="http://www.loc.gov/premis/v3" ' + XSI + ' version="3.0">\n'
     '  <object xsi:type="file">\n    <objectIdentifier><objectIdentifierType>local</objectIdentifierType>'
     '<objectIdentifierValue>obj-1</objectIdentifierValue></objectIdentifier>\n'),
    ("openfoam-field",
     "/*--------------------------------*- C++ -*----------------------------------*\\\n"
     "  =========                 |\n"
     "  \\\\      /  F ield         | OpenFOAM: The Open Source CFD Toolbox\n"
     "   \\\\    /   O peration     | Website:  https://openfoam.org\n"
     "    \\\\  /    A nd           | Version:  9\n"
     "     \\\\/     M anipulation  |\n"
     "\\*---------------------------------------------------------------------------*/\n"
     "FoamFile\n{\n    format      ascii;\n    class       volScalarField;\n    object      p;\n}\n"
     "\ndimensions      [0 2 -2 0 0 0 0];\n\ninternalField   uniform 0;\n\nboundaryField\n{\n"),
]

STANDARD_IDS = ["xsd", "xslt-stylesheet", "xslt-transform", "xsl-fo", "xproc", "wadl", "opensearch", "saml",
                "xacml", "fds", "plist-xml", "premis", "openfoam-field"]


@pytest.mark.parametrize("format_id,text", STANDARD_CASES, ids=STANDARD_IDS)
def test_standard_vocabulary_reaches_its_format(tmp_path, format_id, text):
    assert detected_format(tmp_path, text) == format_id


FOAM_FIELD_HEAD = STANDARD_CASES[STANDARD_IDS.index("openfoam-field")][1]


@pytest.mark.parametrize("field_class", ["pointScalarField", "pointVectorField", "areaScalarField", "areaVectorField"])
def test_point_and_area_fields_reach_the_field_reader(tmp_path, field_class):
    text = FOAM_FIELD_HEAD.replace("volScalarField", field_class)
    assert detected_format(tmp_path, text) == "openfoam-field"


@pytest.mark.parametrize("field_class", ["volSymmTensorField", "volTensorField", "pointTensorField",
                                         "volSphericalTensorField", "surfaceTensorField"])
def test_tensor_fields_reach_the_field_reader(tmp_path, field_class):
    text = FOAM_FIELD_HEAD.replace("volScalarField", field_class)
    assert detected_format(tmp_path, text) == "openfoam-field"


# Genomics and sequence alignment texts (rows 51 to 60).
SEQUENCE_CASES = [
    ("gff3",
     "##gff-version 3.1.26\n##sequence-region ctg123 1 1497228\n"
     "ctg123\t.\tgene\t1000\t9000\t.\t+\t.\tID=gene00001;Name=EDEN\n"),
    ("gtf",
     "#!genome-build GRCh38.p13\n#!genome-version GRCh38\n"
     '1\thavana\tgene\t11869\t14409\t.\t+\t.\tgene_id "ENSG00000223972"; gene_version "5"; gene_name "DDX11L1";\n'),
    ("sam",
     "@HD\tVN:1.6\tSO:coordinate\n@SQ\tSN:chr1\tLN:248956422\n@PG\tID:bwa\tPN:bwa\tVN:0.7.17\n"
     "read1\t0\tchr1\t100\t60\t8M\t*\t0\t0\tACGTACGT\tIIIIIIII\n"),
    ("sam",
     "read1\t99\tchr1\t100\t60\t8M\t=\t300\t208\tACGTACGT\tIIIIIIII\tNM:i:0\n"
     "read1\t147\tchr1\t300\t60\t8M\t=\t100\t-208\tTTGCAACG\tIIIIIIII\tNM:i:0\n"),
    ("maf",
     "##maf version=1 scoring=tba.v8\n# tba.v8 (((human chimp) baboon) (mouse rat))\n\n"
     "a score=23262.0\n"
     "s hg16.chr7    27578828 38 + 158545518 AAA-GGGAATGTTAACCAAATGA---ATTGTCTCTTACGGTG\n"
     "s panTro1.chr6 28741140 38 + 161576975 AAA-GGGAATGTTAACCAAATGA---ATTGTCTCTTACGGTG\n"),
    ("newick",
     "((raccoon:19.19959,bear:6.80041):0.84600,((sea_lion:11.99700,seal:12.00300):7.52973,"
     "((monkey:100.85930,cat:47.14069):20.59201,weasel:18.87953):2.09460):3.87382,dog:25.46154);\n"),
    ("stockholm",
     "# STOCKHOLM 1.0\n#=GF ID    CBS\n#=GF AC    PF00571\n\n"
     "O83071/192-246          MTCRAQLIAVPRASSLAEAIACAQKMRVSRVPVYERS\n//\n"),
    ("uniprot",
     "ID   001R_FRG3G              Reviewed;         256 AA.\nAC   Q6GZX4;\n"
     "DT   28-JUN-2011, integrated into UniProtKB/Swiss-Prot.\n"),
    ("uniprot",
     "ID   A0A023GPI8_CANAX        Unreviewed;       437 AA.\nAC   A0A023GPI8;\n"),
]

SEQUENCE_IDS = ["gff3", "gtf", "sam-header", "sam-no-header", "maf", "newick", "stockholm", "uniprot-reviewed",
                "uniprot-unreviewed"]


@pytest.mark.parametrize("format_id,text", SEQUENCE_CASES, ids=SEQUENCE_IDS)
def test_sequence_text_reaches_its_format(tmp_path, format_id, text):
    assert detected_format(tmp_path, text) == format_id


# Near misses that these rows leave alone by design, so a generic XML document results:
# the root tests compare local names byte for byte.
NEAR_MISS_CASES = [
    ("premis-capital-root",
     XML_DECL + '<PREMIS xmlns="http://www.loc.gov/premis/v3" version="3.0"><object/></PREMIS>\n'),
    ("onix-short-tags",
     XML_DECL + '<ONIXmessage release="3.0" xmlns="http://ns.editeur.org/onix/3.0/short">\n'
     '  <header><sender><x298>Example Books</x298></sender></header>\n'),
    ("sbgnml-capital-root",
     XML_DECL + '<MAP xmlns="http://sbgn.org/libsbgn/0.3" language="process description"><glyph id="g1"/></MAP>\n'),
]


@pytest.mark.parametrize("text", [c[1] for c in NEAR_MISS_CASES], ids=[c[0] for c in NEAR_MISS_CASES])
def test_near_miss_falls_to_generic_xml(tmp_path, text):
    assert detected_format(tmp_path, text) == "xml"
