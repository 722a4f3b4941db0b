"""OpenSearch, XML Schema, XSLT and WSDL summaries: their rows, roots, notices and errors."""

import pytest
from xml_vocab_helpers import convert, fails  # noqa: F401 (fixtures)

OS = "http://a9.com/-/spec/opensearch/1.1/"
XS = "http://www.w3.org/2001/XMLSchema"
XSL = "http://www.w3.org/1999/XSL/Transform"
W11 = "http://schemas.xmlsoap.org/wsdl/"
W20 = "http://www.w3.org/ns/wsdl"
SOAP = "http://schemas.xmlsoap.org/wsdl/soap/"
DASH = "\u2014"


def summary(c):
    return c.rows("Detail", 3)


def test_opensearch_counts_and_notices(convert):
    c = convert(f'<OpenSearchDescription xmlns="{OS}"><ShortName>s</ShortName>'
                '<Url template="https://x/?q={searchTerms}"><Query/></Url><url/><URL><Url/></URL>'
                '<Query/><Language>en</Language><Contact>me@x</Contact></OpenSearchDescription>', "d.osdx")
    assert c.report["source_format"] == "opensearch"
    assert summary(c) == [["Search URLs", "4", "queries=2 images=0"],
                          ["Locales", "1", "inputEncodings=0 outputEncodings=0"],
                          ["Descriptor", "1", "descriptions=0 developer=0 contact=1"],
                          ["Rights", "0", "URL templates and values omitted"]]
    assert "searchTerms" not in c.joined() and "me@x" not in c.joined()
    assert c.warnings == [
        "OpenSearch URL templates, query parameters, image URLs, descriptions, contact values and private metadata "
        "are omitted or redacted",
        "OpenSearch suggestions, search requests, remote resources and URL templates never run"]
    assert c.report["pages"][0]["warnings"] == c.warnings


def test_xsd_counts(convert):
    c = convert(f'<xs:schema xmlns:xs="{XS}"><xs:import namespace="urn:a" schemaLocation="https://a/a.xsd"/>'
                '<xs:import namespace="urn:b"/><xs:annotation><xs:documentation>d</xs:documentation></xs:annotation>'
                '<xs:annotation><xs:documentation>e</xs:documentation></xs:annotation>'
                '<xs:element name="a"/><xs:element name="b"><xs:complexType><xs:sequence><xs:element ref="a"/>'
                '</xs:sequence><xs:attribute name="k"/></xs:complexType></xs:element>'
                '<xs:simpleType name="s"><xs:restriction base="xs:string"/></xs:simpleType></xs:schema>', "s.xsd")
    assert c.report["source_format"] == "xsd"
    assert summary(c) == [["Declarations", "3", "attributes=1 complexTypes=1 simpleTypes=1"],
                          ["Compositors", "1", "choices=0 groups=0 attributeGroups=0"],
                          ["Derivation", "1", "extensions=0 annotations=4"],
                          ["Dependencies", "imports=2", "includes=0 redefines=0 overrides=0"]]
    assert "a.xsd" not in c.joined()


def test_xslt_counts_only_instructions_in_the_xslt_namespace(convert):
    doc = '<doc:template xmlns:doc="urn:x-doc"><doc:param/><doc:variable/><doc:include/></doc:template>'
    c = convert(f'<xsl:stylesheet xmlns:xsl="{XSL}" version="1.0">{doc}<xsl:template match="/">'
                '<out><template/><if/><key/></out><xsl:apply-templates/></xsl:template>'
                f'<xsl:template name="t"><xsl:param name="p"/></xsl:template>{doc}</xsl:stylesheet>', "t.xsl")
    assert summary(c) == [["Stylesheet", "1.0", "templates=2 applyTemplates=1"],
                          ["Control", "0", "conditions=0 choices=0 calls=0"],
                          ["Bindings", "0", "params=1 keys=0"],
                          ["Dependencies", "0", "includes=0 outputs=0 scripts=0 functions=0"]]


def test_xslt_counts_scripts_only_in_code_namespaces(convert):
    c = convert(f'<xsl:stylesheet xmlns:xsl="{XSL}" xmlns:msxsl="urn:schemas-microsoft-com:xslt" version="3.0">'
                '<xsl:import href="a.xsl"/><msxsl:script language="JScript">run()</msxsl:script>'
                '<xsl:template match="/"><html><script>alert(1)</script></html><xsl:if test="1"/><xsl:if test="2"/>'
                '<xsl:choose><xsl:when test="a"/><xsl:when test="b"/><xsl:when test="c"/><xsl:otherwise/>'
                '</xsl:choose><xsl:for-each-group select="x" group-by="y"/><xsl:for-each select="z"/>'
                '<xsl:call-template name="n"/></xsl:template><xsl:template name="n"><xsl:param name="p"/>'
                '<xsl:variable name="v"/></xsl:template><xsl:function name="f:g"/></xsl:stylesheet>', "t.xsl")
    assert c.report["source_format"] == "xslt"
    assert summary(c) == [["Stylesheet", "3.0", "templates=2 applyTemplates=0"],
                          ["Control", "1", "conditions=5 choices=1 calls=1"],
                          ["Bindings", "1", "params=1 keys=0"],
                          ["Dependencies", "1", "includes=0 outputs=0 scripts=1 functions=1"]]
    assert "alert" not in c.joined() and "run()" not in c.joined()


