// The "b2mml" format: its content sniffer and its converter entry, the ISA-95 schedules,
// resources, process segments and transactions of a B2MML document as counts. No operation
// runs and no value, identifier or reference is shown.
#include "xml_vocab2/xml_vocab2.hpp"

#include <initializer_list>
#include <string>
#include "base/ascii.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"

#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;

// Namespace texts as the sniffers search them (lower case, scheme and often the first host
// label dropped), and the few namespace names that are compared whole.
constexpr std::string_view kB2mmlCore = "mesa.org/xml/b2mml";

}  // namespace

// The head is folded once and then searched several times. No root name is tested; instead the
// namespace text must come with at least one of four words. A head that has the namespace but
// speaks of personnel alone is therefore not claimed, while "equipment" also matches inside a
// longer name such as EquipmentClass.
bool sniff_b2mml(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, kB2mmlCore) &&
         contains_any(text, {"productionschedule", "productionperformance", "materialdefinition", "equipment"});
}

namespace b2mml_summary {
namespace {

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  // The optional must be tested before it is dereferenced, so the order of the two conditions
  // matters. The namespace is lowered to suit the lower-case constant, and a match anywhere in it
  // is enough: a URI ending in B2MML-V0600 passes, so a version suffix needs no list of its own.
  // The root's name is not looked at.
  if (!root.namespace_uri || ascii_lower(*root.namespace_uri).find(kB2mmlCore) == std::string::npos) {
    return ConvertError::invalid("B2MML root uses an unsupported namespace");
  }
  // For a row cell that stands for one element name.
  const auto n = [&](std::string_view name) { return xml_kit::count_text(root, name); };
  // For a cell that covers several related names with one total. Both helpers return text and read
  // the same root.
  const auto sum = [&](std::initializer_list<std::string_view> names) { return xml_kit::count_sum_text(root, names); };
  xml_kit::SummaryRows rows("B2MML", 200000);
  // The heading's own number counts the schedules; the other three counts stay separate in the
  // detail cell and are not added to it.
  LQ_TRY(rows.push("Schedules", n("ProductionSchedule"),
                   "performances=" + n("ProductionPerformance") + " requests=" + n("ProductionRequest") +
                       " responses=" + n("ProductionResponse")));
  // Definitions, classes and actual uses are put together on purpose of the cell: two Equipment,
  // one EquipmentClass and one EquipmentActual show as 4. The figure is thus a number of elements,
  // not of distinct machines, materials or people.
  LQ_TRY(rows.push("Resources", sum({"Equipment", "EquipmentClass", "EquipmentActual"}),
                   "materials=" + sum({"MaterialDefinition", "MaterialLot", "MaterialActual"}) +
                       " personnel=" + sum({"Personnel", "Person", "PersonnelActual"})));
  LQ_TRY(rows.push("Process", sum({"ProcessSegment", "SegmentRequirement", "SegmentResponse"}),
                   "products=" + sum({"ProductDefinition", "ProductSegment"}) + " capabilities=" +
                       sum({"ProductionCapability", "EquipmentCapability"}) + " maintenance=" + n("Maintenance")));
  // ApplicationArea is added to the same total as Transaction, so a message with one of each shows
  // 2.
  LQ_TRY(rows.push("Transactions", sum({"Transaction", "ApplicationArea"}),
                   "externalReferences=" + sum({"File", "ExternalReference"})));
  // Nothing is put into the result until each push has succeeded, so a failing row gives an error
  // and no half-filled page.
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document("B2MML manufacturing data",
                                           "B2MML aligns XML exchange with ISA-95 enterprise-control and "
                                           "manufacturing models. This preview keeps production and resource data "
                                           "inert.",
                                           std::move(rows));
  // The notices are fixed text and appear whatever the counts are, even when they are all zero.
  pages.notices = {
      "B2MML schedule, performance, resource and process structure is shown; values, IDs, credentials, URLs and "
      "sensitive production payloads are omitted or redacted",
      "B2MML operations, transactions, schema includes, external files and network resources are never executed or "
      "fetched"};
  return pages;
}

}  // namespace

// Both the accessor and the converter below use this one constant, so a changed limit or label
// reaches both.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "b2mml",
    .kind_label = "B2MML manufacturing data",
    .description =
        "B2MML manufacturing metadata is rendered as bounded inert rows; production operations and "
        "external resources are not executed",
    .input_label = "B2MML input",
    .xml_label = "B2MML",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace b2mml_summary

const xml_kit::XmlSummaryReader& b2mml_reader() { return b2mml_summary::kReader; }

// Adds no logic of its own: format rules belong in build, and the shared routine gets them through
// the reader.
ConvertResult convert_b2mml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(b2mml_summary::kReader, input_path, options, sink);
}

}  // namespace lq
