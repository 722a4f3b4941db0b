// The summary kit of the XML vocabulary readers: what every reader of a published XML
// vocabulary shares. A reader reads its file whole under a byte cap, builds the bounded XML
// tree, checks the root, counts and extracts a few facts and hands a heading, a paragraph and
// a table (as a rule of "Kind", "Value", "Detail" rows) to the block-document renderer
// through a notice wrapper that stamps its format id, kind label, description and notices.
//
// A reader is described by one XmlSummaryReader record; convert_xml_summary runs the entry's
// steps around the record's build function, and convert_xml_summary_bytes runs the same
// steps over bytes held in memory (the fuzz target enters there). The tree walks are those
// of the tree itself (explicit stacks), and every text that reaches a cell is cut to 512
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "blocks_html/document_blocks.hpp"
#include "core/converter.hpp"
#include "core/error.hpp"
#include "core/options.hpp"
#include "core/page_sink.hpp"
#include "summary_kit/summary_helpers.hpp"
#include "xml/xml_tree.hpp"

namespace lq::xml_kit {

using xml::count_named_descendants;
using xml::XmlElement;

// The two budget sets most readers parse under (the event figure is a cap that
// max_xml_events may lower).
inline constexpr xml::XmlLimits kLargeTreeLimits{1000000, 500000, 128, 33554432};
inline constexpr xml::XmlLimits kSmallTreeLimits{500000, 300000, 96, 16777216};

// The text of a missing value in a cell.
inline constexpr std::string_view kDash = "\xE2\x80\x94";

// Adds one to a counter that stops at the largest value instead of wrapping.
// A count attribute: an optional "+" and ASCII digits fitting 64 bits; anything else, and an
// absent attribute, reads as 0.
std::uint64_t read_count(std::optional<std::string_view> value);

inline void bump(std::uint64_t& counter, std::uint64_t by = 1) {
  counter = counter > UINT64_MAX - by ? UINT64_MAX : counter + by;
}

// The bounded row list of one reader: rows of three texts (kind, value, detail). The test
// against the cap comes before anything is appended, so a full list keeps its rows and
// refuses the next one with LimitExceeded "{label} rows exceed {cap}".
class SummaryRows {
 public:
  SummaryRows(std::string_view label, std::size_t cap) : label_(label), cap_(cap) {}

  // Kind stored as given; value and detail cut to 512 bytes.
  Status push(std::string_view kind, std::string_view value, std::string_view detail);
  // The same with the kind cut to 512 bytes as well.
  Status push_cut_kind(std::string_view kind, std::string_view value, std::string_view detail);
  std::size_t size() const { return rows_.size(); }
  const std::vector<std::vector<std::string>>& rows() const { return rows_; }
  std::vector<std::vector<std::string>> take() { return std::move(rows_); }

