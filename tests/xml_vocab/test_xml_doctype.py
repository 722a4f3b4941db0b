"""Document type declarations: an internal subset of element and attribute-list declarations
is passed over, so code tables and stylesheets that carry one convert (internal entities are
covered in test_xml_entities.py); an external DTD is passed over with a notice and never read;
external and parameter entities are still refused, and nothing is read from outside the file."""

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


DOCTYPE_REFUSED = "invalid input: XML document type declarations are not supported"
PARAMETER_REFUSED = "invalid input: XML parameter entities are not read"


@pytest.mark.parametrize("subset, message", [
    ('[<!ENTITY nbsp SYSTEM "nbsp.ent">]', DOCTYPE_REFUSED),
    ('[<!ENTITY % common SYSTEM "../common/entities.ent"> %common;]', PARAMETER_REFUSED),
    ('[<!ELEMENT a (%inline;)*>]', PARAMETER_REFUSED),
    ('SYSTEM "codes.dtd" [<!ENTITY x SYSTEM "x.ent">]', DOCTYPE_REFUSED),
])
def test_declarations_that_could_define_or_fetch_text_are_refused(fails, subset, message):
    doc = f'<!DOCTYPE iso_15924_entries {subset}><iso_15924_entries><e/></iso_15924_entries>'
    assert fails(doc, "codes.xml") == message


def test_an_external_subset_is_never_fetched(convert):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(0.2)
    port = listener.getsockname()[1]
    try:
        doc = (f'<!DOCTYPE a SYSTEM "http://127.0.0.1:{port}/a.dtd" [<!ELEMENT a EMPTY>]>'
               '<a/>')
        assert convert(doc, "a.xml").report["source_format"] == "xml"
        with pytest.raises(socket.timeout):
            listener.accept()
    finally:
        listener.close()


DTD_IGNORED = "document type declaration ignored; its external DTD was not read"
HEAD = '<?xml version="1.0"?>\n<!DOCTYPE a PUBLIC "-//X//DTD A//EN" "a.dtd">\n'


@pytest.mark.parametrize("body, name, source_format, shown", [
    ("<a><b>hello doctype</b></a>", "d.xml", "xml", "hello doctype"),
    ('<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"><xs:element name="note" type="xs:string"/>'
     "</xs:schema>", "s.xsd", "xsd", "XML Schema definition"),
    ('<rss version="2.0"><channel><title>News</title><item><title>One</title></item></channel></rss>', "n.rss",
     "feed", "Title: News"),
    ('<toolbar:toolbar xmlns:toolbar="http://openoffice.org/2001/toolbar" toolbar:id="standardbar">'
     '<toolbar:toolbaritem xlink:href=".uno:Open" xmlns:xlink="http://www.w3.org/1999/xlink"/></toolbar:toolbar>',
     "standardbar.xml", "xml", "toolbaritem"),
])
def test_an_external_dtd_is_passed_over_with_a_notice(convert, body, name, source_format, shown):
    c = convert(HEAD + body, name)
    assert c.report["source_format"].startswith(source_format)
    assert shown in " ".join(c.texts())
    assert DTD_IGNORED in c.warnings


def test_entities_only_the_external_dtd_defines_are_shown_as_written(convert):
    c = convert(HEAD + "<a><b>x&nbsp;y</b></a>", "e.xml")
    assert "x&nbsp;y" in " ".join(c.texts())
    assert "entity references that only the external DTD defines are shown as written" in c.warnings


def test_a_docbook_manual_page_named_xml_is_docbook(convert):
    doc = ('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE refentry PUBLIC "-//OASIS//DTD DocBook XML V4.5//EN" '
           '"http://www.oasis-open.org/docbook/xml/4.5/docbookx.dtd">\n<refentry id="tool"><refnamediv>'
           "<refname>tool</refname><refpurpose>does things</refpurpose></refnamediv><refsect1><title>Description"
           "</title><para>The tool reads its input.</para></refsect1></refentry>\n")
    c = convert(doc, "x.xml")
    assert c.report["source_format"] == "docbook"
    assert "The tool reads its input." in c.texts()
