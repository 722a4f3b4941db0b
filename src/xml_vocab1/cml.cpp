// The "cml" format: its content sniffer and its converter entry, the molecules of a CML
// document with their atom and bond counts and the element distribution. Coordinates,
// charges, dictionaries and property values are not shown; no chemistry runs.
#include "xml_vocab1/xml_vocab1.hpp"

#include <map>
#include <vector>

#include "base/ascii.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kCmlStem = "xml-cml.org/schema";

}  // namespace

bool sniff_cml(std::span<const std::uint8_t> head) {
  return (root_is(head, "cml") || root_is(head, "molecule")) && contains(folded_head(head), kCmlStem);
}

namespace cml_summary {
namespace {

constexpr std::string_view kCmlUri = "http://www.xml-cml.org/schema";
// The namespace of CML 2, in which most molecule files in use are still written.
constexpr std::string_view kCml2Uri = "http://www.xml-cml.org/schema/cml2/core";

bool is_cml_namespace(const std::optional<std::string>& uri) { return uri && (*uri == kCmlUri || *uri == kCml2Uri); }

// A document is a <cml> root in the CML namespace (current or CML 2), or a single
// <molecule> root in either or in none (as molecule files are commonly written), which is
// read as a <cml> root holding it would be.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  const bool molecule_root = equals_ascii_ci(root.name, "molecule");
  if (!molecule_root) {
    LQ_TRY(xml_kit::check_root(root, "cml", "CML root must be <cml>", std::nullopt, ""));
  }
  if (!is_cml_namespace(root.namespace_uri) && !(molecule_root && !root.namespace_uri)) {
    return ConvertError::invalid("CML namespace is missing or unsupported");
  }
  const auto count = [&](std::string_view name) { return xml::count_named_descendants(root, name); };
  const std::uint64_t molecules = count("molecule") + (molecule_root ? 1 : 0);
  const std::uint64_t atoms = count("atom"), bonds = count("bond");
  const std::uint64_t reactions = count("reaction"), spectra = count("spectrum"), properties = count("property");
  std::map<std::string, std::uint64_t> elements;
  for (const xml::XmlElement* atom : xml_kit::find_named_descendants(root, "atom")) {
    if (const std::optional<std::string_view> type = xml::element_attr(*atom, "elementType")) {
      xml_kit::bump(elements[std::string(*type)]);
    }
  }
  xml_kit::SummaryRows rows("CML", 100000);
  std::vector<const xml::XmlElement*> molecule_elements = xml_kit::find_named_descendants(root, "molecule");
  if (molecule_root) molecule_elements.insert(molecule_elements.begin(), &root);
  for (const xml::XmlElement* molecule : molecule_elements) {
    std::optional<std::string_view> name = xml::element_attr(*molecule, "title");
    if (!name) name = xml::element_attr(*molecule, "id");
    LQ_TRY(rows.push(
        "Molecule", name.value_or("[unnamed molecule]"),
        "atoms=" + xml_kit::count_text(*molecule, "atom") + " bonds=" + xml_kit::count_text(*molecule, "bond")));
  }
  if (molecules == 0 && reactions == 0 && spectra == 0) {
    return ConvertError::invalid("CML document contains no molecule, reaction or spectrum structure");
  }
  const auto n = [](std::uint64_t v) { return std::to_string(v); };
  LQ_TRY(rows.push("Document", "CML",
                   "molecules=" + n(molecules) + " reactions=" + n(reactions) + " spectra=" + n(spectra)));
  LQ_TRY(rows.push("Atoms/bonds", n(atoms) + "/" + n(bonds), "coordinates and bond payloads omitted"));
  LQ_TRY(rows.push("Elements", xml_kit::join_texts(xml_kit::format_map_entries(elements), " "), "elementType counts"));
  LQ_TRY(rows.push("Properties", n(properties), "values/dictionaries omitted"));
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document("CML chemical document",
                                           "Molecules: " + n(molecules) + "\nAtoms: " + n(atoms) +
                                               "\nBonds: " + n(bonds) + "\nReactions: " + n(reactions) +
                                               "\nSpectra: " + n(spectra) + "\nProperties: " + n(properties),
                                           std::move(rows));
  pages.notices = {
      "CML molecule/reaction/spectrum structure, atom/bond counts and element distribution are shown; coordinates, "
      "charges, dictionaries, conventions, property values and URLs are omitted or redacted",
      "CML XML traversal and rows are bounded; DTD/entities, external dictionaries/resources, reaction evaluation, "
      "geometry, valence repair and chemical calculation never run"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "cml",
    .kind_label = "CML chemical document",
    .description =
        "CML molecule/reaction metadata is rendered as a bounded inert summary; dictionaries, URLs and "
        "chemistry operations are not resolved",
    .input_label = "CML input",
    .xml_label = "CML",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 128, 50331648},
    .build = build,
};

}  // namespace cml_summary

const xml_kit::XmlSummaryReader& cml_reader() { return cml_summary::kReader; }

ConvertResult convert_cml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(cml_summary::kReader, input_path, options, sink);
}

}  // namespace lq
