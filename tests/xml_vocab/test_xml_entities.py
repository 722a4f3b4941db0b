"""Internal general entities of a document type declaration: stylesheets and documents that
declare `<!ENTITY nbsp "&#160;">` convert with the references expanded in text and attribute
values, under fixed bounds; parameter, external and unparsed entities and replacements
holding markup stay refused, and nothing is read from outside the file."""

import socket

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

XSL = "http://www.w3.org/1999/XSL/Transform"

# The shape of the synopsis stylesheets of a widely packaged DocBook stylesheet set.
SYNOPSIS = f'''<?xml version="1.0" encoding="ASCII"?>
<!DOCTYPE xsl:stylesheet [
<!ENTITY RE "&#10;">
<!ENTITY nbsp "&#160;">
<!ENTITY lowercase "'abcdefghijklmnopqrstuvwxyz'">
]>
<xsl:stylesheet xmlns:xsl="{XSL}" version="1.0">
  <xsl:template match="cmdsynopsis">
    <xsl:text>&RE;&nbsp;</xsl:text>
    <xsl:value-of select="translate(@role, 'ABC', &lowercase;)"/>
  </xsl:template>
  <xsl:template match="arg"><xsl:text>&nbsp;[</xsl:text></xsl:template>
</xsl:stylesheet>
'''


def test_stylesheet_declaring_nbsp_converts(convert):
    c = convert(SYNOPSIS, "synop.xsl")
    assert c.report["source_format"] == "xslt"
    assert c.rows("Detail", 3)[0] == ["Stylesheet", "1.0", "templates=2 applyTemplates=0"]


def test_references_expand_in_the_outline_text_and_attributes(convert):
    c = convert('<!DOCTYPE t:templates [<!ENTITY hsize1 "12pt"><!ENTITY co "ACME &amp; Sons">'
                '<!ENTITY full "&co;, est. &#x31;&#x39;&#x30;&#x30;">]>'
                '<t:templates xmlns:t="urn:t"><t:title font-size="&hsize1;">&full;</t:title></t:templates>',
                "titlepage.templates.xml")
    assert c.report["source_format"] == "xml"
    shown = "\n".join(c.texts())
    assert "12pt" in shown and "ACME & Sons, est. 1900" in shown
    assert "&hsize1;" not in shown and "&full;" not in shown


def laughs(levels):
    subset = '<!ENTITY lol "lol">'
    for i in range(1, levels + 1):
        subset += f'<!ENTITY lol{i} "{("&lol%s;" % (i - 1 if i > 1 else "")) * 10}">'
    return f'<!DOCTYPE lolz [{subset}]><lolz>&lol{levels};</lolz>'


def test_billion_laughs_fails_with_a_limit_error(fails):
    assert fails(laughs(9), "lolz.xml") == "safety limit exceeded: XML entity replacement text exceeds 4096 bytes"


def test_one_long_entity_used_many_times_fails_with_a_limit_error(fails):
    doc = f'<!DOCTYPE a [<!ENTITY e "{"x" * 4096}">]><a>{"&e;" * 2049}</a>'
    assert fails(doc, "a.xml") == "safety limit exceeded: XML entity expansion exceeds 8388608 bytes"


@pytest.mark.parametrize("subset, message", [
    ('<!ENTITY % common.entities SYSTEM "../common/entities.ent"> %common.entities;',
     "XSLT parameter entities are not read"),
    ('<!ENTITY % e SYSTEM "e.ent">', "XSLT parameter entities are not read"),
    ('<!ENTITY e SYSTEM "file:///etc/passwd">', "XSLT document type declarations are not supported"),
    ('<!ENTITY logo SYSTEM "logo.gif" NDATA gif>', "XSLT document type declarations are not supported"),
    ('<!ENTITY e "%p;">', "XSLT parameter entities are not read"),
    (f'<!ENTITY lf \'<xsl:text xmlns:xsl="{XSL}">&#xA;</xsl:text>\'>',
     "XSLT XML entities that hold markup are not supported"),
    ('<!ENTITY lt2 "&#60;">', "XSLT XML entities that hold markup are not supported"),
    ('<!ENTITY a "&b;"><!ENTITY b "x">', "invalid XML reference in XSLT: unknown entity reference '&b;'"),
], ids=["parameter", "parameter-recipe", "external", "unparsed", "parameter-reference", "markup", "markup-reference", "forward"])
def test_refused_entity_declarations(fails, subset, message):
    doc = (f'<!DOCTYPE xsl:stylesheet [{subset}]>'
           f'<xsl:stylesheet xmlns:xsl="{XSL}" version="1.0"><xsl:template match="/"/></xsl:stylesheet>')
    assert fails(doc, "s.xsl") == "invalid input: " + message


def test_an_external_entity_is_never_fetched(fails):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(0.2)
    port = listener.getsockname()[1]
    try:
        doc = f'<!DOCTYPE a [<!ENTITY e SYSTEM "http://127.0.0.1:{port}/e.ent">]><a>&e;</a>'
        assert fails(doc, "a.xml") == "invalid input: XML document type declarations are not supported"
        with pytest.raises(socket.timeout):
            listener.accept()
    finally:
        listener.close()
