// The "s1000d" format: its content sniffer and its converter entry, an S1000D data module as
// its identification (DMC, title, issue, security) and a table of its content elements with
// their depth and text. References, graphics and external resources are never resolved.
#include "xml_vocab3/xml_vocab3.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml_vocab3/summary_table.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

// The root name and at least one of the three tag openings must both be found. The openings are
// prefixes in lower case, to match the folded head.
bool sniff_s1000d(std::span<const std::uint8_t> head) {
  return root_is(head, "dmodule") && contains_any(folded_head(head), {"<dmc", "<dmaddress", "<content"});
}

namespace s1000d_summary {
namespace {

// Gathers the text of the whole subtree before cutting it, so text in nested elements counts
// towards the cut as well.
std::string deep_text_512(const xml::XmlElement& element) { return truncate_text_512(xml::element_text_deep(element)); }

// The order here is the order of the parts in the shown DMC, whatever order the document gives the
// attributes in.
constexpr std::string_view kDmCodeAttributes[] = {
    "modelIdentCode", "systemDiffCode",     "systemCode", "subSystemCode",   "subSubSystemCode", "assyCode",
    "disassyCode",    "disassyCodeVariant", "infoCode",   "infoCodeVariant", "itemLocationCode"};

// None marks elements that get a row but add to no total in the summary, such as title or topic.
enum class Counter { None, Paragraphs, Notes, Steps };

// The views point at string literals in kListed, so an entry owns nothing and can be used at any
// time.
struct Listed {
  std::string_view name;
  Counter counter;
  std::string_view kind;  // empty: the element's name
  std::string_view detail;
};

// Both step spellings share one kind and one counter, so they look alike in the table. A
// description counts as a paragraph itself: one that holds three para elements adds four to the
// total.
constexpr Listed kListed[] = {
    {"para", Counter::Paragraphs, {}, "text"},
    {"simplePara", Counter::Paragraphs, {}, "text"},
    {"description", Counter::Paragraphs, {}, "text"},
    {"note", Counter::Notes, {}, "text"},
    {"warning", Counter::Notes, {}, "text"},
    {"caution", Counter::Notes, {}, "text"},
    {"title", Counter::None, {}, "text"},
    {"step", Counter::Steps, "step", "procedure"},
    {"proceduralStep", Counter::Steps, "step", "procedure"},
    {"table", Counter::None, {}, "structure"},
    {"listItem", Counter::None, {}, "structure"},
    {"randomList", Counter::None, {}, "structure"},
    {"sequentialList", Counter::None, {}, "structure"},
    {"topic", Counter::None, {}, "technical text"},
    {"section", Counter::None, {}, "technical text"},
};

// The name must match exactly, letter case included. A null result is not an error: the walk takes
// it to mean a wrapper that gets no row.
const Listed* listed(std::string_view name) {
  for (const Listed& entry : kListed) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// Filled during the walk and read only for the summary text.
struct ContentCounts {
  std::uint64_t paragraphs = 0;
  std::uint64_t steps = 0;
  std::uint64_t notes = 0;
};

// The content rows in document order: a listed element gets a row one level below its
// listed ancestor; unlisted wrappers add no level. An explicit stack keeps deep trees safe.
Status walk_content_rows(const xml::XmlElement& content, xml_vocab3::WideRows& rows, ContentCounts& counts) {
  // Each entry pairs an element with the depth of its nearest listed ancestor, 0 when there is
  // none. The pointers refer into the parsed tree, which must outlive the walk and stay unchanged
  // during it.
  std::vector<std::pair<const xml::XmlElement*, std::uint64_t>> stack;
  // Children are pushed last to first, so the first child is popped first and rows keep document
  // order. The content element itself gets no row.
  for (auto child = content.children.rbegin(); child != content.children.rend(); ++child)
    stack.emplace_back(&*child, 0);
  while (!stack.empty()) {
    // The pair is copied, not referenced, because the pop on the next line destroys the stack's
    // entry.
    const auto [element, depth] = stack.back();
    stack.pop_back();
    // An unlisted element passes its own depth on unchanged. With a section holding an unlisted
    // wrapper that holds a para, the section is popped with 0 and shown at 1, the wrapper is
    // pushed and passed on with 1, and the para is shown at 2.
    std::uint64_t child_depth = depth;
    if (const Listed* entry = listed(element->name)) {
      if (entry->counter == Counter::Paragraphs) xml_kit::bump(counts.paragraphs);
      if (entry->counter == Counter::Notes) xml_kit::bump(counts.notes);
      if (entry->counter == Counter::Steps) xml_kit::bump(counts.steps);
      child_depth = depth + 1;
      // The text is that of the whole subtree, so a para inside a section appears in the section's
      // row and again in its own, each cut separately. A failed push ends the walk at once.
      LQ_TRY(rows.push({std::string(entry->kind.empty() ? std::string_view(element->name) : entry->kind),
                        std::to_string(child_depth), deep_text_512(*element), std::string(entry->detail)}));
    }
    // Runs for unlisted elements too; without that, listed elements below a wrapper would never be
    // reached.
    for (auto child = element->children.rbegin(); child != element->children.rend(); ++child) {
      stack.emplace_back(&*child, child_depth);
    }
  }
  return {};
}

std::string or_dash(const std::string& text) { return text.empty() ? std::string(xml_kit::kDash) : text; }

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "dmodule", "S1000D XML root must be <dmodule>"));
  std::string dmc;
  std::string issue;
  // Only the first dmIdent found supplies the code and issue, and front() needs the emptiness test
  // before it.
  const std::vector<const xml::XmlElement*> idents = xml_kit::find_named_descendants(root, "dmIdent");
  if (!idents.empty()) {
    if (const xml::XmlElement* code = xml_kit::first_child(*idents.front(), "dmCode")) {
      std::vector<std::string> parts;
      for (const std::string_view name : kDmCodeAttributes) {
        if (const std::optional<std::string_view> value = xml::element_attr(*code, name)) {
          parts.push_back(std::string(name) + "=" + std::string(*value));
        }
      }
      // There are three outcomes: no dmCode leaves the text empty, which the summary shows as a
      // dash; a dmCode with none of the known attributes gives "present"; otherwise the name=value
      // parts are joined by spaces and cut.
      dmc = parts.empty() ? std::string("present") : truncate_text_512(xml_kit::join_texts(parts, " "));
    }
    if (const xml::XmlElement* info = xml_kit::first_child(*idents.front(), "issueInfo")) issue = deep_text_512(*info);
  }
  const std::vector<const xml::XmlElement*> titles = xml_kit::find_named_descendants(root, "dmTitle");
  const std::string title = titles.empty() ? std::string() : deep_text_512(*titles.front());
  std::string security;
  const std::vector<const xml::XmlElement*> securities = xml_kit::find_named_descendants(root, "security");
  if (!securities.empty()) {
    std::optional<std::string_view> value = xml::element_attr(*securities.front(), "securityClassification");
    // The second attribute name is tried only when the first is missing. A security element with
    // neither still shows "present", while no such element at all shows a dash.
    if (!value) value = xml::element_attr(*securities.front(), "classification");
    security = value ? std::string(*value) : std::string("present");
  }
  xml_vocab3::WideRows rows("S1000D rendered rows exceed 200000", 200000, 0b1101);
  ContentCounts counts;
  const std::vector<const xml::XmlElement*> contents = xml_kit::find_named_descendants(root, "content");
  // Only the first content element is walked. Without one the table stays empty and the three walk
  // counts stay 0, which is not yet an error.
  if (!contents.empty()) LQ_TRY(walk_content_rows(*contents.front(), rows, counts));
  // These two totals cover everything below the root, not just the walked content, so the table
  // total can be higher than the number of table rows.
  const std::uint64_t visuals = xml_vocab3::count_sum(root, {"figure", "graphic", "hotspot"});
  const std::uint64_t tables = xml::count_named_descendants(root, "table");
  // A title alone is enough to show the module, even with no rows. A code, issue or security value
  // alone is not.
  if (rows.size() == 0 && title.empty()) {
    return ConvertError::invalid("S1000D data module contains no renderable content");
  }
  const std::string summary = "DMC: " + or_dash(dmc) + "\nTitle: " + or_dash(title) + "\nIssue: " + or_dash(issue) +
                              "\nSecurity classification: " + or_dash(security) +
                              "\nParagraphs: " + std::to_string(counts.paragraphs) +
                              "\nSteps: " + std::to_string(counts.steps) + "\nNotes: " + std::to_string(counts.notes) +
                              "\nFigures/graphics: " + std::to_string(visuals) + "\nTables: " + std::to_string(tables);
  xml_kit::SummaryPages pages;
  // The size test above has to come before this call, which hands the rows over.
  pages.blocks =
      xml_kit::summary_document("S1000D data module", summary, {"Kind", "Depth", "Text", "Detail"}, rows.take());
  pages.notices = {
      "S1000D DMC, issue/security metadata and common technical text are shown; DM/ICN references, URLs, "
      "identifiers, graphics and arbitrary extension values are omitted",
      "S1000D XML traversal and rendered rows are bounded; XInclude, DTD/entities, scripts, external resources and "
      "publication assembly are never executed"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "s1000d",
    .kind_label = "S1000D data module",
    .description =
        "S1000D data-module metadata and text are rendered inertly; DM/ICN references and external "
        "resources are not resolved",
    .input_label = "S1000D input",
    .xml_label = "S1000D",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 128, 50331648},
    .build = build,
};

}  // namespace s1000d_summary

// Refers to a constant with static storage, so callers may keep the reference.
const xml_kit::XmlSummaryReader& s1000d_reader() { return s1000d_summary::kReader; }

// Passes the same reader as s1000d_reader(), so both share one set of limits and one build step.
ConvertResult convert_s1000d(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(s1000d_summary::kReader, input_path, options, sink);
}

}  // namespace lq
