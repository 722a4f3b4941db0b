// The "tmx" format: its converter entry, the units, variants and language tags of a TMX
// translation memory. Segment text, notes, properties and identifiers never reach a page.
#include "xml_vocab1/xml_vocab1.hpp"

#include <set>
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
namespace lq {

namespace tmx_summary {
namespace {

// Checks the root and its version, gathers the language tags, then builds four rows. An error at
// any step returns before the page is made.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "tmx", "TMX root must be <tmx>"));
  const std::string_view version = xml::element_attr(root, "version").value_or("");
  // An absent version was read as empty text above, so this refuses both a missing and an empty
  // one.
  if (version.empty()) return ConvertError::invalid("TMX root must declare a version");
  const auto n = [&](std::string_view name) { return xml_kit::count_text(root, name); };
  // Filled by the next call and read by the Languages row. As a set it counts a tag once, however
  // many variants use it: two "en" and one "fr" give 2.
  std::set<std::string> languages;
  LQ_TRY(xml_kit::collect_language_tags(root, {"tuv"}, languages, "TMX"));
  xml_kit::SummaryRows rows("TMX", 200000);
  LQ_TRY(rows.push("Document", "TMX", "version=" + truncate_text_512(version)));
  // Units, variants and segments are counted independently, so two units with two variants each,
  // one segment apiece, read 2, variants=4 and segments=4.
  LQ_TRY(rows.push("Translation units", n("tu"), "variants=" + n("tuv") + " segments=" + n("seg")));
  LQ_TRY(rows.push("Languages", std::to_string(languages.size()), xml_kit::summarize_list(languages)));
  // Headers and bodies are counted, not checked: a file without either is still summarised, with
  // 0.
  LQ_TRY(rows.push("Metadata", "headers=" + n("header") + " bodies=" + n("body"),
                   "notes=" + n("note") + " properties=" + n("prop")));
  xml_kit::SummaryPages pages;
  // Takes the rows by move, so this has to follow the last push.
  pages.blocks = xml_kit::summary_document("TMX translation memory",
                                           "Translation Memory eXchange units and language variants are summarized "
                                           "without displaying confidential segment text.",
                                           std::move(rows));
  pages.notices = {
      "TMX segment text, IDs, notes, properties, URLs and proprietary metadata are omitted or redacted; only bounded "
      "counts and language tags are shown",
      "TMX DTDs, external entities, skeleton files, references and translation services are never loaded or "
      "executed"};
  return pages;
}

}  // namespace

// Describes the format to the shared converter, which gets its TMX rules through build. The input
// cap is 128 MiB.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "tmx",
    .kind_label = "TMX translation memory",
    .description =
        "TMX translation-memory structure is rendered as bounded inert metadata; segment text and "
        "external resources are not exposed",
    .input_label = "TMX input",
    .xml_label = "TMX",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace tmx_summary

// The object lives as long as the program, so callers may keep the reference.
const xml_kit::XmlSummaryReader& tmx_reader() { return tmx_summary::kReader; }

ConvertResult convert_tmx(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(tmx_summary::kReader, input_path, options, sink);
}

}  // namespace lq
