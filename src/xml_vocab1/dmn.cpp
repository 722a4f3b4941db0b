// The "dmn" format: its content sniffer, is_dmn_namespace and its converter entry, one
// section per decision with its requirements and its decision table or literal expression
// as text. FEEL is never evaluated and references outside the document are never fetched.
#include "xml_vocab1/xml_vocab1.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/text_utf8.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"

#include "xml_vocab1/internal.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::root_is;
using xml_vocab1::resolved_root;
using xml_vocab1::ResolvedRoot;

// Recognises DMN models by namespace and lays out each decision as a heading, its requirements and
// its table or expression. build checks the root, then build_dmn_blocks indexes the ids and
// gathers the decisions before it renders any of them. The blocks, warnings and running totals sit
// in one DmnState that is passed through every step, so the document-wide limits add up across
// decisions. Content that cannot be shown usually becomes a warning, while a broken limit or a
// duplicate id ends the conversion.
constexpr std::array<std::string_view, 5> kDmnNamespaces = {
    "http://www.omg.org/spec/DMN/20151101/dmn.xsd",  // DMN 1.1
    "http://www.omg.org/spec/DMN/20180521/MODEL/",   // DMN 1.2
    "https://www.omg.org/spec/DMN/20191111/MODEL/",  // DMN 1.3
    "https://www.omg.org/spec/DMN/20211108/MODEL/",  // DMN 1.4
    "https://www.omg.org/spec/DMN/20230324/MODEL/",  // DMN 1.5
};

}  // namespace

// The comparison is exact, down to the scheme and the closing slash, so a version that is not in
// the list is not accepted as a near match. A missing namespace is never DMN.
bool is_dmn_namespace(std::optional<std::string_view> ns) {
  if (!ns) return false;
  for (std::string_view known : kDmnNamespaces) {
    if (*ns == known) return true;
  }
  return false;
}

// The root must open the file: a script that holds a model in a string has its own
// statements first.
bool sniff_dmn(std::span<const std::uint8_t> head) {
  // The cheap tests run first, and the namespace is resolved only for a likely root. The name
  // alone would not do, since BPMN models also have a definitions root.
  if (!begins_like_markup(head_text(head)) || !root_is(head, "definitions")) return false;
  const std::optional<ResolvedRoot> root = resolved_root(head);
  return root && root->local == "definitions" && root->ns && is_dmn_namespace(*root->ns);
}

