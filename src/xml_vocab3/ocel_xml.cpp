// The "ocel-xml" format: its content sniffer and its converter entry, an OCEL 2.0 XML event log
// as counts of event and object types, events, objects, attributes, relationships and typed
// attribute values. No identifier, timestamp, type name or attribute value is shown.
#include "xml_vocab3/xml_vocab3.hpp"

#include <string>
#include <utility>

#include "sniff/sniff_text.hpp"
#include "xml_vocab3/summary_table.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

// Other event log formats also use a log root, so the head must mention "event-types" too. A log
// that first names it beyond the head is not recognized.
bool sniff_ocel_xml(std::span<const std::uint8_t> head) {
  return root_is(head, "log") && contains(folded_head(head), "event-types");
}

namespace ocel_summary {
namespace {

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  // Checked again here because the sniffer sees only the head, while this works on the parsed
  // root.
  LQ_TRY(xml_kit::check_root(root, "log", "OCEL XML root must be <log>"));
  // Returns the count already as text, ready to be joined into a cell. It goes by name alone, so
  // "attribute" covers those declared under the types as well as those on events and objects.
  const auto n = [&](std::string_view name) { return xml_kit::count_text(root, name); };
  const std::string attribute_types =
      std::to_string(xml_vocab3::count_sum(root, {"string", "integer", "float", "time", "boolean"}));
  xml_kit::SummaryRows rows("OCEL XML", 200000);
  // The value is a fixed "1": the root just checked is the one log of the document.
  LQ_TRY(rows.push("Log", "1", "eventTypes=" + n("event-type") + " objectTypes=" + n("object-type")));
  // Here and in the Objects row the value cell carries its own label, so 12 events read
  // "events=12".
  LQ_TRY(rows.push("Events", "events=" + n("event"),
                   "attributes=" + n("attribute") + " relationships=" + n("relationship")));
  LQ_TRY(rows.push("Objects", "objects=" + n("object"), "attributeTypes=" + attribute_types));
  xml_kit::SummaryPages pages;
  // Moves the rows away, so further rows belong above this call.
  pages.blocks = xml_kit::summary_document("OCEL XML event log",
                                           "Object-Centric Event Log 2.0 XML structure is summarized without exposing "
                                           "identifiers, timestamps or attribute values.",
                                           std::move(rows));
  pages.notices = {
      "OCEL event/object IDs, types, timestamps, attribute names/values, relationships and private log data are "
      "omitted or redacted",
      "OCEL XML schema locations, external resources, process-mining discovery, filtering and event-log operations "
      "never run"};
  return pages;
}

}  // namespace

// The input cap is 128 MiB. Both functions below refer to this object, so they can't differ in
// limits or in the build function.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "ocel-xml",
    .kind_label = "OCEL XML event log",
    .description =
        "OCEL XML event/object structure is rendered as bounded inert metadata; identifiers, values and process "
        "operations are not exposed",
    .input_label = "OCEL XML input",
    .xml_label = "OCEL XML",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace ocel_summary

const xml_kit::XmlSummaryReader& ocel_xml_reader() { return ocel_summary::kReader; }

ConvertResult convert_ocel_xml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(ocel_summary::kReader, input_path, options, sink);
}

}  // namespace lq
