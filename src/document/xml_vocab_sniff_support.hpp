// Small pieces shared by the XML vocabulary sniffers: the folded head text, the root test
// over head bytes, the first element of a head as the pull parser reads it, and the line
// walk of the text-based sniffers. All of them are pure and never fail.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "sniff_text.hpp"
#include "xml/xml_names.hpp"

namespace lq::vocab_sniff {

// The head decoded as UTF-8 (ill-formed sequences replaced by U+FFFD) with ASCII A-Z
// folded to a-z.
std::string folded_head(HeadBytes head);

// Whether the first element of the head has the local name `local` (byte for byte) and,
// when `ns` is given, that namespace name.
bool root_is(HeadBytes head, std::string_view local, std::optional<std::string_view> ns = std::nullopt);

// Whether `text` contains at least one of the needles.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles);

// The first start or empty-element tag of a head: its name as written and, when the head
// was read with namespace resolution, how that name resolves.
struct FirstElement {
  std::string name;
  xml::XmlNsState state = xml::XmlNsState::Unbound;
  std::string uri;
};

struct FirstElementOptions {
  bool resolve_namespaces = false;
  // A document type declaration before the first element ends the search with nothing.
  bool doctype_ends = false;
};

// Reads events from the start of the head up to its first start or empty-element tag.
// Nothing when the head ends first or the reader reports an error.
std::optional<FirstElement> first_element(HeadBytes head, FirstElementOptions options);

// The text after its leading Unicode white space (an ill-formed byte stops the skip).
std::string_view skip_leading_unicode_white_space(std::string_view text);

// Calls fn(line) for the lines of `text` split at line feeds, a carriage return right
// before a line feed removed and no line made of the empty piece after a final line feed;
// at most `max_lines` lines (0: no limit). Stops early when fn returns true and then
// answers true.
template <class Fn>
bool any_line(std::string_view text, std::size_t max_lines, Fn&& fn) {
  std::size_t start = 0;
  std::size_t count = 0;
  while (start < text.size()) {
    if (max_lines != 0 && count == max_lines) return false;
    const std::size_t lf = text.find('\n', start);
    std::string_view line =
        text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    ++count;
    if (fn(line)) return true;
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return false;
}

}  // namespace lq::vocab_sniff
