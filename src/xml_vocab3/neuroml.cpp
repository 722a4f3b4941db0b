// The "neuroml" format: its content sniffer and its converter entry, the cells, networks,
// synapses and includes of a NeuroML 2 document as counts; no value is shown, nothing runs.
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

constexpr std::string_view kNeuromlFragment = "neuroml.org/schema/neuroml2";

}  // namespace

// A looser test than the one in build: it wants the fragment anywhere in the head, not necessarily
// as the root's namespace. A document can therefore be recognized here and still be refused there.
bool sniff_neuroml(std::span<const std::uint8_t> head) {
  return root_is(head, "neuroml") && contains(folded_head(head), kNeuromlFragment);
}

namespace neuroml_summary {
namespace {

using xml_vocab3::count_sum;

// The NeuroML 2 namespace, compared byte for byte.
constexpr std::string_view kNeuromlUri = "http://www.neuroml.org/schema/neuroml2";

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "neuroml", "NeuroML root must be <neuroml>"));
  // A root without a namespace is refused here as well, because an empty optional compares unequal
  // to any string.
  if (root.namespace_uri != kNeuromlUri) {
    return ConvertError::invalid("NeuroML root uses an unsupported namespace");
  }
  // Adds up the counts for all the names given and returns the sum as text: two cell and one
  // iafCell elements make "3". Names are matched without regard to the parent element.
  const auto n = [&](std::initializer_list<std::string_view> names) { return std::to_string(count_sum(root, names)); };
  xml_kit::SummaryRows rows("NeuroML", 200000);
  // The value cell sums the listed cell kinds, while the detail cell breaks out their parts. A
  // cell element of a kind not listed adds nothing to the sum.
  LQ_TRY(rows.push(
      "Cells", n({"cell", "iafCell", "izhikevich2007Cell"}),
      "morphologies=" + n({"morphology"}) + " segments=" + n({"segment"}) + " segmentGroups=" + n({"segmentGroup"})));
  // Plain and weighted connections fall into one figure: 4 connection and 6 connectionWD elements
  // read "connections=10".
  LQ_TRY(rows.push("Networks", n({"network"}),
                   "populations=" + n({"population"}) + " projections=" + n({"projection"}) +
                       " connections=" + n({"connection", "connectionWD"})));
  LQ_TRY(rows.push("Synapses", n({"alphaSynapse", "expTwoSynapse", "synapse"}),
                   "inputs=" + n({"inputList", "input"}) + " channels=" + n({"ionChannel", "channelDensity"})));
  // Only the number of include elements is given; the detail is fixed text, so no path from the
  // document can reach the row.
  LQ_TRY(rows.push("Imports", n({"include"}), "external model paths omitted"));
  xml_kit::SummaryPages pages;
  // The rows are moved out here, so any new row has to be pushed before this call.
  pages.blocks = xml_kit::summary_document("NeuroML model",
                                           "NeuroML 2 cells, morphologies and network structure are summarized without "
                                           "exposing model values or running LEMS.",
                                           std::move(rows));
  pages.notices = {
      "NeuroML IDs, parameter quantities, coordinates, equations, annotations, URLs and imported model payloads are "
      "omitted or redacted",
      "NeuroML includes, LEMS component definitions, MathML, external resources and neuroscience simulations never "
      "run"};
  return pages;
}

}  // namespace

// The input cap is 128 MiB. The reader accessor and the converter entry below both use this one
// object, so a change to its limits or labels reaches both.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "neuroml",
    .kind_label = "NeuroML model",
    .description =
        "NeuroML neuroscience-model structure is rendered as bounded inert metadata; parameters and simulations are "
        "not evaluated",
    .input_label = "NeuroML input",
    .xml_label = "NeuroML",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace neuroml_summary

const xml_kit::XmlSummaryReader& neuroml_reader() { return neuroml_summary::kReader; }

ConvertResult convert_neuroml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(neuroml_summary::kReader, input_path, options, sink);
}

}  // namespace lq
