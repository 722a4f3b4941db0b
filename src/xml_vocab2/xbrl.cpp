// The "xbrl" format: its content sniffer and its converter entry, one row per fact of an
// XBRL 2.1 instance with its period, unit and precision, and counts of the structure around
// them. Entity identifiers, dimensions and footnote text are never shown; taxonomy schemas
// and linkbases are counted and never fetched.
#include "xml_vocab2/xml_vocab2.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// Kept in lower case because the sniffer looks for it in the folded head. build compares it with
// the root's namespace exactly, so a namespace with extra text or other letter case may pass the
// sniffer and still be rejected there.
constexpr std::string_view kXbrlInstanceNs = "http://www.xbrl.org/2003/instance";

}  // namespace

// The root name and the namespace must both be found. The namespace may stand anywhere in the
// head, so this is a looser test than the one build makes on the parsed root.
bool sniff_xbrl(std::span<const std::uint8_t> head) {
  return root_is(head, "xbrl") && contains(folded_head(head), kXbrlInstanceNs);
}

namespace xbrl_summary {
namespace {

// The three limits are tested before an entry is added, so exactly this many are accepted and the
// next one ends the conversion with a limit error instead of a shortened table.
constexpr std::size_t kMaxContexts = 100000;
constexpr std::size_t kMaxUnits = 100000;
constexpr std::uint64_t kMaxFacts = 200000;

// A shown value: a text holding a link becomes a marker; others are trimmed and cut.
std::string xbrl_display_value(std::string_view text) {
  // The whole value is replaced, not just the link. The test runs on the uncut text, so a link
  // lying beyond the cut still hides the value.
  if (xml_kit::holds_url(text)) return "[URL omitted]";
  return truncate_text_512(trim_unicode_white_space(text));
}

std::string deep_value(const xml::XmlElement& element) { return xbrl_display_value(xml::element_text_deep(element)); }

// An instant wins over a range. A range with startDate 2023-01-01 and endDate 2023-12-31 gives
// "2023-01-01..2023-12-31", and a missing side becomes "?". A period with none of the three, such
// as one holding "forever", therefore reads "?..?".
std::string period_text(const xml::XmlElement& context) {
  const xml::XmlElement* period = xml_kit::first_child(context, "period");
  if (period == nullptr) return "[period omitted]";
  if (const xml::XmlElement* instant = xml_kit::first_child(*period, "instant")) return deep_value(*instant);
  const xml::XmlElement* start = xml_kit::first_child(*period, "startDate");
  const xml::XmlElement* end = xml_kit::first_child(*period, "endDate");
  return (start ? deep_value(*start) : std::string("?")) + ".." + (end ? deep_value(*end) : std::string("?"));
}

// The first measure found at any depth is shown. The two markers are reached only when the unit
// has no measure, and a unitNumerator then decides between them.
std::string unit_text(const xml::XmlElement& unit) {
  const std::vector<const xml::XmlElement*> measures = xml_kit::find_named_descendants(unit, "measure");
  if (!measures.empty()) return deep_value(*measures.front());
  if (!xml_kit::find_named_descendants(unit, "unitNumerator").empty()) return "[divide unit]";
  return "[unit]";
}

// Root children that are structure and not facts. Without this test a context, which has children
// but no contextRef, would be counted as a tuple by build. Names are compared with exact case.
bool skipped_child(std::string_view name) {
  return name == "unit" || name == "context" || name == "schemaRef" || name == "linkbaseRef" || name == "footnoteLink";
}

// Contexts and units are gathered in passes of their own before any fact is read, because a fact
// may stand ahead of the context or unit it refers to. The first failed check or exceeded limit
// returns an error, and no partial pages are built.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "xbrl", "XBRL instance root must be <xbrl>"));
  if (root.namespace_uri != kXbrlInstanceNs) {
    return ConvertError::invalid("XBRL instance namespace is missing or unsupported");
  }
  const std::uint64_t schema_refs = count_named_descendants(root, "schemaRef");
  const std::uint64_t linkbase_refs = count_named_descendants(root, "linkbaseRef");
  const std::uint64_t footnotes = count_named_descendants(root, "footnote");
  // Both kinds of dimension member go into one figure: 3 explicitMember and 2 typedMember elements
  // give 5.
  std::uint64_t dimensions = count_named_descendants(root, "explicitMember");
  xml_kit::bump(dimensions, count_named_descendants(root, "typedMember"));

