// The "plmxml" format: its content sniffer and its converter entry, the product structure,
// representations and metadata of a PLMXML document as counts. Referenced geometry, part
// files and external data are never opened; no identifier, attribute value or URL is shown.
#include "xml_vocab3/xml_vocab3.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_tree.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;

// The schema namespace without its scheme and first host label, folded, as the sniffer
// looks for it in the head.
constexpr std::string_view kPlmxmlFragment = "plmxml.org/schemas/plmxmlschema";

}  // namespace

bool sniff_plmxml(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, "<plmxml") && contains(text, kPlmxmlFragment);
}

namespace plmxml_summary {
namespace {

// The counted element names (below the root, any letter case), counted in one walk.
enum Counted : std::size_t {
  kProductDef,
  kPart,
  kStructure,
  kInstance,
  kRepresentation,
  kGeometry,
  kConstructionGeometry,
  kAttribute,
  kExternalReference,
  kExternalData,
};
constexpr std::string_view kCountedNames[] = {
    "ProductDef",           "Part",      "Structure",         "Instance",     "Representation", "Geometry",
    "ConstructionGeometry", "Attribute", "ExternalReference", "ExternalData",
};

// The PLMXML schema namespace; writers differ in its letter case, so it is compared with
// ASCII case folded.
constexpr std::string_view kPlmxmlUri = "http://www.plmxml.org/Schemas/PLMXMLSchema";

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "plmxml", "PLMXML document must have a PLMXML root"));
  if (!root.namespace_uri || !equals_ascii_ci(*root.namespace_uri, kPlmxmlUri)) {
    return ConvertError::invalid("PLMXML root uses an unsupported namespace");
  }
  const std::optional<std::string_view> version = xml_kit::attr_local_ci(root, "schemaVersion");
  const std::string shown_version = xml_kit::truncate_field_512(version.value_or(""));
  const std::vector<std::uint64_t> c = xml::count_names_in_one_walk(root, kCountedNames, false);
  const auto n = [&](Counted name) { return std::to_string(c[name]); };
  std::uint64_t external = c[kExternalReference];
  xml_kit::bump(external, c[kExternalData]);
  xml_kit::SummaryRows rows("PLMXML", 200000);
  LQ_TRY(rows.push("Document", "PLMXML", "schemaVersion=" + shown_version + " units=metres"));
  LQ_TRY(rows.push("Product structure", n(kProductDef),
                   "parts=" + n(kPart) + " structures=" + n(kStructure) + " instances=" + n(kInstance)));
  LQ_TRY(rows.push("Representations", n(kRepresentation),
                   "geometry=" + n(kGeometry) + " constructionGeometry=" + n(kConstructionGeometry)));
  LQ_TRY(rows.push("Metadata", n(kAttribute), "externalReferences=" + std::to_string(external)));
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document("PLMXML product structure",
                                           "PLMXML references product lifecycle and CAD data. This preview keeps the "
                                           "structure inert and does not resolve referenced geometry.",
                                           std::move(rows));
  pages.notices = {
      "PLMXML product/assembly structure and representation counts are shown; IDs, attribute values, URLs and "
      "external reference payloads are omitted or redacted",
      "PLMXML geometry, XT/Parasolid files, tessellation, formulas, signatures and network resources are never "
      "opened or evaluated"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "plmxml",
    .kind_label = "PLMXML product structure",
    .description =
        "PLMXML product and assembly metadata are rendered as bounded inert rows; referenced CAD geometry and "
        "external resources are not opened",
    .input_label = "PLMXML input",
    .xml_label = "PLMXML",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace plmxml_summary

const xml_kit::XmlSummaryReader& plmxml_reader() { return plmxml_summary::kReader; }

ConvertResult convert_plmxml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(plmxml_summary::kReader, input_path, options, sink);
}

}  // namespace lq
