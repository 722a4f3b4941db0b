"""Format detection as the convert call sees it: one case per detection route, the formats
that reach a converter, and the refusals (the undetermined route among them). The detection
tables themselves ask the detection step alone (detect_cases.py); these cases show that the
convert call runs that same step."""

import gzip
import io
import json
import zipfile

import pytest

from lanternquill import _native

from detect_cases import _detect

UNDETERMINED = "unsupported input: cannot determine format for {path} ({ext}); " \
    "specify a recognized file extension or document header"
NO_CONVERTER = "unsupported input: no converter for format '{id}' in this build"


def convert(source, out):
    return json.loads(_native._convert_json(str(source), str(out)))


def reached_format(source, out):
    """The format id with which the convert call went on past detection: the report's
    source_format when the format has a converter, the id of the "no converter" refusal
    while it has none. Any other failure is the case's fault and is raised."""
    try:
        return convert(source, out)["source_format"]
    except ValueError as err:
        prefix, _, rest = NO_CONVERTER.partition("{id}")
        message = str(err)
        if message.startswith(prefix) and message.endswith(rest):
            return message[len(prefix):len(message) - len(rest)]
        raise


def zip_of(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, text in entries:
            archive.writestr(name, text)
    return buffer.getvalue()


XML_DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
WORD_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
DOCX = zip_of([
    ("[Content_Types].xml", XML_DECL +
     '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
     '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
     '<Default Extension="xml" ContentType="application/xml"/>'
     '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.'
     'wordprocessingml.document.main+xml"/></Types>'),
    ("_rels/.rels", XML_DECL +
     '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
     '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
     'officeDocument" Target="word/document.xml"/></Relationships>'),
    ("word/document.xml", XML_DECL +
     f'<w:document xmlns:w="{WORD_NS}"><w:body><w:p><w:r><w:t>Hello</w:t></w:r></w:p></w:body></w:document>'),
])

SVG = ('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 40 20">'
       '<rect x="5" y="5" width="30" height="10" fill="#36c"/></svg>\n')
WORKFLOW = ("name: CI\non: [push]\njobs:\n  test:\n    runs-on: ubuntu-latest\n    steps:\n"
            "      - uses: actions/checkout@v4\n")
COMPOSE = "services:\n  web:\n    image: nginx:1.25\n"
CITYJSON = ('{"type": "CityJSON", "version": "2.0", "transform": {"scale": [1, 1, 1], "translate": [0, 0, 0]}, '
            '"CityObjects": {}, "vertices": []}\n')
SARIF = ('{"$schema": "https://json.schemastore.org/sarif-2.1.0.json", "version": "2.1.0", '
         '"runs": [{"tool": {"driver": {"name": "lint"}}, "results": []}]}\n')

# (route, format id, file name relative to the case's folder, content). Each content is a
# well-formed document of its format, so that the case holds once the format's converter
# exists; the name or content alone decides, as the route says.
ROUTE_CASES = [
    ("plain-extension", "html", "page.XHTML",
     '<html xmlns="http://www.w3.org/1999/xhtml"><head><title>T</title></head><body><p>Hi</p></body></html>\n'),
    ("parent-folder", "github-actions", ".github/workflows/ci.yml", WORKFLOW),
    ("exact-name", "compose", "docker-compose.yml", COMPOSE),
    ("compound-suffix", "cityjson", "model.city.json", CITYJSON),
    ("extension-arm-content-test", "sarif", "scan.json", SARIF),
    ("extension-arm-opening-the-file", "dot", "graph.dot", "digraph G {\n  a -> b;\n}\n"),
    ("zip-container", "docx", "letter", DOCX),
    # The gzip signature, then the compressed head's SVG root.
    ("magic", "svg", "drawing", gzip.compress(SVG.encode("utf-8"), mtime=0)),
    ("sniffer", "html", "page", "<!DOCTYPE html>\n<html><head><title>T</title></head><body><p>Hi</p></body></html>\n"),
    ("csv-fallback", "csv", "table", "a\tb\n1\t2\n"),
]


class TestDetectionRoutes:
    @pytest.mark.parametrize("format_id,name,data", [c[1:] for c in ROUTE_CASES], ids=[c[0] for c in ROUTE_CASES])
    def test_convert_call_goes_on_with_the_detected_format(self, tmp_path, format_id, name, data):
        source = tmp_path / "in" / name
        source.parent.mkdir(parents=True)
        source.write_bytes(data.encode("utf-8") if isinstance(data, str) else data)
        assert reached_format(source, tmp_path / "out") == format_id
        # The detection tables rely on the test entry choosing what the convert call chose.
        assert _detect.detect_format(source) == format_id


class TestDetectedFormats:
    @pytest.mark.parametrize(
        "name, content",
        [
            ("table", b"a,b\n1,2\n3,4\n"),           # comma-separated text, no extension
            ("table.TSV", b"a\tb\n1\t2\n"),           # a plain extension, any case
            ("ragged.tab", b"a,b\n1,2,3\n"),          # the name decides; the content alone would not
        ],
    )
    def test_input_reaches_the_csv_converter(self, tmp_path, name, content):
        source = tmp_path / name
        source.write_bytes(content)
        report = convert(source, tmp_path / "out")
        assert report["source_format"] == "csv"


class TestRefusals:
    @pytest.mark.parametrize(
        "name, ext",
        [("words", "no extension"), ("words.qqq", ".qqq"), ("odd.dat", ".dat")],
    )
    def test_unrecognised_text_names_path_and_extension(self, tmp_path, name, ext):
        source = tmp_path / name
        source.write_bytes(b"hello world\n")
        with pytest.raises(ValueError) as info:
            convert(source, tmp_path / "out")
        assert str(info.value) == UNDETERMINED.format(path=source.name, ext=ext)
        assert list((tmp_path / "out").iterdir()) == []
        # The detection tables rely on the test entry refusing as the convert call does.
        with pytest.raises(ValueError) as direct:
            _detect.detect_format(source)
        assert str(direct.value) == str(info.value)

    def test_only_the_head_counts_for_delimited_text(self, tmp_path):
        # The second line is cut at 4096 bytes before its comma.
        source = tmp_path / "long"
        source.write_bytes(b"a,b\n" + b"x" * 5000 + b",y\n")
        with pytest.raises(ValueError, match=r"^unsupported input: cannot determine format for "):
            convert(source, tmp_path / "out")

    def test_vsd_name_without_a_compound_file(self, tmp_path):
        source = tmp_path / "drawing.vsd"
        source.write_bytes(b"not a compound file")
        with pytest.raises(ValueError) as info:
            convert(source, tmp_path / "out")
        assert str(info.value) == "invalid input: VSD input is not a legacy Visio Compound File Binary document"

    def test_zip_archive_of_no_known_kind_is_undetermined(self, tmp_path):
        source = tmp_path / "bundle"
        with zipfile.ZipFile(source, "w") as archive:
            archive.writestr("models/model.ifc", "x")  # an IFC archive holds it at the root
        with pytest.raises(ValueError) as info:
            convert(source, tmp_path / "out")
        assert str(info.value) == UNDETERMINED.format(path=source.name, ext="no extension")
