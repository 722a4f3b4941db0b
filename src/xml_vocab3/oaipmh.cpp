// The "oaipmh" format: its content sniffer and its converter entry, the verbs, records,
// requests and paging of an OAI-PMH response as counts. Identifiers, datestamps, set names and
// payloads never reach a page, and no verb or resumption token is ever issued.
#include "xml_vocab3/xml_vocab3.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab3/summary_table.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// Must stay in lower case: both the folded head and the lowered namespace in build are searched
// for it, and a capital letter here would make the search in build fail for every document.
constexpr std::string_view kOaipmhFragment = "openarchives.org/oai/2.0";

}  // namespace

bool sniff_oaipmh(std::span<const std::uint8_t> head) {
  return root_is(head, "OAI-PMH") && contains(folded_head(head), kOaipmhFragment);
}

namespace oaipmh_summary {
namespace {

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "OAI-PMH", "OAI-PMH root must be <OAI-PMH>"));
  // The presence test has to come first, since the namespace is optional and is dereferenced right
  // after it. The fragment may stand anywhere in the namespace, in any letter case, so the scheme
  // and a trailing slash don't matter.
  if (!root.namespace_uri || ascii_lower(*root.namespace_uri).find(kOaipmhFragment) == std::string::npos) {
    return ConvertError::invalid("OAI-PMH root uses an unsupported namespace");
  }
  // Counts by element name alone, wherever under the root the element stands.
  const auto n = [&](std::string_view name) { return xml::count_named_descendants(root, name); };
  const auto text = [](std::uint64_t value) { return std::to_string(value); };
  const std::uint64_t identify = n("Identify");
  const std::uint64_t list_records = n("ListRecords");
  const std::uint64_t list_identifiers = n("ListIdentifiers");
  const std::uint64_t get_record = n("GetRecord");
  const std::uint64_t list_formats = n("ListMetadataFormats");
  const std::uint64_t list_sets = n("ListSets");
  // Starts from the Identify count, which is why the loop below leaves that one out; listing it
  // there too would count it twice.
  std::uint64_t verbs = identify;
  // With one ListSets element and no other verb, the total is 1 although the three verbs named in
  // the row's detail all read 0, because the total covers six verbs.
  for (const std::uint64_t v : {list_records, list_identifiers, get_record, list_formats, list_sets}) {
    xml_kit::bump(verbs, v);
  }
  // Takes in both the verb element and its entries: one ListMetadataFormats holding three
  // metadataFormat elements gives 4.
  std::uint64_t formats = list_formats;
  xml_kit::bump(formats, n("metadataFormat"));
  // Built the same way, so one ListSets with two set elements gives 3. The "sets" figure in the
  // Records row is a different one, the number of setSpec elements.
  std::uint64_t sets = list_sets;
  xml_kit::bump(sets, n("set"));
  xml_kit::SummaryRows rows("OAI-PMH", 200000);
  LQ_TRY(rows.push("Verbs", text(verbs),
                   "identify=" + text(identify) + " listRecords=" + text(list_records) +
                       " listIdentifiers=" + text(list_identifiers)));
  LQ_TRY(
      rows.push("Records", text(n("record")),
                "headers=" + text(n("header")) + " metadata=" + text(n("metadata")) + " sets=" + text(n("setSpec"))));
  // The value cell holds the GetRecord count alone; the detail carries the two combined sums from
  // above.
  LQ_TRY(rows.push("Requests", text(get_record), "metadataFormats=" + text(formats) + " listSets=" + text(sets)));
  // The value counts resumptionToken elements, whatever their content, so an empty token that
  // closes a list counts as well.
  LQ_TRY(rows.push("Paging", text(n("resumptionToken")), "errors=" + text(n("error")) + " tokens never followed"));
  xml_kit::SummaryPages pages;
  // Takes the rows by move, so this has to follow the last push.
  pages.blocks = xml_kit::summary_document("OAI-PMH response",
                                           "Open Archives Initiative Protocol for Metadata Harvesting structure is "
                                           "summarized without issuing HTTP verbs or exposing repository records.",
                                           std::move(rows));
  pages.notices = {
      "OAI-PMH identifiers, datestamps, set names, repository URLs, metadata payloads, error text and "
      "resumption-token values are omitted or redacted",
      "OAI-PMH HTTP verbs, resumption-token paging, schema locations, external metadata formats and network "
      "harvesting are never executed or fetched"};
  return pages;
}

}  // namespace

// The input cap is 128 MiB. The object lives as long as the program, so the reference handed out
// by the accessor below stays valid.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "oaipmh",
    .kind_label = "OAI-PMH response",
    .description =
        "OAI-PMH response structure is rendered as bounded inert metadata; HTTP verbs, identifiers and "
        "harvested payloads are not executed or exposed",
    .input_label = "OAI-PMH input",
    .xml_label = "OAI-PMH",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace oaipmh_summary

const xml_kit::XmlSummaryReader& oaipmh_reader() { return oaipmh_summary::kReader; }

ConvertResult convert_oaipmh(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(oaipmh_summary::kReader, input_path, options, sink);
}

}  // namespace lq
