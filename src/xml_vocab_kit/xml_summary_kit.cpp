// The summary kit of the XML vocabulary readers (xml_summary_kit.hpp).
#include "xml_vocab_kit/xml_summary_kit.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "xml/xml_names.hpp"

namespace lq::xml_kit {

Status SummaryRows::check_room() const {
  // The test comes before the append: with a cap of 3, the third row is stored and the fourth push
  // fails, leaving the three rows in place.
  if (rows_.size() >= cap_) {
    return ConvertError::limit(label_ + " rows exceed " + std::to_string(cap_));
  }
  return {};
}

Status SummaryRows::push(std::string_view kind, std::string_view value, std::string_view detail) {
  LQ_TRY(check_room());
  // The kind is stored whole here, whatever its length; push_cut_kind cuts it like the other two
  // cells.
  rows_.push_back({std::string(kind), truncate_text_512(value), truncate_text_512(detail)});
  return {};
}

Status SummaryRows::push_cut_kind(std::string_view kind, std::string_view value, std::string_view detail) {
  LQ_TRY(check_room());
  rows_.push_back({truncate_text_512(kind), truncate_text_512(value), truncate_text_512(detail)});
  return {};
}

std::vector<const XmlElement*> find_named_descendants(const XmlElement& element, std::string_view name) {
  std::vector<const XmlElement*> all;
  xml::collect_xml_elements(element, all);
  std::vector<const XmlElement*> out;
  // Index 0 is the element itself, which is not its own descendant, so the search starts at 1.
  for (std::size_t i = 1; i < all.size(); ++i) {
    if (equals_ascii_ci(all[i]->name, name)) out.push_back(all[i]);
  }
  return out;
}

std::optional<std::string_view> attr_local_ci(const XmlElement& element, std::string_view name) {
  return attr_local_ci(element.attributes, name);
}

// Prefixes are ignored and case is folded, so "xml:lang" and "LANG" both answer to "lang"; when
// several attributes match, the first in the map's iteration order wins. The returned view points
// into the map and must not outlive it.
std::optional<std::string_view> attr_local_ci(const xml::XmlAttributeMap& attributes, std::string_view name) {
  for (const auto& [key, value] : attributes) {
    if (equals_ascii_ci(xml::local_name(key), name)) return std::string_view(value);
  }
  return std::nullopt;
}

const XmlElement* first_child(const XmlElement& element, std::string_view name) {
  for (const XmlElement& child : element.children) {
    // Element names must match byte for byte here, unlike the case-folded match in
    // find_named_descendants.
    if (child.name == name) return &child;
  }
  return nullptr;
}

std::string child_text_512(const XmlElement& element, std::string_view name) {
  const XmlElement* child = first_child(element, name);
  if (child == nullptr) return {};
  // Trimming comes first, so leading white space does not use up part of the 512 bytes. A blank
  // child and a missing one both give an empty string.
  return truncate_text_512(trim_unicode_white_space(child->text));
}

std::string truncate_field_512(std::string_view text) {
  // Only a truly empty text becomes the dash; white space alone is kept as it is.
  if (text.empty()) return "-";
  return truncate_text_512(text);
}

std::vector<std::string> first_sorted_texts(const std::set<std::string>& texts, std::size_t n) {
  std::vector<std::string> out;
  out.reserve(std::min(n, texts.size()));
  // The set iterates in byte order, so the result holds the n smallest texts and is the same on
  // every run.
  for (const std::string& text : texts) {
    if (out.size() >= n) break;
    out.push_back(text);
  }
  return out;
}

std::string join_texts(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
  return out;
}

std::string summarize_list(const std::set<std::string>& texts) {
  if (texts.empty()) return "none";
  std::vector<std::string> items = first_sorted_texts(texts, 16);
  // With 20 texts the list shows 16 and ends in "+4 more"; with exactly 16 there is no suffix.
  if (texts.size() > 16) items.push_back("+" + std::to_string(texts.size() - 16) + " more");
  return join_texts(items, ", ");
}

std::vector<std::string> format_map_entries(const std::map<std::string, std::uint64_t>& counts) {
  std::vector<std::string> out;
  out.reserve(counts.size());
  for (const auto& [key, count] : counts) out.push_back(key + "=" + std::to_string(count));
  return out;
}

// The pairs are views into the element's attributes, so the element must stay alive and unchanged
// while they are used.
std::vector<std::pair<std::string_view, std::string_view>> attribute_pairs(const XmlElement& element) {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  out.reserve(element.attributes.size());
  for (const auto& [key, value] : element.attributes) out.emplace_back(key, value);
  return out;
}

// The root itself is examined too, unlike in find_named_descendants. Tags already in the set from
// earlier calls count toward the limit, and a failure leaves the ones gathered so far in it.
Status collect_language_tags(const XmlElement& root, std::initializer_list<std::string_view> elements,
                             std::set<std::string>& tags, std::string_view label) {
  constexpr std::size_t kMaxTags = 10000;
  std::vector<const XmlElement*> all;
  xml::collect_xml_elements(root, all);
  for (const XmlElement* element : all) {
    bool wanted = false;
    for (const std::string_view name : elements) wanted = wanted || equals_ascii_ci(element->name, name);
    if (!wanted) continue;
    const std::optional<std::string_view> lang = attr_local_ci(*element, "lang");
    if (!lang || lang->empty()) continue;
    // The cut comes before the lookup, so tags that differ only past the cut count as one.
    std::string tag = truncate_text_512(*lang);
    // A tag already present passes even when the set is full; only the 10001st distinct tag fails.
    if (tags.size() >= kMaxTags && !tags.contains(tag)) {
      return ConvertError::limit(std::string(label) + " language tags exceed 10000");
    }
    tags.insert(std::move(tag));
  }
  return {};
}

std::string count_text(const XmlElement& element, std::string_view name) {
  return std::to_string(count_named_descendants(element, name));
}

std::string count_sum_text(const XmlElement& element, std::initializer_list<std::string_view> names) {
  std::uint64_t total = 0;
  for (const std::string_view name : names) bump(total, count_named_descendants(element, name));
  return std::to_string(total);
}

// The name is tested before the namespace, so a root wrong in both reports name_message. The name
// ignores ASCII case while the namespace must match exactly; without a value in ns it is not
// tested.
Status check_root(const XmlElement& root, std::string_view local, std::string_view name_message,
                  std::optional<std::string_view> ns, std::string_view ns_message) {
  if (!equals_ascii_ci(root.name, local)) return ConvertError::invalid(std::string(name_message));
  if (ns && root.namespace_uri != *ns) return ConvertError::invalid(std::string(ns_message));
  return {};
}

bool holds_url(std::string_view text) { return text.find("://") != std::string_view::npos; }

DocumentBlock table_block(std::vector<std::string> header, std::vector<std::vector<std::string>> rows) {
  Table table;
  // The alignments take their count from the header, so this must run before the header is moved
  // away.
  table.alignments.assign(header.size(), ColumnAlignment::Left);
  table.header = std::move(header);
  table.rows = std::move(rows);
  return DocumentBlock{DocumentBlock::Table{std::move(table), true}};
}

std::vector<DocumentBlock> summary_document(std::string_view kind_label, std::string_view paragraph,
                                            SummaryRows&& rows) {
  // The three column names match the three cells that SummaryRows stores per row.
  return summary_document(std::string(kind_label), std::string(paragraph), {"Kind", "Value", "Detail"}, rows.take());
}

std::vector<DocumentBlock> summary_document(std::string heading, std::string paragraph, std::vector<std::string> header,
                                            std::vector<std::vector<std::string>> rows) {
  std::vector<DocumentBlock> blocks;
  blocks.reserve(3);
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{std::move(heading), 1}});
  blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(paragraph)}});
  blocks.push_back(table_block(std::move(header), std::move(rows)));
  return blocks;
}

