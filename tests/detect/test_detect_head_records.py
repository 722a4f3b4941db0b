"""Extensionless inputs of the formats tested in the middle of the ordered head tests
(sequence and chemistry records, grids, databases, 3D scenes, JSON documents, graph and
model XML) reach their own format id: no earlier test of the head claims them."""

import gzip
import sqlite3
import struct

import pytest

from detect_cases import detected_format


def _table(cases):
    return pytest.mark.parametrize("format_id,data", cases, ids=[c[0] for c in cases])


# ---- sequence, reference and chemistry records ---------------------------------------------

MOLFILE_BENZENE = (
    "benzene\n"
    "  -OEChem-01012400002D\n"
    "\n"
    "  6  6  0     0  0  0  0  0  0999 V2000\n"
    "    2.8660    0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    2.8660   -0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.5670   -1.5000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    0.2679   -0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    0.2679    0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.5670    1.5000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  2  0  0  0  0\n"
    "  2  3  1  0  0  0  0\n"
    "  3  4  2  0  0  0  0\n"
    "  4  5  1  0  0  0  0\n"
    "  5  6  2  0  0  0  0\n"
    "  6  1  1  0  0  0  0\n"
    "M  END\n"
)

RECORD_CASES = [
    ("uniprot",
     "ID   001R_FRG3G              Reviewed;         256 AA.\n"
     "AC   Q6GZX4;\n"
     "DT   28-JUN-2011, integrated into UniProtKB/Swiss-Prot.\n"
     "DE   RecName: Full=Putative transcription factor 001R;\n"
     "OS   Frog virus 3 (isolate Goorha) (FV-3).\n"
     "SQ   SEQUENCE   256 AA;  29735 MW;  B4840739BF7D4121 CRC64;\n"
     "     MAFSAEDVLK EYDRRRRMEA LLLSLYYPND RKLLDYKEWS PPRVQVECPK APVEWNNPPS\n"
     "//\n"),
    ("ris",
     "TY  - JOUR\n"
     "AU  - Shannon, Claude E.\n"
     "PY  - 1948\n"
     "TI  - A Mathematical Theory of Communication\n"
     "JO  - Bell System Technical Journal\n"
     "VL  - 27\n"
     "SP  - 379\n"
     "EP  - 423\n"
     "ER  - \n"),
    ("spice",
     "* voltage divider\n"
     "V1 in 0 DC 10\n"
     "R1 in out 10k\n"
     "R2 out 0 10k\n"
     ".op\n"
     ".end\n"),
    ("embl",
     "ID   X56734; SV 1; linear; mRNA; STD; PLN; 1859 BP.\n"
     "XX\n"
     "AC   X56734; S46826;\n"
     "XX\n"
     "DE   Trifolium repens mRNA for non-cyanogenic beta-glucosidase\n"
     "XX\n"
     "SQ   Sequence 1859 BP; 609 A; 314 C; 355 G; 581 T; 0 other;\n"
     "     aaacaaacca aatatggatt ttattgtagc catatttgct ctgtttgtta ttagctcatt        60\n"
     "//\n"),
    ("sylk",
     "ID;PWXL;N;E\n"
     "P;PGeneral\n"
     "F;P0;DG0G8;M255\n"
     "B;Y2;X2;D0 0 1 1\n"
     "C;Y1;X1;K\"Name\"\n"
     "C;Y1;X2;K\"Value\"\n"
     "C;Y2;X1;K\"width\"\n"
     "C;Y2;X2;K12\n"
     "E\n"),
    ("dif",
     "TABLE\r\n0,1\r\n\"EXCEL\"\r\n"
     "VECTORS\r\n0,2\r\n\"\"\r\n"
     "TUPLES\r\n0,2\r\n\"\"\r\n"
     "DATA\r\n0,0\r\n\"\"\r\n"
     "-1,0\r\nBOT\r\n1,0\r\n\"Name\"\r\n1,0\r\n\"Value\"\r\n"
     "-1,0\r\nEOD\r\n"),
    ("fastq",
     "@SRR001666.1 071112_SLXA-EAS1_s_7:5:1:817:345 length=36\n"
     "GGGTGATGGCCGCTGCCGATGGCGTCAAATCCCACC\n"
     "+SRR001666.1 071112_SLXA-EAS1_s_7:5:1:817:345 length=36\n"
     "IIIIIIIIIIIIIIIIIIIIIIIIIIIIII9IG9IC\n"
     "@SRR001666.2 071112_SLXA-EAS1_s_7:5:1:801:338 length=36\n"
     "GTTCAGGGATACGACGTTTGTATTTTAAGAATCTGA\n"
     "+SRR001666.2 071112_SLXA-EAS1_s_7:5:1:801:338 length=36\n"
     "IIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII6IBI\n"),
    ("wig",
     "track type=wiggle_0 name=\"fixedStep\" description=\"fixedStep format\"\n"
     "fixedStep chrom=chr19 start=49307401 step=300 span=200\n"
     "1000\n900\n800\n700\n"),
    ("cif",
     "data_1CRN\n"
     "#\n"
     "_entry.id   1CRN\n"
     "#\n"
     "loop_\n"
     "_atom_site.group_PDB\n"
     "_atom_site.id\n"
     "_atom_site.type_symbol\n"
     "_atom_site.label_atom_id\n"
     "_atom_site.label_comp_id\n"
     "_atom_site.Cartn_x\n"
     "_atom_site.Cartn_y\n"
     "_atom_site.Cartn_z\n"
     "ATOM 1 N N THR 17.047 14.099 3.625\n"
     "ATOM 2 C CA THR 16.967 12.784 4.338\n"),
    ("mol2",
     "@<TRIPOS>MOLECULE\n"
     "benzene\n"
     " 6 6 0 0 0\n"
     "SMALL\n"
     "NO_CHARGES\n"
     "\n"
     "@<TRIPOS>ATOM\n"
     "      1 C1          1.2070    0.6970    0.0000 C.ar    1  BEN1        0.0000\n"
     "      2 C2          0.0000    1.3940    0.0000 C.ar    1  BEN1        0.0000\n"
     "@<TRIPOS>BOND\n"
     "     1     1     2   ar\n"),
    ("turtle",
     "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
     "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
     "\n"
     "<http://example.org/alice#me> a foaf:Person ;\n"
     "    foaf:name \"Alice\" ;\n"
     "    foaf:knows <http://example.org/bob#me> .\n"),
    ("eps",
     "%!PS-Adobe-3.0 EPSF-3.0\n"
     "%%Creator: drawing tool 1.0\n"
     "%%Title: square.eps\n"
     "%%BoundingBox: 0 0 100 100\n"
     "%%EndComments\n"
     "newpath 10 10 moveto 90 10 lineto 90 90 lineto 10 90 lineto closepath stroke\n"
     "showpage\n"
     "%%EOF\n"),
    ("rxn",
     "$RXN\n"
     "\n"
     "      ISIS     090120061122\n"
     "\n"
     "  1  1\n"
     "$MOL\n" + MOLFILE_BENZENE +
     "$MOL\n" + MOLFILE_BENZENE),
    ("mol", MOLFILE_BENZENE),
    ("sdf", MOLFILE_BENZENE + "> <PUBCHEM_COMPOUND_CID>\n241\n\n$$$$\n" + MOLFILE_BENZENE + "$$$$\n"),
    ("mol",
     "ethanol\n"
     "  lanternquill  3D\n"
     "\n"
     "  0  0  0     0  0            999 V3000\n"
     "M  V30 BEGIN CTAB\n"
     "M  V30 COUNTS 3 2 0 0 0\n"
     "M  V30 END CTAB\n"
     "M  END\n"),
    ("arff",
     "% 1. Title: Iris Plants Database\n"
     "%\n"
     "@RELATION iris\n"
     "\n"
     "@ATTRIBUTE sepallength  NUMERIC\n"
     "@ATTRIBUTE sepalwidth   NUMERIC\n"
     "@ATTRIBUTE class        {Iris-setosa,Iris-versicolor,Iris-virginica}\n"
     "\n"
     "@DATA\n"
     "5.1,3.5,Iris-setosa\n"),
    ("bedgraph",
     "browser position chr19:49302001-49304701\n"
     "track type=bedGraph name=\"BedGraph Format\" description=\"BedGraph format\" visibility=full\n"
     "chr19\t49302000\t49302300\t-1.0\n"
     "chr19\t49302300\t49302600\t-0.75\n"),
    ("bedgraph",
     "chr1\t10000\t10100\t2.5\n"
     "chr1\t10100\t10200\t3\n"),
    ("bed",
     "browser position chr7:127471196-127495720\n"
     "track name=\"ItemRGBDemo\" description=\"Item RGB demonstration\" itemRgb=\"On\"\n"
     "chr7\t127471196\t127472363\tPos1\t0\t+\t127471196\t127472363\t255,0,0\n"
     "chr7\t127472363\t127473530\tPos2\t0\t+\t127472363\t127473530\t255,0,0\n"),
    ("bed",
     "track name=pairedReads description=\"Clone Paired Reads\" useScore=1\n"
     "chr22\t1000\t5000\tcloneA\t960\t+\t1000\t5000\t0\t2\t567,488,\t0,3512\n"
     "chr22\t2000\t6000\tcloneB\t900\t-\t2000\t6000\t0\t2\t433,399,\t0,3601\n"),
    ("bed",
     "chr1\t11873\t14409\tDDX11L1\n"
     "chr1\t14361\t29370\tWASH7P\n"),
    ("spdx",
     "SPDXVersion: SPDX-2.3\n"
     "DataLicense: CC0-1.0\n"
     "SPDXID: SPDXRef-DOCUMENT\n"
     "DocumentName: hello\n"
     "DocumentNamespace: https://example.com/spdxdocs/hello-1.0\n"
     "Creator: Tool: sbom-writer-1.0\n"
     "Created: 2024-01-01T00:00:00Z\n"
     "\n"
     "PackageName: hello\n"
     "SPDXID: SPDXRef-Package-hello\n"
     "PackageVersion: 1.0\n"
     "PackageDownloadLocation: NOASSERTION\n"),
    ("protobuf",
     "syntax = \"proto3\";\n"
     "\n"
     "package tutorial;\n"
     "\n"
     "message Person {\n"
     "  string name = 1;\n"
     "  int32 id = 2;\n"
     "}\n"),
    ("graphql",
     "# The library schema\n"
     "type Query {\n"
     "  books: [Book]\n"
     "}\n"
     "\n"
     "type Book {\n"
     "  title: String\n"
     "  author: String\n"
     "}\n"),
    ("vrml",
     "#VRML V2.0 utf8\n"
     "\n"
     "Shape {\n"
     "  appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
     "  geometry Box { size 2 2 2 }\n"
     "}\n"),
    ("warc",
     "WARC/1.1\r\n"
     "WARC-Type: warcinfo\r\n"
     "WARC-Date: 2024-01-01T00:00:00Z\r\n"
     "WARC-Record-ID: <urn:uuid:d7ae5c10-e6b3-4d27-967d-34780c58ba39>\r\n"
     "Content-Type: application/warc-fields\r\n"
     "Content-Length: 26\r\n"
     "\r\n"
     "software: crawler/1.0\r\n"
     "\r\n"
     "\r\n\r\n"),
]


