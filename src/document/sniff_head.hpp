// Views of a file head shared by the content sniffers of the JSON, YAML and text formats:
// the lossy decoded head with the start after its byte-order marks and white space, and the
// walk over the head's lines. Pure; nothing here fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sniff_text.hpp"

namespace lq {

// The head decoded as UTF-8 (ill-formed sequences become U+FFFD) and the offset of its
// first character after every leading U+FEFF and then leading Unicode white space.
struct DecodedHead {
  std::string text;
  std::size_t start = 0;

  std::string_view rest() const { return std::string_view(text).substr(start); }
  // Whether a character remains after the skipped prefix and it is `c`.
  bool rest_starts_with(char c) const { return start < text.size() && text[start] == c; }
  bool has(std::string_view needle) const { return contains(text, needle); }
};

DecodedHead decode_head(HeadBytes head);

// The number of bytes of Unicode white space at the start of `text`.
std::size_t leading_white_space_bytes(std::string_view text);

inline std::string_view trim_start_unicode_white_space(std::string_view text) {
  return text.substr(leading_white_space_bytes(text));
}

// Calls `visit(line)` for each line of `text`, in order, until it returns true; answers
// whether one did. Lines end at line feeds; a carriage return directly before a line feed
// is not part of the line, and a last piece after the final line feed counts only when it
// is not empty.
template <typename Visit>
bool any_line(std::string_view text, Visit&& visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    std::string_view line;
    if (lf == std::string_view::npos) {
      line = text.substr(at);
      at = text.size();
    } else {
      line = text.substr(at, lf - at);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      at = lf + 1;
    }
    if (visit(line)) return true;
  }
  return false;
}

// The text with every double quote and apostrophe removed from both ends, repeatedly and
// in any mix.
std::string_view strip_quote_marks(std::string_view text);

// The key of a "key: value" line of YAML-like text. Answers false when the trimmed line
// holds no colon; otherwise sets `key` to the text before its first colon, trimmed of
// Unicode white space and stripped of quote marks, and answers true.
bool yaml_line_key(std::string_view trimmed_line, std::string_view& key);

}  // namespace lq
