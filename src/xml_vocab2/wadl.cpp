// The "wadl" format: its content sniffer and its converter entry, the resources, methods and
// representations of a WADL 2009/02 description as counts. No endpoint is contacted.
#include "xml_vocab2/xml_vocab2.hpp"

#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// Written without the scheme because the sniffer only searches for it as a fragment; build passes
// the full URI to check_root as its own literal, so a change of namespace has to be made in both
// places.
constexpr std::string_view kWadlNs = "wadl.dev.java.net/2009/02";

}  // namespace

// The root name "application" is too general to identify WADL by itself, so the namespace fragment
// must also appear in the folded head.
bool sniff_wadl(std::span<const std::uint8_t> head) {
  return root_is(head, "application") && contains(folded_head(head), kWadlNs);
}

namespace wadl_summary {
namespace {

// Root name and namespace are checked together before anything is counted, each with its own error
// text. After that only element counts and fixed labels enter the rows, so paths, method names and
// parameters stay out of them.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "application", "WADL root must be <application>", "http://wadl.dev.java.net/2009/02",
                             "WADL root uses an unsupported namespace"));
  const auto n = [&](std::string_view name) { return xml_kit::count_text(root, name); };
  // Held as a number, not as text from n, because a second count is added to it.
  std::uint64_t grammars = xml::count_named_descendants(root, "grammars");
  // Both spellings go into one total: one "grammars" and one "grammer" element give 2.
  xml_kit::bump(grammars, xml::count_named_descendants(root, "grammer"));
  xml_kit::SummaryRows rows("WADL", 200000);
  LQ_TRY(rows.push("Resources", n("resource"), "resourceTypes=" + n("resource_type") + " methods=" + n("method")));
  LQ_TRY(rows.push("HTTP", n("request"),
                   "responses=" + n("response") + " representations=" + n("representation") + " params=" + n("param")));
  LQ_TRY(rows.push("Schemas", std::to_string(grammars), "includes=" + n("include") + " links=" + n("link")));
  LQ_TRY(rows.push("Documentation", n("doc"), "titles and payloads omitted"));
  xml_kit::SummaryPages pages;
  // Moves the rows away, so a further row has to be pushed above this line.
  pages.blocks = xml_kit::summary_document("WADL web application",
                                           "Web Application Description Language resources and HTTP method "
                                           "structure are summarized without contacting endpoints.",
                                           std::move(rows));
  pages.notices = {
      "WADL resource identifiers, method names, parameters, representations, schema locations, documentation and "
      "endpoint URLs are omitted or redacted",
      "WADL HTTP requests, external grammars, schemas, links, credentials and code generation never run"};
  return pages;
}

}  // namespace

// Field order must match XmlSummaryReader, as designated initializers require. Being constexpr,
// the reader exists before any run-time initialisation, so other start-up code can refer to it.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "wadl",
    .kind_label = "WADL web application",
    .description =
        "WADL REST description structure is rendered as bounded inert metadata; HTTP endpoints and "
        "schemas are not accessed",
    .input_label = "WADL input",
    .xml_label = "WADL",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace wadl_summary

// Returns the static object itself, not a copy, so the reference holds for the whole run.
const xml_kit::XmlSummaryReader& wadl_reader() { return wadl_summary::kReader; }

// Goes through the same reader as wadl_reader, so both show one set of labels and limits.
ConvertResult convert_wadl(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(wadl_summary::kReader, input_path, options, sink);
}

}  // namespace lq
