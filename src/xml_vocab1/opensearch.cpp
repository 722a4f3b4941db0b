// The "opensearch" format: its content sniffer and its converter entry, a summary of an
// OpenSearch 1.1 description document's structure. URL templates, image addresses,
// descriptions and contact values are counted, never shown or contacted.
#include "xml_vocab1/xml_vocab1.hpp"

#include "base/ascii.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// Namespace texts as the sniffers search them: lower case, usually without the scheme and
// often without the first label of the host name, so that every version of a vocabulary
// matches.
constexpr std::string_view kOpenSearchNs = "a9.com/-/spec/opensearch/1.1";

}  // namespace

bool sniff_opensearch(std::span<const std::uint8_t> head) {
  return root_is(head, "OpenSearchDescription") && contains(folded_head(head), kOpenSearchNs);
}

namespace opensearch_summary {
namespace {

using xml_kit::count_named_descendants;

constexpr std::string_view kOpenSearchUri = "http://a9.com/-/spec/opensearch/1.1/";

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  if (!equals_ascii_ci(root.name, "OpenSearchDescription")) {
    return ConvertError::invalid("OpenSearch root must be <OpenSearchDescription>");
  }
  if (root.namespace_uri != kOpenSearchUri) {
    return ConvertError::invalid("OpenSearch root uses an unsupported namespace");
  }
  const auto n = [&](std::string_view name) { return std::to_string(count_named_descendants(root, name)); };
  xml_kit::SummaryRows rows("OpenSearch", 100000);
  LQ_TRY(rows.push("Search URLs", n("Url"), "queries=" + n("Query") + " images=" + n("Image")));
  LQ_TRY(rows.push("Locales", n("Language"),
                   "inputEncodings=" + n("InputEncoding") + " outputEncodings=" + n("OutputEncoding")));
  LQ_TRY(rows.push("Descriptor", n("ShortName"),
                   "descriptions=" + n("Description") + " developer=" + n("Developer") + " contact=" + n("Contact")));
  LQ_TRY(rows.push("Rights", n("SyndicationRight"), "URL templates and values omitted"));
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document(
      "OpenSearch description",
      "OpenSearch Description Document structure is summarized without contacting search services or URL templates.",
      std::move(rows));
  pages.notices = {
      "OpenSearch URL templates, query parameters, image URLs, descriptions, contact values and private metadata are "
      "omitted or redacted",
      "OpenSearch suggestions, search requests, remote resources and URL templates never run"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "opensearch",
    .kind_label = "OpenSearch description",
    .description =
        "OpenSearch Description Document structure is rendered as bounded inert metadata; search "
        "templates and URLs are not contacted",
    .input_label = "OpenSearch input",
    .xml_label = "OpenSearch",
    .input_cap = 67108864,
    .limits = xml_kit::kSmallTreeLimits,
    .build = build,
};

}  // namespace opensearch_summary

const xml_kit::XmlSummaryReader& opensearch_reader() { return opensearch_summary::kReader; }

ConvertResult convert_opensearch(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(opensearch_summary::kReader, input_path, options, sink);
}

}  // namespace lq
