"""RDF/XML that names its namespaces through internal entities, as LADSPA plugin
descriptions and ontology editors write it: the declarations `xmlns:rdf="&rdf;"` resolve, the
document converts as its expanded form does, with and without the .rdf name, and an entity
nobody declared still fails."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
LADSPA = "http://ladspa.org/ontology#"
DC = "http://purl.org/dc/elements/1.1/"
RDFS = "http://www.w3.org/2000/01/rdf-schema#"

SUBSET = f"""<!DOCTYPE rdf:RDF [
        <!ENTITY rdf '{RDF}'>
        <!ENTITY rdfs '{RDFS}'>
        <!ENTITY dc '{DC}'>
        <!ENTITY ladspa '{LADSPA}'>
]>
"""

BODY = """
  <ladspa:DelayPlugin rdf:about="&ladspa;1043">
    <dc:creator>Jane Example &lt;jane&#64;example.org&gt;</dc:creator>
    <dc:title>Simple delay line</dc:title>
    <dc:rights>GPL</dc:rights>
    <ladspa:hasPort>
      <ladspa:InputControlPort rdf:about="&ladspa;1043.0" ladspa:hasLabel="delay"/>
    </ladspa:hasPort>
  </ladspa:DelayPlugin>
  <rdf:Description rdf:about="&ladspa;1044">
    <rdf:type rdf:resource="&ladspa;FilterPlugin"/>
    <dc:title>Low pass &#x2013; one pole</dc:title>
    <rdfs:seeAlso rdf:resource="&ladspa;1043"/>
  </rdf:Description>
</rdf:RDF>
"""


def ladspa(namespaces, subset=SUBSET):
    return f"<?xml version='1.0'?>\n{subset}<rdf:RDF {namespaces}>" + BODY


ENTITY_NAMESPACES = 'xmlns:rdf="&rdf;"\n  xmlns:rdfs="&rdfs;" xmlns:dc="&dc;"\n  xmlns:ladspa="&ladspa;"'
PLAIN_NAMESPACES = f'xmlns:rdf="{RDF}" xmlns:rdfs="{RDFS}" xmlns:dc="{DC}" xmlns:ladspa="{LADSPA}"'
ROWS = [["creator", "Jane Example <jane@example.org>", "predicate object"],
        ["title", "Simple delay line", "predicate object"],
        ["rights", "GPL", "predicate object"],
        ["hasPort", "[nested resource omitted]", "predicate object"],
        ["title", "Low pass \u2013 one pole", "predicate object"],
        ["seeAlso", "[IRI omitted]", "predicate object"]]


@pytest.mark.parametrize("name", ["plugins.rdf", "plugins.xml"])
def test_ladspa_description_with_entity_namespaces_converts(convert, name):
    c = convert(ladspa(ENTITY_NAMESPACES), name)
    assert c.report["source_format"] == "rdf-xml"
    assert c.rows("Detail", 3) == ROWS
    assert [t for t in c.texts() if t.startswith(("Subjects", "Predicates", "IRI"))] == [
        "Subjects: 2", "Predicates: 6", "IRI values omitted: 1"]
    assert "ladspa.org" not in c.joined()
    # The same graph with its namespaces written out gives the same pages.
    assert c.pages == convert(ladspa(PLAIN_NAMESPACES), name).pages


def test_character_references_and_mixed_text_in_namespace_values(convert):
    # The RDF namespace spelt with a character reference and an entity for its tail; dc as a
    # plain value beside entity-named ones.
    subset = ("<!DOCTYPE rdf:RDF [<!ENTITY syntax '1999/02/22-rdf-syntax-ns'>"
              f"<!ENTITY ladspa '{LADSPA}'>]>")
    namespaces = (f'xmlns:rdf="http:&#x2F;/www.w3.org/&syntax;&#35;" xmlns:dc="{DC}" xmlns:ladspa="&ladspa;" '
                  f'xmlns:rdfs="{RDFS}"')
    c = convert(ladspa(namespaces, subset), "plugins.rdf")
    assert c.rows("Detail", 3) == ROWS


@pytest.mark.parametrize("doc, message", [
    # An entity the subset does not declare, in a namespace declaration.
    (ladspa(ENTITY_NAMESPACES.replace("&dc;", "&dcterms;")),
     "XML error: invalid namespace URI: unknown entity reference '&dcterms;' at line 9 column 23"),
    # No subset at all: the reference was never declared.
    (ladspa(ENTITY_NAMESPACES, subset=""),
     "XML error: invalid namespace URI: unknown entity reference '&rdf;' at line 2 column 10"),
    # A subset the tree refuses lends no entity either.
    (ladspa(ENTITY_NAMESPACES, subset=SUBSET.replace("]>", "<!ENTITY ext SYSTEM 'ext.ent'>]>")),
     "invalid input: RDF/XML document type declarations are not supported"),
    # A declaration that spends the expansion bound fails as every other use.
    (ladspa('xmlns:rdf="&rdf;" xmlns:dc="&dc;" xmlns:ladspa="&ladspa;" xmlns:rdfs="&rdfs;" '
            + " ".join(f'xmlns:p{i}="&big;"' for i in range(2049)),
            subset=SUBSET.replace("]>", "<!ENTITY big '" + "x" * 4096 + "'>]>")),
     "safety limit exceeded: RDF/XML XML entity expansion exceeds 8388608 bytes"),
])
def test_namespace_declarations_that_fail(fails, doc, message):
    assert fails(doc, "plugins.rdf") == message
