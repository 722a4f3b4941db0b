// The "cda" format: its content sniffer and its converter entry, the structure of an HL7 CDA
// document as counts only. No patient, provider, date, code or narrative text reaches a page.
#include "xml_vocab1/xml_vocab1.hpp"

#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// Recognises an HL7 CDA document and reduces it to a table of element counts. The sniffer looks
// for this namespace in the head, and build checks root and namespace again on the parsed tree
// before it counts anything. The counting helper n searches from the root, so an element is
// counted at any depth. The rows hold counts, fixed words and the checked root name, which is what
// keeps patient data off the page.
constexpr std::string_view kHl7V3Ns = "urn:hl7-org:v3";

}  // namespace

bool sniff_cda(std::span<const std::uint8_t> head) {
  // The namespace may stand anywhere in the head, so the prefix it is bound to does not matter. It
  // is matched in lower case against the folded text.
  return root_is(head, "ClinicalDocument") && contains(folded_head(head), kHl7V3Ns);
}

namespace cda_summary {
namespace {

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "ClinicalDocument", "CDA root must be <ClinicalDocument>", "urn:hl7-org:v3",
                             "CDA root uses an unsupported namespace"));
  const auto n = [&](std::string_view name) { return xml_kit::count_text(root, name); };
  std::uint64_t narrative = 0;
  // The three names are added together and nesting does not matter: one text element holding a
  // list and a table adds 3.
  for (const std::string_view name : {"text", "list", "table"}) {
    xml_kit::bump(narrative, xml::count_named_descendants(root, name));
  }
  xml_kit::SummaryRows rows("CDA", 200000);
  // The root name is the only string taken from the document, and check_root has already tested
  // it. A new row should likewise pass counts, not element text or attribute values.
  LQ_TRY(rows.push("Document", root.name, "sections=" + n("section") + " templates=" + n("templateId")));
  LQ_TRY(rows.push("Clinical entries", n("entry"),
                   "observations=" + n("observation") + " acts=" + n("act") + " organizers=" + n("organizer")));
  LQ_TRY(rows.push("Care context", n("encounter"),
                   "procedures=" + n("procedure") + " authors=" + n("author") + " participants=" + n("participant") +
                       " entities=" + n("assignedEntity")));
  // The count shows that narrative is there without showing what it says.
  LQ_TRY(rows.push("Narrative", std::to_string(narrative), "narrative values omitted"));
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document("CDA clinical document",
                                           "Clinical Document Architecture structure is summarized without "
                                           "displaying protected health information or narrative text.",
                                           std::move(rows));
  pages.notices = {
      "CDA patient names, identifiers, dates, narrative XHTML, coded values, addresses, providers, references and "
      "clinical payloads are omitted or redacted; this preview is not de-identification",
      "CDA templates, vocabulary/schema locations, XSLT stylesheets, external documents and clinical operations "
      "are never fetched or executed"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "cda",
    .kind_label = "CDA clinical document",
    .description =
        "HL7 CDA structure is rendered as bounded inert metadata; patient data and narrative content are not exposed",
    .input_label = "CDA input",
    .xml_label = "CDA",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace cda_summary

const xml_kit::XmlSummaryReader& cda_reader() { return cda_summary::kReader; }

// Uses the same reader that cda_reader returns, so both ways in share one set of limits and
// labels.
ConvertResult convert_cda(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(cda_summary::kReader, input_path, options, sink);
}

}  // namespace lq
