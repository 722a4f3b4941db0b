"""A refusal names the format that was tried and what was found in it, never a format that
was not tried: one table of the inputs users met."""

import json

import pytest

from lanternquill import _native

XSL = "http://www.w3.org/1999/XSL/Transform"
DMN13 = "https://www.omg.org/spec/DMN/20191111/MODEL/"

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

