// The "reqif" format: its content sniffer and its converter entry. A ReqIF exchange document
// becomes a title, its exchange version, one heading per specification, a table of the
// requirements in hierarchy order (level, identifier, name, type), the requirements' details
// (descriptions and attribute values) and a table of the relations. References are matched
// only within the file; nothing is fetched and XHTML content is shown as plain text.
#include "xml_vocab2/xml_vocab2.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml_vocab2/reqif_read.hpp"
#include "xml_vocab2/vocab_notices.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

// Used by both the sniffer and build, so the two agree on which namespace is accepted. The
// comparison is exact.
constexpr std::string_view kReqifNs = "http://www.omg.org/spec/ReqIF/20110401/reqif.xsd";

}  // namespace

// The name alone isn't enough: the prefix must also resolve to the ReqIF namespace. Testing
// `first` at the start guards the accesses after it when no element was found.
bool sniff_reqif(std::span<const std::uint8_t> head) {
  const std::optional<vocab_sniff::FirstElement> first =
      vocab_sniff::first_element(head, {.resolve_namespaces = true, .doctype_ends = false});
  return first && first->name == "REQ-IF" && first->state == xml::XmlNsState::Bound && first->uri == kReqifNs;
}

namespace reqif {
namespace {

using xml::XmlElement;
using xml_vocab_notices::reqif_value_text;

constexpr std::string_view kDefaultTitle = "ReqIF requirements";
// U+2014 with a space on each side.
constexpr std::string_view kDash = " \xE2\x80\x94 ";

// The running total of the text placed in the document.
class TextBudget {
 public:
  explicit TextBudget(std::uint64_t start) : total_(start) {}

  // Stops at UINT64_MAX instead of wrapping, because a wrapped total would look small and pass the
  // bound. A total of exactly kMaxRenderedText is accepted and one byte more fails. The total
  // keeps its raised value after a failure, so later calls fail as well.
  Status add(std::uint64_t bytes) {
    total_ = total_ > UINT64_MAX - bytes ? UINT64_MAX : total_ + bytes;
    if (total_ > kMaxRenderedText) {
      return ConvertError::limit("ReqIF rendered text exceeds " + std::to_string(kMaxRenderedText) + " bytes");
    }
    return {};
  }
  std::uint64_t total() const { return total_; }

 private:
  std::uint64_t total_;
};

// Charges the budget before storing, so a paragraph that breaks the bound never reaches the
// blocks.
Status push_reqif_paragraph(std::vector<DocumentBlock>& blocks, TextBudget& budget, std::string text) {
  LQ_TRY(budget.add(text.size()));
  blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(text)}});
  return {};
}

void push_heading(std::vector<DocumentBlock>& blocks, std::string text, std::uint8_t level) {
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{std::move(text), level}});
}

struct ReqifDocument {
  std::vector<DocumentBlock> blocks;
  std::vector<std::string> warnings;
};

