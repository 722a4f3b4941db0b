// The "jdf" and "xjdf" formats: their content sniffers and their converter entry, the nodes,
// resources and print data of a CIP4 JDF, JMF or XJDF ticket as counts. No job, message or
// device command runs and no identifier or URL is shown.
#include "xml_vocab1/xml_vocab1.hpp"

#include <initializer_list>
#include "base/ascii.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;

// Must stay lower case: the sniffers search it in folded text and build in a lowered copy of the
// namespace. It ends before the schema's version suffix, so it matches whichever version follows.
constexpr std::string_view kCip4Core = "cip4.org/jdfschema";

}  // namespace

// The root is not checked; the stem and one of the tags may stand anywhere in the text examined.
// "<xjdf" needs its own entry because "<jdf" does not occur inside it. An XJDF ticket passes both
// this test and sniff_xjdf, so a match here does not settle which of the two readers fits.
bool sniff_jdf(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, kCip4Core) && contains_any(text, {"<jdf", "<jmf", "<xjdf"});
}

bool sniff_xjdf(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, kCip4Core) && contains(text, "<xjdf");
}

namespace jdf_summary {
namespace {

// Shared by both formats. The flag decides only which root names are accepted and which heading is
// shown; the rows are built the same way. An XJDF root is refused when the flag is false, and a
// JDF or JMF root when it is true.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, bool xjdf) {
  if (xjdf) {
    if (!equals_ascii_ci(root.name, "xjdf")) return ConvertError::invalid("XJDF document must have an XJDF root");
  } else if (!equals_ascii_ci(root.name, "jdf") && !equals_ascii_ci(root.name, "jmf")) {
    return ConvertError::invalid("JDF document must have a JDF or JMF root");
  }
  // A root without a namespace is rejected too. The has-value test must come first, since the
  // optional is dereferenced right after it.
  if (!root.namespace_uri || ascii_lower(*root.namespace_uri).find(kCip4Core) == std::string::npos) {
    return ConvertError::invalid("JDF root uses an unsupported namespace");
  }
  const auto n = [&](std::string_view name) { return xml_kit::count_text(root, name); };
  const auto sum = [&](std::initializer_list<std::string_view> names) { return xml_kit::count_sum_text(root, names); };
  std::uint64_t nodes = xml::count_named_descendants(root, "JDF");
  // Adds one for the root whatever its name, so a JMF or XJDF root with no JDF element below it
  // still reports one node.
  xml_kit::bump(nodes);
  xml_kit::SummaryRows rows("JDF", 200000);
  // A missing attribute becomes an empty text, leaving "version=" or "status=" with nothing after
  // it. LQ_TRY ends build with the error if a push fails.
  LQ_TRY(rows.push("Document", root.name,
                   "version=" + xml_kit::truncate_field_512(xml_kit::attr_local_ci(root, "Version").value_or("")) +
                       " status=" + xml_kit::truncate_field_512(xml_kit::attr_local_ci(root, "Status").value_or(""))));
  // "processes" includes the JDF elements but not the extra one for the root: two JDF elements
  // below the root and no Process or ProcessGroup give 3 nodes and processes=2.
  LQ_TRY(rows.push(
      "Nodes", std::to_string(nodes),
      "products=" + n("Product") + " processes=" + sum({"Process", "ProcessGroup", "JDF"}) + " audits=" + n("Audit")));
  // The total and the details overlap. Three Media and one Device with none of the other listed
  // elements give a total of 4, then devices=1 and media=3 again. Pools and links are shown beside
  // the total but are not part of it.
  LQ_TRY(rows.push("Resources", sum({"Component", "Resource", "Media", "RunList", "Device", "FileSpec"}),
                   "pools=" + n("ResourcePool") + " links=" + n("ResourceLink") + " devices=" + n("Device") +
                       " media=" + n("Media")));
  LQ_TRY(rows.push("Print data", n("Layout"), "runLists=" + n("RunList") + " files=" + n("FileSpec")));
  // FileSpec is counted here as well as in the two rows above, so the rows cannot be added up to a
  // number of elements.
  LQ_TRY(rows.push("References", sum({"URL", "URLLink", "FileSpec"}), "URL/file links counted; targets not opened"));
  xml_kit::SummaryPages pages;
  // The heading and paragraph are fixed texts; ticket content reaches the page only through the
  // rows, which are moved from and must not be used afterwards.
  pages.blocks = xml_kit::summary_document(xjdf ? "XJDF job ticket" : "JDF job ticket",
                                           "CIP4 Job Definition Format describes print and production workflows. "
                                           "This preview reports inert structure and never sends commands to "
                                           "devices.",
                                           std::move(rows));
  pages.notices = {
      "JDF/JMF nodes, resources and process metadata are shown; job IDs, customer values, credentials, URLs and "
      "file payloads are omitted or redacted",
      "JDF jobs, JMF messages, device commands, workflow execution, network requests and external files never run"};
  return pages;
}

// Fixes the flag so that the function has the signature the reader's build member is given; the
// options have no influence on the result.
Result<xml_kit::SummaryPages> build_jdf(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  return build(root, false);
}

Result<xml_kit::SummaryPages> build_xjdf(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  return build(root, true);
}

constexpr std::string_view kJdfDescription =
    "JDF/JMF workflow metadata is rendered as bounded inert rows; jobs, devices, URLs and external files are not "
    "executed";

}  // namespace

constexpr xml_kit::XmlSummaryReader kJdfReader{
    .format_id = "jdf",
    .kind_label = "JDF job ticket",
    .description = kJdfDescription,
    .input_label = "JDF input",
    .xml_label = "JDF",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build_jdf,
};

// Differs from kJdfReader only in format id, kind label and build function. The input and XML
// labels stay "JDF", so wording based on them is the same for both formats.
constexpr xml_kit::XmlSummaryReader kXjdfReader{
    .format_id = "xjdf",
    .kind_label = "XJDF job ticket",
    .description = kJdfDescription,
    .input_label = "JDF input",
    .xml_label = "JDF",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build_xjdf,
};

}  // namespace jdf_summary

const xml_kit::XmlSummaryReader& jdf_reader() { return jdf_summary::kJdfReader; }
const xml_kit::XmlSummaryReader& xjdf_reader() { return jdf_summary::kXjdfReader; }

// True selects the XJDF reader. The choice must fit the document, because each reader's build
// function returns an error for the other format's root and does not fall back.
ConvertResult convert_jdf(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool variant) {
  return xml_kit::convert_xml_summary(variant ? jdf_summary::kXjdfReader : jdf_summary::kJdfReader, input_path, options,
                                      sink);
}

}  // namespace lq
