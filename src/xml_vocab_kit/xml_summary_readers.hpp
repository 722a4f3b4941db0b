// The summary readers of the XML vocabularies, each as its reader record, for the callers
// that run the kit's entry over bytes (the fuzz target over the kit).
#pragma once

namespace lq {
namespace xml_kit {
// A declaration is enough here because the functions below only return references to the record.
// Code that reads a record's fields must also include xml_summary_kit.hpp, which defines the
// struct. The declaration has to stay inside xml_kit: placed directly in lq it would name a
// different, never completed type, and the references would no longer fit
// convert_xml_summary_bytes.
struct XmlSummaryReader;
}  // namespace xml_kit

// The functions sit in lq, although the record type is in xml_kit. Each returns a const reference,
// so a caller can hand the record straight to the kit's entry but cannot change its caps or build
// step, and owns nothing it would have to free.
const xml_kit::XmlSummaryReader& xml_outline_reader();
const xml_kit::XmlSummaryReader& opensearch_reader();
const xml_kit::XmlSummaryReader& xsd_reader();
const xml_kit::XmlSummaryReader& xslt_reader();
const xml_kit::XmlSummaryReader& wsdl_reader();
const xml_kit::XmlSummaryReader& xfdf_reader();
const xml_kit::XmlSummaryReader& opml_reader();
const xml_kit::XmlSummaryReader& xmp_reader();
const xml_kit::XmlSummaryReader& spreadsheetml_reader();
const xml_kit::XmlSummaryReader& tei_reader();
const xml_kit::XmlSummaryReader& dublin_core_reader();
const xml_kit::XmlSummaryReader& cda_reader();
const xml_kit::XmlSummaryReader& cml_reader();
const xml_kit::XmlSummaryReader& tmx_reader();
const xml_kit::XmlSummaryReader& sbml_reader();
const xml_kit::XmlSummaryReader& tbx_reader();
const xml_kit::XmlSummaryReader& pvd_reader();
const xml_kit::XmlSummaryReader& xdmf_reader();
const xml_kit::XmlSummaryReader& wadl_reader();
const xml_kit::XmlSummaryReader& b2mml_reader();
const xml_kit::XmlSummaryReader& gbxml_reader();
const xml_kit::XmlSummaryReader& xpdl_reader();
const xml_kit::XmlSummaryReader& saml_reader();
const xml_kit::XmlSummaryReader& xdp_reader();
const xml_kit::XmlSummaryReader& jdf_reader();
const xml_kit::XmlSummaryReader& xjdf_reader();
const xml_kit::XmlSummaryReader& qif_reader();
const xml_kit::XmlSummaryReader& onix_reader();
const xml_kit::XmlSummaryReader& ubl_reader();
const xml_kit::XmlSummaryReader& ead_reader();
const xml_kit::XmlSummaryReader& mets_reader();
const xml_kit::XmlSummaryReader& mods_reader();
const xml_kit::XmlSummaryReader& alto_reader();
const xml_kit::XmlSummaryReader& xbrl_reader();
const xml_kit::XmlSummaryReader& dmn_reader();
const xml_kit::XmlSummaryReader& xmi_reader();

}  // namespace lq