// Works in a fixed order: title and version, definitions, objects, relations, hierarchy walk, then
// tables. Definitions come before objects and relations, which resolve names through them, and
// objects come before the walk, which looks them up.
Result<ReqifDocument> build_reqif_document(const XmlElement& root) {
  // Holds pointers into the tree under `root`, so the tree must stay alive and unchanged while the
  // reading passes run.
  std::vector<const XmlElement*> elements;
  xml::collect_xml_elements(root, elements);
  ReqifDocument document;
  std::vector<DocumentBlock>& blocks = document.blocks;
  std::vector<std::string>& warnings = document.warnings;

  std::string title;
  if (const XmlElement* element = find_named_element(root, "TITLE")) title = reqif_value_text(*element);
  if (title.empty()) title = std::string(kDefaultTitle);
  // The size has to be taken before the title is moved into the heading on the next line.
  TextBudget budget(title.size());
  push_heading(blocks, std::move(title), 1);
  if (const XmlElement* element = find_named_element(root, "REQ-IF-VERSION")) {
    const std::string version = reqif_value_text(*element);
    if (!version.empty()) LQ_TRY(push_reqif_paragraph(blocks, budget, "ReqIF exchange version: " + version));
  }

  // The root's namespace is the filter for the passes below, so elements of other namespaces with
  // the same local names are left out.
  const std::optional<std::string>& ns = root.namespace_uri;
  const ReqifDefinitions definitions = read_reqif_definitions(elements, ns);
  LQ_ASSIGN_OR_RETURN(const ReqifObjects objects,
                      read_reqif_objects(elements, ns, definitions, warnings, budget.total()));
  LQ_ASSIGN_OR_RETURN(const std::vector<ReqifRelation> relations, read_reqif_relations(elements, ns, definitions));

  // One listing serves all specifications. A requirement used in two of them gets a single row, at
  // the place and level where the walk first met it.
  ReqifListing listing;
  if (const XmlElement* specifications = find_named_element(root, "SPECIFICATIONS")) {
    for (const XmlElement& specification : specifications->children) {
      if (specification.name != "SPECIFICATION") continue;
      std::optional<std::string_view> heading = xml::element_attr(specification, "LONG-NAME");
      if (!heading) heading = xml::element_attr(specification, "NAME");
      // Headings are added during the walk but rows are only collected, so all specification
      // headings stand before the one requirement table.
      push_heading(blocks, std::string(heading.value_or("Specification")), 2);
      for (const XmlElement& child : specification.children) {
        if (child.name != "CHILDREN") continue;
        walk_reqif_hierarchy(child, 0, objects, listing, warnings);
        // Only the first CHILDREN element of a specification is walked.
        break;
      }
    }
  }
  // Objects that no hierarchy reaches follow at level 0, in the order they first appear.
  for (const ReqifObject& object : objects.list) {
    // Needs the finished walk of every specification, since only then does `placed` hold all the
    // identifiers that were reached.
    if (!listing.placed.contains(object.identifier)) listing.entries.push_back({0, object.identifier});
  }

  std::vector<std::vector<std::string>> rows;
  rows.reserve(listing.entries.size());
  std::vector<std::string> details;
  for (const ReqifEntry& entry : listing.entries) {
    // The lookup can't come back null: an entry's identifier was either found in `objects` by the
    // walk or taken from its list.
    const ReqifObject& object = *objects.find(entry.identifier);
    std::string attributes = reqif_attribute_text(object);
    LQ_TRY(budget.add(object.identifier.size()));
    LQ_TRY(budget.add(attributes.size()));
    LQ_TRY(budget.add(object.name.size()));
    LQ_TRY(budget.add(object.type_name.size()));
    LQ_TRY(budget.add(object.description.size()));
    rows.push_back({std::to_string(entry.level), object.identifier, object.name, object.type_name});
    if (!object.description.empty()) {
      details.push_back(object.identifier + std::string(kDash) + object.name + ": " + object.description);
    } else if (!object.name.empty()) {
      details.push_back(object.identifier + std::string(kDash) + object.name);
    }
    // Attributes get a paragraph of their own, whichever form the line above took. The text is
    // moved here, so its size had to be charged earlier.
    if (!attributes.empty()) details.push_back(object.identifier + " attributes: " + std::move(attributes));
  }
  if (!rows.empty()) {
    blocks.push_back(xml_kit::table_block({"Lv", "Identifier", "Requirement", "Type"}, std::move(rows)));
    push_heading(blocks, "Requirement details", 2);
    for (std::string& detail : details) LQ_TRY(push_reqif_paragraph(blocks, budget, std::move(detail)));
  }

  if (!relations.empty()) {
    push_heading(blocks, "Relations", 2);
    std::vector<std::vector<std::string>> relation_rows;
    relation_rows.reserve(relations.size());
    for (const ReqifRelation& relation : relations) {
      relation_rows.push_back({relation.identifier, relation.type_name, relation.source, relation.target});
    }
    blocks.push_back(xml_kit::table_block({"Identifier", "Type", "Source", "Target"}, std::move(relation_rows)));
  } else if (objects.size() == 0) {
    return ConvertError::unsupported("ReqIF document contains no SPEC-OBJECT or SPEC-RELATION content");
  }

  // std::unique removes only neighbouring duplicates, so the sort must come first. A warning
  // raised once per XHTML value shrinks to one line, and the warnings end up in byte order, not
  // document order.
  std::sort(warnings.begin(), warnings.end());
  warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
  return document;
}

// A root without a namespace fails here too, as an empty optional never equals kReqifNs.
Result<xml_kit::SummaryPages> build(const XmlElement& root, const ConvertOptions& options) {
  if (root.name != "REQ-IF" || root.namespace_uri != kReqifNs) {
    return ConvertError::unsupported("ReqIF input must have the OMG ReqIF 1.0.1/1.2 namespace");
  }
  LQ_ASSIGN_OR_RETURN(ReqifDocument document, build_reqif_document(root));
  // Tested after the document is built, so an error in the content is reported ahead of a zero
  // page count.
  if (options.max_pages == 0) {
    return ConvertError::limit("ReqIF conversion requires at least one page; max_pages is zero");
  }
  return xml_kit::SummaryPages{std::move(document.blocks), std::move(document.warnings)};
}

}  // namespace

// The limits are fixed: a requirements exchange may hold far more events than a default
// budget for small vocabularies allows, and its own object and text limits bound the rest.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "reqif",
    .kind_label = kDefaultTitle,
    .description = {},
    .input_label = "ReqIF input",
    .xml_label = "ReqIF",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 96, 67108864},
    .fixed_events = true,
    .build = build,
};

}  // namespace reqif

const xml_kit::XmlSummaryReader& reqif_reader() { return reqif::kReader; }

ConvertResult convert_reqif(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(reqif::kReader, input_path, options, sink);
}

}  // namespace lq
