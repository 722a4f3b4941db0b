"""A refusal names the format that was tried and what was found in it, never a format that
was not tried: one table of the inputs users met."""

import json
import struct
import zlib

import pytest

from lanternquill import _native
from odf_builder import cell, flat, row, table

XSL = "http://www.w3.org/1999/XSL/Transform"
DMN13 = "https://www.omg.org/spec/DMN/20191111/MODEL/"



def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


CASES = [
    ("empty.md", b"", "Markdown document contains no renderable content"),
    # Refusals that named a limit, a declaration or an undetermined format where the input
    # was simply invalid, empty or used a parameter entity.
    ("style.xsl",
     f'<!DOCTYPE xsl:stylesheet [<!ENTITY % e SYSTEM "e.ent">]><xsl:stylesheet xmlns:xsl="{XSL}" version="1.0">'
     '<xsl:template match="/"/></xsl:stylesheet>'.encode(),
     "invalid input: XSLT parameter entities are not read"),
    ("e.xml", b"", "invalid input: input file e.xml is empty (0 bytes)"),
    ("e", b"", "invalid input: input file e is empty (0 bytes)"),
    ("d.dmn",
     f'<definitions xmlns="{DMN13}"><decision id="d1" name="Pick"><decisionTable id="dt1"/></decision>'
     '</definitions>'.encode(),
     "invalid input: DMN decision table Pick has no input or output column"),
    ("blank.rst", b"\n\n  \n", "reStructuredText document contains no renderable content"),
    ("x.openapi.json", b"[1]", "OpenAPI root must be a mapping/object"),
    ("mesh.msh", b"4 2 4\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n1 2 3 0\n1 3 4 0\n",
     'not a Gmsh mesh (no $MeshFormat section) and not a VTK legacy file (no "# vtk DataFile Version" line)'),
    ("GNUstep.plist", b'{ NSGlobalDomain = { NSFont = "Helvetica"; }; }\n',
     "property list is in the OpenStep text form, which is not read"),
    ("channels.neuroml", b"channel 1 = spindle\n", "NeuroML input is not XML: text stands where the root element should"),
    # The picture decoders' faults in our words after the prefix naming the format.
    ("zero.png", b"\x89PNG\r\n\x1a\n" + b"\0" * 30, "invalid input: PNG error: the header chunk (IHDR) is not 13 bytes long"),
    ("colour.png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 5, 0, 0, 0)),
     "invalid input: PNG error: the header gives an unknown colour type"),
    ("cut.png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0)),
     "invalid input: PNG frame error: the file ends before its image is complete"),
    ("short.gif", b"GIF89a\x01\0", "invalid input: GIF decoder error: the screen descriptor is missing or cut short"),
    ("cut.gif", b"GIF89a\x01\0\x01\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02",
     "invalid input: GIF frame error: the file ends before its image is complete"),
    # The UTF-8 decoder's faults in the same words everywhere.
    ("bad.md", b"# x\n\xff", "Markdown file is not valid UTF-8: 1 byte at offset 4 forms no character"),
    ("cut.md", b"# x\n\xc3", "Markdown file is not valid UTF-8: the text ends inside a character begun at offset 4"),
    ("bad.svg", b'<svg xmlns="http://www.w3.org/2000/svg"><text>ab\xed\xa0\x80</text></svg>',
     "invalid input: invalid SVG text encoding: 1 byte at offset 2 forms no character"),
]


@pytest.mark.parametrize("name, data, message", CASES, ids=[c[0] for c in CASES])
def test_refusals_name_the_format_tried(tmp_path, name, data, message):
    source = tmp_path / name
    source.write_bytes(data)
    with pytest.raises(ValueError) as failure:
        json.loads(_native._convert_json(str(source), str(tmp_path / "out")))
    text = str(failure.value)
    assert text.endswith(message), text
    assert "HTML" not in text and "XML document is empty" not in text
    assert "utf-8 sequence" not in text and "from index" not in text and "IHDR chunk size" not in text


def ods_rows(count):
    return flat("spreadsheet", table(*[row(cell(f"row {i}"), cell("x")) for i in range(count)]))


def flat_stl():
    # Every corner has x = y, so the view (x - y across) gives the model no width.
    facet = "facet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 1 1 0\nvertex 0 0 1\nendloop\nendfacet\n"
    return ("solid flat\n" + facet + "endsolid flat\n").encode()


# Limits and notices of shared layouts and renderers name the format actually converted and,
# for limits, the option that raises them.
@pytest.mark.parametrize("name, data, options, message", [
    ("book.fods", ods_rows(400), {"max_pages": 1},
     "safety limit exceeded: the ODF Spreadsheet conversion needs more pages than max_pages allows (1)"),
    ("doc.md", b"".join(b"para %d\n\n" % i for i in range(400)), {"max_pages": 2},
     "safety limit exceeded: the Markdown conversion needs more pages than max_pages allows (2)"),
])
def test_page_limits_name_the_format_and_option(tmp_path, name, data, options, message):
    source = tmp_path / name
    source.write_bytes(data)
    with pytest.raises(ValueError) as failure:
        _native._convert_json(str(source), str(tmp_path / "out"), **options)
    assert str(failure.value) == message


def test_mesh_notices_name_the_format(tmp_path):
    source = tmp_path / "flat.stl"
    source.write_bytes(flat_stl())
    report = json.loads(_native._convert_json(str(source), str(tmp_path / "out")))
    assert report["warnings"] == ["STL model has zero or invalid bounding volume"]