namespace dmn_blocks {
namespace {

// Tables, rules, cells and paragraph bytes are totals for the whole document.
constexpr std::uint64_t kMaxTables = 10000;
constexpr std::uint64_t kMaxRules = 200000;
constexpr std::uint64_t kMaxCells = 1000000;
constexpr std::uint64_t kMaxParagraphBytes = 33554432;
// Columns are limited per table and entry bytes per cell; neither adds up across the document.
constexpr std::size_t kMaxColumns = 128;
constexpr std::size_t kMaxEntryBytes = 2097152;

// Two elements without a namespace also count as equal.
bool same_namespace(const xml::XmlElement& a, const xml::XmlElement& b) { return a.namespace_uri == b.namespace_uri; }

// The children of `parent` of that local name in the parent's namespace, in order.
std::vector<const xml::XmlElement*> dmn_children(const xml::XmlElement& parent, std::string_view name) {
  // Only direct children are looked at, and an extension element of the same name in another
  // namespace is passed over. The pointers lead into the tree and last only as long as it does.
  std::vector<const xml::XmlElement*> out;
  for (const xml::XmlElement& child : parent.children) {
    if (child.name == name && same_namespace(child, parent)) out.push_back(&child);
  }
  return out;
}

// Returns the first match, or null when there is none, so callers must test the result.
const xml::XmlElement* dmn_child(const xml::XmlElement& parent, std::string_view name) {
  for (const xml::XmlElement& child : parent.children) {
    if (child.name == name && same_namespace(child, parent)) return &child;
  }
  return nullptr;
}

// The trimmed own text of the element's first "text" child; none when absent or empty.
std::optional<std::string> dmn_child_text(const xml::XmlElement& element) {
  const xml::XmlElement* text = dmn_child(element, "text");
  if (text == nullptr) return std::nullopt;
  const std::string_view trimmed = trim_unicode_white_space(text->text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Shared by all decisions of one document. The blocks are in display order; the warnings may hold
// duplicates until build_dmn_blocks sorts them at the end.
struct DmnState {
  std::vector<DocumentBlock> blocks;
  std::vector<std::string> warnings;
  std::uint64_t tables = 0;
  std::uint64_t rules = 0;
  std::uint64_t cells = 0;
  std::uint64_t paragraph_bytes = 0;
};

Status push_dmn_paragraph(DmnState& state, std::string text) {
  // The size is added before the text is moved into its block. Headings and table cells do not
  // count towards this total.
  xml_kit::bump(state.paragraph_bytes, text.size());
  if (state.paragraph_bytes > kMaxParagraphBytes) {
    return ConvertError::limit("DMN rendered text exceeds " + std::to_string(kMaxParagraphBytes) + " bytes");
  }
  state.blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(text)}});
  return {};
}

// Both views, like the keys of the index, point into the parsed tree, so the index must not
// outlive it.
struct IdTarget {
  std::string_view local;
  std::string_view name;
};
using IdIndex = std::unordered_map<std::string_view, IdTarget>;

// Collects lines instead of pushing blocks, so that the caller can send them through the paragraph
// limit. Problems with a reference become warnings here and do not stop the conversion.
void read_requirements(const xml::XmlElement& decision, const IdIndex& ids, DmnState& state,
                       std::vector<std::string>& lines) {
  for (const xml::XmlElement* requirement : dmn_children(decision, "informationRequirement")) {
    for (const xml::XmlElement& child : requirement->children) {
      if (!same_namespace(child, *requirement)) continue;
      if (child.name != "requiredDecision" && child.name != "requiredInput") continue;
      const std::optional<std::string_view> href = xml::element_attr(child, "href");
      if (!href) {
        state.warnings.emplace_back("DMN information requirement without href was omitted");
      } else if (!href->starts_with('#')) {
        // The text does not name the reference, so many external ones end up as a single warning
        // once duplicates are removed.
        state.warnings.emplace_back("DMN external references are not fetched and were omitted");
      } else {
        const std::string_view id = href->substr(1);
        const auto found = ids.find(id);
        if (found == ids.end()) {
          state.warnings.push_back("DMN local reference #" + std::string(id) + " has no matching element");
        } else {
          // An element without a name is shown by its id. For example, "#income" pointing to an
          // inputData element named "Income" gives "Requires inputData: Income".
          const std::string_view name = found->second.name.empty() ? id : found->second.name;
          lines.push_back("Requires " + std::string(found->second.local) + ": " + std::string(name));
        }
      }
    }
    if (dmn_child(*requirement, "requiredKnowledge") != nullptr) {
      state.warnings.emplace_back("DMN requiredKnowledge references are not rendered");
    }
  }
}

// Checks the limits step by step, then pushes a paragraph with the hit policy followed by the
// table. No block is pushed until all rows have been built.
Status read_decision_table(const xml::XmlElement& table, const std::string& display, DmnState& state) {
  if (!table.children.empty()) {
    // Tested before counting, so table 10000 is accepted and the next one is refused.
    if (state.tables >= kMaxTables) {
      return ConvertError::limit("DMN input exceeds " + std::to_string(kMaxTables) + " decision tables");
    }
    ++state.tables;
  }
  // UNIQUE is the DMN default when hitPolicy is absent. An aggregation is appended, as in "COLLECT
  // / SUM".
  std::string policy(xml::element_attr(table, "hitPolicy").value_or("UNIQUE"));
  if (const std::optional<std::string_view> aggregation = xml::element_attr(table, "aggregation");
      aggregation && !aggregation->empty()) {
    policy += " / " + std::string(*aggregation);
  }
  std::vector<std::string> columns;
  std::size_t inputs = 0;
  std::size_t outputs = 0;
  for (const xml::XmlElement& child : table.children) {
    if (!same_namespace(child, table)) continue;
    if (child.name == "output") {
      // The number counts all outputs, labelled or not, so a fallback name tells the column's
      // place: outputs labelled "Rate" and then nothing give "Rate" and "Output 2".
      ++outputs;
      std::string_view label = xml::element_attr(child, "label").value_or("");
      if (label.empty()) label = xml::element_attr(child, "name").value_or("");
      columns.push_back(label.empty() ? "Output " + std::to_string(outputs) : std::string(label));
    } else if (child.name == "input") {
      ++inputs;
      std::string label(xml::element_attr(child, "label").value_or(""));
      if (label.empty()) {
        // An input without a label is named by the text of its expression, and by its number only
        // if that is empty too.
        if (const xml::XmlElement* expression = dmn_child(child, "inputExpression")) {
          label = dmn_child_text(*expression).value_or("");
        }
      }
      columns.push_back(label.empty() ? "Input " + std::to_string(inputs) : std::move(label));
    }
  }
  // This must come before the cell count below, which divides by the number of columns.
  if (columns.empty()) {
    return ConvertError::invalid("DMN decision table " + display + " has no input or output column");
  }
  if (columns.size() > kMaxColumns) {
    return ConvertError::limit("DMN decision table has " + std::to_string(columns.size()) + " columns; maximum is " +
                               std::to_string(kMaxColumns));
  }
  const std::vector<const xml::XmlElement*> rules = dmn_children(table, "rule");
  bool annotated = dmn_child(table, "annotation") != nullptr;
  // Stops at the first annotated rule, since one warning covers the whole table.
  for (std::size_t i = 0; !annotated && i < rules.size(); ++i) {
    annotated = dmn_child(*rules[i], "annotationEntry") != nullptr;
  }
  if (annotated) state.warnings.push_back("DMN rule annotations for decision " + display + " are omitted");
  // Rules and cells are charged before any row is built, so an oversized table fails without first
  // being copied.
  xml_kit::bump(state.rules, rules.size());
  if (state.rules > kMaxRules) {
    return ConvertError::limit("DMN input exceeds " + std::to_string(kMaxRules) + " decision rules");
  }
  // Cells are rules times columns, not the entries found, because each row is brought to the
  // column count: 3 rules under 4 columns make 12 cells even if one rule has only 2 entries. The
  // division keeps the product from wrapping round to a small number.
  std::uint64_t cells = rules.size() > UINT64_MAX / columns.size() ? UINT64_MAX : rules.size() * columns.size();
  xml_kit::bump(state.cells, cells);
  if (state.cells > kMaxCells) {
    return ConvertError::limit("DMN tables exceed " + std::to_string(kMaxCells) + " rendered cells");
  }
  std::vector<std::vector<std::string>> rows;
  rows.reserve(rules.size());
  for (const xml::XmlElement* rule : rules) {
    std::vector<std::string> row;
    for (const std::string_view kind : {std::string_view("inputEntry"), std::string_view("outputEntry")}) {
      for (const xml::XmlElement* entry : dmn_children(*rule, kind)) {
        // An entry without text still becomes an empty cell; leaving it out would shift the later
        // cells to the left.
        std::string text = dmn_child_text(*entry).value_or("");
        if (text.size() > kMaxEntryBytes) {
          return ConvertError::limit("DMN entry exceeds " + std::to_string(kMaxEntryBytes) + " bytes");
        }
        row.push_back(std::move(text));
      }
    }
    if (row.size() != columns.size()) {
      state.warnings.push_back("DMN decision table " + display + " has a rule with " + std::to_string(row.size()) +
                               " entries for " + std::to_string(columns.size()) +
                               " columns; missing cells are blank and extra entries are omitted");
      // With 3 columns, a rule with 2 entries gets one empty cell at the end, and a rule with 5
      // loses its last two.
      row.resize(columns.size());
    }
    rows.push_back(std::move(row));
  }
  LQ_TRY(push_dmn_paragraph(state, "Decision table \xE2\x80\x94 hit policy: " + policy +
                                       ". Expressions are shown as text; FEEL is not evaluated."));
  // Columns and rows are moved out here, so nothing after this line may use them.
  state.blocks.push_back(xml_kit::table_block(std::move(columns), std::move(rows)));
  return {};
}

}  // namespace

