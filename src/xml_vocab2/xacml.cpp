// The "xacml" format: its content sniffer and its converter entry, the policies, rules,
// targets, attributes and effects of an XACML 3.0 policy as counts. No identifier, value or
// reference is shown, and no request is ever evaluated.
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

using vocab_sniff::folded_head;

// Lowercase is required: build searches for it in a lowercased namespace. It names version 3.0, so
// policies in the namespaces of earlier XACML versions are refused.
constexpr std::string_view kXacmlFragment = "xacml:3.0:core:schema";

}  // namespace

// The open-ended "<policy" covers both roots, since a folded "<PolicySet" starts with the same
// characters. The namespace fragment is needed as well, because other policy formats use that tag
// name.
bool sniff_xacml(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, "<policy") && contains(text, kXacmlFragment);
}

namespace xacml_summary {
namespace {

// Adds up the descendant counts of all listed names; the root itself is not included, which is why
// build adds it separately. Two AttributeDesignator and one AttributeSelector elements give 3.
std::uint64_t sum_of(const xml::XmlElement& root, std::initializer_list<std::string_view> names) {
  std::uint64_t total = 0;
  for (const std::string_view name : names) xml_kit::bump(total, xml::count_named_descendants(root, name));
  return total;
}

// Settles the root's kind and namespace first, then counts. Rules, targets and references are
// tallied by element name alone, so nothing is resolved or combined and a reference to a policy
// does not raise the policy count.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  // The name test ignores ASCII case. Both flags are kept because they serve the error check and
  // later the two totals.
  const bool root_set = equals_ascii_ci(root.name, "PolicySet");
  const bool root_policy = equals_ascii_ci(root.name, "Policy");
  if (!root_set && !root_policy) return ConvertError::invalid("XACML root must be Policy or PolicySet");
  // The absent case must be tested first, as the dereference that follows needs a value.
  if (!root.namespace_uri || ascii_lower(*root.namespace_uri).find(kXacmlFragment) == std::string::npos) {
    return ConvertError::invalid("XACML root uses an unsupported namespace");
  }
  std::uint64_t policy_sets = sum_of(root, {"PolicySet"});
  // Adds the root to the total of its own kind and 0 to the other. A PolicySet root holding two
  // Policy elements gives policySets=1 and policies=2; a lone Policy gives 0 and 1.
  xml_kit::bump(policy_sets, root_set ? 1 : 0);
  std::uint64_t policies = sum_of(root, {"Policy"});
  xml_kit::bump(policies, root_policy ? 1 : 0);
  const auto n = [&](std::initializer_list<std::string_view> names) { return std::to_string(sum_of(root, names)); };
  xml_kit::SummaryRows rows("XACML", 200000);
  LQ_TRY(rows.push("Policies", "policies=" + std::to_string(policies),
                   "policySets=" + std::to_string(policy_sets) + " rules=" + n({"Rule"})));
  LQ_TRY(
      rows.push("Targets", "targets=" + n({"Target"}), "conditions=" + n({"Condition"}) + " matches=" + n({"Match"})));
  LQ_TRY(rows.push("Attributes", n({"AttributeDesignator", "AttributeSelector"}),
                   "values=" + n({"AttributeValue"}) + " functions=" + n({"Function"})));
  LQ_TRY(rows.push("Effects", n({"ObligationExpressions", "Obligation"}),
                   "advice=" + n({"AdviceExpressions", "Advice"}) +
                       " references=" + n({"PolicyIdReference", "PolicySetIdReference"})));
  xml_kit::SummaryPages pages;
  // The rows are moved from here, so all pushes have to come earlier.
  pages.blocks = xml_kit::summary_document(
      "XACML policy",
      "XACML access-control policy structure is summarized without evaluating authorization requests or "
      "obligations.",
      std::move(rows));
  pages.notices = {
      "XACML Policy/Rule IDs, target conditions, attribute values, function URIs, obligations, advice and policy "
      "references are omitted or redacted",
      "XACML policy combining, XPath/functions, external references, PDP/PEP calls and authorization evaluation "
      "never run"};
  return pages;
}

}  // namespace

// The description repeats the text of the "xacml" entry in vocab_notices.cpp as a separate
// literal, so a new wording has to be entered in both.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "xacml",
    .kind_label = "XACML policy",
    .description =
        "XACML policy structure is rendered as bounded inert metadata; authorization decisions are not evaluated",
    .input_label = "XACML input",
    .xml_label = "XACML",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace xacml_summary

const xml_kit::XmlSummaryReader& xacml_reader() { return xacml_summary::kReader; }

// Hands over the same static reader that xacml_reader exposes, so a change to kReader reaches
// both.
ConvertResult convert_xacml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(xacml_summary::kReader, input_path, options, sink);
}

}  // namespace lq
