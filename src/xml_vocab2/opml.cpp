// The "opml" format: its content sniffer, head_contains_tag and its converter entry, an
// OPML 1.0 or 2.0 outline shown as an indented table. Feed subscriptions are counted and
// marked; no address, link or description is shown and nothing is fetched.
#include "base/ascii.hpp"
#include "xml_vocab2/xml_vocab2.hpp"

#include <algorithm>
#include <string>
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"

#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// Decides where a tag name stops, so that a longer name sharing the same beginning isn't taken for
// the wanted one.
bool is_tag_end(char c) { return is_ascii_white_space(c) || c == '/' || c == '>'; }

}  // namespace

// Searches for "<" plus the name and accepts a hit only when a tag-ending character follows. With
// the name "head", "<header>" is passed over because "e" follows, while "<head>" and "<head/>"
// match. The name must already have the same letter case as the text.
bool head_contains_tag(std::string_view text, std::string_view name) {
  std::string needle = "<";
  needle += name;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(needle, from);
    if (at == std::string_view::npos) return false;
    const std::size_t after = at + needle.size();
    // A hit that ends exactly at the end of the text doesn't count, since the character that would
    // settle it isn't there.
    if (after < text.size() && is_tag_end(text[after])) return true;
    // Moving one character past the hit keeps the search advancing, so the loop ends with either a
    // match or npos.
    from = at + 1;
  }
}

// The cheap root test comes first. Both quote styles of the version are tried because XML allows
// either, and head and body must both appear within the sniffed bytes.
bool sniff_opml(std::span<const std::uint8_t> head) {
  if (!root_is(head, "opml")) return false;
  const std::string text = folded_head(head);
  if (!contains_any(text, {"version=\"1.0\"", "version='1.0'", "version=\"2.0\"", "version='2.0'"})) return false;
  return head_contains_tag(text, "head") && head_contains_tag(text, "body");
}

namespace opml_summary {
namespace {

using xml_kit::kDash;

// Tested before a row is added: row 200000 is still stored and the next outline fails the
// conversion.
constexpr std::size_t kOpmlMaxRows = 200000;

// Filled by build and by the recursive walk, which share one instance. Each visited outline adds
// one to `outlines` and one row, so the two counts stay equal until build adds its placeholder
// row.
struct OpmlOutline {
  std::string version;
  std::string title;
  std::string created;
  std::vector<std::vector<std::string>> rows;
  std::uint64_t outlines = 0;
  std::uint64_t feeds = 0;
  std::uint64_t max_depth = 0;
};

// One outline and the outlines inside it; the depth is bounded by the parser's.
Status walk_opml_outline(const xml::XmlElement& element, std::uint64_t level, OpmlOutline& state) {
  if (state.rows.size() >= kOpmlMaxRows) return ConvertError::limit("OPML outline rows exceed 200000");
  xml_kit::bump(state.outlines);
  // Levels start at 0 but depth is shown from 1, so a document with only top-level outlines has a
  // maximum depth of 1.
  state.max_depth = std::max(state.max_depth, level + 1);
  const std::string_view type = xml::element_attr(element, "type").value_or("outline");
  // The mere presence of xmlUrl marks a feed, even when the type is missing or different. Its
  // value is never copied into the row.
  const bool feed =
      equals_ascii_ci(type, "rss") || equals_ascii_ci(type, "atom") || xml::element_attr(element, "xmlUrl").has_value();
  if (feed) xml_kit::bump(state.feeds);
  std::optional<std::string_view> text = xml::element_attr(element, "text");
  // The title stands in only when the text attribute is absent. A text attribute that is present
  // but empty is kept as it is.
  if (!text) text = xml::element_attr(element, "title");
  // Two spaces per level, held at 32 levels: level 3 gives 6 spaces, level 40 gives 64. The Depth
  // column still shows the true depth.
  std::string outline(2 * std::min<std::uint64_t>(level, 32), ' ');
  outline += truncate_text_512(text.value_or(kDash));
  state.rows.push_back(
      {std::move(outline), truncate_text_512(type), std::to_string(level + 1), feed ? "feed" : "outline"});
  for (const xml::XmlElement& child : element.children) {
    // Children follow their parent's row at once, which gives document order. A limit error in a
    // nested outline ends the whole walk.
    if (child.name == "outline") LQ_TRY(walk_opml_outline(child, level + 1, state));
  }
  return {};
}

// Checks root, version and body before any row is built, so a document that fails here costs no
// walk. A missing head is accepted and leaves title and creation date empty.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  if (root.name != "opml") return ConvertError::invalid("OPML XML root must be opml");
  const std::string_view version = xml::element_attr(root, "version").value_or("");
  if (version != "1.0" && version != "2.0") {
    return ConvertError::unsupported("OPML version '" + std::string(version) + "' is unsupported; expected 1.0 or 2.0");
  }
  const xml::XmlElement* head = xml_kit::first_child(root, "head");
  const xml::XmlElement* body = xml_kit::first_child(root, "body");
  if (body == nullptr) return ConvertError::invalid("OPML document requires a body element");
  OpmlOutline state;
  state.version = std::string(version);
  if (head != nullptr) {
    state.title = xml_kit::child_text_512(*head, "title");
    state.created = xml_kit::child_text_512(*head, "dateCreated");
  }
  for (const xml::XmlElement& child : body->children) {
    if (child.name == "outline") LQ_TRY(walk_opml_outline(child, 0, state));
  }
  xml_kit::SummaryPages pages;
  pages.notices = {
      "OPML outline text and type metadata are shown; feed URLs, HTML links, owner email, descriptions and "
      "arbitrary extension values are omitted",
      "OPML XML traversal and rendered rows are bounded; no linked feed, enclosure, image, script or external "
      "resource is fetched or executed"};
  if (state.outlines == 0) pages.notices.emplace_back("OPML body contains no outline elements");
  const auto or_dash = [](const std::string& text) { return text.empty() ? std::string(kDash) : text; };
  std::string paragraph = "Version: " + state.version + "\nTitle: " + or_dash(state.title) +
                          "\nCreated: " + or_dash(state.created) + "\nOutlines: " + std::to_string(state.outlines) +
                          "\nFeed outlines: " + std::to_string(state.feeds) +
                          "\nMaximum depth: " + std::to_string(state.max_depth);
  // Without outlines the table still gets one row, with depth 0. This must come after the outline
  // count has been put into the paragraph and notices.
  if (state.rows.empty()) state.rows.push_back({std::string(kDash), std::string(kDash), "0", "outline"});
  pages.blocks = xml_kit::summary_document("OPML outline", std::move(paragraph), {"Outline", "Type", "Depth", "Kind"},
                                           std::move(state.rows));
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "opml",
    .kind_label = "OPML outline",
    .description =
        "OPML outline and feed metadata is rendered inertly; URLs, owner addresses and external "
        "resources are not resolved or fetched",
    .input_label = "OPML input",
    .xml_label = "OPML",
    .input_cap = 33554432,
    .limits = {500000, 300000, 96, 33554432},
    .build = build,
};

}  // namespace opml_summary

// The reader is a constant with static storage, so the reference stays valid for the whole run.
const xml_kit::XmlSummaryReader& opml_reader() { return opml_summary::kReader; }

ConvertResult convert_opml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(opml_summary::kReader, input_path, options, sink);
}

}  // namespace lq
