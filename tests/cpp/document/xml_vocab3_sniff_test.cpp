// The content sniffers of the third group of XML vocabularies and of the two line-oriented
// source formats, each against heads that must match and near misses that must not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sniff_cases.hpp"
#include "xml_vocab3/xml_vocab3.hpp"

namespace lq {
namespace {

using test::repeat_text;

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string kFhir = " xmlns=\"http://hl7.org/fhir\"";

std::string lines(int n, const std::string& line) { return repeat_text(line + "\n", n); }

const std::vector<test::SniffCase>& xml_vocab3_cases() {
  static const std::vector<test::SniffCase> table = {
      // AbiWord: root abiword and the word anywhere.
      {"abiword", sniff_abiword, kDecl + "<abiword template=\"false\" xmlns=\"http://www.abisource.com/awml.dtd\">", true},
      {"abiword", sniff_abiword, "<AbiWord version=\"2\"/>", false},
      {"abiword", sniff_abiword, "<awml/>", false},

      // Coverage: root coverage or report (local name), at least 8 bytes and <package.
      {"coverage", sniff_coverage, kDecl + "<coverage line-rate=\"0.5\"><packages><package name=\"a\"/>", true},
      {"coverage", sniff_coverage, "<!DOCTYPE report><report name=\"r\"><package name=\"p\"/>", true},
      {"coverage", sniff_coverage, "<c:report><package/>", true},
      {"coverage", sniff_coverage, "<coverage><packages/></coverage>", true},  // a plain byte search
      {"coverage", sniff_coverage, "<coverage><sources/></coverage>", false},
      {"coverage", sniff_coverage, "<coverage><c:package/></coverage>", false},
      {"coverage", sniff_coverage, "<Coverage><package/></Coverage>", false},
      {"coverage", sniff_coverage, "<coverage><PACKAGE/></coverage>", false},

      // EAC-CPF: root eac-cpf and an unprefixed cpfDescription, identity or relations.
      {"eac_cpf", sniff_eac_cpf, "<eac-cpf xmlns=\"urn:isbn:1-931666-33-4\"><cpfDescription><identity/>", true},
      {"eac_cpf", sniff_eac_cpf, "<eac-cpf><relations/></eac-cpf>", true},
      {"eac_cpf", sniff_eac_cpf, "<eac:eac-cpf xmlns:eac=\"e\"><eac:identity/></eac:eac-cpf>", false},
      {"eac_cpf", sniff_eac_cpf, "<EAC-CPF><identity/></EAC-CPF>", false},

      // FHIR XML: the first namespaced element decides.
      {"fhir_xml", sniff_fhir_xml, "<Patient" + kFhir + "><id value=\"1\"/></Patient>", true},
      {"fhir_xml", sniff_fhir_xml, "<bundle" + kFhir + "/>", true},
      {"fhir_xml", sniff_fhir_xml, "<wrapper><f:Observation xmlns:f=\"http://hl7.org/fhir\"/></wrapper>", true},
      {"fhir_xml", sniff_fhir_xml, "<x:wrapper><Observation" + kFhir + "/></x:wrapper>", true},
      {"fhir_xml", sniff_fhir_xml, "<Patients" + kFhir + "/>", false},
      {"fhir_xml", sniff_fhir_xml, "<Patient xmlns=\"http://hl7.org/fhir/\"/>", false},
      {"fhir_xml", sniff_fhir_xml, "<w xmlns=\"urn:other\"><Patient" + kFhir + "/></w>", false},
      {"fhir_xml", sniff_fhir_xml, "<Patient><id/></Patient>", false},

      // IPC-2581: the tag with an angle bracket or a prefix right before it.
      {"ipc2581", sniff_ipc2581, "<IPC-2581 revision=\"C\" xmlns=\"http://webstds.ipc.org/2581\"/>", true},
      {"ipc2581", sniff_ipc2581, "<ipc:IPC-2581 xmlns:ipc=\"i\"/>", true},
      {"ipc2581", sniff_ipc2581, "<doc>An IPC-2581 file</doc>", false},

      // ISO 19115: root MD_Metadata, a namespace fragment and a section word.
      {"iso19115", sniff_iso19115, "<gmd:MD_Metadata xmlns:gmd=\"http://www.isotc211.org/2005/gmd\"><gmd:identificationInfo/>", true},
      {"iso19115", sniff_iso19115, "<mdb:MD_Metadata xmlns:mdb=\"http://standards.iso.org/iso/19115/-3/mdb/2.0\"><mdb:dataQualityInfo/>", true},
      {"iso19115", sniff_iso19115, "<MD_Metadata xmlns=\"http://isotc211.org/2005/gmd\"><referenceSystemInfo/>", true},
      {"iso19115", sniff_iso19115, "<gmd:MD_Metadata xmlns:gmd=\"http://www.isotc211.org/2005/gmd\"><gmd:contact/>", false},
      {"iso19115", sniff_iso19115, "<MD_Metadata xmlns=\"http://www.example.org/\"><identificationInfo/>", false},
      {"iso19115", sniff_iso19115, "<md_metadata xmlns=\"http://www.isotc211.org/2005/gmd\"><identificationInfo/>", false},

      // ISO 20022: the URN stem and a Document, AppHdr or BusMsg tag; no parsing.
      {"iso20022", sniff_iso20022, "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.09\"/>", true},
      {"iso20022", sniff_iso20022, "<BusMsg><AppHdr xmlns=\"urn:iso:std:iso:20022:tech:xsd:head.001.001.02\"/>", true},
      {"iso20022", sniff_iso20022, "<Msg xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.09\"/>", false},
      {"iso20022", sniff_iso20022, "<Document xmlns=\"urn:iso:std:iso:20022:tech\"/>", false},

      // LandXML: root LandXML or LandXml, the fragment and a plural container tag.
      {"landxml", sniff_landxml, "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\"><Surfaces/>", true},
      {"landxml", sniff_landxml, "<LandXml xmlns=\"http://www.landxml.org/schema/LandXML-1.1\"><Parcels/>", true},
      {"landxml", sniff_landxml, "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\"><Surface/>", false},
      {"landxml", sniff_landxml, "<LandXML><Surfaces/></LandXML>", false},
      {"landxml", sniff_landxml, "<landxml xmlns=\"http://www.landxml.org/schema/LandXML-1.2\"><Surfaces/>", false},

      // MARCXML: root collection or record and an unprefixed field or leader tag.
      {"marcxml", sniff_marcxml, "<collection xmlns=\"http://www.loc.gov/MARC21/slim\"><record><leader/>", true},
      {"marcxml", sniff_marcxml, "<marc:record xmlns:marc=\"m\"><datafield tag=\"245\"/>", true},
      {"marcxml", sniff_marcxml, "<marc:record xmlns:marc=\"m\"><marc:datafield tag=\"245\"/>", false},
      {"marcxml", sniff_marcxml, "<Record><leader/></Record>", false},

      // NeuroML: root neuroml and the NeuroML 2 fragment.
      {"neuroml", sniff_neuroml, "<neuroml xmlns=\"http://www.neuroml.org/schema/neuroml2\" id=\"n\"/>", true},
      {"neuroml", sniff_neuroml, "<NeuroML xmlns=\"http://www.neuroml.org/schema/neuroml2\"/>", false},
      {"neuroml", sniff_neuroml, "<neuroml xmlns=\"http://www.neuroml.org/schema/neuroml1\"/>", false},

      // OAI-PMH: root OAI-PMH and the 2.0 fragment.
      {"oaipmh", sniff_oaipmh, "<OAI-PMH xmlns=\"http://www.openarchives.org/OAI/2.0/\"><ListRecords/>", true},
      {"oaipmh", sniff_oaipmh, "<oai-pmh xmlns=\"http://www.openarchives.org/OAI/2.0/\"/>", false},
      {"oaipmh", sniff_oaipmh, "<OAI-PMH xmlns=\"http://www.openarchives.org/OAI/1.1/\"/>", false},

      // OCEL XML: root log and event-types.
      {"ocel_xml", sniff_ocel_xml, "<log><object-types/><event-types/></log>", true},
      {"ocel_xml", sniff_ocel_xml, "<LOG><event-types/></LOG>", false},
      {"ocel_xml", sniff_ocel_xml, "<log><events/></log>", false},

      // OpenSCAD: a call or a declaration line, and a brace or semicolon.
      {"openscad", sniff_openscad, "cube([1, 2, 3]);\n", true},
      {"openscad", sniff_openscad, "// part\n  module leg(h) {\n}\n", true},
      {"openscad", sniff_openscad, "\xE2\x80\x83use <lib.scad>;", true},
      {"openscad", sniff_openscad, "include <lib.scad>\r\nx = 1;", true},
      {"openscad", sniff_openscad, "cube([1, 2, 3])", false},
      {"openscad", sniff_openscad, "Cube(1);", false},
      {"openscad", sniff_openscad, "modules are here;", false},
      {"openscad", sniff_openscad, "x = 1; // module y", false},
      // Markup that mentions a transform call is not OpenSCAD source.
      {"openscad", sniff_openscad, "<svg><g transform=\"translate(1,2)\" style=\"fill:red;\"/></svg>", false},
      {"openscad", sniff_openscad, "\xEF\xBB\xBF\n<html><style>a{transform:rotate(1deg)}</style>", false},
      {"openscad", sniff_openscad, "// <b>part</b>\ncube(1);", true},

      // PLMXML: <plmxml and the schema fragment, in any case.
      {"plmxml", sniff_plmxml, "<PLMXML xmlns=\"http://www.plmxml.org/Schemas/PLMXMLSchema\" schemaVersion=\"6\"/>", true},
      {"plmxml", sniff_plmxml, "<PLMXML xmlns=\"http://www.plmxml.org/\"/>", false},
      {"plmxml", sniff_plmxml, "<Doc xmlns=\"http://www.plmxml.org/Schemas/PLMXMLSchema\"/>", false},

      // PREMIS: root premis and an unprefixed entity tag.
      {"premis", sniff_premis, "<premis xmlns=\"http://www.loc.gov/premis/v3\" version=\"3.0\"><object/>", true},
      {"premis", sniff_premis, "<premis><rightsStatement/></premis>", true},
      {"premis", sniff_premis, "<premis:premis xmlns:premis=\"p\"><premis:object/></premis:premis>", false},
      {"premis", sniff_premis, "<PREMIS><object/></PREMIS>", false},

      // RDF/XML: root RDF and the dated syntax path.
      {"rdf_xml", sniff_rdf_xml, "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>", true},
      {"rdf_xml", sniff_rdf_xml, "<rdf:rdf xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>", false},
      {"rdf_xml", sniff_rdf_xml, "<rdf:RDF xmlns:rdf=\"http://www.w3.org/2000/01/rdf-schema#\"/>", false},

      // S1000D: root dmodule and a dmc, dmAddress or content tag.
      {"s1000d", sniff_s1000d, "<dmodule xmlns:xsi=\"x\"><identAndStatusSection><dmAddress/>", true},
      {"s1000d", sniff_s1000d, "<dmodule><idstatus><dmaddres><dmc/>", true},
      {"s1000d", sniff_s1000d, "<dmodule><identAndStatusSection/></dmodule>", false},
      {"s1000d", sniff_s1000d, "<DMODULE><content/></DMODULE>", false},

      // SBGN-ML: root map and the libsbgn fragment.
      {"sbgnml", sniff_sbgnml, "<sbgn xmlns=\"http://sbgn.org/libsbgn/0.3\"><map/></sbgn>", false},
      {"sbgnml", sniff_sbgnml, "<map xmlns=\"http://sbgn.org/libsbgn/0.2\" language=\"process description\"/>", true},
      {"sbgnml", sniff_sbgnml, "<MAP xmlns=\"http://sbgn.org/libsbgn/0.2\"/>", false},
      {"sbgnml", sniff_sbgnml, "<map xmlns=\"http://sbgn.org/\"/>", false},

      // STEP-XML: three texts, in order, anywhere.
      {"stepxml", sniff_stepxml, "<iso_10303_28 xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><Product_definition/>", true},
      {"stepxml", sniff_stepxml, "<ISO_10303_28><xmlschema/><Cartesian_Point/>", true},
      {"stepxml", sniff_stepxml, "<iso_10303_28 xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><Product/>", false},
      {"stepxml", sniff_stepxml, "<iso_10303_28><Product_definition/>", false},

      // Turtle: a directive line within the first 64 lines.
      {"turtle", sniff_turtle, "@prefix ex: <http://example.org/> .\nex:a ex:b ex:c .\n", true},
      {"turtle", sniff_turtle, "# comment\n\t @base <http://example.org/> .\n", true},
      {"turtle", sniff_turtle, "PREFIX ex: <http://example.org/>\n", true},
      {"turtle", sniff_turtle, "BASE <http://example.org/>\r\n", true},
      {"turtle", sniff_turtle, "PREFIX\tex: <http://example.org/>\n", false},
      {"turtle", sniff_turtle, "prefix ex: <http://example.org/>\n", false},
      {"turtle", sniff_turtle, "<a> <b> <c> .\n", false},
      {"turtle", sniff_turtle, lines(63, "# c") + "@prefix ex: <e> .\n", true},
      {"turtle", sniff_turtle, lines(64, "# c") + "@prefix ex: <e> .\n", false},
  };
  return table;
}

TEST(XmlVocabSniff3, TableOfHeads) {
  test::expect_sniff_cases(xml_vocab3_cases());
}

TEST(XmlVocabSniff3, EmptyAndBrokenHeadsMatchNothing) {
  test::expect_no_sniffer_claims(xml_vocab3_cases(), "");
  test::expect_no_sniffer_claims(xml_vocab3_cases(), "\xFF\xFE<\x80");
}

TEST(XmlVocabSniff3, FhirResourceTypesIgnoreAsciiCase) {
  for (const char* name : {"Account", "VisionPrescription", "MEDICATIONREQUEST", "questionnaireResponse",
                           "DomainResource", "Bundle"}) {
    EXPECT_TRUE(sniff_fhir_xml(test::head_bytes(std::string("<") + name + kFhir + "/>"))) << name;
  }
  for (const char* name : {"Accounts", "Vision", "Resource", "Extension"}) {
    EXPECT_FALSE(sniff_fhir_xml(test::head_bytes(std::string("<") + name + kFhir + "/>"))) << name;
  }
}

}  // namespace
}  // namespace lq
