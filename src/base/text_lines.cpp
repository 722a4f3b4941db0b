/*
 * Gathers borrowed lines through a TextLines walk, and strips leading white space one decoded
 * character at a time.
 */
#include "text_lines.hpp"

namespace lq {

std::vector<std::string_view> collect_lines(std::string_view text, std::size_t limit) {
  std::vector<std::string_view> lines;
  TextLines walk(text);
  // Tested before next(), so a limit of 0 gives no lines.
  while (lines.size() < limit) {
    const std::optional<std::string_view> line = walk.next();
    if (!line) break;
    lines.push_back(*line);
  }
  return lines;
}

std::string_view skip_unicode_white_space(std::string_view text) {
  while (!text.empty()) {
    const Utf8Step step = decode_utf8_at(text, 0);
    if (!step.valid || !is_unicode_white_space(step.scalar)) break;
    text.remove_prefix(step.length);
  }
  return text;
}

}  // namespace lq
