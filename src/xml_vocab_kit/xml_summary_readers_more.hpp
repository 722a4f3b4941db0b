// The summary readers of the later XML vocabularies (test reports, library and archive
// records, policies, pipelines, models and messages), each as its reader record, for the
// callers that run the kit's entry over bytes (the fuzz target over the kit).
#pragma once

namespace lq {
namespace xml_kit {
struct XmlSummaryReader;
}  // namespace xml_kit

const xml_kit::XmlSummaryReader& junit_reader();
const xml_kit::XmlSummaryReader& oaipmh_reader();
const xml_kit::XmlSummaryReader& premis_reader();
const xml_kit::XmlSummaryReader& eac_cpf_reader();
const xml_kit::XmlSummaryReader& marcxml_reader();
const xml_kit::XmlSummaryReader& xacml_reader();
const xml_kit::XmlSummaryReader& xproc_reader();
const xml_kit::XmlSummaryReader& sedml_reader();
const xml_kit::XmlSummaryReader& cellml_reader();
const xml_kit::XmlSummaryReader& sbgnml_reader();
const xml_kit::XmlSummaryReader& neuroml_reader();
const xml_kit::XmlSummaryReader& coverage_reader();
const xml_kit::XmlSummaryReader& iso20022_reader();
const xml_kit::XmlSummaryReader& abiword_reader();
const xml_kit::XmlSummaryReader& s1000d_reader();
const xml_kit::XmlSummaryReader& iso19115_reader();
const xml_kit::XmlSummaryReader& citygml_reader();
const xml_kit::XmlSummaryReader& landxml_reader();
const xml_kit::XmlSummaryReader& plmxml_reader();
const xml_kit::XmlSummaryReader& stepxml_reader();
const xml_kit::XmlSummaryReader& ipc2581_reader();
const xml_kit::XmlSummaryReader& reqif_reader();
const xml_kit::XmlSummaryReader& mathml_reader();
// The record of the COMBINE/OMEX manifest (its package entry reads the archive).
const xml_kit::XmlSummaryReader& omex_reader();
const xml_kit::XmlSummaryReader& rdf_xml_reader();
const xml_kit::XmlSummaryReader& biopax_reader();
const xml_kit::XmlSummaryReader& xsl_fo_reader();
const xml_kit::XmlSummaryReader& fhir_xml_reader();
const xml_kit::XmlSummaryReader& ocel_xml_reader();

}  // namespace lq
