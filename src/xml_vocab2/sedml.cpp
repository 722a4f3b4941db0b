// The "sedml" format: its content sniffer and its converter entry, the models, simulations,
// tasks, data generators and outputs of a SED-ML experiment as counts. Nothing is simulated.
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

// Kept in lowercase since build lowercases the root namespace before searching for this fragment.
// It carries no scheme, level or version, so URIs that differ only in those parts still match.
constexpr std::string_view kSedmlFragment = "sed-ml.org/sed-ml";

}  // namespace

// Requires the root name as well as the namespace fragment, so a document that merely mentions the
// SED-ML address in its head is not claimed. The fragment is searched in the folded head, not tied
// to the root's own declaration.
bool sniff_sedml(std::span<const std::uint8_t> head) {
  return root_is(head, "sedML") && contains(folded_head(head), kSedmlFragment);
}

namespace sedml_summary {
namespace {

using xml_vocab3::count_sum;

// Refuses a wrong root name or namespace before any counting, then builds four rows from element
// counts plus the level and version attributes. Nothing is looked up through references between
// models, tasks and outputs, so a broken reference changes no number.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "sedML", "SED-ML root must be <sedML>"));
  if (!root.namespace_uri || ascii_lower(*root.namespace_uri).find(kSedmlFragment) == std::string::npos) {
    return ConvertError::invalid("SED-ML root uses an unsupported namespace");
  }
  // Takes a list even for one name, hence the braces in n({"model"}). It captures root by
  // reference and is used only while build runs.
  const auto n = [&](std::initializer_list<std::string_view> names) { return std::to_string(count_sum(root, names)); };
  const std::string level = xml_vocab3::attr_local_or_dash(root, "level");
  const std::string version = xml_vocab3::attr_local_or_dash(root, "version");
  xml_kit::SummaryRows rows("SED-ML", 200000);
  // The specific simulation kinds are listed next to the plain "simulation" name, so a kind left
  // out of this list would not show in the total.
  LQ_TRY(
      rows.push("Experiment", "level=" + level + " version=" + version,
                "models=" + n({"model"}) + " simulations=" +
                    n({"simulation", "uniformTimeCourse", "oneStep", "steadyState", "uniformTimeCourseSimulation"})));
  // repeatedTask has its own number and is not part of the first one, so the two have to be added
  // to get all tasks.
  LQ_TRY(rows.push("Tasks", n({"task"}),
                   "repeatedTasks=" + n({"repeatedTask"}) +
                       " changes=" + n({"changeAttribute", "computeChange", "addXML", "removeXML", "changeXML"}) +
                       " ranges=" + n({"uniformRange", "vectorRange", "functionalRange"})));
  LQ_TRY(rows.push("Analysis", n({"dataGenerator"}),
                   "dataDescriptions=" + n({"dataDescription"}) + " variables=" + n({"variable"}) +
                       " parameters=" + n({"parameter"})));
  LQ_TRY(
      rows.push("Outputs", n({"output"}),
                "plots=" + n({"plot2D", "plot3D"}) + " reports=" + n({"report"}) + " algorithms=" + n({"algorithm"})));
  xml_kit::SummaryPages pages;
  // Must follow the last push, since the rows are moved from here.
  pages.blocks = xml_kit::summary_document("SED-ML experiment",
                                           "Simulation Experiment Description Markup Language structure is summarized "
                                           "without executing models, changes, algorithms or simulations.",
                                           std::move(rows));
  pages.notices = {
      "SED-ML IDs, model paths, algorithm URIs, MathML, variable/parameter values, XPath changes and output data are "
      "omitted or redacted",
      "SED-ML model imports, external resources, numerical solvers, plotting, data processing and simulation execution "
      "never run"};
  return pages;
}

}  // namespace

// The description has the same wording as the "sedml" entry in vocab_notices.cpp. They are
// separate literals, so an edit to one does not reach the other.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "sedml",
    .kind_label = "SED-ML experiment",
    .description =
        "SED-ML experiment structure is rendered as bounded inert metadata; models, algorithms and simulations are not "
        "executed",
    .input_label = "SED-ML input",
    .xml_label = "SED-ML",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace sedml_summary

const xml_kit::XmlSummaryReader& sedml_reader() { return sedml_summary::kReader; }

// Passes this file's kReader on, which brings in build and the limits; the sink receives the
// result of the shared conversion.
ConvertResult convert_sedml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(sedml_summary::kReader, input_path, options, sink);
}

}  // namespace lq
