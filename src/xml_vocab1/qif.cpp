// The "qif" format: its content sniffer and its converter entry, the products, plans,
// results, measurements and features of a QIF document as counts. Measured values,
// tolerances and external files are never shown or opened.
#include "xml_vocab1/xml_vocab1.hpp"

#include <initializer_list>
#include "base/ascii.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;

// Shared by the sniffer and build, which both look for it in lower-cased text, so it has to stay
// in lower case. It leaves out the scheme in front and the version behind, so endings such as qif2
// and qif3 both match.
constexpr std::string_view kQifStem = "qifstandards.org/xsd/qif";

}  // namespace

// Asks for the root tag and the namespace stem anywhere in the head, not that one belongs to the
// other. The parsed namespace of the root is checked in build.
bool sniff_qif(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, "<qifdocument") && contains(text, kQifStem);
}

namespace qif_summary {
namespace {

// Accepts the document by root name and namespace, then reduces it to five rows of counts. Each
// push can fail, and its error ends the conversion before any page is made.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "QIFDocument", "QIF document must have a QIFDocument root"));
  // The namespace is optional, so its presence is tested before it is read. It is lowered because
  // the stem is in lower case, and the stem may sit anywhere in it, which lets the scheme come
  // first.
  if (!root.namespace_uri || ascii_lower(*root.namespace_uri).find(kQifStem) == std::string::npos) {
    return ConvertError::invalid("QIF root uses an unsupported namespace");
  }
  // The version is the one value taken from the document; the other cells hold counts or fixed
  // words.
  const std::string version = xml_kit::truncate_field_512(xml_kit::attr_local_ci(root, "version").value_or(""));
  // Both helpers return text ready to be joined into a cell: n counts one element name, sum adds
  // the counts of several names.
  const auto n = [&](std::string_view name) { return xml_kit::count_text(root, name); };
  const auto sum = [&](std::initializer_list<std::string_view> names) { return xml_kit::count_sum_text(root, names); };
  xml_kit::SummaryRows rows("QIF", 200000);
  LQ_TRY(rows.push("Document", "QIF", "version=" + version + " namespace=qif"));
  // Related names are merged into one figure: one ProductDefinition and three Part elements give
  // definitions=4. Product has its own cell and is not part of that sum.
  LQ_TRY(rows.push("Product", n("Product"),
                   "definitions=" + sum({"ProductDefinition", "Part"}) + " datums=" + n("Datum")));
  LQ_TRY(rows.push(
      "Inspection", sum({"MeasurementPlan", "InspectionPlan"}),
      "results=" + sum({"MeasurementResults", "QMResults"}) + " traceability=" + n("InspectionTraceability")));
  LQ_TRY(rows.push("Measurements", sum({"Measurement", "MeasuredPointSet"}),
                   "features=" + sum({"Feature", "MeasuredFeature", "FeatureMeasurement"}) +
                       " characteristics=" + sum({"Characteristic", "CharacteristicDefinition"})));
  // Just the number of references is taken; where they point is not looked at here.
  LQ_TRY(rows.push("External files", n("ExternalFileReference"), "references counted; payloads omitted"));
  xml_kit::SummaryPages pages;
  // Takes the rows by move, so they must be complete by now.
  pages.blocks = xml_kit::summary_document("QIF inspection data",
                                           "Quality Information Framework XML connects product definition, "
                                           "inspection planning and measurement results. This preview keeps all "
                                           "measurement payloads inert.",
                                           std::move(rows));
  pages.notices = {
      "QIF product, plan, result, feature and characteristic structure is shown; measured values, IDs, URLs, "
      "tolerances and sensitive inspection payloads are omitted or redacted",
      "QIF schema includes, external measurement files, CAD/PMI resources, scripts and network operations are "
      "never fetched or executed"};
  return pages;
}

}  // namespace

// Both qif_reader and convert_qif use this one object, so a changed text or bound applies to both.
// The input cap is 128 MiB.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "qif",
    .kind_label = "QIF inspection data",
    .description =
        "QIF product, inspection-plan and measurement metadata are rendered as bounded inert rows; "
        "measured values and external files are not opened",
    .input_label = "QIF input",
    .xml_label = "QIF",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace qif_summary

const xml_kit::XmlSummaryReader& qif_reader() { return qif_summary::kReader; }

// The shared converter does the work; what is particular to QIF reaches it through the reader and
// its build function.
ConvertResult convert_qif(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(qif_summary::kReader, input_path, options, sink);
}

}  // namespace lq
