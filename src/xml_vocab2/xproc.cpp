// The "xproc" format: its content sniffer and its converter entry, the steps, bindings,
// control flow and resource operations of an XProc pipeline as counts. No step ever runs and
// no name, path or URL of the pipeline is shown.
#include "xml_vocab2/xml_vocab2.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "base/ascii.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"

#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;

// Looked for as a substring of the head text, so it leaves out the scheme and also matches longer
// URIs that start the same way, such as one ending in "xproc-step". The exact test is left to
// kXprocUri in build().
constexpr std::string_view kXprocNs = "www.w3.org/ns/xproc";

}  // namespace

// Both tests must hold: an opening tag alone could belong to another vocabulary that uses the
// prefix p, and the namespace alone could be a mere reference. Only the p prefix is looked for
// here, while build() compares the name without its prefix.
bool sniff_xproc(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains_any(text, {"<p:declare-step", "<p:pipeline"}) && contains(text, kXprocNs);
}

namespace xproc_summary {
namespace {

// Looks up each name on its own and adds the results, so an empty list gives 0 and a name listed
// twice would count twice.
std::uint64_t sum_of(const xml::XmlElement& root, std::initializer_list<std::string_view> names) {
  std::uint64_t total = 0;
  for (const std::string_view name : names) xml_kit::bump(total, xml::count_named_descendants(root, name));
  return total;
}

// The XProc namespace URI, compared byte for byte.
constexpr std::string_view kXprocUri = "http://www.w3.org/ns/xproc";

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  // The result is kept because it is also printed: a declare-step root shows declarations=1, a
  // pipeline root declarations=0.
  const bool declaration = equals_ascii_ci(root.name, "declare-step");
  if (!declaration && !equals_ascii_ci(root.name, "pipeline")) {
    return ConvertError::invalid("XProc root must be p:declare-step or p:pipeline");
  }
  // The URI is optional, and an empty optional differs from any text, so a root without a
  // namespace is refused here too.
  if (root.namespace_uri != kXprocUri) return ConvertError::invalid("XProc root uses an unsupported namespace");
  const auto n = [&](std::initializer_list<std::string_view> names) { return std::to_string(sum_of(root, names)); };
  xml_kit::SummaryRows rows("XProc", 200000);
  // Each LQ_TRY leaves build() with the error of a failed push, so no partial table goes out. Both
  // spellings of a port share one number: two input and three with-input elements give inputs=5.
  LQ_TRY(rows.push("Pipeline", n({"declare-step", "pipeline", "step", "identity"}),
                   std::string("declarations=") + (declaration ? "1" : "0") + " inputs=" + n({"input", "with-input"}) +
                       " outputs=" + n({"output", "with-output"})));
  LQ_TRY(rows.push("Bindings", n({"option"}), "variables=" + n({"variable"}) + " pipes=" + n({"pipe"})));
  // The main number adds the container and its branches: one choose holding two when elements
  // counts as 3. An otherwise branch is not among the names.
  LQ_TRY(rows.push("Control", n({"choose", "when", "if"}),
                   "loops=" + n({"for-each", "viewport"}) + " groups=" + n({"group", "try"}) +
                       " errors=" + n({"catch", "when-error"})));
  LQ_TRY(rows.push("Resources", n({"load", "store"}),
                   "httpOps=" + n({"http-request"}) + " imports=" + n({"import"}) + " includes=" + n({"include"})));
  xml_kit::SummaryPages pages;
  // The rows are moved into the document, so every push has to come before this call.
  pages.blocks = xml_kit::summary_document(
      "XProc pipeline",
      "XProc XML pipeline declarations are summarized without running steps, file operations, HTTP requests or "
      "XPath.",
      std::move(rows));
  pages.notices = {
      "XProc step names, options, XPath expressions, file paths, HTTP URLs, variables and XML payloads are omitted "
      "or redacted",
      "XProc load/store/http-request, pipeline imports/includes, extension steps, scripts and external resources "
      "never run"};
  return pages;
}

}  // namespace

// Must follow build(), whose address it stores. The input cap is 128 MiB.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "xproc",
    .kind_label = "XProc pipeline",
    .description =
        "XProc pipeline structure is rendered as bounded inert metadata; pipeline steps and external "
        "resources are not executed",
    .input_label = "XProc input",
    .xml_label = "XProc",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace xproc_summary

// The reference is to a constant with static storage, so callers may keep it for the whole run.
const xml_kit::XmlSummaryReader& xproc_reader() { return xproc_summary::kReader; }

ConvertResult convert_xproc(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(xproc_summary::kReader, input_path, options, sink);
}

}  // namespace lq
