"""ReqIF requirements: hierarchy listing, details, relations, warnings, limits and errors."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

NS = "http://www.omg.org/spec/ReqIF/20110401/reqif.xsd"
XHTML = "http://www.w3.org/1999/xhtml"
DASH = "\u2014"


def reqif(content, header="", specs="", root_attrs=""):
    return (f'<?xml version="1.0" encoding="UTF-8"?><REQ-IF xmlns="{NS}" xmlns:xhtml="{XHTML}"{root_attrs}>'
            f'<THE-HEADER><REQ-IF-HEADER IDENTIFIER="h">{header}</REQ-IF-HEADER></THE-HEADER>'
            f'<CORE-CONTENT><REQ-IF-CONTENT>{content}<SPECIFICATIONS>{specs}</SPECIFICATIONS>'
            '</REQ-IF-CONTENT></CORE-CONTENT></REQ-IF>')


def obj(ident, attrs="", values="", type_ref=None):
    typ = f"<TYPE><SPEC-OBJECT-TYPE-REF>{type_ref}</SPEC-OBJECT-TYPE-REF></TYPE>" if type_ref else ""
    ident_attr = f' IDENTIFIER="{ident}"' if ident is not None else ""
    return f"<SPEC-OBJECT{ident_attr}{attrs}>{typ}<VALUES>{values}</VALUES></SPEC-OBJECT>"


def string_value(definition, value):
    return (f'<ATTRIBUTE-VALUE-STRING THE-VALUE="{value}"><DEFINITION><ATTRIBUTE-DEFINITION-STRING-REF>{definition}'
            '</ATTRIBUTE-DEFINITION-STRING-REF></DEFINITION></ATTRIBUTE-VALUE-STRING>')


def hier(ref, children=""):
    nested = f"<CHILDREN>{children}</CHILDREN>" if children else ""
    return f"<SPEC-HIERARCHY><OBJECT><SPEC-OBJECT-REF>{ref}</SPEC-OBJECT-REF></OBJECT>{nested}</SPEC-HIERARCHY>"


def spec(name, hierarchies):
    return f'<SPECIFICATION LONG-NAME="{name}"><CHILDREN>{hierarchies}</CHILDREN></SPECIFICATION>'


TYPES = ('<SPEC-TYPES><SPEC-OBJECT-TYPE IDENTIFIER="t1" LONG-NAME="Requirement"><SPEC-ATTRIBUTES>'
         '<ATTRIBUTE-DEFINITION-STRING IDENTIFIER="a1" LONG-NAME="Text"/>'
         '<ATTRIBUTE-DEFINITION-STRING IDENTIFIER="a2" NAME="Owner"/>'
         '<ATTRIBUTE-DEFINITION-XHTML IDENTIFIER="ax" LONG-NAME="Description"/></SPEC-ATTRIBUTES></SPEC-OBJECT-TYPE>'
         '<SPEC-RELATION-TYPE IDENTIFIER="rt" LONG-NAME="satisfies"/></SPEC-TYPES>')

XHTML_VALUE = ('<ATTRIBUTE-VALUE-XHTML><DEFINITION><ATTRIBUTE-DEFINITION-XHTML-REF>ax</ATTRIBUTE-DEFINITION-XHTML-REF>'
               '</DEFINITION><THE-VALUE><xhtml:div><xhtml:p>two words<xhtml:b>third</xhtml:b></xhtml:p></xhtml:div>'
               '</THE-VALUE></ATTRIBUTE-VALUE-XHTML>')


def test_listing_details_and_relations(convert):
    objects = ("<SPEC-OBJECTS>"
               + obj("R1", ' LONG-NAME="First" DESC="The first one"',
                     string_value("a1", "hello") + string_value("a2", "ann"), "t1")
               + obj("R2", values=XHTML_VALUE, type_ref="t1")
               + obj("R3", ' NAME="Loose"', type_ref="unknown-type")
               + obj("R4", values=XHTML_VALUE)
               + "</SPEC-OBJECTS>")
    relations = ('<SPEC-RELATIONS><SPEC-RELATION IDENTIFIER="rel1"><TYPE><SPEC-RELATION-TYPE-REF>rt'
                 '</SPEC-RELATION-TYPE-REF></TYPE><SOURCE><SPEC-OBJECT-REF>R2</SPEC-OBJECT-REF></SOURCE>'
                 '<TARGET><SPEC-OBJECT-REF>R1</SPEC-OBJECT-REF></TARGET></SPEC-RELATION>'
                 '<SPEC-RELATION><SOURCE><SPEC-OBJECT-REF>R1</SPEC-OBJECT-REF></SOURCE></SPEC-RELATION>'
                 '</SPEC-RELATIONS>')
    specs = spec("Spec One", hier("R1", hier("R2") + hier("RX"))) + spec("Spec Two", hier("R4"))
    c = convert(reqif(TYPES + objects + relations,
                      "<REQ-IF-VERSION>1.2</REQ-IF-VERSION><TITLE>Brake system</TITLE>", specs), "b.reqif")
    assert c.report["source_format"] == "reqif"
    texts = c.texts()
    assert texts[:4] == ["Brake system", "ReqIF exchange version: 1.2", "Spec One", "Spec Two"]
    cells = c.cells()
    assert cells[:16] == ["0", "R1", "First", "Requirement",
                          "1", "R2", "R2", "Requirement",
                          "0", "R4", "R4", "",
                          "0", "R3", "Loose", "unknown-type"]
    assert cells[16:] == ["rel1", "satisfies", "R2", "R1",
                          "relation", "", "R1", ""]
    # An XHTML value is named by its definition like the plain kinds.
    for line in [f"R1 {DASH} First: The first one", "R1 attributes: Text: hello; Owner: ann",
                 f"R2 {DASH} R2", "R2 attributes: Description: two words third", f"R3 {DASH} Loose",
                 "Requirement details", "Relations"]:
        assert line in texts
    assert c.warnings == ["ReqIF XHTML attribute values are flattened to inert text",
                          "ReqIF hierarchy references missing SPEC-OBJECT RX"]
    for page in c.report["pages"]:
        assert page["warnings"] == c.warnings


def test_duplicates_names_and_enumerations(convert):
    enum = ('<ATTRIBUTE-VALUE-ENUMERATION><DEFINITION><ATTRIBUTE-DEFINITION-ENUMERATION-REF>ae'
            '</ATTRIBUTE-DEFINITION-ENUMERATION-REF></DEFINITION><VALUES><ENUM-VALUE-REF>high</ENUM-VALUE-REF>'
            '<ENUM-VALUE-REF>safety</ENUM-VALUE-REF></VALUES></ATTRIBUTE-VALUE-ENUMERATION>')
    empty_enum = ('<ATTRIBUTE-VALUE-ENUMERATION><DEFINITION><ATTRIBUTE-DEFINITION-ENUMERATION-REF>ae'
                  '</ATTRIBUTE-DEFINITION-ENUMERATION-REF></DEFINITION><VALUES/></ATTRIBUTE-VALUE-ENUMERATION>')
    boolean = ('<ATTRIBUTE-VALUE-BOOLEAN THE-VALUE="true"><DEFINITION><ATTRIBUTE-DEFINITION-BOOLEAN-REF>ab'
               '</ATTRIBUTE-DEFINITION-BOOLEAN-REF></DEFINITION></ATTRIBUTE-VALUE-BOOLEAN>')
    defs = ('<SPEC-TYPES><SPEC-OBJECT-TYPE IDENTIFIER="t" LONG-NAME="Req"><SPEC-ATTRIBUTES>'
            '<ATTRIBUTE-DEFINITION-ENUMERATION IDENTIFIER="ae" LONG-NAME="Priority"/>'
            '<ATTRIBUTE-DEFINITION-BOOLEAN IDENTIFIER="ab" LONG-NAME="Done"/></SPEC-ATTRIBUTES>'
            '</SPEC-OBJECT-TYPE></SPEC-TYPES>')
    objects = ("<SPEC-OBJECTS>" + obj("A", ' LONG-NAME="Old" DESC="old text"') + obj("B")
               + obj("A", ' LONG-NAME="New"', enum + empty_enum + boolean, "t") + obj(None, ' LONG-NAME="nameless"')
               + "</SPEC-OBJECTS>")
    c = convert(reqif(defs + objects, specs=spec("S", hier("A") + hier("A", hier("B")))), "d.reqif")
    assert c.cells() == ["0", "A", "New", "Req", "1", "B", "B", ""]
    texts = c.texts()
    assert texts[0] == "ReqIF requirements"
    assert f"A {DASH} New" in texts and "old text" not in c.joined()
    assert "A attributes: Priority: high, safety; Priority: ; Done: true" in texts
    assert c.warnings == ["ReqIF SPEC-OBJECT without IDENTIFIER was omitted"]


def test_definition_reference_kinds(convert):
    both = ('<ATTRIBUTE-VALUE-STRING THE-VALUE="s"><DEFINITION><ATTRIBUTE-DEFINITION-XHTML-REF>ax'
            '</ATTRIBUTE-DEFINITION-XHTML-REF><ATTRIBUTE-DEFINITION-STRING-REF>a1</ATTRIBUTE-DEFINITION-STRING-REF>'
            '</DEFINITION></ATTRIBUTE-VALUE-STRING>')
    unnamed = '<ATTRIBUTE-VALUE-STRING THE-VALUE="u"/>'
    unknown = ('<ATTRIBUTE-VALUE-DATE THE-VALUE="2024-01-01"><DEFINITION><ATTRIBUTE-DEFINITION-DATE-REF>d9'
               '</ATTRIBUTE-DEFINITION-DATE-REF></DEFINITION></ATTRIBUTE-VALUE-DATE>')
    c = convert(reqif(TYPES + "<SPEC-OBJECTS>" + obj("K", values=both + unnamed + unknown) + "</SPEC-OBJECTS>"),
                "k.reqif")
    # A plain kind wins over the XHTML one; no reference gives an empty name; an unknown
    # definition shows its reference.
    assert "K attributes: Text: s; : u; d9: 2024-01-01" in c.texts()


def test_empty_identifier_name_and_description_give_no_detail(convert):
    c = convert(reqif('<SPEC-OBJECTS><SPEC-OBJECT IDENTIFIER="" LONG-NAME=""/></SPEC-OBJECTS>'), "e.reqif")
    assert c.cells() == ["0", "", "", ""]
    assert c.texts()[-1] == "Requirement details"


def test_attribute_cap_and_other_namespaces(convert):
    values = "".join(string_value("a1", f"v{i}") for i in range(130))
    foreign = ('<x:SPEC-OBJECT xmlns:x="urn:other" IDENTIFIER="F" LONG-NAME="Foreign"/>'
               '<x:SPEC-RELATION xmlns:x="urn:other" IDENTIFIER="FR"/>'
               '<x:SPEC-OBJECT-TYPE xmlns:x="urn:other" IDENTIFIER="t1" LONG-NAME="Wrong"/>')
    c = convert(reqif(TYPES + "<SPEC-OBJECTS>" + obj("Big", values=values, type_ref="t1") + foreign
                      + "</SPEC-OBJECTS>"), "c.reqif")
    assert c.cells() == ["0", "Big", "Big", "Requirement"]
    detail = " ".join(c.texts()).split("Big attributes: ")[1]
    assert detail.count("Text: ") == 128 and "Text: v127" in detail and "v128" not in detail
    assert c.warnings == ["ReqIF object Big has more than 128 attributes; extras were omitted"]
    assert "Foreign" not in c.joined() and "FR" not in c.cells()


def test_relations_without_objects(convert):
    c = convert(reqif('<SPEC-RELATIONS><SPEC-RELATION IDENTIFIER="r"><TARGET><X/><Y><SPEC-OBJECT-REF>T'
                      '</SPEC-OBJECT-REF></Y></TARGET></SPEC-RELATION></SPEC-RELATIONS>',
                      specs='<SPECIFICATION/>'), "r.reqif")
    assert c.texts()[:3] == ["ReqIF requirements", "Specification", "Relations"]
    assert c.cells() == ["r", "", "T", "T"]
    assert "Requirement details" not in c.texts()


def test_detection_by_name_and_content(convert):
    doc = reqif("<SPEC-OBJECTS>" + obj("R") + "</SPEC-OBJECTS>")
    for name in ["r.reqif", "r.reqif.xml", "r.xml"]:
        assert convert(doc, name).report["source_format"] == "reqif", name
    prefixed = (f'<q:REQ-IF xmlns:q="{NS}"><q:CORE-CONTENT><q:SPEC-OBJECTS><q:SPEC-OBJECT IDENTIFIER="P"/>'
                '</q:SPEC-OBJECTS></q:CORE-CONTENT></q:REQ-IF>')
    assert convert(prefixed, "p.reqif").cells() == ["0", "P", "P", ""]
    assert convert(prefixed, "p.xml").report["source_format"] != "reqif"


@pytest.mark.parametrize("doc, options, message", [
    ('<REQ-IF><SPEC-OBJECTS><SPEC-OBJECT IDENTIFIER="R"/></SPEC-OBJECTS></REQ-IF>', {},
     "unsupported input: ReqIF input must have the OMG ReqIF 1.0.1/1.2 namespace"),
    (f'<REQ-IF xmlns="{NS}/"><SPEC-OBJECT IDENTIFIER="R"/></REQ-IF>', {},
     "unsupported input: ReqIF input must have the OMG ReqIF 1.0.1/1.2 namespace"),
    (reqif("", specs=spec("S", hier("R"))), {},
     "unsupported input: ReqIF document contains no SPEC-OBJECT or SPEC-RELATION content"),
    (reqif("<SPEC-OBJECTS>" + obj("R") + "</SPEC-OBJECTS>"), {"max_pages": 0},
     "safety limit exceeded: ReqIF conversion requires at least one page; max_pages is zero"),
    # An external DTD is passed over, never read: the document itself is judged.
    (f'<!DOCTYPE REQ-IF SYSTEM "reqif.dtd"><REQ-IF xmlns="{NS}"/>', {},
     "unsupported input: ReqIF document contains no SPEC-OBJECT or SPEC-RELATION content"),
    (f'<!DOCTYPE REQ-IF SYSTEM "reqif.dtd" [<!ENTITY % p SYSTEM "p.ent"> %p;]><REQ-IF xmlns="{NS}"/>', {},
     "invalid input: ReqIF parameter entities are not read"),
])
def test_refused_inputs(fails, doc, options, message):
    assert fails(doc, "x.reqif", **options) == message


def test_value_limit_is_inclusive(convert, fails):
    at_limit = reqif("<SPEC-OBJECTS>" + obj("R", values=string_value("a", "x" * 2097152)) + "</SPEC-OBJECTS>")
    assert convert(at_limit, "ok.reqif").report["page_count"] >= 1
    over = reqif("<SPEC-OBJECTS>" + obj("R", values=string_value("a", "x" * 2097153)) + "</SPEC-OBJECTS>")
    assert fails(over, "over.reqif") == "safety limit exceeded: ReqIF attribute value exceeds 2097152 bytes"


def test_tree_limits_are_fixed(fails):
    # 600000 elements pass no budget that max_xml_events could raise.
    doc = reqif("<SPEC-OBJECTS>" + "<X/>" * 600000 + "</SPEC-OBJECTS>")
    message = fails(doc, "n.reqif", max_xml_events=50000000)
    assert message == "safety limit exceeded: ReqIF XML node/depth limit exceeded"


def test_relation_limit(fails):
    rel = "<SPEC-RELATION/>"
    doc = reqif("<SPEC-RELATIONS>" + rel * 200001 + "</SPEC-RELATIONS>")
    assert fails(doc, "r.reqif") == "safety limit exceeded: ReqIF input exceeds 200000 specification relations"


def test_repeated_texts_cannot_grow_past_the_page_text_bound(fails):
    # One relation type of 1 MiB named by 100 relations would be copied into 100 MiB of rows.
    name = "n" * 1048576
    rels = ('<SPEC-RELATION><TYPE><SPEC-RELATION-TYPE-REF>rt</SPEC-RELATION-TYPE-REF></TYPE></SPEC-RELATION>' * 100)
    doc = reqif(f'<SPEC-TYPES><SPEC-RELATION-TYPE IDENTIFIER="rt" LONG-NAME="{name}"/></SPEC-TYPES>'
                f'<SPEC-RELATIONS>{rels}</SPEC-RELATIONS>')
    assert fails(doc, "t.reqif") == "safety limit exceeded: ReqIF rendered text exceeds 67108864 bytes"
    # The same for objects, which are refused while they are read.
    objs = "".join(obj(f"o{i}", type_ref="t") for i in range(100))
    doc = reqif(f'<SPEC-TYPES><SPEC-OBJECT-TYPE IDENTIFIER="t" LONG-NAME="{name}"/></SPEC-TYPES>'
                f'<SPEC-OBJECTS>{objs}</SPEC-OBJECTS>')
    assert fails(doc, "o.reqif") == "safety limit exceeded: ReqIF rendered text exceeds 67108864 bytes"
