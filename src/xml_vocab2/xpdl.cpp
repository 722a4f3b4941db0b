// The "xpdl" format: its content sniffer and its converter entry, the processes, activities,
// participants and applications of an XPDL package as counts. Expressions, scripts and
// applications never run.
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

// Compared with text that has been lowered first, in the sniffer as in build, so it must stay in
// lower case itself.
constexpr std::string_view kWfmcDomain = "wfmc.org";

}  // namespace

// "Package" is a root name that other XML formats use as well, so the domain is what tells this
// one apart.
bool sniff_xpdl(std::span<const std::uint8_t> head) {
  return root_is(head, "Package") && contains(folded_head(head), kWfmcDomain);
}

namespace xpdl_summary {
namespace {

// Builds four fixed rows of counts. Apart from the version, no text from the file reaches the
// page, which is what the first notice promises.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "Package", "XPDL root must be <Package>"));
  // The domain need only occur in the namespace, in any letter case, so namespaces of different
  // XPDL releases that contain it are all accepted. A root without a namespace is refused.
  if (!root.namespace_uri || ascii_lower(*root.namespace_uri).find(kWfmcDomain) == std::string::npos) {
    return ConvertError::invalid("XPDL root uses an unsupported namespace");
  }
  // xpdlVersion is preferred and version is the fallback, used only if the first is absent. With
  // neither, the text is empty and the Package row shows a dash.
  std::optional<std::string_view> found = xml_kit::attr_local_ci(root, "xpdlVersion");
  if (!found) found = xml_kit::attr_local_ci(root, "version");
  const std::string version = truncate_text_512(found.value_or(""));
  const auto n = [&](std::string_view name) { return xml_kit::count_text(root, name); };
  // Adds the counts of several element names into one figure: 3 DataField and 2 FormalParameter
  // elements give "dataFields=5" in the Integration row.
  const auto sum = [&](std::initializer_list<std::string_view> names) { return xml_kit::count_sum_text(root, names); };
  xml_kit::SummaryRows rows("XPDL", 200000);
  // The count is a fixed "1" because the root itself is the package. Testing the text for
  // emptiness also gives a dash for a version attribute that is present but empty.
  LQ_TRY(rows.push("Package", "1", "version=" + (version.empty() ? std::string(xml_kit::kDash) : version)));
  LQ_TRY(
      rows.push("Workflow", n("WorkflowProcess"), "activities=" + n("Activity") + " transitions=" + n("Transition")));
  LQ_TRY(rows.push("Roles", n("Participant"), "pools=" + n("Pool") + " lanes=" + n("Lane")));
  LQ_TRY(rows.push("Integration", n("Application"),
                   "dataFields=" + sum({"DataField", "FormalParameter"}) +
                       " connectors=" + sum({"Connector", "ExtendedAttribute"}) +
                       " externalRefs=" + sum({"ExternalReference", "ExternalPackage"})));
  xml_kit::SummaryPages pages;
  // Hands the rows over by move, so all of them must have been pushed by now.
  pages.blocks = xml_kit::summary_document("XPDL workflow definition",
                                           "Workflow Process Definition Language structure is summarized for model "
                                           "review; expressions, scripts, applications and process execution remain "
                                           "inert.",
                                           std::move(rows));
  pages.notices = {
      "XPDL process IDs, labels, expressions, scripts, URLs, application parameters and private values are omitted "
      "or redacted; only bounded structural counts are shown",
      "XPDL external packages, application services, scripts, expressions, schemas and workflow engines are never "
      "opened or executed"};
  return pages;
}

}  // namespace

// The one place where the format's id, labels, limits and build come together. xpdl_reader and
// convert_xpdl both use this constant, so they cannot drift apart.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "xpdl",
    .kind_label = "XPDL workflow definition",
    .description =
        "XPDL workflow structure is rendered as bounded inert metadata; expressions, scripts and external "
        "applications are not executed",
    .input_label = "XPDL input",
    .xml_label = "XPDL",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace xpdl_summary

const xml_kit::XmlSummaryReader& xpdl_reader() { return xpdl_summary::kReader; }

ConvertResult convert_xpdl(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(xpdl_summary::kReader, input_path, options, sink);
}

}  // namespace lq
