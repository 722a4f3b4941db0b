// The "xdp" format: its content sniffer and its converter entry, the packets and template
// field names of an XDP/XFA package with structural counts. Field values, embedded PDF and
// scripts are never shown or run.
#include "xml_vocab1/xml_vocab1.hpp"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// Written in lower case, without scheme or closing slash, because it is searched for inside the
// folded head; build compares against the full URI instead.
constexpr std::string_view kXdpNs = "ns.adobe.com/xdp";

}  // namespace

bool sniff_xdp(std::span<const std::uint8_t> head) {
  // Both tests must pass. The URI may stand anywhere in the head, while the root name has to be
  // xdp.
  return root_is(head, "xdp") && contains(folded_head(head), kXdpNs);
}

namespace xdp_summary {
namespace {

constexpr std::size_t kXdpMaxRows = 100000;
// Names are compared exactly, so localeSet counts as a packet and localeset does not. A root child
// whose name is not listed gets neither a row nor a count.
constexpr std::string_view kXdpPackets[] = {"pdf",      "config",    "xmpmeta",   "template",     "datasets",
                                            "acroform", "localeSet", "sourceSet", "connectionSet"};

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "xdp", "XDP root must be <xdp>", "http://ns.adobe.com/xdp/",
                             "XDP namespace is missing or unsupported"));
  xml_kit::SummaryRows rows("XDP", kXdpMaxRows);
  // The first counter is the total and the other three are subsets of it: a package with template,
  // datasets and config gives packets=3, template=1, datasets=1, pdf=0.
  std::uint64_t packets = 0, templates = 0, datasets = 0, pdf = 0;
  for (const xml::XmlElement& child : root.children) {
    if (std::find(std::begin(kXdpPackets), std::end(kXdpPackets), child.name) == std::end(kXdpPackets)) continue;
    xml_kit::bump(packets);
    if (child.name == "template") xml_kit::bump(templates);
    if (child.name == "datasets") xml_kit::bump(datasets);
    if (child.name == "pdf") xml_kit::bump(pdf);
    // Only the two sizes go into the detail text, never content or attribute values, which keeps
    // what the notices below promise.
    LQ_TRY(rows.push("Packet", child.name,
                     "children=" + std::to_string(child.children.size()) +
                         " attributes=" + std::to_string(child.attributes.size())));
  }
  // The search starts at the root rather than at the template packet, so a field element under
  // another child is looked for too.
  const std::vector<const xml::XmlElement*> fields = xml_kit::find_named_descendants(root, "field");
  std::uint64_t unlisted = 0;
  for (const xml::XmlElement* field : fields) {
    // Packet rows use up the same cap: after 3 packets, 99997 fields can be listed, and of 100000
    // fields the last 3 only raise the unlisted count. Testing before the push lets the conversion
    // go on and report the excess as a notice.
    if (rows.size() >= kXdpMaxRows) {
      xml_kit::bump(unlisted);
      continue;
    }
    // The placeholder replaces only a missing name attribute.
    LQ_TRY(rows.push("Field", xml::element_attr(*field, "name").value_or("[unnamed]"), "template field name only"));
  }
  // One known packet or one field is enough, so a package holding nothing but config passes.
  if (fields.empty() && packets == 0) {
    return ConvertError::invalid("XDP package contains no template, dataset or field structure");
  }
  const auto n = [](std::uint64_t v) { return std::to_string(v); };
  const auto sum = [&](std::initializer_list<std::string_view> names) { return xml_kit::count_sum_text(root, names); };
  xml_kit::SummaryPages pages;
  // The field figure is the number found, including fields that got no row. The rows are moved
  // away here, so nothing after this call may use them.
  pages.blocks = xml_kit::summary_document(
      "XDP/XFA data package",
      "Packets: " + n(packets) + " (template=" + n(templates) + " datasets=" + n(datasets) + " pdf=" + n(pdf) +
          ")\nFields: " + n(fields.size()) + "\nSubforms: " + xml_kit::count_text(root, "subform") + "\nData values: " +
          sum({"value", "dataValue"}) + "\nScripts/calculations: " + sum({"script", "calculate", "validate"}) +
          "\nEvents: " + xml_kit::count_text(root, "event") + "\nSubmit/action nodes: " + sum({"submit", "submitUrl"}) +
          "\nExternal/reference nodes: " + sum({"uri", "connection", "proto"}),
      std::move(rows));
  pages.notices = {
      "XDP packet, template/dataset field names and structural counts are shown; field values, embedded "
      "PDF/XML/binary packets, URLs, connection data and private payloads are omitted or redacted",
      "XDP/XFA XML traversal and rows are bounded; DTD/entities, calculate/validate scripts, events, submit/uri "
      "actions, external resources, PDF rendering and XFA layout/recalculation never run"};
  if (unlisted > 0) {
    pages.notices.push_back(std::to_string(unlisted) + " XDP field(s) were counted but not listed");
  }
  return pages;
}

}  // namespace

// Designated initializers must keep the member order of XmlSummaryReader, and members left out
// take their defaults.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "xdp",
    .kind_label = "XDP/XFA data package",
    .description =
        "XDP/XFA packet and field structure is rendered as a bounded inert summary; embedded PDF, scripts "
        "and form actions are not executed",
    .input_label = "XDP input",
    .xml_label = "XDP",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 128, 50331648},
    .build = build,
};

}  // namespace xdp_summary

const xml_kit::XmlSummaryReader& xdp_reader() { return xdp_summary::kReader; }

ConvertResult convert_xdp(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(xdp_summary::kReader, input_path, options, sink);
}

}  // namespace lq
