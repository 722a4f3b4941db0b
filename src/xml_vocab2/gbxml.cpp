// The "gbxml" format: its content sniffer and its converter entry, the campuses, buildings,
// spaces, surfaces, materials and systems of a gbXML model as counts. No geometry is
// computed and no simulation runs.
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

// Kept in lower case for both uses: the folded head in the sniffer and the lowered root namespace
// in build.
constexpr std::string_view kGbxmlFragment = "gbxml.org/schema";

}  // namespace

// The root test comes first, so the head is folded only for a document whose root already fits.
bool sniff_gbxml(std::span<const std::uint8_t> head) {
  return root_is(head, "gbXML") && contains(folded_head(head), kGbxmlFragment);
}

namespace gbxml_summary {
namespace {

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "gbXML", "gbXML root must be <gbXML>"));
  // The presence test guards the dereference. Lowering the URI first lets a namespace written with
  // capitals, such as gbXML.org/schema, match the constant.
  if (!root.namespace_uri || ascii_lower(*root.namespace_uri).find(kGbxmlFragment) == std::string::npos) {
    return ConvertError::invalid("gbXML root uses an unsupported namespace");
  }
  // This is the one piece of document text that reaches the page; the other values are counts or
  // fixed words. It is therefore cut to a bounded length. A missing attribute becomes an empty
  // string.
  const std::string version = truncate_text_512(xml_kit::attr_local_ci(root, "version").value_or(""));
  const auto n = [&](std::string_view name) { return xml_kit::count_text(root, name); };
  const auto sum = [&](std::initializer_list<std::string_view> names) { return xml_kit::count_sum_text(root, names); };
  xml_kit::SummaryRows rows("gbXML", 200000);
  // A missing version and an empty one both show the dash. The dash is made a std::string so that
  // both arms of the choice have one type and can be joined to the label.
  LQ_TRY(rows.push("Model", "gbXML", "version=" + (version.empty() ? std::string(xml_kit::kDash) : version)));
  LQ_TRY(rows.push("Building", n("Building"),
                   "campuses=" + n("Campus") + " spaces=" + n("Space") + " zones=" + n("Zone")));
  // The two geometry names are added up, so a surface with a RectangularGeometry and a space with
  // a ShellGeometry give shellGeometry=2 despite the label.
  LQ_TRY(rows.push("Envelope", n("Surface"),
                   "openings=" + n("Opening") + " shellGeometry=" + sum({"ShellGeometry", "RectangularGeometry"})));
  // A schedule and its day schedules are counted alike: one Schedule with three DaySchedule
  // elements in the file shows schedules=4.
  LQ_TRY(rows.push("Materials", n("Material"),
                   "constructions=" + n("Construction") + " schedules=" + sum({"Schedule", "DaySchedule"})));
  // This total mixes different kinds of element, with building storeys among them: two AirLoop and
  // three BuildingStorey elements show as 5.
  LQ_TRY(rows.push(
      "Systems", sum({"AirLoop", "ZoneEquipments", "BuildingStorey", "System"}),
      "locations=" + sum({"Location", "WeatherStation"}) + " occupants=" + sum({"People", "Occupant", "Occupants"})));
  xml_kit::SummaryPages pages;
  // Takes the rows over by move; they must not be read or extended after this.
  pages.blocks = xml_kit::summary_document("gbXML building model",
                                           "Green Building XML structure is summarized for BIM and energy-analysis "
                                           "review; geometry, schedules, formulas and external resources remain "
                                           "inert.",
                                           std::move(rows));
  pages.notices = {
      "gbXML IDs, coordinates, material properties, schedules, formulas, URLs and weather/resource payloads are "
      "omitted or redacted; only bounded structural counts are shown",
      "gbXML schema locations, external references, geometry calculations, energy simulation and CRS/unit "
      "conversion never run"};
  return pages;
}

}  // namespace

// A new field of the page needs a change in build alone; this constant holds just the labels,
// limits and the pointer to it.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "gbxml",
    .kind_label = "gbXML building model",
    .description =
        "gbXML BIM and building-energy structure is rendered as bounded inert metadata; geometry, "
        "schedules and external resources are not evaluated",
    .input_label = "gbXML input",
    .xml_label = "gbXML",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace gbxml_summary

// Returns the shared constant itself, so repeated calls give the same object and nothing has to be
// freed.
const xml_kit::XmlSummaryReader& gbxml_reader() { return gbxml_summary::kReader; }

// The root and namespace checks run again inside build, so this entry does not depend on the
// sniffer having been called first.
ConvertResult convert_gbxml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(gbxml_summary::kReader, input_path, options, sink);
}

}  // namespace lq
