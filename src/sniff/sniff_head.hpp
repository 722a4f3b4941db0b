// Views of a file head shared by the content sniffers of the JSON, YAML and text formats:
// the lossy decoded head with the start after its byte-order marks and white space, and a
// few YAML line tests; the line walks come from text_lines.hpp. Pure; nothing here fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/text_lines.hpp"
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
inline std::size_t leading_white_space_bytes(std::string_view text) {
  return text.size() - skip_unicode_white_space(text).size();
}

// The text with every double quote and apostrophe removed from both ends, repeatedly and
// in any mix.
std::string_view strip_quote_marks(std::string_view text);

// The key of a "key: value" line of YAML-like text. Answers false when the trimmed line
// holds no colon; otherwise sets `key` to the text before its first colon, trimmed of
// Unicode white space and stripped of quote marks, and answers true.
bool yaml_line_key(std::string_view trimmed_line, std::string_view& key);

}  // namespace lq
