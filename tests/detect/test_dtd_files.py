"""A document type definition is no XML document: detection and conversion refuse it with
a message that says what it is, never with an XML syntax error or as an HTML page. XML
documents that carry a document type declaration are still XML."""

import json

import pytest

from detect_cases import detected_format, detection_error

from lanternquill import _native

LONG_COMMENT = "<!-- " + "This module declares the table model. " * 150 + "-->\n<!ELEMENT t (r)*>\n"

DTD_CASES = [
    ("x.dtd", "<!ELEMENT a (b)*>\n<!ATTLIST a id CDATA #IMPLIED>\n"),
    ("unnamed", "<!ELEMENT a (b)*>\n<!ATTLIST a id CDATA #IMPLIED>\n"),
    ("decl.mod", '<?xml version="1.0" encoding="UTF-8"?>\n<!-- pool -->\n<!ENTITY % local.x "">\n'),
    ("notation", "\ufeff  <!NOTATION gif SYSTEM \"gif\">\n"),
    ("conditional.dtd", '<![ %tables; [\n<!ENTITY % tbl "table">\n]]>\n'),
    ("entity-ref.mod", "%dbnotn;\n<!ELEMENT a EMPTY>\n"),
    # The opening comment runs past the sniffed head: the name decides.
    ("soextblx.dtd", LONG_COMMENT),
    # A module of nothing but comments.
    ("dbgenent.mod", "<!-- no entities are declared here -->\n<!-- end -->\n"),
    # A DTD whose element names would look like HTML.
    ("html.dtd", "<!ELEMENT HTML O O (HEAD, BODY)>\n<!-- <html><body> -->\n"),
]


@pytest.mark.parametrize("name, text", DTD_CASES, ids=[c[0] for c in DTD_CASES])
def test_dtd_files_are_refused_as_dtd(tmp_path, name, text):
    message = detection_error(tmp_path, text, name)
    assert message == (f"unsupported input: DTD files are not a supported format: {name} "
                       "is a document type definition, not a document")
    with pytest.raises(ValueError) as failure:
        _native._convert_json(str(tmp_path / name), str(tmp_path / "out"))
    assert "DTD files are not a supported format" in str(failure.value)


NOT_DTD_CASES = [
    ("doctype.xml", '<?xml version="1.0"?>\n<!DOCTYPE a [<!ELEMENT a (#PCDATA)>]>\n<a>x</a>\n', "xml"),
    ("commented.xml", "<!-- <!ELEMENT a EMPTY> -->\n<a/>\n", "xml"),
    ("unnamed", "<!-- only a comment -->\n", "xml"),
    ("long.xml", LONG_COMMENT.replace("<!ELEMENT t (r)*>", "<t/>"), "xml"),
    ("notes.md", "%macro; is how a parameter entity is referenced\n", "markdown"),
]


@pytest.mark.parametrize("name, text, expected", NOT_DTD_CASES, ids=[c[0] for c in NOT_DTD_CASES])
def test_documents_that_mention_declarations_are_not_dtds(tmp_path, name, text, expected):
    assert detected_format(tmp_path, text, name) == expected


def test_dtd_named_xml_file_with_declarations_is_refused_not_parsed(tmp_path):
    source = tmp_path / "schema.xml"
    source.write_text("<!ELEMENT a (b)*>\n")
    with pytest.raises(ValueError) as failure:
        json.loads(_native._convert_json(str(source), str(tmp_path / "out")))
    assert "XML error" not in str(failure.value)
