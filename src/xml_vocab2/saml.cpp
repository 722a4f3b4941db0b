// The "saml" format: its content sniffer and its converter entry, the entities, roles,
// endpoints, keys and attributes of SAML 2.0 metadata as counts. Entity IDs, endpoint URLs and
// certificates are never shown; nothing is verified or contacted.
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

}  // namespace

// Looks for the names anywhere in the folded head, not just at the root, so a match is only a hint
// and build still judges the parsed root. A SAML assertion, whose namespace ends in 2.0:assertion,
// fails the second test even if it mentions a descriptor.
bool sniff_saml(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  // Both spellings are needed because neither contains the other: "entity" and "entities" part
  // before "descriptor". The search texts are lowercase to match the folded head.
  return contains_any(text, {"entitydescriptor", "entitiesdescriptor"}) && contains(text, "saml:2.0:metadata");
}

namespace saml_summary {
namespace {

// Checks the root, then counts element names over the tree and puts only the numbers and fixed
// labels into rows. The unused options parameter has to stay, because build must fit the build
// field of kReader.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  // Kept in a variable because the root's kind is needed twice: for the check below and for the
  // entity total.
  const bool single = equals_ascii_ci(root.name, "EntityDescriptor");
  if (!single && !equals_ascii_ci(root.name, "EntitiesDescriptor")) {
    return ConvertError::invalid("SAML root must be EntityDescriptor or EntitiesDescriptor");
  }
  // Unlike the root name, the namespace is compared exactly, case included. A root without a
  // namespace is refused here too, since an empty optional never equals a string.
  if (root.namespace_uri != "urn:oasis:names:tc:SAML:2.0:metadata") {
    return ConvertError::invalid("SAML root uses an unsupported metadata namespace");
  }
  std::uint64_t entities = xml::count_named_descendants(root, "EntityDescriptor");
  // The descendant count leaves out the root, so a lone EntityDescriptor gives 0 + 1 = 1, while an
  // EntitiesDescriptor holding three gives 3 with nothing added.
  if (single) xml_kit::bump(entities);
  const auto n = [&](std::string_view name) { return xml_kit::count_text(root, name); };
  const auto sum = [&](std::initializer_list<std::string_view> names) { return xml_kit::count_sum_text(root, names); };
  xml_kit::SummaryRows rows("SAML", 200000);
  LQ_TRY(rows.push("Entities", "entities=" + std::to_string(entities),
                   "IdP=" + n("IDPSSODescriptor") + " SP=" + n("SPSSODescriptor") + " roles=" + n("RoleDescriptor")));
  LQ_TRY(rows.push(
      "Endpoints",
      sum({"SingleSignOnService", "SingleLogoutService", "AssertionConsumerService", "ArtifactResolutionService"}),
      "keys=" + sum({"KeyDescriptor", "KeyInfo"}) + " certificates=" + n("X509Certificate")));
  LQ_TRY(rows.push("Attributes", sum({"Attribute", "RequestedAttribute"}),
                   "organizations=" + n("Organization") + " contacts=" + n("ContactPerson")));
  LQ_TRY(rows.push("Integrity", n("Signature"), "signatures and entity IDs omitted"));
  xml_kit::SummaryPages pages;
  // The rows are moved into the document here, so any new row must be pushed before this call.
  pages.blocks = xml_kit::summary_document("SAML metadata",
                                           "SAML identity metadata structure is summarized without exposing "
                                           "endpoints, certificates or authentication material.",
                                           std::move(rows));
  pages.notices = {
      "SAML entity IDs, endpoint URLs, certificates, bindings, organization/contact values, attributes and "
      "signatures are omitted or redacted",
      "SAML metadata imports, schema locations, signature verification, IdP/SP discovery, authentication and "
      "network requests never run"};
  return pages;
}

}  // namespace

// The designated initializers must follow the field order of XmlSummaryReader. The object has
// static storage, so references to it stay valid for the whole run.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "saml",
    .kind_label = "SAML metadata",
    .description =
        "SAML identity-provider/service-provider metadata is rendered as bounded inert structure; "
        "endpoints and certificates are not exposed",
    .input_label = "SAML input",
    .xml_label = "SAML",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace saml_summary

const xml_kit::XmlSummaryReader& saml_reader() { return saml_summary::kReader; }

// Uses the same kReader that saml_reader returns, so labels, limits and build cannot differ
// between the two.
ConvertResult convert_saml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(saml_summary::kReader, input_path, options, sink);
}

}  // namespace lq
