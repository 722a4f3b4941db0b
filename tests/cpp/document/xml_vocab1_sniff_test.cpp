// The content sniffers of the first group of XML vocabularies, each against heads that must
// match and near misses that must not (one required marker missing, a root in another
// letter case, a marker in a form the rule does not accept).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sniff_cases.hpp"
#include "xml_vocab1/xml_vocab1.hpp"

namespace lq {
namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

const std::vector<test::SniffCase>& xml_vocab1_cases() {
  static const std::vector<test::SniffCase> table = {
      // ALTO: root alto, then <layout and <page or <string.
      {"alto", sniff_alto, kDecl + "<alto xmlns=\"http://www.loc.gov/standards/alto/ns-v4#\"><Layout><Page ID=\"p1\"/></Layout></alto>", true},
      {"alto", sniff_alto, "<alto><Layout><PrintSpace><String CONTENT=\"x\"/>", true},
      {"alto", sniff_alto, "<alto><Layout></Layout></alto>", false},
      {"alto", sniff_alto, "<alto><Description/><Page/></alto>", false},
      {"alto", sniff_alto, "<ALTO><Layout><Page/></Layout></ALTO>", false},
      {"alto", sniff_alto, "<doc><alto/><Layout><Page/></Layout></doc>", false},

      // CDA: root ClinicalDocument and the HL7 v3 URN.
      {"cda", sniff_cda, kDecl + "<ClinicalDocument xmlns=\"urn:hl7-org:v3\"><title/></ClinicalDocument>", true},
      {"cda", sniff_cda, "<cda:ClinicalDocument xmlns:cda=\"URN:HL7-ORG:V3\"/>", true},
      {"cda", sniff_cda, "<clinicaldocument xmlns=\"urn:hl7-org:v3\"/>", false},
      {"cda", sniff_cda, "<ClinicalDocument xmlns=\"urn:hl7-org:v2\"/>", false},

      // CML: root cml and the schema stem without the first host label.
      {"cml", sniff_cml, "<cml xmlns=\"http://www.xml-cml.org/schema\"><molecule/></cml>", true},
      {"cml", sniff_cml, "<c:cml xmlns:c=\"http://xml-cml.org/schema\"/>", true},
      {"cml", sniff_cml, "<CML xmlns=\"http://www.xml-cml.org/schema\"/>", false},
      {"cml", sniff_cml, "<cml xmlns=\"http://www.xml-cml.org/\"/>", false},

      // DMN: root definitions in one of the five model namespaces, compared whole.
      {"dmn", sniff_dmn, kDecl + "<definitions xmlns=\"https://www.omg.org/spec/DMN/20191111/MODEL/\" id=\"d\"/>", true},
      {"dmn", sniff_dmn, "<dmn:definitions xmlns:dmn=\"http://www.omg.org/spec/DMN/20151101/dmn.xsd\"/>", true},
      {"dmn", sniff_dmn, "<definitions xmlns=\"http://www.omg.org/spec/DMN/20180521/MODEL/\"/>", true},
      {"dmn", sniff_dmn, "<definitions xmlns=\"https://www.omg.org/spec/DMN/20211108/MODEL/\"/>", true},
      {"dmn", sniff_dmn, "<definitions xmlns=\"https://www.omg.org/spec/DMN/20230324/MODEL/\"/>", true},
      {"dmn", sniff_dmn, "<definitions xmlns=\"https://www.omg.org/spec/DMN/20230324/MODEL\"/>", false},
      {"dmn", sniff_dmn, "<definitions xmlns=\"http://www.omg.org/spec/BPMN/20100524/MODEL\"/>", false},
      {"dmn", sniff_dmn, "<definitions/>", false},
      {"dmn", sniff_dmn, "<Definitions xmlns=\"https://www.omg.org/spec/DMN/20191111/MODEL/\"/>", false},

      // Dublin Core: root dc or metadata, a DC or OAI stem, then a title.
      {"dublin_core", sniff_dublin_core, "<oai_dc:dc xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>T</dc:title>", true},
      {"dublin_core", sniff_dublin_core, "<metadata xmlns=\"http://www.openarchives.org/OAI/2.0/\"><title>T</title>", true},
      {"dublin_core", sniff_dublin_core, "<dc xmlns=\"http://purl.org/dc/terms/\"><creator/></dc>", false},
      {"dublin_core", sniff_dublin_core, "<dc><dc:title>T</dc:title></dc>", false},
      {"dublin_core", sniff_dublin_core, "<record xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title/>", false},

      // EAD: root ead (lower case only) and an unprefixed archdesc, eadheader or c01 tag.
      {"ead", sniff_ead, "<ead xmlns=\"urn:isbn:1-931666-22-9\"><eadheader/></ead>", true},
      {"ead", sniff_ead, "<ead><archdesc level=\"fonds\"/></ead>", true},
      {"ead", sniff_ead, "<ead><dsc><C01/></dsc></ead>", true},
      {"ead", sniff_ead, "<ead:ead xmlns:ead=\"urn:isbn:1-931666-22-9\"><ead:archdesc/></ead:ead>", false},
      {"ead", sniff_ead, "<EAD><archdesc/></EAD>", false},

      // JDF and XJDF: the CIP4 core and a ticket tag.
      {"jdf", sniff_jdf, "<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" Type=\"Product\"/>", true},
      {"jdf", sniff_jdf, "<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\"/>", true},
      {"jdf", sniff_jdf, "<XJDF xmlns=\"http://www.CIP4.org/JDFSchema_2_0\"/>", true},
      {"jdf", sniff_jdf, "<JDF xmlns=\"http://www.example.org/JDFSchema_1_1\"/>", false},
      {"jdf", sniff_jdf, "<Ticket xmlns=\"http://www.CIP4.org/JDFSchema_1_1\"/>", false},
      {"xjdf", sniff_xjdf, "<XJDF xmlns=\"http://www.CIP4.org/JDFSchema_2_0\"/>", true},
      {"xjdf", sniff_xjdf, "<!-- was <XJDF --><JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\"/>", true},
      {"xjdf", sniff_xjdf, "<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\"/>", false},
      {"xjdf", sniff_xjdf, "<XJDF xmlns=\"http://www.example.org/\"/>", false},

      // OpenSearch: root OpenSearchDescription (exact) and the 1.1 namespace.
      {"opensearch", sniff_opensearch, "<OpenSearchDescription xmlns=\"http://a9.com/-/spec/opensearch/1.1/\"/>", true},
      {"opensearch", sniff_opensearch, "<opensearchdescription xmlns=\"http://a9.com/-/spec/opensearch/1.1/\"/>", false},
      {"opensearch", sniff_opensearch, "<OpenSearchDescription xmlns=\"http://a9.com/-/spec/opensearch/1.0/\"/>", false},

      // PVD: <vtkfile in any case and the double-quoted collection type.
      {"pvd", sniff_pvd, "<VTKFile type=\"Collection\" version=\"0.1\"><Collection/></VTKFile>", true},
      {"pvd", sniff_pvd, "<vtkfile type=\"collection\"/>", true},
      {"pvd", sniff_pvd, "<VTKFile type='Collection'/>", false},
      {"pvd", sniff_pvd, "<VTKFile type=\"UnstructuredGrid\"/>", false},
      {"pvd", sniff_pvd, "<Data type=\"Collection\"/>", false},

      // QIF: <qifdocument in any case and the namespace up to the final qif.
      {"qif", sniff_qif, "<QIFDocument xmlns=\"http://qifstandards.org/xsd/qif3\" versionQIF=\"3.0.0\"/>", true},
      {"qif", sniff_qif, "<qifdocument xmlns=\"http://qifstandards.org/xsd/qif2\"/>", true},
      {"qif", sniff_qif, "<QIFDocument/>", false},
      {"qif", sniff_qif, "<Doc xmlns=\"http://qifstandards.org/xsd/qif3\"/>", false},

      // SpreadsheetML 2003: root Workbook and the spreadsheet URN.
      {"spreadsheetml", sniff_spreadsheetml, kDecl + "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"/>", true},
      {"spreadsheetml", sniff_spreadsheetml, "<ss:Workbook xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"/>", true},
      {"spreadsheetml", sniff_spreadsheetml, "<workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"/>", false},
      {"spreadsheetml", sniff_spreadsheetml, "<Workbook xmlns=\"urn:schemas-microsoft-com:office:excel\"/>", false},

      // TBX: the root names tbx and martif, exactly.
      {"tbx", sniff_tbx, "<tbx type=\"TBX-Basic\" xmlns=\"urn:iso:std:iso:30042:ed-2\"/>", true},
      {"tbx", sniff_tbx, "<martif type=\"TBX\"/>", true},
      {"tbx", sniff_tbx, "<TBX/>", false},
      {"tbx", sniff_tbx, "<Martif/>", false},

      // TEI: root TEI or tei in the TEI namespace.
      {"tei", sniff_tei, "<TEI xmlns=\"http://www.tei-c.org/ns/1.0\"><teiHeader/>", true},
      {"tei", sniff_tei, "<tei:tei xmlns:tei=\"http://www.tei-c.org/ns/1.0\"/>", true},
      {"tei", sniff_tei, "<Tei xmlns=\"http://www.tei-c.org/ns/1.0\"/>", false},
      {"tei", sniff_tei, "<TEI/>", false},
      {"tei", sniff_tei, "<TEI xmlns=\"http://www.tei-c.org/ns/1.0/\"/>", false},

      // UBL: a document root name, the UBL URN stem and one marker.
      {"ubl", sniff_ubl, "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" xmlns:cbc=\"c\"><cbc:ID>1</cbc:ID>", true},
      {"ubl", sniff_ubl, "<FreightInvoice xmlns=\"URN:OASIS:NAMES:SPECIFICATION:UBL:SCHEMA:XSD:FreightInvoice-2\"><UBLVersionID/>", true},
      {"ubl", sniff_ubl, "<Order xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Order-2\"><cac:Party/>", true},
      {"ubl", sniff_ubl, "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\"><b:ID/>", false},
      {"ubl", sniff_ubl, "<invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\"><cbc:ID/>", false},
      {"ubl", sniff_ubl, "<Invoice xmlns=\"urn:example\"><cbc:ID/>", false},
      {"ubl", sniff_ubl, "<Receipt xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Receipt-2\"><cbc:ID/>", false},

      // XDP: root xdp and the namespace without scheme and trailing slash.
      {"xdp", sniff_xdp, "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"><template/></xdp:xdp>", true},
      {"xdp", sniff_xdp, "<XDP xmlns=\"http://ns.adobe.com/xdp/\"/>", false},
      {"xdp", sniff_xdp, "<xdp xmlns=\"http://ns.adobe.com/xfa/\"/>", false},

      // XMI: root XMI in one of the five XMI namespaces, compared whole.
      {"xmi", sniff_xmi, "<xmi:XMI xmlns:xmi=\"http://www.omg.org/spec/XMI/20131001\" xmi:version=\"2.5\"/>", true},
      {"xmi", sniff_xmi, "<xmi:XMI xmlns:xmi=\"http://schema.omg.org/spec/XMI/2.1\"/>", true},
      {"xmi", sniff_xmi, "<XMI xmlns=\"http://www.omg.org/XMI\"/>", true},
      {"xmi", sniff_xmi, "<xmi:XMI xmlns:xmi=\"http://www.omg.org/spec/XMI/20110701\"/>", true},
      {"xmi", sniff_xmi, "<xmi:XMI xmlns:xmi=\"http://www.omg.org/spec/XMI/20161101\"/>", true},
      {"xmi", sniff_xmi, "<xmi:XMI xmlns:xmi=\"http://www.omg.org/spec/XMI/20131001/\"/>", false},
      {"xmi", sniff_xmi, "<xmi:xmi xmlns:xmi=\"http://www.omg.org/spec/XMI/20131001\"/>", false},
      {"xmi", sniff_xmi, "<XMI/>", false},
      {"xmi", sniff_xmi, "<uml:Model xmlns:uml=\"http://www.omg.org/spec/UML/20131001\" xmlns:xmi=\"http://www.omg.org/spec/XMI/20131001\"/>", false},

      // XMP: root xmpmeta or RDF and a wrapper or basic namespace.
      {"xmp", sniff_xmp, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>", true},
      {"xmp", sniff_xmp, "<rdf:RDF xmlns:rdf=\"r\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"/>", true},
      {"xmp", sniff_xmp, "<rdf:rdf xmlns:x=\"adobe:ns:meta/\"/>", false},
      {"xmp", sniff_xmp, "<rdf:RDF xmlns:dc=\"http://purl.org/dc/elements/1.1/\"/>", false},

      // XML Schema: root schema and the XML Schema namespace in any case.
      {"xsd", sniff_xsd, "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>", true},
      {"xsd", sniff_xsd, "<schema xmlns=\"http://www.w3.org/2001/xmlschema\"/>", true},
      {"xsd", sniff_xsd, "<Schema xmlns=\"http://www.w3.org/2001/XMLSchema\"/>", false},
      {"xsd", sniff_xsd, "<schema xmlns=\"http://www.w3.org/2001/XMLSchema-instance-not\"/>", true},
      {"xsd", sniff_xsd, "<schema xmlns=\"http://www.w3.org/2000/XMLSchema\"/>", false},

      // XML: the start of a document, after byte order marks and then white space.
      {"xml", sniff_xml, "\xEF\xBB\xBF\n<a/>", true},
      {"xml", sniff_xml, "\xEF\xBB\xBF\xEF\xBB\xBF<a/>", true},
      {"xml", sniff_xml, " \xEF\xBB\xBF<a/>", false},
      {"xml", sniff_xml, "<?xml", true},
      {"xml", sniff_xml, "<?xm", false},
      {"xml", sniff_xml, "<?php echo 1; ?>", false},
      {"xml", sniff_xml, "<!-- note -->", true},
      {"xml", sniff_xml, "<!DOCTYPE html>", true},
      {"xml", sniff_xml, "<1a/>", false},
      {"xml", sniff_xml, "<_a/>", true},
      {"xml", sniff_xml, "<:a/>", true},
      {"xml", sniff_xml, "< a/>", false},
      {"xml", sniff_xml, "<\xC3\xA9/>", false},
      {"xml", sniff_xml, "<", false},
      {"xml", sniff_xml, "\xE2\x80\x83\t<root/>", true},
      {"xml", sniff_xml, "a<root/>", false},
  };
  return table;
}

TEST(XmlVocabSniff1, TableOfHeads) {
  test::expect_sniff_cases(xml_vocab1_cases());
}

TEST(XmlVocabSniff1, EmptyAndBrokenHeadsMatchNothing) {
  test::expect_no_sniffer_claims(xml_vocab1_cases(), "");
  test::expect_no_sniffer_claims(xml_vocab1_cases(), "\xFF\xFE<\x80");
}

TEST(XmlVocabSniff1, HeadCutInsideTheRootTag) {
  // The root test needs a whole first tag; the text searches see the whole head.
  const std::string head = "<alto xmlns=\"x\"><Layout><Page";
  EXPECT_TRUE(sniff_alto(test::head_bytes(head)));
  EXPECT_FALSE(sniff_alto(test::head_bytes(std::string("<alto xmlns=\"x"))));
  EXPECT_FALSE(
      sniff_dmn(test::head_bytes(std::string("<definitions xmlns=\"https://www.omg.org/spec/DMN/20191111/MODEL/"))));
}

// The root opens the file: program source holding a model or a termbase in a string is
// neither.
TEST(XmlVocabSniff1, RootOpensTheFile) {
  const std::string dmn = "<definitions xmlns=\"https://www.omg.org/spec/DMN/20191111/MODEL/\"/>";
  test::expect_sniff_cases({
      {"dmn", sniff_dmn, "\xEF\xBB\xBF\n  " + dmn, true},
      {"dmn", sniff_dmn, "const xml = `" + dmn + "`;\n", false},
      {"tbx", sniff_tbx, "from translate.storage import tbx\nSOURCE = \"\"\"<martif type=\"TBX\"/>\"\"\"\n", false},
  });
}

TEST(XmlVocabSniff1, DmnNamespaces) {
  EXPECT_TRUE(is_dmn_namespace(std::string_view("http://www.omg.org/spec/DMN/20151101/dmn.xsd")));
  EXPECT_FALSE(is_dmn_namespace(std::string_view("http://www.omg.org/spec/DMN/20151101/")));
  EXPECT_FALSE(is_dmn_namespace(std::nullopt));
}

TEST(XmlVocabSniff1, UblRootNamesInOrder) {
  const std::string tail = " xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:X-2\"><cbc:ID/>";
  for (const char* name : {"Invoice", "Order", "CreditNote", "DebitNote", "ReceiptAdvice", "DespatchAdvice", "Catalogue",
                           "ApplicationResponse", "SelfBilledInvoice", "OrderResponse", "OrderChange",
                           "OrderCancellation", "Quotation", "Tender", "Statement", "RemittanceAdvice", "Waybill",
                           "TransportationStatus", "FreightInvoice"}) {
    EXPECT_TRUE(sniff_ubl(test::head_bytes(std::string("<") + name + tail))) << name;
  }
}

}  // namespace
}  // namespace lq
