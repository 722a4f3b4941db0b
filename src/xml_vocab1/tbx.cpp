// The "tbx" format: its content sniffer and its converter entry, the entries, terms and
// language tags of a TBX termbase (or a legacy MARTIF one). Terms, definitions and notes never
// reach a page.
#include "xml_vocab1/xml_vocab1.hpp"

#include <set>
#include "base/ascii.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::root_is;

}  // namespace

// The root must open the file, as in a termbase and not in a test that quotes one.
bool sniff_tbx(std::span<const std::uint8_t> head) {
  // The markup test comes first, so the root is looked for only when the head passes it. Either
  // root name is enough.
  return begins_like_markup(head_text(head)) && (root_is(head, "tbx") || root_is(head, "martif"));
}

namespace tbx_summary {
namespace {

// Unlike the formats that ask for a namespace, this one accepts the document by root name alone,
// in any ASCII case.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  if (!equals_ascii_ci(root.name, "tbx") && !equals_ascii_ci(root.name, "martif")) {
    return ConvertError::invalid("TBX root must be <tbx> or legacy <martif>");
  }
  // The type attribute wins, and style is read only if type is absent; a type that is present but
  // empty still counts as present. With neither, the Document row falls back to the root name, so
  // a bare martif root gives dialect=martif.
  std::optional<std::string_view> dialect = xml_kit::attr_local_ci(root, "type");
  if (!dialect) dialect = xml_kit::attr_local_ci(root, "style");
  // Kept as a number because sum has to add two of them; n is the same count as text.
  const auto count = [&](std::string_view name) { return xml::count_named_descendants(root, name); };
  const auto n = [&](std::string_view name) { return std::to_string(count(name)); };
  const auto sum = [&](std::string_view a, std::string_view b) {
    std::uint64_t total = count(a);
    xml_kit::bump(total, count(b));
    return std::to_string(total);
  };
  // A set keeps each tag once, so the size below is the number of distinct tags: "en", "de", "en"
  // give 2.
  std::set<std::string> languages;
  // Must run before the Languages row, which reads the filled set. A failure here ends the
  // conversion.
  LQ_TRY(xml_kit::collect_language_tags(root, {"lang", "langSet"}, languages, "TBX"));
  xml_kit::SummaryRows rows("TBX", 200000);
  LQ_TRY(rows.push("Document", root.name, "dialect=" + truncate_text_512(dialect.value_or(root.name))));
  LQ_TRY(rows.push("Terminology", n("termEntry"), "terms=" + n("term") + " languageSets=" + n("langSet")));
  LQ_TRY(rows.push("Languages", std::to_string(languages.size()), xml_kit::summarize_list(languages)));
  // Pairs of related element names share one figure, so two tig and one termSec elements give
  // termItems=3.
  LQ_TRY(rows.push("Metadata", "termItems=" + sum("tig", "termSec") + " descriptions=" + sum("descrip", "definition"),
                   "admin=" + n("admin") + " notes=" + n("note") + " transactions=" + sum("transac", "transacGrp") +
                       " references=" + sum("ref", "xref")));
  xml_kit::SummaryPages pages;
  // The rows are moved away here, after the last push.
  pages.blocks = xml_kit::summary_document("TBX terminology base",
                                           "TermBase eXchange entries and language structure are summarized without "
                                           "displaying proprietary terminology text.",
                                           std::move(rows));
  pages.notices = {
      "TBX terms, definitions, IDs, notes, references, URLs and proprietary data categories are omitted or "
      "redacted; only bounded counts and language tags are shown",
      "TBX DTDs, XCS/Schematron resources, external entities, references and terminology services are never loaded "
      "or executed"};
  return pages;
}

}  // namespace

// Holds what the shared converter needs for this format, with build as the step that turns the
// parsed root into pages. The input cap is 128 MiB.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "tbx",
    .kind_label = "TBX terminology base",
    .description =
        "TBX terminology structure is rendered as bounded inert metadata; term text and external "
        "resources are not exposed",
    .input_label = "TBX input",
    .xml_label = "TBX",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace tbx_summary

// Returns the same static object that convert_tbx uses, not a copy.
const xml_kit::XmlSummaryReader& tbx_reader() { return tbx_summary::kReader; }

ConvertResult convert_tbx(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(tbx_summary::kReader, input_path, options, sink);
}

}  // namespace lq
