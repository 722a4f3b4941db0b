// The "sbml" format: its content sniffer, sbml_attr_ci and its converter entry, the structure
// of an SBML model as counts (species, compartments, reactions, parameters, rules, events).
// Nothing is evaluated or simulated and no value is shown.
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

// Must stay lowercase, because build searches for it in the output of ascii_lower; a capital
// letter here would make every root fail.
constexpr std::string_view kSbmlStem = "sbml.org/sbml";

}  // namespace

// Both conditions must hold: an sbml root alone is not enough without the namespace stem somewhere
// in the folded head. Here the stem may stand anywhere, whereas build later looks for it in the
// root's own namespace.
bool sniff_sbml(std::span<const std::uint8_t> head) {
  return root_is(head, "sbml") && contains(folded_head(head), kSbmlStem);
}

// The result is a view that owns no characters, so a caller that keeps the value has to copy it,
// as or_dash does in build. An empty optional means there was no such attribute, which differs
// from one that is present but empty.
std::optional<std::string_view> sbml_attr_ci(const xml::XmlAttributeMap& attributes, std::string_view name) {
  return xml_kit::attr_local_ci(attributes, name);
}

namespace sbml_summary {
namespace {

// Validates the root name and namespace before counting. Level and version are the only values
// copied from the input into the rows; everything else there is a count or a fixed label.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "sbml", "SBML root must be <sbml>"));
  if (!root.namespace_uri || ascii_lower(*root.namespace_uri).find(kSbmlStem) == std::string::npos) {
    return ConvertError::invalid("SBML root uses an unsupported namespace");
  }
  // Absent and empty attributes both end as a dash, and long ones are cut by truncate_text_512 so
  // that a row cannot carry an arbitrarily long value.
  const auto or_dash = [](std::optional<std::string_view> v) {
    const std::string text = truncate_text_512(v.value_or(""));
    return text.empty() ? std::string(xml_kit::kDash) : text;
  };
  const std::string level = or_dash(sbml_attr_ci(root.attributes, "level"));
  const std::string version = or_dash(sbml_attr_ci(root.attributes, "version"));
  const auto n = [&](std::string_view name) { return xml_kit::count_text(root, name); };
  // Adds the descendant counts of the listed names into one number: two assignmentRule and one
  // rateRule elements give "3". An empty list would give "0".
  const auto sum = [&](std::initializer_list<std::string_view> names) {
    std::uint64_t total = 0;
    for (const std::string_view name : names) xml_kit::bump(total, xml::count_named_descendants(root, name));
    return std::to_string(total);
  };
  xml_kit::SummaryRows rows("SBML", 200000);
  LQ_TRY(rows.push("Model", n("model"), "level=" + level + " version=" + version));
  LQ_TRY(rows.push("Network", "species=" + n("species"),
                   "compartments=" + n("compartment") + " reactions=" + n("reaction")));
  LQ_TRY(rows.push("Parameters", n("parameter"),
                   "rules=" + sum({"assignmentRule", "rateRule", "algebraicRule"}) + " events=" + n("event") +
                       " units=" + n("unitDefinition")));
  LQ_TRY(rows.push("Extensions", n("functionDefinition"),
                   "annotations=" + sum({"annotation", "notes"}) + " package values omitted"));
  xml_kit::SummaryPages pages;
  // Takes over the rows by move, so nothing may be pushed after this point.
  pages.blocks = xml_kit::summary_document("SBML model",
                                           "Systems Biology Markup Language model structure is summarized without "
                                           "evaluating equations, parameters or simulations.",
                                           std::move(rows));
  pages.notices = {
      "SBML species, parameter, compartment, equation, annotation, identifier and model values are omitted or "
      "redacted; only bounded structure is shown",
      "SBML MathML, package schemas, annotations, external resources, rule evaluation and numerical simulation "
      "never run"};
  return pages;
}

}  // namespace

// A namespace-scope constant, so the reference given out by sbml_reader never dangles. Its build
// pointer leads to the local function above, which has no other way out of this file.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "sbml",
    .kind_label = "SBML model",
    .description =
        "SBML model structure is rendered as bounded inert metadata; equations and simulation values are not evaluated",
    .input_label = "SBML input",
    .xml_label = "SBML",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace sbml_summary

const xml_kit::XmlSummaryReader& sbml_reader() { return sbml_summary::kReader; }

ConvertResult convert_sbml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(sbml_summary::kReader, input_path, options, sink);
}

}  // namespace lq