@pytest.mark.parametrize("doc, name, message", [
    (f'<xs:schema xmlns:xs="{XS.upper()}"/>', "a.xsd", "XSD root uses an unsupported namespace"),
    ('<schema/>', "b.xsd", "XSD root uses an unsupported namespace"),
    (f'<xs:other xmlns:xs="{XS}"/>', "c.xsd", "XSD root must be <schema>"),
    (f'<html xmlns:xsl="{XSL}" xsl:version="1.0"/>', "d.xsl", "XSLT root must be xsl:stylesheet or xsl:transform"),
    ('<xsl:stylesheet xmlns:xsl="http://www.w3.org/1999/xsl/transform"/>', "e.xsl",
     "XSLT root uses an unsupported namespace"),
    (f'<OpenSearchDescription xmlns="{OS[:-1]}"/>', "f.osdx", "OpenSearch root uses an unsupported namespace"),
    ('<wsdl:types xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/"/>', "g.wsdl",
     "WSDL XML root must be definitions (1.1) or description (2.0)"),
], ids=["xsd-case", "xsd-no-ns", "xsd-root", "xslt-simplified", "xslt-case", "opensearch-ns", "wsdl-root"])
def test_root_errors(fails, doc, name, message):
    assert fails(doc, name) == "invalid input: " + message


def test_xsl_transform_and_folded_root_names_pass(convert):
    assert convert(f'<xsl:transform xmlns:xsl="{XSL}"/>', "a.xslt").report["source_format"] == "xslt"
    assert summary(convert(f'<STYLESHEET xmlns="{XSL}"/>', "b.xslt"))[0][1] == ""


def wsdl_rows(c):
    return c.rows("Detail", 4)


def paragraph(c):
    texts = c.texts()
    return texts[1:texts.index("Kind")]


def test_wsdl11_soap_binding_is_not_counted(convert):
    c = convert(f'<definitions xmlns="{W11}" xmlns:soap="{SOAP}" name="S"><message name="m"/>'
                '<portType name="pt"><operation name="op"/></portType>'
                '<binding name="b" type="pt"><soap:binding transport="http://schemas.xmlsoap.org/soap/http"/>'
                '<operation name="op"><soap:operation soapAction="urn:act"/></operation></binding>'
                '<service name="svc"><port name="p" binding="b"><soap:address location="https://api.example/x"/>'
                '</port></service></definitions>', "s.wsdl")
    assert c.report["source_format"] == "wsdl"
    assert [row[0] for row in wsdl_rows(c)] == ["message", "portType", "operation", "binding", "operation",
                                               "service", "port"]
    assert wsdl_rows(c)[6] == ["port", "p", "1", "endpoint port"]
    assert paragraph(c) == ["Services: 1", "Ports: 1", "Bindings: 1", "Interfaces: 0", "Port types: 1",
                            "Operations: 1", "Messages: 1", "Imports/includes: 0/0", "Embedded schemas: 0"]
    assert "api.example" not in c.joined() and "urn:act" not in c.joined()
    assert c.warnings == [
        "WSDL endpoint addresses, bindings, schema locations, documentation, policies, credentials and message "
        "payloads are omitted; no SOAP/HTTP request or code generation runs",
        "WSDL XML traversal is bounded by input, node/event/depth/text and rendered-row limits; QName references "
        "are shown only as inert attributes"]


def test_wsdl20_endpoint_counts_as_port(convert):
    c = convert(f'<description xmlns="{W20}"><interface name="i"><operation name="a"/><operation name="b"/>'
                '</interface><service name="s" interface="i"><endpoint name="e" address="https://x/"/></service>'
                '</description>', "s.wsdl")
    assert wsdl_rows(c) == [["interface", "i", "1", "interface"], ["operation", "a", "1", "operation"],
                            ["operation", "b", "1", "operation"], ["service", "s", "1", "service"],
                            ["endpoint", "e", "1", "endpoint"]]
    assert paragraph(c)[:6] == ["Services: 1", "Ports: 1", "Bindings: 0", "Interfaces: 1", "Port types: 0",
                                "Operations: 2"]


def test_wsdl_schemas_imports_and_names(convert):
    c = convert(f'<definitions xmlns="{W11}" xmlns:xs="{XS}"><types><xs:schema><xs:import namespace="urn:x"/>'
                '</xs:schema><xs:schema/></types><message name="m"/><Service name="x"/><message/>'
                '</definitions>', "s.wsdl")
    rows = wsdl_rows(c)
    assert [row[3] for row in rows] == ["embedded schema", "external import", "embedded schema", "message",
                                        "message"]
    assert rows[3][1] == "m" and rows[4][1] == DASH
    assert c.warnings[:2] == ["1 WSDL import(s) and 0 include(s) were counted but not opened",
                              "2 embedded XML Schema element(s) were counted; schema types and imports remain inert"]


def test_wsdl_without_recognised_elements_shows_the_placeholder(convert):
    c = convert(f'<definitions xmlns="{W11}"><documentation>x</documentation></definitions>', "s.wsdl")
    assert wsdl_rows(c) == [["WSDL", DASH, "1", "definitions/description"]]
    assert len(c.warnings) == 2


def test_wsdl_long_names_are_cut_at_256_bytes(convert):
    c = convert(f'<definitions xmlns="{W11}"><message name="{"n" * 300}"/></definitions>', "s.wsdl")
    shown = "".join(c.texts()).replace(" ", "")
    assert "n" * 256 + "\u2026" in shown and "n" * 257 not in shown