  // The transparent comparator std::less<> lets find take the string_view of a contextRef without
  // building a std::string for each fact. The units map relies on the same thing.
  std::map<std::string, std::string, std::less<>> contexts;
  for (const xml::XmlElement& child : root.children) {
    if (child.name != "context") continue;
    // The size is tested before the id is looked at, so once the map is full a further context
    // fails even if it repeats a known id.
    if (contexts.size() >= kMaxContexts) {
      return ConvertError::limit("XBRL contexts exceed " + std::to_string(kMaxContexts));
    }
    // For a repeated id the last context wins. Contexts without an id share the key "[context]",
    // so the size of the map, shown later as the context count, is the number of distinct keys.
    contexts.insert_or_assign(std::string(xml::element_attr(child, "id").value_or("[context]")), period_text(child));
  }
  std::map<std::string, std::string, std::less<>> units;
  for (const xml::XmlElement& child : root.children) {
    if (child.name != "unit") continue;
    if (units.size() >= kMaxUnits) return ConvertError::limit("XBRL units exceed " + std::to_string(kMaxUnits));
    units.insert_or_assign(std::string(xml::element_attr(child, "id").value_or("[unit]")), unit_text(child));
  }
  std::uint64_t facts = 0;
  std::uint64_t numeric = 0;
  std::uint64_t tuples = 0;
  std::vector<std::vector<std::string>> rows;
  for (const xml::XmlElement& child : root.children) {
    if (skipped_child(child.name)) continue;
    const std::optional<std::string_view> context_ref = xml::element_attr(child, "contextRef");
    // A fact is recognised by its contextRef alone. A child without one counts as a tuple if it
    // has children and is passed over if it has none. Only children of the root are visited, so
    // elements inside a tuple get no rows.
    if (!context_ref) {
      if (!child.children.empty()) xml_kit::bump(tuples);
      continue;
    }
    if (facts >= kMaxFacts) return ConvertError::limit("XBRL facts exceed " + std::to_string(kMaxFacts));
    ++facts;
    const std::optional<std::string_view> unit_ref = xml::element_attr(child, "unitRef");
    // An empty unitRef is treated like a missing one: the fact is not counted as numeric and its
    // unit stays "-".
    const bool has_unit = unit_ref && !unit_ref->empty();
    if (has_unit) xml_kit::bump(numeric);
    // A fact with child elements shows a fixed marker, so its nested content never reaches the
    // table.
    const std::string value =
        child.children.empty() ? xbrl_display_value(child.text) : std::string("[tuple/compound fact]");
    // A reference to an unknown id does not fail the conversion. The row is kept and carries a
    // marker in place of the period, and the unit lookup below does the same.
    const auto context = contexts.find(*context_ref);
    const std::string period = context == contexts.end() ? std::string("[context omitted]") : context->second;
    std::string unit = "-";
    if (has_unit) {
      const auto found = units.find(*unit_ref);
      unit = found == units.end() ? std::string("[unit omitted]") : found->second;
    }
    // The precision attribute is read only when decimals is absent. With decimals="-3" the row
    // shows "precision=-3", whatever the precision attribute says.
    std::optional<std::string_view> precision = xml::element_attr(child, "decimals");
    if (!precision) precision = xml::element_attr(child, "precision");
    // Each part is cut before joining, so one overlong part cannot push the others out by its full
    // length, and the joined text is cut again below. A result reads "period=2023-12-31
    // unit=iso4217:USD precision=-3".
    const std::string detail = "period=" + truncate_text_512(period) + " unit=" + truncate_text_512(unit) +
                               " precision=" + truncate_text_512(precision.value_or("-"));
    rows.push_back({truncate_text_512(child.name), truncate_text_512(value), truncate_text_512(detail)});
  }
  // Contexts without facts are enough for a summary, with an empty table. Units, tuples or
  // references alone are not.
  if (facts == 0 && contexts.empty()) {
    return ConvertError::invalid("XBRL instance contains no bounded facts or contexts");
  }
  const auto n = [](std::uint64_t value) { return std::to_string(value); };
  const std::string paragraph =
      "Contexts: " + n(contexts.size()) + "\nUnits: " + n(units.size()) + "\nFacts: " + n(facts) +
      " (numeric: " + n(numeric) + ")\nTuples: " + n(tuples) + "\nTaxonomy references: " + n(schema_refs) +
      "\nLinkbase references: " + n(linkbase_refs) + "\nDimensions: " + n(dimensions) + "\nFootnotes: " + n(footnotes);
  xml_kit::SummaryPages pages;
  pages.blocks =
      xml_kit::summary_document("XBRL 2.1 instance", paragraph, {"Fact", "Value", "Context / unit"}, std::move(rows));
  pages.notices = {
      "XBRL fact names/values, context periods, units and structural counts are shown; entity identifiers, "
      "dimensions, taxonomy labels, URLs and linkbase payloads are omitted or redacted",
      "XBRL source values may be confidential and this preview is not de-identification; XML traversal and facts "
      "are bounded, and no taxonomy/schema/linkbase fetch, formula evaluation, validation, script or network "
      "operation runs"};
  return pages;
}

}  // namespace

// Designated initializers must follow the order in which the fields are declared. build is only
// stored here and is reached through the reader that convert_xbrl hands on.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "xbrl",
    .kind_label = "XBRL 2.1 instance",
    .description =
        "XBRL facts, contexts and units are rendered as a bounded inert table; taxonomies, linkbases and external "
        "schemas are not resolved",
    .input_label = "XBRL input",
    .xml_label = "XBRL",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 128, 50331648},
    .build = build,
};

}  // namespace xbrl_summary

// The reference stays valid for the whole run, since the reader is a constant at namespace scope.
const xml_kit::XmlSummaryReader& xbrl_reader() { return xbrl_summary::kReader; }

ConvertResult convert_xbrl(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(xbrl_summary::kReader, input_path, options, sink);
}

}  // namespace lq
