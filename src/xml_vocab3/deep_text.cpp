// Deep texts of chosen elements indexed in one walk (deep_text.hpp).
#include "xml_vocab3/deep_text.hpp"

#include <algorithm>

#include "base/text_utf8.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq::xml_vocab3 {
namespace {

// More than 512 bytes, so that the 512-byte cut of this many first bytes is the cut of the
// whole text.
constexpr std::size_t kPrefixBytes = 520;

}  // namespace

DeepTexts::DeepTexts(const xml::XmlElement& root, const std::unordered_set<const xml::XmlElement*>& wanted) {
  struct Frame {
    const xml::XmlElement* element;
    std::size_t next_child;
    std::size_t first_piece;
  };
  urls_before_.push_back(0);
  std::vector<Frame> stack;
  const auto enter = [&](const xml::XmlElement& e) {
    stack.push_back({&e, 0, pieces_.size()});
    const std::string_view own = trim_unicode_white_space(e.text);
    if (own.empty()) return;
    pieces_.push_back(own);
    urls_before_.push_back(urls_before_.back() + (contains(own, "://") ? 1 : 0));
  };
  enter(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next_child == top.element->children.size()) {
      if (wanted.count(top.element) != 0) runs_[top.element] = {top.first_piece, pieces_.size()};
      stack.pop_back();
      continue;
    }
    const xml::XmlElement& child = top.element->children[top.next_child++];
    // `top` is not used past this point: the push may move the frames.
    enter(child);
  }
}

DeepTexts::Run DeepTexts::run_of(const xml::XmlElement& element) const {
  const auto it = runs_.find(&element);
  return it == runs_.end() ? Run{0, 0} : it->second;
}

std::string DeepTexts::display(const xml::XmlElement& element) const {
  const auto [first, last] = run_of(element);
  if (urls_before_[last] != urls_before_[first]) return "[URL omitted]";
  std::string text;
  for (std::size_t i = first; i < last && text.size() < kPrefixBytes; ++i) {
    if (i > first) text.push_back(' ');
    text.append(pieces_[i].substr(0, kPrefixBytes - std::min(text.size(), kPrefixBytes)));
  }
  return truncate_text_512(text);
}

std::optional<std::string_view> DeepTexts::only_piece(const xml::XmlElement& element) const {
  const auto [first, last] = run_of(element);
  if (last - first != 1) return std::nullopt;
  return pieces_[first];
}

}  // namespace lq::xml_vocab3
