// The "xsd" format: its content sniffer and its converter entry, a summary of a W3C XML
// Schema document's declarations, compositors, derivations and dependencies. Imports and
// includes are counted, never loaded; nothing is validated and no names or facets are shown.
#include "xml_vocab1/xml_vocab1.hpp"

#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// Written in lower case and without a scheme because it is searched in folded text, where a
// capital letter would never match.
constexpr std::string_view kXsdNs = "www.w3.org/2001/xmlschema";

}  // namespace

bool sniff_xsd(std::span<const std::uint8_t> head) {
  return root_is(head, "schema") && contains(folded_head(head), kXsdNs);
}

namespace xsd_summary {
namespace {

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  // The root check comes first, so a document of another kind ends in an error instead of a page
  // of zero counts.
  LQ_TRY(xml_kit::check_root(root, "schema", "XSD root must be <schema>", "http://www.w3.org/2001/XMLSchema",
                             "XSD root uses an unsupported namespace"));
  // Gives the count as text, ready to be joined to a label.
  const auto n = [&](std::string_view name) { return xml_kit::count_text(root, name); };
  // Added as numbers, because n returns text: joining "3" and "2" would give "32" instead of 5. An
  // annotation holding one documentation element adds 2 to this sum.
  const std::uint64_t annotations =
      xml::count_named_descendants(root, "annotation") + xml::count_named_descendants(root, "documentation");
  xml_kit::SummaryRows rows("XSD", 200000);
  LQ_TRY(rows.push(
      "Declarations", n("element"),
      "attributes=" + n("attribute") + " complexTypes=" + n("complexType") + " simpleTypes=" + n("simpleType")));
  LQ_TRY(rows.push("Compositors", n("sequence"),
                   "choices=" + n("choice") + " groups=" + n("group") + " attributeGroups=" + n("attributeGroup")));
  LQ_TRY(rows.push("Derivation", n("restriction"),
                   "extensions=" + n("extension") + " annotations=" + std::to_string(annotations)));
  // The middle cell carries its own label here, unlike the bare counts of the rows above: two
  // imports give "imports=2".
  LQ_TRY(rows.push("Dependencies", "imports=" + n("import"),
                   "includes=" + n("include") + " redefines=" + n("redefine") + " overrides=" + n("override")));
  xml_kit::SummaryPages pages;
  // The rows are moved away here, so every push has to come before this call.
  pages.blocks = xml_kit::summary_document(
      "XML Schema definition",
      "W3C XML Schema declarations and type structure are summarized without fetching imports or validating an "
      "instance.",
      std::move(rows));
  pages.notices = {
      "XSD names, documentation text, type facets, values, schema locations and instance data are omitted or "
      "redacted",
      "XSD include/import/redefine/override resources, validation, code generation and external URLs are never "
      "loaded or executed"};
  return pages;
}

}  // namespace

// The constant holds a pointer to build, so build must be declared above it. The input cap equals
// 128 * 1024 * 1024.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "xsd",
    .kind_label = "XML Schema definition",
    .description =
        "W3C XML Schema structure is rendered as bounded inert metadata; imports and validation are not executed",
    .input_label = "XSD input",
    .xml_label = "XSD",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace xsd_summary

// The constant has static storage, so the reference stays valid for callers that keep it.
const xml_kit::XmlSummaryReader& xsd_reader() { return xsd_summary::kReader; }

ConvertResult convert_xsd(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(xsd_summary::kReader, input_path, options, sink);
}

}  // namespace lq