// The blocks of a DMN model: a section per decision with its requirement lines and its
// decision table or literal expression, and the sorted unique warnings.
Result<xml_kit::SummaryPages> build_dmn_blocks(const xml::XmlElement& root) {
  // The root is not checked here; build does that before it calls. All elements are gathered first
  // because a requirement may point to one that comes later in the document.
  std::vector<const xml::XmlElement*> all;
  xml::collect_xml_elements(root, all);
  IdIndex ids;
  std::vector<const xml::XmlElement*> decisions;
  for (const xml::XmlElement* element : all) {
    // Elements of other namespaces are not indexed, so an id on an extension element cannot clash
    // with a DMN one.
    if (!same_namespace(*element, root)) continue;
    if (const std::optional<std::string_view> id = xml::element_attr(*element, "id")) {
      const IdTarget target{element->name, xml::element_attr(*element, "name").value_or("")};
      // emplace leaves an existing key alone and reports it. A duplicate ends the conversion
      // because a reference to that id would be ambiguous.
      if (!ids.emplace(*id, target).second) {
        return ConvertError::invalid("DMN document contains duplicate id " + std::string(*id));
      }
    }
    if (element->name == "decision") decisions.push_back(element);
  }
  DmnState state;
  state.blocks.push_back(DocumentBlock{DocumentBlock::Heading{"DMN decision model", 1}});
  // A model that holds only other elements, such as input data, is well formed but has nothing to
  // show, hence unsupported and not invalid.
  if (decisions.empty()) {
    return ConvertError::unsupported("DMN document contains no supported decision or literal-expression content");
  }
  for (const xml::XmlElement* decision : decisions) {
    // The id stands in only when the name attribute is missing.
    std::optional<std::string_view> named = xml::element_attr(*decision, "name");
    if (!named) named = xml::element_attr(*decision, "id");
    const std::string display(named.value_or("Unnamed decision"));
    state.blocks.push_back(DocumentBlock{DocumentBlock::Heading{display, 2}});
    LQ_TRY(push_dmn_paragraph(state, "Decision: " + display));
    std::vector<std::string> lines;
    read_requirements(*decision, ids, state, lines);
    for (std::string& line : lines) LQ_TRY(push_dmn_paragraph(state, std::move(line)));
    // When a decision has both forms, the table is shown and the literal expression is left out.
    if (const xml::XmlElement* table = dmn_child(*decision, "decisionTable")) {
      LQ_TRY(read_decision_table(*table, display, state));
    } else if (const xml::XmlElement* literal = dmn_child(*decision, "literalExpression")) {
      LQ_TRY(push_dmn_paragraph(
          state, "Literal expression (displayed, not evaluated): " + dmn_child_text(*literal).value_or("")));
    } else {
      // The decision keeps its heading, name and requirement lines; only its logic is missing.
      state.warnings.push_back("DMN decision " + display + " has no supported decision table/literal expression");
    }
  }
  // std::unique removes only neighbours that are equal, so the sort must come first. It also makes
  // the order of the notices independent of where the problems occur.
  std::sort(state.warnings.begin(), state.warnings.end());
  state.warnings.erase(std::unique(state.warnings.begin(), state.warnings.end()), state.warnings.end());
  return xml_kit::SummaryPages{std::move(state.blocks), std::move(state.warnings)};
}

