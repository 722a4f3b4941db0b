// The "premis" format: its content sniffer and its converter entry, the objects, events,
// agents and rights statements of a PREMIS document as one row each. Identifier types and
// agent names are shown; checksums, URIs, rights text and payloads are not.
#include "xml_vocab3/xml_vocab3.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml_vocab3/summary_table.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

// Both tests must hold: a premis root alone is not enough without one of the four tag openings in
// the head. The openings are lower-case because the head is folded first, and they match as
// prefixes, so "<rights" also finds a rightsStatement tag.
bool sniff_premis(std::span<const std::uint8_t> head) {
  return root_is(head, "premis") && contains_any(folded_head(head), {"<object", "<event", "<agent", "<rights"});
}

namespace premis_summary {
namespace {

using xml_vocab3::child_text_redacted;

// Fills the Value cell of an object that has an identifier; an object without one passes an empty
// string there instead.
constexpr std::string_view kIdentifierMask = "[identifier omitted]";

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "premis", "PREMIS XML root must be <premis>"));
  std::string version(xml_kit::kDash);
  // The lower-case spelling wins when both attributes exist; with neither, the dash set above
  // stays.
  if (auto v = xml::element_attr(root, "version")) {
    version = std::string(*v);
  } else if (auto upper = xml::element_attr(root, "VERSION")) {
    version = std::string(*upper);
  }
  // The four loops below fill this one table, so the row limit applies to their sum: 150000
  // objects and 60000 events exceed it together, though neither does alone. Rows come out grouped
  // by entity kind, not in document order.
  xml_vocab3::WideRows rows("PREMIS rendered rows exceed 200000", 200000, 0b1110);
  std::uint64_t objects = 0;
  std::uint64_t events = 0;
  std::uint64_t agents = 0;
  std::uint64_t rights = 0;
  for (const xml::XmlElement* object : xml_kit::find_named_descendants(root, "object")) {
    xml_kit::bump(objects);
    // The identifier value is masked, as the notice promises: only whether one is present shows.
    const std::string identifier = child_text_redacted(*object, "objectIdentifierValue");
    LQ_TRY(rows.push({"object", child_text_redacted(*object, "objectCategory"), "identifier omitted",
                      identifier.empty() ? std::string() : std::string(kIdentifierMask)}));
  }
  for (const xml::XmlElement* event : xml_kit::find_named_descendants(root, "event")) {
    xml_kit::bump(events);
    // An empty date is replaced here because it goes inside a longer cell text, which would
    // otherwise read "date , links 3".
    std::string date = child_text_redacted(*event, "eventDateTime");
    if (date.empty()) date = std::string(xml_kit::kDash);
    // Object and agent links are added into one number: two linked objects and one linked agent
    // show as "links 3".
    std::uint64_t links = xml::count_named_descendants(*event, "linkingObjectIdentifier");
    xml_kit::bump(links, xml::count_named_descendants(*event, "linkingAgentIdentifier"));
    LQ_TRY(rows.push({"event", child_text_redacted(*event, "eventType"),
                      "date " + date + ", links " + std::to_string(links), "detail omitted"}));
  }
  for (const xml::XmlElement* agent : xml_kit::find_named_descendants(root, "agent")) {
    xml_kit::bump(agents);
    LQ_TRY(rows.push(
        {"agent", child_text_redacted(*agent, "agentType"), child_text_redacted(*agent, "agentName"), "name shown"}));
  }
  // The rightsStatement elements are counted, not a rights wrapper around them: a wrapper holding
  // two statements gives two rows and a total of 2.
  for (const xml::XmlElement* statement : xml_kit::find_named_descendants(root, "rightsStatement")) {
    xml_kit::bump(rights);
    LQ_TRY(rows.push({"rights", child_text_redacted(*statement, "rightsBasis"),
                      "acts " + std::to_string(xml::count_named_descendants(*statement, "act")), "statement omitted"}));
  }
  // The root check looks only at the root element, so a premis document with none of the four
  // entities gets this far and is rejected here rather than shown as an empty table.
  if (objects == 0 && events == 0 && agents == 0 && rights == 0) {
    return ConvertError::invalid("PREMIS document contains no object, event, agent or rightsStatement entities");
  }
  const std::string summary = "Version: " + version + "\nObjects: " + std::to_string(objects) +
                              "\nEvents: " + std::to_string(events) + "\nAgents: " + std::to_string(agents) +
                              "\nRights statements: " + std::to_string(rights);
  xml_kit::SummaryPages pages;
  // The rows are handed over at this point, so every push has to come before it.
  pages.blocks = xml_kit::summary_document("PREMIS preservation metadata", summary,
                                           {"Entity", "Type", "Detail", "Value"}, rows.take());
  pages.notices = {
      "PREMIS object/event/agent/rights types and relationship counts are shown; identifiers, checksums, URIs, "
      "rights text and detailed payloads are omitted or redacted",
      "PREMIS XML traversal is bounded; external entities, linked resources, applications and preservation "
      "actions are never executed"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "premis",
    .kind_label = "PREMIS preservation metadata",
    .description =
        "PREMIS entity and relationship metadata is rendered inertly; checksums, URIs, detailed payloads "
        "and external resources are not resolved",
    .input_label = "PREMIS input",
    .xml_label = "PREMIS",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 96, 33554432},
    .build = build,
};

}  // namespace premis_summary

// The reader has static storage, so the returned reference stays valid for the whole run.
const xml_kit::XmlSummaryReader& premis_reader() { return premis_summary::kReader; }

// Uses the same reader that premis_reader() returns, so the input cap, tree limits and build step
// cannot differ between the two.
ConvertResult convert_premis(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(premis_summary::kReader, input_path, options, sink);
}

}  // namespace lq
