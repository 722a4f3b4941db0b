// The "abiword" format: its content sniffer and its converter entry, the sections, paragraphs,
// spans, tables, images, links, fields and equations of an AbiWord document as counts. No
// text, style, field value, link target or embedded data reaches a page.
#include "xml_vocab3/xml_vocab3.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "sniff/sniff_text.hpp"
#include "xml_vocab3/summary_table.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

// Judges only the head bytes it is given. The root of the parsed tree is tested again by
// check_root() in build().
bool sniff_abiword(std::span<const std::uint8_t> head) {
  return root_is(head, "abiword") && contains(folded_head(head), "abiword");
}

namespace abiword_summary {
namespace {

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  // Only a root name and its message are passed, with no namespace to compare.
  LQ_TRY(xml_kit::check_root(root, "abiword", "AbiWord root must be <abiword>"));
  // The fileformat attribute wins and version is the fallback. Only a missing fileformat triggers
  // it: one that is present but empty is kept. The view is meant to be used while root is alive.
  std::optional<std::string_view> format = xml::element_attr(root, "fileformat");
  if (!format) format = xml::element_attr(root, "version");
  // Turns the sum over several element names into cell text, so spellings of one thing can share a
  // number.
  const auto n = [&](std::initializer_list<std::string_view> names) {
    return std::to_string(xml_vocab3::count_sum(root, names));
  };
  xml_kit::SummaryRows rows("AbiWord", 200000);
  // The main cell holds the format text from the root, not a count, and stays empty when neither
  // attribute exists.
  LQ_TRY(rows.push("Document", format.value_or(""), "sections=" + n({"section"}) + " paragraphs=" + n({"p"})));
  LQ_TRY(rows.push("Text", n({"c"}), "tables=" + n({"table"}) + " cells=" + n({"cell"})));
  // Either link element counts as a hyperlink: two hyperlink elements and one link give
  // hyperlinks=3.
  LQ_TRY(rows.push(
      "Resources", n({"image"}),
      "bookmarks=" + n({"bookmark"}) + " hyperlinks=" + n({"hyperlink", "link"}) + " fields=" + n({"field"})));
  // The detail cell is a fixed remark and does not depend on the document.
  LQ_TRY(rows.push("Equations", n({"math", "equation"}), "text and field values omitted"));
  xml_kit::SummaryPages pages;
  // The rows are moved away here, so later code must not push to them.
  pages.blocks = xml_kit::summary_document("AbiWord document",
                                           "AbiWord XML document structure is summarized without displaying private "
                                           "text, links, fields or embedded resources.",
                                           std::move(rows));
  pages.notices = {
      "AbiWord paragraph/character text, style values, fields, links, image bytes and embedded objects are omitted "
      "or redacted",
      "AWML DTD/entities, hyperlinks, fields, scripts, embedded resources and external files are never loaded or "
      "executed"};
  return pages;
}

}  // namespace

// Refers to build(), so it has to stay below it; the input cap is 128 MiB.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "abiword",
    .kind_label = "AbiWord document",
    .description =
        "AbiWord AWML structure is rendered as bounded inert metadata; document text and embedded "
        "resources are not exposed",
    .input_label = "AbiWord input",
    .xml_label = "AbiWord",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace abiword_summary

const xml_kit::XmlSummaryReader& abiword_reader() { return abiword_summary::kReader; }

// Hands over the same record as abiword_reader(), so a changed limit or label takes effect through
// either one.
ConvertResult convert_abiword(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(abiword_summary::kReader, input_path, options, sink);
}

}  // namespace lq
