// The content sniffers of the second group of XML vocabularies, each against heads that must
// match and near misses that must not (one required marker missing, a root in another
// letter case, a marker in a form the rule does not accept).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sniff_cases.hpp"
#include "xml_vocab2/xml_vocab2.hpp"

namespace lq {
namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

const std::vector<test::SniffCase>& xml_vocab2_cases() {
  static const std::vector<test::SniffCase> table = {
      // B2MML: the namespace core and one of four words, anywhere.
      {"b2mml", sniff_b2mml, "<ProductionSchedule xmlns=\"http://www.mesa.org/xml/B2MML-V0600\"/>", true},
      {"b2mml", sniff_b2mml, "<Data xmlns=\"http://www.mesa.org/xml/B2MML\"><EquipmentID/>", true},
      {"b2mml", sniff_b2mml, "<Data xmlns=\"http://www.mesa.org/xml/B2MML-V0600\"><Personnel/>", false},
      {"b2mml", sniff_b2mml, "<ProductionSchedule xmlns=\"http://www.mesa.org/xml/\"/>", false},

      // BioPAX: the detection fragment and rdf:rdf or <rdf.
      {"biopax", sniff_biopax, "<rdf:RDF xmlns:bp=\"http://www.biopax.org/release/biopax-level3.owl#\"/>", true},
      {"biopax", sniff_biopax, "<RDF xmlns:bp=\"https://biopax.org/release/biopax-level2.owl#\"/>", true},
      {"biopax", sniff_biopax, "<owl:Ontology xmlns:bp=\"http://www.biopax.org/release/biopax-level3.owl#\"/>", false},
      {"biopax", sniff_biopax, "<rdf:RDF xmlns:bp=\"http://www.biopax.org/release/\"/>", false},

      // CellML: root model and the cellml fragment.
      {"cellml", sniff_cellml, "<model xmlns=\"http://www.cellml.org/cellml/2.0#\" name=\"m\"/>", true},
      {"cellml", sniff_cellml, "<cellml:model xmlns:cellml=\"http://www.cellml.org/cellml/1.1#\"/>", true},
      {"cellml", sniff_cellml, "<Model xmlns=\"http://www.cellml.org/cellml/2.0#\"/>", false},
      {"cellml", sniff_cellml, "<model xmlns=\"http://www.cellml.org/metadata/1.0#\"/>", false},

      // gbXML: root gbXML and the schema fragment.
      {"gbxml", sniff_gbxml, "<gbXML xmlns=\"http://www.gbxml.org/schema\" version=\"6.01\"/>", true},
      {"gbxml", sniff_gbxml, "<GBXML xmlns=\"http://www.gbxml.org/schema\"/>", false},
      {"gbxml", sniff_gbxml, "<gbXML xmlns=\"http://www.gbxml.org/\"/>", false},

      // JUnit: the first element's local name, prefix not resolved; no document type.
      {"junit", sniff_junit, kDecl + "<!-- run --><testsuites name=\"all\"><testsuite/>", true},
      {"junit", sniff_junit, "<testsuite tests=\"1\"/>", true},
      {"junit", sniff_junit, "<j:testsuite/>", true},
      {"junit", sniff_junit, "<TestSuite/>", false},
      {"junit", sniff_junit, "<!DOCTYPE testsuite><testsuite/>", false},
      {"junit", sniff_junit, "</x><testsuite/>", false},
      {"junit", sniff_junit, "<report><testsuite/></report>", false},

      // MathML: root math and the MathML namespace in any case.
      {"mathml", sniff_mathml, "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>x</mi></math>", true},
      {"mathml", sniff_mathml, "<m:math xmlns:m=\"http://www.w3.org/1998/math/mathml\"/>", true},
      {"mathml", sniff_mathml, "<Math xmlns=\"http://www.w3.org/1998/Math/MathML\"/>", false},
      {"mathml", sniff_mathml, "<math xmlns=\"http://w3.org/1998/Math/MathML\"/>", false},

      // METS: root mets and a fileSec or structMap tag.
      {"mets", sniff_mets, "<mets xmlns=\"http://www.loc.gov/METS/\"><fileSec/></mets>", true},
      {"mets", sniff_mets, "<mets:mets xmlns:mets=\"m\"><structMap/></mets:mets>", true},
      {"mets", sniff_mets, "<mets:mets xmlns:mets=\"m\"><mets:structMap/></mets:mets>", false},
      {"mets", sniff_mets, "<METS><fileSec/></METS>", false},

      // MODS: root mods or modsCollection and a titleInfo, datafield or name tag.
      {"mods", sniff_mods, "<mods xmlns=\"http://www.loc.gov/mods/v3\"><titleInfo/></mods>", true},
      {"mods", sniff_mods, "<modsCollection><mods><namePart/></mods></modsCollection>", true},
      {"mods", sniff_mods, "<mods><originInfo/></mods>", false},
      {"mods", sniff_mods, "<MODS><titleInfo/></MODS>", false},

      // ONIX: root ONIXMessage and the release 3 fragment.
      {"onix", sniff_onix, "<ONIXMessage release=\"3.0\" xmlns=\"http://ns.editeur.org/onix/3.0/reference\"/>", true},
      {"onix", sniff_onix, "<ONIXMessage xmlns=\"http://ns.editeur.org/onix/3.0/short\"/>", true},
      {"onix", sniff_onix, "<ONIXMessage xmlns=\"http://www.editeur.org/onix/2.1/reference\"/>", false},
      {"onix", sniff_onix, "<ONIXmessage xmlns=\"http://ns.editeur.org/onix/3.0/reference\"/>", false},
      {"onix", sniff_onix, "<ONIXMessage/>", false},

      // OPML: root opml, a 1.0 or 2.0 version text and opening head and body tags.
      {"opml", sniff_opml, "<opml version=\"2.0\"><head><title>t</title></head><body><outline/></body></opml>", true},
      {"opml", sniff_opml, kDecl + "<opml version=\"1.1\"><head/><body/></opml>", true},
      {"opml", sniff_opml, "<opml version='1.0'><head>\n</head><body\n></body>", true},
      {"opml", sniff_opml, "<opml version=\"1.1\"><head/><body/></opml>", false},
      {"opml", sniff_opml, "<opml version=\"2.0\"><header/><body/></opml>", false},
      {"opml", sniff_opml, "<opml version=\"2.0\"><head/><bodytext/></opml>", false},
      {"opml", sniff_opml, "<OPML version=\"2.0\"><head/><body/></OPML>", false},

      // ReqIF: root REQ-IF without prefix in the ReqIF namespace.
      {"reqif", sniff_reqif, kDecl + "<REQ-IF xmlns=\"http://www.omg.org/spec/ReqIF/20110401/reqif.xsd\"/>", true},
      {"reqif", sniff_reqif, "<!DOCTYPE x><REQ-IF xmlns=\"http://www.omg.org/spec/ReqIF/20110401/reqif.xsd\"/>", true},
      {"reqif", sniff_reqif, "<r:REQ-IF xmlns:r=\"http://www.omg.org/spec/ReqIF/20110401/reqif.xsd\"/>", false},
      {"reqif", sniff_reqif, "<REQ-IF/>", false},
      {"reqif", sniff_reqif, "<REQ-IF xmlns=\"http://www.omg.org/spec/ReqIF/20110401/REQIF.xsd\"/>", false},

      // SAML metadata: a descriptor word and the metadata namespace tail; no parsing.
      {"saml", sniff_saml, "<md:EntityDescriptor xmlns:md=\"urn:oasis:names:tc:SAML:2.0:metadata\"/>", true},
      {"saml", sniff_saml, "<!-- EntitiesDescriptor --><x xmlns=\"urn:oasis:names:tc:SAML:2.0:metadata\"/>", true},
      {"saml", sniff_saml, "<md:EntityDescriptor xmlns:md=\"urn:oasis:names:tc:SAML:1.1:metadata\"/>", false},
      {"saml", sniff_saml, "<md:Descriptor xmlns:md=\"urn:oasis:names:tc:SAML:2.0:metadata\"/>", false},

      // SBML: root sbml and the sbml stem.
      {"sbml", sniff_sbml, "<sbml xmlns=\"http://www.sbml.org/sbml/level3/version2/core\" level=\"3\"/>", true},
      {"sbml", sniff_sbml, "<SBML xmlns=\"http://www.sbml.org/sbml/level3/version2/core\"/>", false},
      {"sbml", sniff_sbml, "<sbml xmlns=\"http://www.sbml.org/\"/>", false},

      // SED-ML: root sedML and the sed-ml fragment.
      {"sedml", sniff_sedml, "<sedML xmlns=\"http://sed-ml.org/sed-ml/level1/version3\"/>", true},
      {"sedml", sniff_sedml, "<sedml xmlns=\"http://sed-ml.org/sed-ml/level1/version3\"/>", false},
      {"sedml", sniff_sedml, "<sedML xmlns=\"http://sed-ml.org/\"/>", false},

      // WADL: root application and the 2009/02 namespace.
      {"wadl", sniff_wadl, "<application xmlns=\"http://wadl.dev.java.net/2009/02\"><resources/>", true},
      {"wadl", sniff_wadl, "<Application xmlns=\"http://wadl.dev.java.net/2009/02\"/>", false},
      {"wadl", sniff_wadl, "<application xmlns=\"http://research.sun.com/wadl/2006/10\"/>", false},

      // WSDL: definitions in the 1.1 namespace or description in the 2.0 one, whole names.
      {"wsdl", sniff_wsdl, "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\"/>", true},
      {"wsdl", sniff_wsdl, "<description xmlns=\"http://www.w3.org/ns/wsdl\"/>", true},
      {"wsdl", sniff_wsdl, "<definitions xmlns=\"http://www.w3.org/ns/wsdl\"/>", false},
      {"wsdl", sniff_wsdl, "<definitions/>", false},
      {"wsdl", sniff_wsdl, "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl\"/>", false},

      // XACML: <policy and the 3.0 core schema text.
      {"xacml", sniff_xacml, "<PolicySet xmlns=\"urn:oasis:names:tc:xacml:3.0:core:schema:wd-17\"/>", true},
      {"xacml", sniff_xacml, "<Policy xmlns=\"urn:oasis:names:tc:xacml:2.0:policy:schema:os\"/>", false},
      {"xacml", sniff_xacml, "<Request xmlns=\"urn:oasis:names:tc:xacml:3.0:core:schema:wd-17\"/>", false},

      // XBRL: root xbrl and the full instance namespace.
      {"xbrl", sniff_xbrl, "<xbrli:xbrl xmlns:xbrli=\"http://www.xbrl.org/2003/instance\"/>", true},
      {"xbrl", sniff_xbrl, "<XBRL xmlns=\"http://www.xbrl.org/2003/instance\"/>", false},
      {"xbrl", sniff_xbrl, "<xbrl xmlns=\"https://www.xbrl.org/2003/instance\"/>", false},

      // XDMF: root Xdmf and any version= text.
      {"xdmf", sniff_xdmf, "<Xdmf Version=\"3.0\"><Domain/></Xdmf>", true},
      {"xdmf", sniff_xdmf, kDecl + "<Xdmf><Domain/></Xdmf>", true},
      {"xdmf", sniff_xdmf, "<Xdmf><Domain/></Xdmf>", false},
      {"xdmf", sniff_xdmf, "<XDMF Version=\"3.0\"/>", false},

      // XFDF: root xfdf and "adobe.com/xfdf" anywhere in the head.
      {"xfdf", sniff_xfdf, "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\"/>", true},
      {"xfdf", sniff_xfdf, "<XFDF xmlns=\"http://ns.adobe.com/xfdf/\"/>", false},
      {"xfdf", sniff_xfdf, "<xfdf xmlns=\"http://ns.adobe.com/xdp/\"/>", false},

      // XPDL: root Package and the coalition's domain.
      {"xpdl", sniff_xpdl, "<Package xmlns=\"http://www.wfmc.org/2008/XPDL2.1\"/>", true},
      {"xpdl", sniff_xpdl, "<package xmlns=\"http://www.wfmc.org/2008/XPDL2.1\"/>", false},
      {"xpdl", sniff_xpdl, "<Package xmlns=\"http://www.example.org/\"/>", false},

      // XProc: a p:declare-step or p:pipeline tag and the namespace without scheme.
      {"xproc", sniff_xproc, "<p:declare-step xmlns:p=\"http://www.w3.org/ns/xproc\" version=\"3.0\"/>", true},
      {"xproc", sniff_xproc, "<p:pipeline xmlns:p=\"http://www.w3.org/ns/xproc\"/>", true},
      {"xproc", sniff_xproc, "<declare-step xmlns=\"http://www.w3.org/ns/xproc\"/>", false},
      {"xproc", sniff_xproc, "<p:declare-step xmlns:p=\"http://www.w3.org/ns/xprocx\"/>", true},
      {"xproc", sniff_xproc, "<p:declare-step xmlns:p=\"http://www.w3.org/ns/xpath\"/>", false},

      // XSL-FO: a root tag and the format namespace.
      {"xsl_fo", sniff_xsl_fo, "<fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Format\"/>", true},
      {"xsl_fo", sniff_xsl_fo, "<root xmlns=\"http://www.w3.org/1999/XSL/Format\"/>", true},
      {"xsl_fo", sniff_xsl_fo, "<fo:block xmlns:fo=\"http://www.w3.org/1999/XSL/Format\"/>", false},
      {"xsl_fo", sniff_xsl_fo, "<fo:root xmlns:fo=\"http://www.w3.org/1999/XSL/Transform\"/>", false},

      // XSLT: a stylesheet tag and the transform namespace.
      {"xslt", sniff_xslt, "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version=\"1.0\"/>", true},
      {"xslt", sniff_xslt, "<xsl:transform xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"/>", true},
      {"xslt", sniff_xslt, "<stylesheet xmlns=\"http://www.w3.org/1999/XSL/Transform\"/>", true},
      {"xslt", sniff_xslt, "<x:stylesheet xmlns:x=\"http://www.w3.org/1999/XSL/Transform\"/>", false},
      {"xslt", sniff_xslt, "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Format\"/>", false},
  };
  return table;
}

TEST(XmlVocabSniff2, TableOfHeads) {
  test::expect_sniff_cases(xml_vocab2_cases());
}

TEST(XmlVocabSniff2, EmptyAndBrokenHeadsMatchNothing) {
  test::expect_no_sniffer_claims(xml_vocab2_cases(), "");
  test::expect_no_sniffer_claims(xml_vocab2_cases(), "\xFF\xFE<\x80");
}

TEST(XmlVocabSniff2, OpeningTagSearch) {
  EXPECT_TRUE(head_contains_tag("<header><head>", "head"));
  EXPECT_TRUE(head_contains_tag("<head\t", "head"));
  EXPECT_TRUE(head_contains_tag("<body/>", "body"));
  EXPECT_FALSE(head_contains_tag("x<body", "body"));
  EXPECT_FALSE(head_contains_tag("<header>", "head"));
  EXPECT_FALSE(head_contains_tag("<head:x>", "head"));
  EXPECT_FALSE(head_contains_tag("", "head"));
}

}  // namespace
}  // namespace lq