 private:
  Status check_room() const;
  std::string label_;
  std::size_t cap_;
  std::vector<std::vector<std::string>> rows_;
};

// The descendants (the element itself never) whose local name equals `name` under ASCII
// case folding, in pre-order. Its length equals count_named_descendants for the same name.
std::vector<const XmlElement*> find_named_descendants(const XmlElement& element, std::string_view name);

// The value of an attribute whose key, after its last ':', equals `name` under ASCII case
// folding; nothing when none does. Of two keys sharing a local part either may answer.
std::optional<std::string_view> attr_local_ci(const XmlElement& element, std::string_view name);
std::optional<std::string_view> attr_local_ci(const xml::XmlAttributeMap& attributes, std::string_view name);

// The own text of the first child whose local name is `name` (byte for byte), trimmed of
// Unicode white space and cut to 512 bytes; empty when there is no such child.
std::string child_text_512(const XmlElement& element, std::string_view name);

// The first child whose local name is `name` (byte for byte), or none.
const XmlElement* first_child(const XmlElement& element, std::string_view name);

using lq::truncate_text_512;
// As truncate_text_512, but an empty text becomes "-".
std::string truncate_field_512(std::string_view text);

// "none" for an empty set; else the first 16 texts joined by ", ", followed by "+{n} more"
// when texts were left out.
std::string summarize_list(const std::set<std::string>& texts);

// "{key}={count}" per entry in ascending key order.
std::vector<std::string> format_map_entries(const std::map<std::string, std::uint64_t>& counts);

// Every attribute as a borrowed (name, value) pair in the map's own order; callers sort.
std::vector<std::pair<std::string_view, std::string_view>> attribute_pairs(const XmlElement& element);

// The first n texts of a sorted set, in ascending byte order.
std::vector<std::string> first_sorted_texts(const std::set<std::string>& texts, std::size_t n);

// Adds the language tags of the subtree to `tags`: the attribute of local name "lang" (any
// prefix, "xml:lang" included; ASCII case folded) of every element whose local name is one
// of `elements` (ASCII case folded), cut to 512 bytes; empty values are skipped. A new tag
// beyond 10000 fails with LimitExceeded "{label} language tags exceed 10000".
Status collect_language_tags(const XmlElement& root, std::initializer_list<std::string_view> elements,
                             std::set<std::string>& tags, std::string_view label);

// count_named_descendants as decimal text.
std::string count_text(const XmlElement& element, std::string_view name);
// The saturating sum of count_named_descendants over the names, as decimal text.
std::string count_sum_text(const XmlElement& element, std::initializer_list<std::string_view> names);

// The usual root test: the root's local name equals `local` under ASCII case folding (else
// InvalidInput `name_message`) and, when `ns` is given, its namespace equals `ns` byte for
// byte (else InvalidInput `ns_message`).
Status check_root(const XmlElement& root, std::string_view local, std::string_view name_message,
                  std::optional<std::string_view> ns = std::nullopt, std::string_view ns_message = {});

// Texts joined by `separator`.
std::string join_texts(const std::vector<std::string>& texts, std::string_view separator);

// Whether the text holds "://"; shown values that do are replaced by a fixed marker.
bool holds_url(std::string_view text);

// A table block of the given header whose columns are all left-aligned. Its cells wrap, so
// that a long name or detail is shown whole (up to its 512-byte cut) instead of clipped.
DocumentBlock table_block(std::vector<std::string> header, std::vector<std::vector<std::string>> rows);

// The usual summary document: a level-1 heading, one paragraph and the "Kind", "Value",
// "Detail" table of the rows.
std::vector<DocumentBlock> summary_document(std::string_view kind_label, std::string_view paragraph,
                                            SummaryRows&& rows);
// The same three blocks with a table of the reader's own columns.
std::vector<DocumentBlock> summary_document(std::string heading, std::string paragraph, std::vector<std::string> header,
                                            std::vector<std::vector<std::string>> rows);

// What a reader's build step hands back: its blocks and its notice texts in order.
struct SummaryPages {
  std::vector<DocumentBlock> blocks;
  std::vector<std::string> notices;
};

// The constants of one reader and its build step.
struct XmlSummaryReader {
  std::string_view format_id;    // "opensearch"
  std::string_view kind_label;   // "OpenSearch description"
  std::string_view description;  // the page description sentence; empty for none
  std::string_view input_label;  // "OpenSearch input"
  std::string_view xml_label;    // "OpenSearch"
  std::uint64_t input_cap = 0;
  // The event figure is a cap that max_xml_events lowers unless fixed_events holds.
  xml::XmlLimits limits;
  bool fixed_events = false;
  // Tree rules beyond the default (a reader of a vocabulary whose writers emit an external
  // document type declaration passes it over).
  xml::XmlTreeOptions tree_options{};
  // Runs over the raw bytes before parsing (a line scan); may be none.
  Status (*pre_scan)(std::string_view bytes) = nullptr;
  // Checks the root, counts and builds the document.
  Result<SummaryPages> (*build)(const XmlElement& root, const ConvertOptions& options) = nullptr;
};

// The reader's limits with its event budget lowered to max_xml_events where it may be.
xml::XmlLimits effective_limits(const XmlSummaryReader& reader, const ConvertOptions& options);

// The reader's notice wrapper around `sink`: every page leaves with the reader's format id,
// its kind label when the page has no title, its description (when it has one) and each
// notice once.
FormatNotice notice_wrapper(const XmlSummaryReader& reader, PageSink& sink, const std::vector<std::string>& notices);

// Renders the blocks through the reader's notice wrapper and returns the notices as the
// converter's warnings.
ConvertResult render_summary(const XmlSummaryReader& reader, SummaryPages&& pages, const ConvertOptions& options,
                             PageSink& sink);

// The whole entry: bounded read, pre-scan, tree, build, render.
ConvertResult convert_xml_summary(const XmlSummaryReader& reader, const Path& input_path, const ConvertOptions& options,
                                  PageSink& sink);
// The same entry over bytes held in memory (the input cap still applies).
ConvertResult convert_xml_summary_bytes(const XmlSummaryReader& reader, std::string_view bytes,
                                        const ConvertOptions& options, PageSink& sink);

}  // namespace lq::xml_kit
