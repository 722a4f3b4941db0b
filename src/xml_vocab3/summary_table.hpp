// Helpers the summary readers of this folder share: a bounded row list of any width whose
// cells are cut by column, and the redacted display text of a named child.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "xml/xml_tree.hpp"

namespace lq::xml_vocab3 {

// Rows of a fixed width. The test against the cap comes before anything is appended, so a
// full list keeps its rows and refuses the next one with LimitExceeded "{message}". Cells
// whose bit is set in `cut_mask` (bit 0 for the first column) are cut to 512 bytes; the
// others are stored as given.
class WideRows {
 public:
  WideRows(std::string message, std::size_t cap, unsigned cut_mask)
      : message_(std::move(message)), cap_(cap), cut_mask_(cut_mask) {}

  Status push(std::vector<std::string> cells);
  std::size_t size() const { return rows_.size(); }
  std::vector<std::vector<std::string>> take() { return std::move(rows_); }

 private:
  std::string message_;
  std::size_t cap_;
  unsigned cut_mask_;
  std::vector<std::vector<std::string>> rows_;
};

// The own text of the first direct child whose local name equals `name` byte for byte,
// trimmed of Unicode white space: "[URL omitted]" when it holds "://", else cut to 512
// bytes; empty when there is no such child.
std::string child_text_redacted(const xml::XmlElement& element, std::string_view name);

// The same rule over a text already in hand.
std::string redacted_text(std::string_view text);

// The saturating sum of count_named_descendants over the names.
std::uint64_t count_sum(const xml::XmlElement& root, std::initializer_list<std::string_view> names);

// The value of the attribute of local name `name` (ASCII case folded), cut to 512 bytes;
// the dash when it is absent or empty.
std::string attr_local_or_dash(const xml::XmlElement& element, std::string_view name);

// The direct children whose local name equals `name` byte for byte.
std::vector<const xml::XmlElement*> named_children(const xml::XmlElement& element, std::string_view name);

}  // namespace lq::xml_vocab3