xml::XmlLimits effective_limits(const XmlSummaryReader& reader, const ConvertOptions& options) {
  xml::XmlLimits limits = reader.limits;
  // The option can only lower the reader's limit: a limit of 100 with an option of 50 gives 50,
  // while an option of 500 leaves 100. A reader with fixed_events keeps its own limit whatever the
  // option says.
  if (!reader.fixed_events) limits.max_events = std::min(limits.max_events, options.max_xml_events);
  return limits;
}

FormatNotice notice_wrapper(const XmlSummaryReader& reader, PageSink& sink, const std::vector<std::string>& notices) {
  std::optional<std::string> description;
  if (!reader.description.empty()) description = std::string(reader.description);
  return FormatNotice(sink, std::string(reader.format_id), std::string(reader.kind_label), LabelRule::WhenTitleEmpty,
                      std::move(description), notices);
}

ConvertResult render_summary(const XmlSummaryReader& reader, SummaryPages&& pages, const ConvertOptions& options,
                             PageSink& sink) {
  FormatNotice notice = notice_wrapper(reader, sink, pages.notices);
  LQ_TRY(render_document_blocks(std::move(pages.blocks), notice, options));
  // The notices are moved out only after rendering, because the wrapper above was built over them.
  // If rendering fails, the error is returned in their place.
  return std::move(pages.notices);
}

