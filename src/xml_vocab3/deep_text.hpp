// The deep texts of chosen elements (element_text_deep: the non-empty trimmed own texts of
// the subtree in document order, joined by single spaces), indexed in one walk of the tree.
// The pieces of the whole tree are kept once, in document order, as views into the tree, so
// the deep text of any element is a run of consecutive pieces. A cell or a number then reads
// only what it needs of that run: a reader that shows the deep texts of nested elements of
// the same name reads each text once, however deep the nesting, and holds no copy of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "xml/xml_tree.hpp"

namespace lq::xml_vocab3 {

class DeepTexts {
 public:
  // Indexes the deep texts of the wanted elements at or below `root`. The tree must outlive
  // this object.
  DeepTexts(const xml::XmlElement& root, const std::unordered_set<const xml::XmlElement*>& wanted);

  // The display text of a wanted element's deep text: "[URL omitted]" when one of its pieces
  // holds "://", else the text cut at the last character boundary at or before byte 512 with
  // "…" appended when longer. Empty for an element that was not wanted.
  std::string display(const xml::XmlElement& element) const;

  // The one piece of a deep text made of exactly one (a view into the tree), else nothing: a
  // text of more pieces holds a space, so it is never a number. Nested elements without text
  // of their own around that piece share the same view.
  std::optional<std::string_view> only_piece(const xml::XmlElement& element) const;

 private:
  using Run = std::pair<std::size_t, std::size_t>;  // pieces [first, last)
  Run run_of(const xml::XmlElement& element) const;

  std::vector<std::string_view> pieces_;
  std::vector<std::uint32_t> urls_before_;  // pieces holding "://" before each index
  std::unordered_map<const xml::XmlElement*, Run> runs_;
};

}  // namespace lq::xml_vocab3
