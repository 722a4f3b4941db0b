/*
 * Prepares a decoded head for repeated tests and takes keys from YAML-like lines.
 */
#include "sniff_head.hpp"

#include "base/text_utf8.hpp"

namespace lq {

DecodedHead decode_head(HeadBytes head) {
  DecodedHead out;
  out.text = head_text(head);
  // The skip returns a suffix of the same text, so the size difference is the length skipped: two
  // spaces before "{a" give 4 - 2 = 2.
  out.start = out.text.size() - skip_bom_and_white_space(out.text).size();
  return out;
}

std::string_view strip_quote_marks(std::string_view text) {
  const auto is_quote = [](char c) { return c == '"' || c == '\''; };
  while (!text.empty() && is_quote(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_quote(text.back())) text.remove_suffix(1);
  return text;
}

bool yaml_line_key(std::string_view trimmed_line, std::string_view& key) {
  const std::size_t colon = trimmed_line.find(':');
  if (colon == std::string_view::npos) return false;
  key = strip_quote_marks(trim_unicode_white_space(trimmed_line.substr(0, colon)));
  return true;
}

}  // namespace lq
