// The "sbgnml" format: its content sniffer and its converter entry, the glyphs, arcs,
// geometry and states of an SBGN-ML map as counts; labels, ids and coordinates are not shown.
#include "xml_vocab3/xml_vocab3.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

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

// Kept in lower case because both users, the sniffer and the root check, search folded text. As a
// fragment it matches whatever scheme comes before it and whatever version path follows.
constexpr std::string_view kSbgnFragment = "sbgn.org/libsbgn";

}  // namespace

// A root named map is too common to decide by itself, as DITA maps have one too, so the namespace
// fragment must also occur in the head.
bool sniff_sbgnml(std::span<const std::uint8_t> head) {
  return root_is(head, "map") && contains(folded_head(head), kSbgnFragment);
}

namespace sbgnml_summary {
namespace {

using xml_vocab3::count_sum;

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "map", "SBGN-ML root must be <map>"));
  // The presence test comes first because the namespace is dereferenced right after it. This is
  // stricter than the sniffer, which accepts the fragment anywhere in the head: here the root's
  // own namespace must contain it.
  if (!root.namespace_uri || ascii_lower(*root.namespace_uri).find(kSbgnFragment) == std::string::npos) {
    return ConvertError::invalid("SBGN-ML root uses an unsupported namespace");
  }
  // Gives the sum of the counts for all the given names as text, so two clone and one cloneMarker
  // elements show as "cloneMarkers=3".
  const auto n = [&](std::initializer_list<std::string_view> names) { return std::to_string(count_sum(root, names)); };
  const std::string language = xml_vocab3::attr_local_or_dash(root, "language");
  xml_kit::SummaryRows rows("SBGN-ML", 200000);
  // In each of the three rows the value cell holds the main count and the detail cell the related
  // ones. The rows are fixed, so a map without glyphs still gets them, with zeros.
  LQ_TRY(rows.push("Map", n({"glyph"}), "language=" + language + " arcs=" + n({"arc"})));
  LQ_TRY(rows.push("Geometry", n({"bbox"}),
                   "labels=" + n({"label"}) + " ports=" + n({"port"}) + " callouts=" + n({"callout"})));
  LQ_TRY(rows.push(
      "Glyph state", n({"state"}),
      "cloneMarkers=" + n({"clone", "cloneMarker"}) + " terminals=" + n({"terminal"}) + " submaps=" + n({"submap"})));
  xml_kit::SummaryPages pages;
  // The rows are moved into the document here and must not be used afterwards.
  pages.blocks = xml_kit::summary_document("SBGN-ML map",
                                           "Systems Biology Graphical Notation map structure is summarized without "
                                           "evaluating biological semantics or external resources.",
                                           std::move(rows));
  pages.notices = {
      "SBGN-ML glyph classes, IDs, labels, coordinates, ports, states, arcs and annotations are omitted or redacted; "
      "only bounded counts are shown",
      "SBGN-ML biological inference, layout engines, external references, style resources and embedded data never run"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "sbgnml",
    .kind_label = "SBGN-ML map",
    .description =
        "SBGN-ML glyph and arc structure is rendered as bounded inert metadata; biological semantics and external "
        "resources are not evaluated",
    .input_label = "SBGN-ML input",
    .xml_label = "SBGN-ML",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace sbgnml_summary

// The reference is to a static constant and never dangles.
const xml_kit::XmlSummaryReader& sbgnml_reader() { return sbgnml_summary::kReader; }

// Conversion runs through the same reader that sbgnml_reader() exposes, so a changed limit applies
// to both.
ConvertResult convert_sbgnml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(sbgnml_summary::kReader, input_path, options, sink);
}

}  // namespace lq