namespace {

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& options) {
  if (root.name != "definitions" || !is_dmn_namespace(root.namespace_uri)) {
    return ConvertError::unsupported("DMN input must have a recognized DMN definitions namespace");
  }
  LQ_ASSIGN_OR_RETURN(xml_kit::SummaryPages pages, build_dmn_blocks(root));
  // Tested after the blocks are built, so a fault in the model is reported in preference to a page
  // limit of zero.
  if (options.max_pages == 0) {
    return ConvertError::limit("DMN conversion requires at least one page; max_pages is zero");
  }
  return pages;
}

}  // namespace

// One entry serves both dmn_reader and convert_dmn, so their labels and limits cannot drift apart.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "dmn",
    .kind_label = "DMN decision model",
    .description = {},
    .input_label = "DMN input",
    .xml_label = "DMN",
    .input_cap = 33554432,
    .limits = {500000, 200000, 80, 16777216},
    .fixed_events = true,
    .build = build,
};

}  // namespace dmn_blocks

// The reader is a constant with static lifetime, so the reference stays valid for the whole run.
const xml_kit::XmlSummaryReader& dmn_reader() { return dmn_blocks::kReader; }

ConvertResult convert_dmn(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(dmn_blocks::kReader, input_path, options, sink);
}

}  // namespace lq
