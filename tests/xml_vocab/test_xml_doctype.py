"""Document type declarations: an internal subset of element and attribute-list declarations
is passed over, so code tables and stylesheets that carry one convert (internal entities are
covered in test_xml_entities.py); external identifiers, external and parameter entities are
still refused, and nothing is read from outside the file."""

import socket

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

CODES = '''<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE iso_15924_entries [
	<!ELEMENT iso_15924_entries (iso_15924_entry+)>
	<!ELEMENT iso_15924_entry EMPTY>
	<!ATTLIST iso_15924_entry
		alpha_4_code		CDATA	#REQUIRED
		name			CDATA	#REQUIRED
		note			CDATA	"never applied"
	>
]>
<iso_15924_entries>
	<iso_15924_entry alpha_4_code="Latn" name="Latin"/>
</iso_15924_entries>
'''

XSL = "http://www.w3.org/1999/XSL/Transform"


def test_code_table_with_an_element_only_subset_converts(convert):
    c = convert(CODES, "iso_15924.xml")
    assert c.report["source_format"] == "xml"
    shown = " ".join(c.texts())
    assert "Latin" in shown and "never applied" not in shown


def test_stylesheet_with_an_attlist_subset_converts(convert):
    c = convert(f'<!DOCTYPE xsl:stylesheet [<!ATTLIST xsl:template id ID #IMPLIED>]>'
                f'<xsl:stylesheet xmlns:xsl="{XSL}" version="1.0"><xsl:template match="/"/></xsl:stylesheet>',
                "s.xsl")
    assert c.report["source_format"] == "xslt"


@pytest.mark.parametrize("subset", [
    '[<!ENTITY nbsp SYSTEM "nbsp.ent">]',
    '[<!ENTITY % common SYSTEM "../common/entities.ent"> %common;]',
    '[<!ELEMENT a (%inline;)*>]',
    'SYSTEM "codes.dtd"',
    'PUBLIC "-//X//DTD Codes//EN" "codes.dtd"',
])
def test_declarations_that_could_define_or_fetch_text_are_refused(fails, subset):
    doc = f'<!DOCTYPE iso_15924_entries {subset}><iso_15924_entries><e/></iso_15924_entries>'
    assert fails(doc, "codes.xml") == "invalid input: XML document type declarations are not supported"


def test_an_external_subset_is_never_fetched(fails):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(0.2)
    port = listener.getsockname()[1]
    try:
        doc = (f'<!DOCTYPE a SYSTEM "http://127.0.0.1:{port}/a.dtd" [<!ELEMENT a EMPTY>]>'
               '<a/>')
        assert fails(doc, "a.xml") == "invalid input: XML document type declarations are not supported"
        with pytest.raises(socket.timeout):
            listener.accept()
    finally:
        listener.close()
