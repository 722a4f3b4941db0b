// The "onix" format: its content sniffer and its converter entry, the products, descriptions,
// supply details and resources of an ONIX for Books release 3 message as counts. Titles,
// identifiers, prices and links never reach a page.
#include "xml_vocab2/xml_vocab2.hpp"

#include <initializer_list>
#include "base/ascii.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// Kept in lower case because both users, the sniffer and build, search folded text for it. It
// stops before any release number, so namespaces that go on after this part match too.
constexpr std::string_view kOnixFragment = "ns.editeur.org/onix";

}  // namespace

// The root name and the namespace text must both be found. The namespace is only looked for
// somewhere in the head here; build tests the one that really belongs to the root.
bool sniff_onix(std::span<const std::uint8_t> head) {
  return root_is(head, "ONIXMessage") && contains(folded_head(head), kOnixFragment);
}

namespace onix_summary {
namespace {

// Turns the message into five fixed rows. Only the root name and the release attribute are copied
// from the document; every other value is an element count.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "ONIXMessage", "ONIX root must be <ONIXMessage>"));
  // The presence test comes first because the namespace is optional and must not be dereferenced
  // when absent. The URI is lowered before the search, so its letter case does not matter.
  if (!root.namespace_uri || ascii_lower(*root.namespace_uri).find(kOnixFragment) == std::string::npos) {
    return ConvertError::invalid("ONIX root uses an unsupported namespace");
  }
  // A missing release becomes an empty string, so that absent and empty attributes both end up as
  // a dash in the row below.
  const std::string release = truncate_text_512(xml_kit::attr_local_ci(root, "release").value_or(""));
  const auto n = [&](std::string_view name) { return xml_kit::count_text(root, name); };
  // Adds the counts of several names into one figure: two TextContent and three TitleText elements
  // give "5".
  const auto sum = [&](std::initializer_list<std::string_view> names) { return xml_kit::count_sum_text(root, names); };
  xml_kit::SummaryRows rows("ONIX", 200000);
  LQ_TRY(rows.push("Message", root.name, "release=" + (release.empty() ? std::string(xml_kit::kDash) : release)));
  // The product count leads the row, and the detail holds the counts of related elements.
  // Identifiers are counted but their values are not read.
  LQ_TRY(rows.push("Products", n("Product"),
                   "identifiers=" + n("ProductIdentifier") + " publishingStatus=" + n("PublishingStatus")));
  LQ_TRY(rows.push("Description", n("DescriptiveDetail"),
                   "collateral=" + n("CollateralDetail") + " textContent=" + sum({"TextContent", "TitleText"}) +
                       " contributors=" + n("Contributor")));
  // Prices appear only as a number of Price elements, never as amounts.
  LQ_TRY(rows.push("Supply", n("SupplyDetail"),
                   "prices=" + n("Price") + " measures=" + n("Measure") + " languages=" + n("Language")));
  // Resources and their versions are added together, so one resource with two versions shows as 3.
  LQ_TRY(rows.push("Resources", sum({"SupportingResource", "ResourceVersion"}),
                   "subjects=" + n("Subject") + " external payloads omitted"));
  xml_kit::SummaryPages pages;
  // The rows are handed over here and must not be used afterwards.
  pages.blocks = xml_kit::summary_document("ONIX for Books message",
                                           "ONIX publishing metadata structure is summarized without displaying "
                                           "book titles, identifiers, prices, descriptions or links.",
                                           std::move(rows));
  pages.notices = {
      "ONIX ISBN/product identifiers, titles, contributors, prices, descriptions, codelist values, URLs and "
      "commercial payloads are omitted or redacted; only bounded structure is shown",
      "ONIX DTD/XSD/schemaLocation resources, images, links, codelists and publishing operations are never fetched "
      "or executed"};
  return pages;
}

}  // namespace

// Allows 128 MiB of input. The tree limits are a shared constant of the kit, so changing them
// there affects every reader that uses it.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "onix",
    .kind_label = "ONIX for Books message",
    .description =
        "ONIX book-product metadata structure is rendered as bounded inert metadata; private publishing "
        "values and links are not exposed",
    .input_label = "ONIX input",
    .xml_label = "ONIX",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace onix_summary

// The reference stays valid for the whole run, as it points to a namespace-level constant.
const xml_kit::XmlSummaryReader& onix_reader() { return onix_summary::kReader; }

// Passes the same record that onix_reader exposes, so its caps and labels are the ones a
// conversion works with.
ConvertResult convert_onix(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(onix_summary::kReader, input_path, options, sink);
}

}  // namespace lq
