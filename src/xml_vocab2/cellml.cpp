// The "cellml" format: its content sniffer and its converter entry, the components, units,
// imports and equations of a CellML model as counts. No equation is evaluated or shown.
#include "xml_vocab2/xml_vocab2.hpp"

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

// Leaves out the version that follows in the URI, so cellml/1.1# and cellml/2.0# both match. The
// sniffer and build share it, and both search lowered text.
constexpr std::string_view kCellmlFragment = "cellml.org/cellml";

}  // namespace

// A root called model is too general to identify the format, so the namespace text must be in the
// head as well.
bool sniff_cellml(std::span<const std::uint8_t> head) {
  return root_is(head, "model") && contains(folded_head(head), kCellmlFragment);
}

namespace cellml_summary {
namespace {

using xml_vocab3::count_sum;

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  // Checks the name alone; the namespace follows separately because a fragment is searched for,
  // not one whole URI.
  LQ_TRY(xml_kit::check_root(root, "model", "CellML root must be <model>"));
  // Unlike the sniffer, which accepts the text anywhere in the head, this asks for it in the
  // root's own namespace.
  if (!root.namespace_uri || ascii_lower(*root.namespace_uri).find(kCellmlFragment) == std::string::npos) {
    return ConvertError::invalid("CellML root uses an unsupported namespace");
  }
  // Takes a list even for one name, hence the inner braces in calls such as n({"component"}).
  const auto n = [&](std::initializer_list<std::string_view> names) { return std::to_string(count_sum(root, names)); };
  xml_kit::SummaryRows rows("CellML", 200000);
  // The count is a fixed "1" because the root, already checked, is the one model being described.
  LQ_TRY(rows.push("Model", "1", "components=" + n({"component"}) + " variables=" + n({"variable"})));
  // Containers and their parts share a total: one units element with two unit children shows 3. In
  // the same way a connection holding one map_components and four map_variables gives
  // connections=1 mappings=5.
  LQ_TRY(rows.push("Units", n({"units", "unit"}),
                   "connections=" + n({"connection"}) + " mappings=" + n({"map_components", "map_variables"})));
  LQ_TRY(rows.push("Imports", n({"import"}),
                   "encapsulation=" + n({"encapsulation", "encapsulation_2_0"}) + " resets=" + n({"reset"})));
  // Counts math elements, not the equations inside them: one math block with three equations shows
  // 1.
  LQ_TRY(rows.push("Equations", n({"math"}), "annotations=" + n({"rdf", "annotation"}) + " MathML omitted"));
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document(
      "CellML model",
      "CellML component and connection structure is summarized without evaluating MathML or simulation metadata.",
      std::move(rows));
  pages.notices = {
      "CellML component names, variable values, units, MathML equations, annotations, URLs and private model data are "
      "omitted or redacted",
      "CellML imports, external models, MathML, metadata schemas and simulation experiments are never fetched or "
      "executed"};
  return pages;
}

}  // namespace

// The limits apply to the whole input, equations included, even though MathML content is never
// shown.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "cellml",
    .kind_label = "CellML model",
    .description =
        "CellML model structure is rendered as bounded inert metadata; equations, imports and simulations are not "
        "evaluated",
    .input_label = "CellML input",
    .xml_label = "CellML",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace cellml_summary

const xml_kit::XmlSummaryReader& cellml_reader() { return cellml_summary::kReader; }

// Uses the same constant that cellml_reader returns, so both ways in follow the same checks and
// limits.
ConvertResult convert_cellml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(cellml_summary::kReader, input_path, options, sink);
}

}  // namespace lq