ConvertResult convert_xml_summary_bytes(const XmlSummaryReader& reader, std::string_view bytes,
                                        const ConvertOptions& options, PageSink& sink) {
  // The reader's cap is a default that max_input_bytes raises.
  const std::uint64_t cap = input_cap(reader.input_cap, options);
  if (bytes.size() > cap) return ConvertError::limit(input_cap_message(reader.input_label, cap));
  // The pre-scan sees the raw bytes after the size test and before parsing, so its error ends the
  // conversion before a tree is built.
  if (reader.pre_scan != nullptr) LQ_TRY(reader.pre_scan(bytes));
  std::vector<std::string> tree_notices;
  // The reader is const, so its options are copied to attach the local notice list.
  xml::XmlTreeOptions tree_options = reader.tree_options;
  tree_options.notices = &tree_notices;
  // The tree goes once the pages' blocks are built, before they are laid out and written.
  const auto build = [&]() -> Result<SummaryPages> {
    LQ_ASSIGN_OR_RETURN(const XmlElement root,
                        xml::parse_xml_tree(bytes, effective_limits(reader, options), reader.xml_label, tree_options));
    // The root is destroyed when this lambda returns, so the pages must own their text and hold no
    // views or pointers into the tree.
    return reader.build(root, options);
  };
  LQ_ASSIGN_OR_RETURN(SummaryPages pages, build());
  // Parser notices follow the reader's own.
  for (std::string& notice : tree_notices) pages.notices.push_back(std::move(notice));
  return render_summary(reader, std::move(pages), options, sink);
}

ConvertResult convert_xml_summary(const XmlSummaryReader& reader, const Path& input_path, const ConvertOptions& options,
                                  PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_under_option(input_path, options, reader.input_cap, reader.input_label));
  // The view borrows from bytes, which stays alive until the conversion returns.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return convert_xml_summary_bytes(reader, text, options, sink);
}

// An optional "+" and ASCII digits fitting 64 bits; anything else reads as 0.
std::uint64_t read_count(std::optional<std::string_view> value) {
  if (!value) return 0;
  std::string_view text = *value;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // A lone "+" ends here as 0. White space is not trimmed, so " 5" also reads as 0.
  if (text.empty()) return 0;
  std::uint64_t out = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The test runs before the multiplication, which could otherwise wrap. With out at
    // 1844674407370955161, a digit of 5 gives exactly UINT64_MAX and passes, while 6 returns 0;
    // too large a number is not saturated.
    if (out > (UINT64_MAX - digit) / 10) return 0;
    out = out * 10 + digit;
  }
  return out;
}

}  // namespace lq::xml_kit
