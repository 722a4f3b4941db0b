// Routes arbitrary bytes to the summary readers of the XML vocabularies through the kit's
// entry over memory, or to the package readers over archive bytes (the first byte picks the
// reader, the rest is its document or archive): each must end in pages or an error without
// faults, whatever the tree or the archive holds.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "xml_vocab1/xml_vocab1.hpp"
#include "xml_vocab2/xml_vocab2.hpp"
#include "xml_vocab3/3dxml.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  using Reader = const lq::xml_kit::XmlSummaryReader& (*)();
  static constexpr Reader kReaders[] = {
      lq::xml_outline_reader, lq::opensearch_reader, lq::xsd_reader,  lq::xslt_reader,          lq::wsdl_reader,
      lq::xfdf_reader,        lq::opml_reader,       lq::xmp_reader,  lq::spreadsheetml_reader, lq::tei_reader,
      lq::dublin_core_reader, lq::cda_reader,        lq::cml_reader,  lq::tmx_reader,           lq::sbml_reader,
      lq::tbx_reader,         lq::pvd_reader,        lq::xdmf_reader, lq::wadl_reader,          lq::b2mml_reader,
      lq::gbxml_reader,       lq::xpdl_reader,       lq::saml_reader, lq::xdp_reader,           lq::jdf_reader,
      lq::xjdf_reader,        lq::qif_reader,        lq::onix_reader, lq::ubl_reader,           lq::ead_reader,
      lq::mets_reader,        lq::mods_reader,       lq::alto_reader, lq::xbrl_reader,          lq::dmn_reader,
      lq::xmi_reader};
  static constexpr Reader kMoreReaders[] = {
      lq::junit_reader,    lq::oaipmh_reader,   lq::premis_reader,   lq::eac_cpf_reader, lq::marcxml_reader,
      lq::xacml_reader,    lq::xproc_reader,    lq::sedml_reader,    lq::cellml_reader,  lq::sbgnml_reader,
      lq::neuroml_reader,  lq::coverage_reader, lq::iso20022_reader, lq::abiword_reader, lq::s1000d_reader,
      lq::iso19115_reader, lq::citygml_reader,  lq::landxml_reader,  lq::plmxml_reader,  lq::stepxml_reader,
      lq::ipc2581_reader,  lq::rdf_xml_reader,  lq::biopax_reader,   lq::xsl_fo_reader,  lq::fhir_xml_reader,
      lq::ocel_xml_reader,
  };
  // The package readers (BCFZIP, AASX, OMEX, 3DXML) follow the tree readers: the rest is their archive.
  using Package = lq::ConvertResult (*)(std::vector<std::uint8_t>, const lq::ConvertOptions&, lq::PageSink&);
  static constexpr Package kPackages[] = {lq::convert_bcfzip_bytes, lq::convert_aasx_bytes, lq::convert_omex_bytes,
                                          lq::convert_3dxml_bytes};
  constexpr std::size_t kTrees = std::size(kReaders) + std::size(kMoreReaders);
  const std::size_t pick = data[0] % (kTrees + std::size(kPackages));
  if (pick >= kTrees) {
    (void)kPackages[pick - kTrees](std::vector<std::uint8_t>(data + 1, data + size), options, sink);
    return 0;
  }
  const Reader reader = pick < std::size(kReaders) ? kReaders[pick] : kMoreReaders[pick - std::size(kReaders)];
  (void)lq::xml_kit::convert_xml_summary_bytes(reader(), bytes, options, sink);
  return 0;
}
