"""Content evidence decides before an ambiguous extension: each of these files, named as
another format's files often are, reaches the reader its content shows (or the generic view),
never the reader its name alone would pick."""

import json

import pytest

from detect_cases import _detect

from lanternquill import _native

FOAM_NUT = (
    "FoamFile\n{\n    version     2.0;\n    format      ascii;\n    class       volScalarField;\n"
    "    object      nut;\n}\n\ndimensions      [0 2 -1 0 0 0 0];\n\ninternalField   uniform 0;\n\n"
    "boundaryField\n{\n    wall\n    {\n        type            calculated;\n"
    "        value           uniform 0;\n    }\n}\n")
SWISS_PROT = (
    "ID   001R_FRG3G              Reviewed;          20 AA.\n"
    "AC   Q6GZX4;\n"
    "DT   28-JUN-2011, integrated into UniProtKB/Swiss-Prot.\n"
    "DE   RecName: Full=Putative transcription factor 001R;\n"
    "OS   Frog virus 3 (isolate Goorha) (FV-3).\n"
    "SQ   SEQUENCE   20 AA;  2000 MW;  0000000000000000 CRC64;\n"
    "     MAFSAEDVLK EYDRRRRMEA                                    20\n//\n")
GERBER_MILL = "G04 mill*\n%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX0Y0D02*\nX10000Y0D01*\nM02*\n"
QUAKES = ('{"type":"FeatureCollection","metadata":{"title":"x"},"features":[{"type":"Feature",'
          '"properties":{"mag":1.5},"geometry":{"type":"Point","coordinates":[1,2]}}]}')
SWAGGER = '{"swagger":"2.0","info":{"title":"t","version":"1"},"paths":{"/a":{"get":{}}}}'
SWAGGER_SORTED = (
    '{"definitions":{'
    + ",".join('"d%03d":{"type":"object","properties":{"p":{"type":"string"}}}' % i for i in range(200))
    + '},"info":{"title":"t","version":"1"},"paths":{"/a":{"get":{}}},"swagger":"2.0"}')
SCHEMA_OF_SWAGGER = json.dumps({
    "title": "A JSON Schema for Swagger 2.0 API.",
    "id": "http://swagger.io/v2/schema.json#",
    "$schema": "http://json-schema.org/draft-04/schema#",
    "type": "object",
    "required": ["swagger", "info", "paths"],
    "properties": {"swagger": {"type": "string", "enum": ["2.0"]}, "info": {"type": "object"},
                   "paths": {"type": "object"}},
}, indent=2)
DATA_XML = '<?xml version="1.0"?>\n<root>\n' + "".join(
    '  <record id="%d" name="n%d"/>\n' % (i, i) for i in range(5)) + "</root>\n"
BANNER_XML = ('<?xml version="1.0"?>\n<!--\n####################\n# config file\n####################\n-->\n'
              "<config><item>a</item></config>\n")
CHANNEL_NML = "[EMC]\nVERSION = 1.0\n\n# channel configuration\nCHANNEL my_chan\nbuffer_size = 1024\n"
HEADERLESS_VCF = "1\t12345\trs1\tA\tG\t50\tPASS\tDP=10\n1\t12400\trs2\tC\tT\t60\tPASS\tDP=12\n"
TECPLOT_TWO_LINE_ZONE = ('TITLE="t"\nVARIABLES = "X", "Y"\nZONE T="z"\n'
                         "N=4, E=1, DATAPACKING=POINT, ZONETYPE=FEQUADRILATERAL\n0 0\n1 0\n1 1\n0 1\n1 2 3 4\n")

# A data table of a sequence-analysis suite under its .key name: no keyword cards, so no deck.
SEQUENCE_KEY = ("# Key for the amino acid property tables\n# Code\tName\tMass\n"
                "A\tAla\t71.0788\nC\tCys\t103.1388\nD\tAsp\t115.0886\n")

NEVER = {"gcode", "spice", "lsdyna", "junit", "rst", "vcard"}

CASES = [
    ("entry.vcf", HEADERLESS_VCF, "vcf"),
    ("entry.sp", SWISS_PROT, "uniprot"),
    ("mixtape.gml", GERBER_MILL, "gerber"),
    ("nut.k", FOAM_NUT, "openfoam-field"),
    ("amino.key", SEQUENCE_KEY, "markdown"),
    ("q.json", QUAKES, "geojson"),
    ("api.json", SWAGGER, "openapi"),
    ("sorted.json", SWAGGER_SORTED, "openapi"),
    ("schema.json", SCHEMA_OF_SWAGGER, "jsonschema"),
    ("test-50k.xml", DATA_XML, "xml"),
    ("banner.xml", BANNER_XML, "xml"),
    ("chan.nml", CHANNEL_NML, "markdown"),
    ("z.dat", TECPLOT_TWO_LINE_ZONE, "tecplot"),
]


@pytest.mark.parametrize("name, text, expected", CASES, ids=[c[0] for c in CASES])
def test_content_decides_over_the_name_and_the_page_is_drawn(tmp_path, name, text, expected):
    path = tmp_path / name
    path.write_text(text)
    detected = _detect.detect_format(str(path))
    assert detected not in NEVER | {"neuroml"}
    if expected is not None:
        assert detected == expected
    report = json.loads(_native._convert_json(str(path), str(tmp_path / "out")))
    assert report["source_format"] not in NEVER
    assert list((tmp_path / "out").glob("*.svg"))


@pytest.mark.parametrize("name, text, expected", [
    ("test-report.xml", '<?xml version="1.0"?>\n<testsuite name="s" tests="1"><testcase name="c"/></testsuite>\n',
     "junit"),
    ("deck.k", "*KEYWORD\n*NODE\n1,0.0,0.0,0.0\n*END\n", "lsdyna"),
    ("amp.sp", "* amplifier\nR1 in out 1k\n.end\n", "spice"),
    ("card.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nEND:VCARD\n", "vcard"),
    ("cell.nml", '<?xml version="1.0"?>\n<neuroml xmlns="http://www.neuroml.org/schema/neuroml2" id="n"/>\n',
     "neuroml"),
])
def test_the_name_still_holds_for_its_own_content(tmp_path, name, text, expected):
    path = tmp_path / name
    path.write_text(text)
    assert _detect.detect_format(str(path)) == expected
