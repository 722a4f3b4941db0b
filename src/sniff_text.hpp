// Small text views of a file head shared by the content sniffers. Sniffers are pure
// questions on at most 4096 bytes; none of these functions fails.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ascii.hpp"

namespace lq {

using HeadBytes = std::span<const std::uint8_t>;

inline std::string_view head_view(HeadBytes head) {
  return {reinterpret_cast<const char*>(head.data()), head.size()};
}

// The head decoded as UTF-8 with each ill-formed sequence replaced by U+FFFD.
std::string head_text(HeadBytes head);

// The text after any number of leading U+FEFF characters and then leading Unicode white
// space.
std::string_view skip_bom_and_white_space(std::string_view text);

// Whether the text, after its byte-order marks and leading white space, begins with '<':
// markup (XML, HTML, SVG). The sniffers of languages whose files never begin that way use it
// to leave markup alone, since their keyword tests also match words of ordinary markup
// (an SVG transform="translate(…)", an HTML <body> line).
inline bool begins_like_markup(std::string_view text) { return skip_bom_and_white_space(text).starts_with('<'); }

// The text after leading ASCII white space (tab, line feed, vertical tab, form feed,
// carriage return, space).
std::string_view skip_ascii_white_space(std::string_view text);

inline bool contains(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}

}  // namespace lq
