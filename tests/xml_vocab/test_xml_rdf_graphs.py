"""RDF/XML graphs and BioPAX pathways: predicate rows with safe literals only, census lines,
root and namespace tests, limits, and the class counts of BioPAX."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
DC = "http://purl.org/dc/elements/1.1/"
FOAF = "http://xmlns.com/foaf/0.1/"
BP3 = "http://www.biopax.org/release/biopax-level3.owl#"
OWL = "http://www.w3.org/2002/07/owl#"
ELLIPSIS = "\u2026"


def rdf(body, root="rdf:RDF", extra=""):
    return f'<{root} xmlns:rdf="{RDF}" xmlns:dc="{DC}" xmlns:foaf="{FOAF}"{extra}>{body}</{root}>'


def census(c):
    return [t for t in c.texts() if t.split(":")[0] in ("Subjects", "Predicates", "Blank nodes", "IRI values omitted")]


def test_one_description_one_row(convert):
    c = convert(rdf('<rdf:Description rdf:about="http://secret.example/s"><dc:title>Example</dc:title>'
                    '</rdf:Description>'), "g.rdf")
    assert c.report["source_format"] == "rdf-xml"
    assert c.rows("Detail", 3) == [["title", "Example", "predicate object"]]
    assert census(c) == ["Subjects: 1", "Predicates: 1", "Blank nodes: 0", "IRI values omitted: 0"]
    assert "secret.example" not in c.joined()
    assert c.warnings == [
        "RDF/XML predicate names and safe literals are shown; subject IRIs, resource URLs, blank-node payloads, typed "
        "XML literals, vocabularies and external resources are omitted or redacted",
        "RDF/XML traversal and rows are bounded; DTD/entities, URI dereferencing, schema/vocabulary fetches, "
        "inference, SPARQL, scripts and semantic reasoning never run"]
    for page, meta in zip(c.pages, c.report["pages"]):
        assert meta["warnings"] == c.warnings
        assert ("<desc>RDF/XML predicates and safe literals are rendered as a bounded inert summary; IRIs and linked "
                "resources are not resolved</desc>") in page
        assert "<title>RDF/XML graph</title>" in page


def test_values_links_nested_urls_and_types(convert):
    c = convert(rdf('<rdf:Description rdf:about="http://a.example/"><rdf:type rdf:resource="http://t.example/T"/>'
                    '<dc:type>ignored too</dc:type><foaf:knows rdf:resource="http://b.example/bob"/>'
                    '<foaf:knows><foaf:Person><foaf:name>Inner Secret</foaf:name></foaf:Person></foaf:knows>'
                    '<foaf:homepage>see https://c.example/page</foaf:homepage><dc:creator>  Ann \n</dc:creator>'
                    '<foaf:made rdf:nodeID="b1"/><dc:subject rdf:parseType="Literal"><b>x</b></dc:subject>'
                    '</rdf:Description>'), "g.rdf")
    assert c.rows("Detail", 3) == [["knows", "[IRI omitted]", "predicate object"],
                                   ["knows", "[nested resource omitted]", "predicate object"],
                                   ["homepage", "[URL omitted]", "predicate object"],
                                   ["creator", "Ann", "predicate object"],
                                   ["made", "", "predicate object"],
                                   ["subject", "[nested resource omitted]", "predicate object"]]
    assert census(c) == ["Subjects: 1", "Predicates: 6", "Blank nodes: 0", "IRI values omitted: 1"]
    for secret in ("a.example", "b.example", "c.example", "Inner Secret", "t.example", "ignored too"):
        assert secret not in c.joined()


def test_subject_nodes_are_descriptions_and_typed_nodes(convert):
    # A typed node and a description count; a top-level rdf:Bag and an element in no namespace
    # do not; nested descriptions are never subjects of their own.
    c = convert(rdf('<foaf:Person rdf:nodeID="p1"><foaf:name>Alice</foaf:name></foaf:Person>'
                    '<rdf:Bag><rdf:li>bag item</rdf:li></rdf:Bag><plain><dc:title>no ns</dc:title></plain>'
                    '<description xmlns=""><dc:title>bare description</dc:title></description>'
                    '<rdf:Description rdf:nodeID="p2"><dc:title>Second</dc:title></rdf:Description>'), "g.rdf")
    assert c.rows("Detail", 3) == [["name", "Alice", "predicate object"],
                                   ["title", "bare description", "predicate object"],
                                   ["title", "Second", "predicate object"]]
    assert census(c) == ["Subjects: 3", "Predicates: 3", "Blank nodes: 2", "IRI values omitted: 0"]
    assert "bag item" not in c.joined() and "no ns" not in c.joined()


def test_long_literal_is_cut_at_512_bytes(convert):
    c = convert(rdf(f'<rdf:Description><dc:description>{"a" * 600}</dc:description></rdf:Description>'), "g.rdf")
    assert c.rows("Detail", 3)[0][1].replace(" ", "") == "a" * 512 + ELLIPSIS


def test_lower_case_root_converts(convert):
    c = convert(rdf('<rdf:Description><dc:title>low</dc:title></rdf:Description>', root="rdf:rdf"), "g.rdf")
    assert c.rows("Detail", 3) == [["title", "low", "predicate object"]]


def test_rss_1_0_feed(convert):
    feed = (f'<?xml version="1.0"?><rdf:RDF xmlns:rdf="{RDF}" xmlns="http://purl.org/rss/1.0/" xmlns:dc="{DC}">'
            '<channel rdf:about="http://example.org/index.rdf"><title>Feed Title</title>'
            '<link>http://example.org/</link><description>About the feed</description>'
            '<items><rdf:Seq><rdf:li rdf:resource="http://example.org/1"/></rdf:Seq></items>'
            '<image rdf:resource="http://example.org/i.png"/></channel>'
            '<item rdf:about="http://example.org/1"><title>First</title><link>http://example.org/1</link>'
            '<dc:date>2026-12-19</dc:date></item></rdf:RDF>')
    # An RSS 1.0 channel is a feed: the feed reader shows it, not the graph table.
    c = convert(feed, "feed.xml")
    assert c.report["source_format"] == "feed"
    assert "Title: Feed Title" in c.joined() and "First" in c.joined()
    assert "example.org" not in c.joined()


@pytest.mark.parametrize("doc, message", [
    (rdf('<rdf:Description><rdf:type rdf:resource="http://t/"/></rdf:Description>'),
     "invalid input: RDF/XML contains no bounded descriptions or predicates"),
    (rdf('<rdf:Bag><rdf:li>x</rdf:li></rdf:Bag>'),
     "invalid input: RDF/XML contains no bounded descriptions or predicates"),
    (rdf('<rdf:Description><dc:title>x</dc:title></rdf:Description>', root="rdf:RDFS"),
     "invalid input: RDF/XML root must be <RDF>"),
    ('<RDF><Description><title>x</title></Description></RDF>',
     "invalid input: RDF/XML namespace is missing or unsupported"),
    (rdf('<rdf:Description><dc:title>x</dc:title></rdf:Description>').replace(RDF, RDF.rstrip("#")),
     "invalid input: RDF/XML namespace is missing or unsupported"),
    (rdf('<rdf:Description><dc:title>x</dc:title></rdf:Description>').replace(RDF, RDF.replace("http:", "https:")),
     "invalid input: RDF/XML namespace is missing or unsupported"),
    ('<?xml version="1.0"?><!DOCTYPE rdf:RDF [<!ENTITY x SYSTEM "x.ent">]>' + rdf('<rdf:Description/>'),
     "invalid input: RDF/XML document type declarations are not supported"),
])
def test_rdf_xml_errors(fails, doc, message):
    assert fails(doc, "g.rdf") == message


@pytest.mark.parametrize("count, message", [
    # The 200000th predicate is counted and the pages are laid out (the page cap stops them).
    (200000, "safety limit exceeded: the RDF/XML conversion needs more pages than max_pages allows (1)"),
    (200001, "safety limit exceeded: RDF/XML predicates exceed 200000"),
])
def test_predicate_cap(fails, count, message):
    body = "<dc:title/>" * count
    assert fails(rdf(f"<rdf:Description>{body}</rdf:Description>"), "g.rdf", max_pages=1) == message


@pytest.mark.parametrize("make, outer, name, depth, label", [
    (lambda inner: rdf(f"<rdf:Description><dc:title>{inner}</dc:title></rdf:Description>"), 3, "g.rdf", 96,
     "RDF/XML"),
    (lambda inner: biopax(f"<bp:Protein>{inner}</bp:Protein>"), 2, "p.biopax", 128, "BioPAX"),
])
def test_depth_limits(convert, fails, make, outer, name, depth, label):
    def nested(levels):  # `outer` levels stand above the nested elements
        return "<x>" * (levels - outer) + "</x>" * (levels - outer)
    assert convert(make(nested(depth)), name).pages
    assert fails(make(nested(depth + 1)), name) == f"safety limit exceeded: {label} XML node/depth limit exceeded"


def biopax(body, ns=BP3, root="rdf:RDF", rdf_ns=RDF):
    return (f'<{root} xmlns:rdf="{rdf_ns}" xmlns:bp="{ns}" xmlns:owl="{OWL}">'
            f'<owl:Ontology rdf:about=""><owl:imports rdf:resource="{ns}"/></owl:Ontology>{body}</{root}>')


def test_biopax_counts_classes_and_names(convert):
    body = ('<bp:Pathway rdf:ID="p1"><bp:displayName>Secret Glycolysis</bp:displayName>'
            '<bp:pathwayComponent rdf:resource="#r1"/></bp:Pathway>'
            '<bp:BiochemicalReaction rdf:ID="r1"><bp:left rdf:resource="#sm1"/></bp:BiochemicalReaction>'
            '<bp:Catalysis rdf:ID="c1"/><bp:Transport rdf:ID="t1"/><bp:Conversion rdf:ID="v1"/>'
            '<bp:Protein rdf:ID="pr1"><bp:name>HK1</bp:name><bp:xref rdf:resource="#x1"/><bp:comment>c</bp:comment>'
            '<bp:standardName>Hexokinase</bp:standardName></bp:Protein><bp:protein rdf:ID="pr2"/><bp:Protein rdf:ID="pr3"/>'
            '<bp:SmallMolecule rdf:ID="sm1"/><bp:Complex rdf:ID="cx1"/><bp:PhysicalEntity rdf:ID="pe1"/>'
            '<bp:UnificationXref rdf:ID="x1"><bp:db>UniProt</bp:db><bp:id>P19367</bp:id></bp:UnificationXref>'
            '<bp:PublicationXref rdf:ID="x2"/><other:Protein xmlns:other="http://example.org/other#"/>')
    c = convert(biopax(body), "p.biopax")
    assert c.report["source_format"] == "biopax"
    # 22 BioPAX elements of 21 names (Protein twice; Protein and protein are two names); the
    # Protein outside the BioPAX namespace counts nowhere; the import is OWL's.
    assert c.rows("Detail", 3) == [["Entities", "22", "pathways=1 interactions=1"],
                                   ["Physical", "1", "proteins=3 smallMolecules=1 complexes=1"],
                                   ["Reactions", "2", "controls=1 xrefs=2"],
                                   ["Ontology", "21", "imports=1 classValues omitted"]]
    for secret in ("Glycolysis", "HK1", "Hexokinase", "UniProt", "P19367", "p1"):
        assert secret not in c.joined()
    assert c.warnings == [
        "BioPAX resource IDs, labels, names, pathway values, RDF links, OWL imports and external ontology URIs are "
        "omitted or redacted",
        "BioPAX OWL inference, SPARQL, pathway analysis, external references and network resources never run"]
    for page, meta in zip(c.pages, c.report["pages"]):
        assert meta["warnings"] == c.warnings
        assert ("<desc>BioPAX RDF/XML pathway structure is rendered as bounded inert metadata; ontology imports and "
                "inference are not run</desc>") in page


def test_biopax_element_deep_in_a_description_and_root_spellings(convert):
    for root in ("rdf:RDF", "rdf:rdf", "rdf:Rdf"):
        c = convert(biopax('<rdf:Description><rdf:value><x><bp:Protein/></x></rdf:value></rdf:Description>',
                           root=root), "p.biopax")
        assert c.rows("Detail", 3)[:2] == [["Entities", "1", "pathways=0 interactions=0"],
                                           ["Physical", "0", "proteins=1 smallMolecules=0 complexes=0"]]


@pytest.mark.parametrize("doc, message", [
    (biopax('<rdf:Description/>'), "invalid input: BioPAX RDF/XML contains no BioPAX namespace"),
    (biopax('<bp:Protein/>', ns="https://www.biopax.org/release/biopax-level3.owl#"),
     "invalid input: BioPAX RDF/XML contains no BioPAX namespace"),
    (biopax('<bp:Protein/>', ns="http://biopax.org/release/biopax-level3.owl#"),
     "invalid input: BioPAX RDF/XML contains no BioPAX namespace"),
    (biopax('<bp:Protein/>', rdf_ns="http://example.org/rdf#"),
     "invalid input: BioPAX root uses an unsupported RDF namespace"),
    (biopax('<bp:Protein/>', root="rdf:RDFS"), "invalid input: BioPAX root must be rdf:RDF"),
])
def test_biopax_errors(fails, doc, message):
    assert fails(doc, "p.biopax") == message


def test_biopax_entity_cap(fails):
    assert fails(biopax("<bp:comment/>" * 200001), "p.biopax") == "safety limit exceeded: BioPAX entities exceed 200000"
