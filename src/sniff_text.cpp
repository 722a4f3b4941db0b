/*
 * Decodes heads into owned strings, while the skipping functions return views that borrow the
 * caller's text.
 */
#include "sniff_text.hpp"

#include "text_utf8.hpp"

namespace lq {

std::string head_text(HeadBytes head) { return utf8_lossy(head_view(head)); }

std::string_view skip_bom_and_white_space(std::string_view text) {
  while (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty()) {
    Utf8Step step = decode_utf8_at(text, 0);
    // White space may take several bytes, so it is removed by decoded length; an ill-formed
    // sequence ends the skip.
    if (!step.valid || !is_unicode_white_space(step.scalar)) break;
    text.remove_prefix(step.length);
  }
  return text;
}

std::string_view skip_ascii_white_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  return text.substr(i);
}

}  // namespace lq