@_table(RECORD_CASES)
def test_text_record_reaches_its_format(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id


# ---- JSON documents --------------------------------------------------------------------------

JSON_CASES = [
    ("topojson",
     '{"type":"Topology","transform":{"scale":[1,1],"translate":[0,0]},'
     '"objects":{"example":{"type":"GeometryCollection","geometries":['
     '{"type":"Point","properties":{"prop0":"value0"},"coordinates":[4000,5000]},'
     '{"type":"LineString","arcs":[0]}]}},'
     '"arcs":[[[4000,0],[1999,9999],[2000,-9999],[2000,9999]]]}\n'),
    ("geojsonseq",
     '\x1e{"type":"Feature","geometry":{"type":"Point","coordinates":[102.0,0.5]},"properties":{"name":"a"}}\n'
     '\x1e{"type":"Feature","geometry":{"type":"Point","coordinates":[103.0,1.5]},"properties":{"name":"b"}}\n'),
    ("jsonseq",
     '\x1e{"id":1,"event":"login","user":"alice"}\n'
     '\x1e{"id":2,"event":"logout","user":"alice"}\n'),
    ("postman",
     '{\n'
     '  "info": {\n'
     '    "_postman_id": "6f4b1f3e-3a3c-4b8e-9a53-0a1f5d2e7c11",\n'
     '    "name": "Sample API",\n'
     '    "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"\n'
     '  },\n'
     '  "item": [\n'
     '    {"name": "List users", "request": {"method": "GET", "url": "https://api.example.com/users"}}\n'
     '  ]\n'
     '}\n'),
    ("compose",
     '{\n'
     '  "services": {\n'
     '    "web": {"image": "nginx:1.25", "ports": ["8080:80"], "depends_on": ["db"]},\n'
     '    "db": {"image": "postgres:16", "environment": {"POSTGRES_PASSWORD": "example"}}\n'
     '  }\n'
     '}\n'),
    ("terraform-plan",
     '{"format_version":"1.2","terraform_version":"1.6.0",'
     '"planned_values":{"root_module":{"resources":[{"address":"null_resource.a","mode":"managed",'
     '"type":"null_resource","name":"a"}]}},'
     '"resource_changes":[{"address":"null_resource.a","change":{"actions":["create"]}}]}\n'),
    ("stix-json",
     '{\n'
     '  "type": "bundle",\n'
     '  "id": "bundle--5d0092c5-5f74-4287-9642-33f4c354e56d",\n'
     '  "objects": [\n'
     '    {\n'
     '      "type": "indicator",\n'
     '      "spec_version": "2.1",\n'
     '      "id": "indicator--8e2e2d2b-17d4-4cbf-938f-98ee46b3cd3f",\n'
     '      "created": "2016-04-06T20:03:48.000Z",\n'
     '      "modified": "2016-04-06T20:03:48.000Z",\n'
     '      "pattern": "[file:hashes.\'SHA-256\' = \'ef53\']",\n'
     '      "pattern_type": "stix",\n'
     '      "valid_from": "2016-01-01T00:00:00Z"\n'
     '    }\n'
     '  ]\n'
     '}\n'),
    ("stix-json",
     '{"type":"malware","spec_version":"2.1","id":"malware--31b940d4-6f7f-459a-80ea-9c1f17b5891b",'
     '"created":"2016-04-06T20:07:09.000Z","modified":"2016-04-06T20:07:09.000Z",'
     '"name":"Poison Ivy","is_family":false}\n'),
    ("taxii-json",
     '{\n'
     '  "title": "Example TAXII Server",\n'
     '  "description": "This TAXII Server contains a listing of",\n'
     '  "contact": "string containing contact information",\n'
     '  "default": "https://example.com/api2/",\n'
     '  "api_roots": ["https://example.com/api1/", "https://example.com/api2/"]\n'
     '}\n'),
    ("taxii-json",
     '{"more":false,"objects":[{"id":"indicator--29aba82c-5393-42a8-9edb-6a2cb1df070b",'
     '"date_added":"2016-11-01T03:04:05Z","version":"2016-11-03T12:30:59.000Z",'
     '"media_type":"application/stix+json;version=2.1"}]}\n'),
    ("openapi",
     '{\n'
     '  "openapi": "3.0.3",\n'
     '  "info": {"title": "Petstore", "version": "1.0.0"},\n'
     '  "paths": {"/pets": {"get": {"responses": {"200": {"description": "A list of pets"}}}}}\n'
     '}\n'),
    ("openapi",
     '{\n'
     '  "swagger": "2.0",\n'
     '  "info": {"title": "Petstore", "version": "1.0.0"},\n'
     '  "paths": {}\n'
     '}\n'),
    ("asyncapi",
     '{\n'
     '  "asyncapi": "2.6.0",\n'
     '  "info": {"title": "Account Service", "version": "1.0.0"},\n'
     '  "channels": {"user/signedup": {"subscribe": {"message": {"name": "UserSignedUp"}}}}\n'
     '}\n'),
    ("jsonschema",
     '{\n'
     '  "$schema": "https://json-schema.org/draft/2020-12/schema",\n'
     '  "$id": "https://example.com/product.schema.json",\n'
     '  "title": "Product",\n'
     '  "description": "A product in the catalog",\n'
     '  "type": "object",\n'
     '  "properties": {"productId": {"type": "integer"}, "name": {"type": "string"}},\n'
     '  "required": ["productId"]\n'
     '}\n'),
    ("jsonld",
     '{\n'
     '  "@context": "https://schema.org",\n'
     '  "@type": "Person",\n'
     '  "name": "Jane Doe",\n'
     '  "jobTitle": "Professor",\n'
     '  "url": "http://www.janedoe.com"\n'
     '}\n'),
    ("geojson",
     '{\n'
     '  "type": "FeatureCollection",\n'
     '  "features": [\n'
     '    {"type": "Feature",\n'
     '     "geometry": {"type": "Point", "coordinates": [102.0, 0.5]},\n'
     '     "properties": {"prop0": "value0"}}\n'
     '  ]\n'
     '}\n'),
    ("geojson", '{"type":"Polygon","coordinates":[[[100.0,0.0],[101.0,0.0],[101.0,1.0],[100.0,0.0]]]}'),
]


@_table(JSON_CASES)
def test_json_document_reaches_its_format(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id


# ---- XML vocabularies ------------------------------------------------------------------------

XML_DECL = '<?xml version="1.0" encoding="UTF-8"?>\n'

XML_CASES = [
    ("cml",
     XML_DECL + '<cml xmlns="http://www.xml-cml.org/schema">\n'
     '  <molecule id="m1">\n'
     '    <atomArray>\n'
     '      <atom id="a1" elementType="C" x2="0.0" y2="0.0"/>\n'
     '      <atom id="a2" elementType="O" x2="1.2" y2="0.0"/>\n'
     '    </atomArray>\n'
     '  </molecule>\n'
     '</cml>\n'),
    ("collada",
     XML_DECL + '<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">\n'
     '  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>\n'
     '  <library_geometries>\n'
     '    <geometry id="cube-mesh"><mesh/></geometry>\n'
     '  </library_geometries>\n'
     '</COLLADA>\n'),
    ("x3d",
     XML_DECL + '<!DOCTYPE X3D PUBLIC "ISO//Web3D//DTD X3D 3.3//EN" '
     '"http://www.web3d.org/specifications/x3d-3.3.dtd">\n'
     '<X3D profile="Interchange" version="3.3">\n'
     '  <Scene>\n'
     '    <Shape>\n'
     '      <IndexedFaceSet coordIndex="0 1 2 -1">\n'
     '        <Coordinate point="0 0 0 1 0 0 0 1 0"/>\n'
     '      </IndexedFaceSet>\n'
     '    </Shape>\n'
     '  </Scene>\n'
     '</X3D>\n'),
    ("graphml",
     XML_DECL + '<graphml xmlns="http://graphml.graphdrawing.org/xmlns"\n'
     '    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"\n'
     '    xsi:schemaLocation="http://graphml.graphdrawing.org/xmlns '
     'http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd">\n'
     '  <graph id="G" edgedefault="undirected">\n'
     '    <node id="n0"/>\n'
     '    <node id="n1"/>\n'
     '    <edge source="n0" target="n1"/>\n'
     '  </graph>\n'
     '</graphml>\n'),
    ("xgmml",
     '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
     '<graph label="network" directed="1" xmlns="http://www.cs.rpi.edu/XGMML"\n'
     '    xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:xlink="http://www.w3.org/1999/xlink">\n'
     '  <node label="A" id="1"/>\n'
     '  <node label="B" id="2"/>\n'
     '  <edge label="A (pp) B" source="1" target="2"/>\n'
     '</graph>\n'),
    ("projectxml",
     '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
     '<Project xmlns="http://schemas.microsoft.com/project">\n'
     '  <SaveVersion>14</SaveVersion>\n'
     '  <Name>plan.xml</Name>\n'
     '  <Tasks><Task><UID>1</UID><Name>Design</Name></Task></Tasks>\n'
     '</Project>\n'),
    ("bpmn",
     XML_DECL + '<bpmn:definitions xmlns:bpmn="http://www.omg.org/spec/BPMN/20100524/MODEL"\n'
     '    xmlns:bpmndi="http://www.omg.org/spec/BPMN/20100524/DI" id="Definitions_1"\n'
     '    targetNamespace="http://bpmn.io/schema/bpmn">\n'
     '  <bpmn:process id="Process_1" isExecutable="false">\n'
     '    <bpmn:startEvent id="StartEvent_1"/>\n'
     '  </bpmn:process>\n'
     '</bpmn:definitions>\n'),
    ("dmn",
     XML_DECL + '<definitions xmlns="https://www.omg.org/spec/DMN/20191111/MODEL/" id="dish" name="Dish"\n'
     '    namespace="http://example.com/dmn">\n'
     '  <decision id="decision" name="Dish">\n'
     '    <decisionTable id="table"><input id="in1"/></decisionTable>\n'
     '  </decision>\n'
     '</definitions>\n'),
    ("cmmn",
     XML_DECL + '<cmmn:definitions xmlns:cmmn="http://www.omg.org/spec/CMMN/20151109/MODEL"\n'
     '    id="Definitions_1" targetNamespace="http://example.com/cmmn">\n'
     '  <cmmn:case id="Case_1">\n'
     '    <cmmn:casePlanModel id="CasePlanModel_1" name="A CasePlanModel"/>\n'
     '  </cmmn:case>\n'
     '</cmmn:definitions>\n'),
    ("reqif",
     XML_DECL + '<REQ-IF xmlns="http://www.omg.org/spec/ReqIF/20110401/reqif.xsd"\n'
     '    xmlns:xhtml="http://www.w3.org/1999/xhtml">\n'
     '  <THE-HEADER>\n'
     '    <REQ-IF-HEADER IDENTIFIER="header-1">\n'
     '      <CREATION-TIME>2024-01-01T00:00:00Z</CREATION-TIME>\n'
     '      <TITLE>Requirements</TITLE>\n'
     '    </REQ-IF-HEADER>\n'
     '  </THE-HEADER>\n'
     '  <CORE-CONTENT><REQ-IF-CONTENT/></CORE-CONTENT>\n'
     '</REQ-IF>\n'),
    ("xmi",
     XML_DECL + '<xmi:XMI xmi:version="2.1" xmlns:xmi="http://schema.omg.org/spec/XMI/2.1"\n'
     '    xmlns:uml="http://schema.omg.org/spec/UML/2.1">\n'
     '  <uml:Model xmi:id="model-1" name="Library">\n'
     '    <packagedElement xmi:type="uml:Class" xmi:id="class-1" name="Book"/>\n'
     '  </uml:Model>\n'
     '</xmi:XMI>\n'),
    ("ifcxml",
     XML_DECL + '<ifcXML xmlns="http://www.buildingsmart-tech.org/ifcXML/IFC4/final"\n'
     '    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" id="uos_1" express="IFC4">\n'
     '  <header><name>house.ifcxml</name></header>\n'
     '  <IfcProject id="i1" GlobalId="2O2Fr$t4X7Zf8NOew3FLOH" Name="House"/>\n'
     '</ifcXML>\n'),
]


@_table(XML_CASES)
def test_xml_vocabulary_reaches_its_format(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id


# ---- binary heads ----------------------------------------------------------------------------

def _mrc_map():
    """A 4x4x1 float density map: the 1024-byte header (grid size, mode 2, cell, axes,
    statistics, "MAP " and a little-endian machine stamp, one label) and its data."""
    nx, ny, nz = 4, 4, 1
    header = struct.pack("<10i", nx, ny, nz, 2, 0, 0, 0, nx, ny, nz)
    header += struct.pack("<6f", 4.0, 4.0, 1.0, 90.0, 90.0, 90.0)
    header += struct.pack("<3i", 1, 2, 3)
    header += struct.pack("<3f", 0.0, 15.0, 7.5)
    header = header.ljust(208, b"\0")
    header += b"MAP " + bytes([0x44, 0x44, 0, 0]) + struct.pack("<f", 4.6)
    header += struct.pack("<i", 1) + b"made by a test".ljust(80, b" ")
    header = header.ljust(1024, b" ")
    return header + struct.pack(f"<{nx * ny * nz}f", *range(nx * ny * nz))


def _netcdf(version):
    """A NetCDF file in the classic (1), 64-bit offset (2) or 64-bit data (5) layout: one
    dimension "x" of 3, a global "title" and a float variable "v" over x, then its data."""
    count_format = ">q" if version == 5 else ">i"
    offset_format = ">i" if version == 1 else ">q"

    def count(n):
        return struct.pack(count_format, n)

    def padded(raw):
        return raw.ljust((len(raw) + 3) // 4 * 4, b"\0")

    def name(text):
        raw = text.encode()
        return count(len(raw)) + padded(raw)

    nc_dimension, nc_variable, nc_attribute = 0x0A, 0x0B, 0x0C
    nc_char, nc_float = 2, 5
    title = b"test grid"

    def header(begin):
        dims = struct.pack(">i", nc_dimension) + count(1) + name("x") + count(3)
        gatts = (struct.pack(">i", nc_attribute) + count(1) + name("title") + struct.pack(">i", nc_char)
                 + count(len(title)) + padded(title))
        variables = (struct.pack(">i", nc_variable) + count(1) + name("v") + count(1) + count(0)
                     + struct.pack(">i", 0) + count(0)  # no variable attributes
                     + struct.pack(">i", nc_float) + count(12) + struct.pack(offset_format, begin))
        return b"CDF" + bytes([version]) + count(0) + dims + gatts + variables

    begin = len(header(0))
    return header(begin) + struct.pack(">3f", 1.0, 2.0, 3.0)


def _sqlite_database(tmp_path, application_id, statements):
    """A real SQLite database written by the sqlite3 module: the header's application id
    set, then the given statements run."""
    path = tmp_path / "build.db"
    connection = sqlite3.connect(path)
    try:
        connection.execute(f"PRAGMA application_id = {application_id}")
        for statement in statements:
            connection.execute(statement)
        connection.commit()
    finally:
        connection.close()
    data = path.read_bytes()
    path.unlink()
    return data


GEOPACKAGE_TABLES = [
    "PRAGMA user_version = 10300",
    "CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT NOT NULL, srs_id INTEGER PRIMARY KEY,"
    " organization TEXT NOT NULL, organization_coordsys_id INTEGER NOT NULL, definition TEXT NOT NULL,"
    " description TEXT)",
    "INSERT INTO gpkg_spatial_ref_sys VALUES ('WGS 84 geodetic', 4326, 'EPSG', 4326, 'GEOGCS[\"WGS 84\"]', NULL)",
    "CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT NULL,"
    " identifier TEXT UNIQUE, description TEXT DEFAULT '', srs_id INTEGER)",
    "INSERT INTO gpkg_contents VALUES ('roads', 'features', 'roads', '', 4326)",
]

PLAIN_TABLES = [
    "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)",
    "INSERT INTO notes (body) VALUES ('hello')",
]


def _gzipped_warc():
    """A warcinfo record and a request record, each compressed as its own gzip member, the
    way crawlers write them."""

    def record(warc_type, content_type, block, extra=b""):
        return (b"WARC/1.0\r\n"
                b"WARC-Type: " + warc_type + b"\r\n"
                b"WARC-Date: 2024-01-01T00:00:00Z\r\n" + extra +
                b"WARC-Record-ID: <urn:uuid:0a5e1f7c-2b4d-4e8a-9c3f-6d7e8f9a0b1c>\r\n"
                b"Content-Type: " + content_type + b"\r\n"
                b"Content-Length: " + str(len(block)).encode() + b"\r\n\r\n" + block + b"\r\n\r\n")

    info = record(b"warcinfo", b"application/warc-fields", b"software: crawler/1.0\r\nformat: WARC File Format 1.0\r\n")
    request = record(b"request", b"application/http; msgtype=request",
                     b"GET / HTTP/1.1\r\nHost: example.com\r\n\r\n",
                     b"WARC-Target-URI: http://example.com/\r\n")
    return gzip.compress(info) + gzip.compress(request)


BINARY_CASES = [
    ("mrc", _mrc_map()),
    ("netcdf", _netcdf(1)),
    ("netcdf", _netcdf(2)),
    ("netcdf", _netcdf(5)),
    ("warc", _gzipped_warc()),
]


@_table(BINARY_CASES)
def test_binary_head_reaches_its_format(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id


@pytest.mark.parametrize(
    "format_id,application_id,statements",
    [
        ("geopackage", 0x47504B47, GEOPACKAGE_TABLES),  # "GPKG"
        ("geopackage", 0x47503131, GEOPACKAGE_TABLES),  # "GP11"
        ("sqlite", 0, PLAIN_TABLES),
    ],
    ids=["geopackage-GPKG", "geopackage-GP11", "sqlite"],
)
def test_sqlite_header_application_id_picks_the_format(tmp_path, format_id, application_id, statements):
    data = _sqlite_database(tmp_path, application_id, statements)
    assert data[68:72] == struct.pack(">I", application_id)
    assert detected_format(tmp_path, data) == format_id
