// Line walks over a text held in memory, shared by the line-oriented readers and their
// content sniffers. Lines end at '\n'; one '\r' directly before the '\n' is not part of
// the line; a last line without '\n' counts; a final '\n' opens no further empty line, so
// an empty text has no line. Every line borrows from the text. Nothing here fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "text_utf8.hpp"

namespace lq {

// Yields the lines of a text one at a time, without copying or allocating.
class TextLines {
 public:
  explicit TextLines(std::string_view text) : text_(text) {}

  std::optional<std::string_view> next() {
    if (pos_ >= text_.size()) return std::nullopt;
    const std::size_t lf = text_.find('\n', pos_);
    const std::size_t end = lf == std::string_view::npos ? text_.size() : lf;
    std::string_view line = text_.substr(pos_, end - pos_);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = lf == std::string_view::npos ? text_.size() : lf + 1;
    return line;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Calls fn(line) for each line, in order; stops early when fn returns false.
template <class Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  TextLines walk(text);
  while (const std::optional<std::string_view> line = walk.next()) {
    if (!fn(*line)) return;
  }
}

// Calls fn(line) for each line, in order, until it returns true; answers whether one did.
// A `max_lines` other than 0 stops the walk after that many lines.
template <class Fn>
bool any_line(std::string_view text, std::size_t max_lines, Fn&& fn) {
  TextLines walk(text);
  for (std::size_t count = 0; max_lines == 0 || count < max_lines; ++count) {
    const std::optional<std::string_view> line = walk.next();
    if (!line) return false;
    if (fn(*line)) return true;
  }
  return false;
}
template <class Fn>
bool any_line(std::string_view text, Fn&& fn) {
  return any_line(text, 0, std::forward<Fn>(fn));
}

// The lines of the text, in order; at most `limit` of them.
std::vector<std::string_view> collect_lines(std::string_view text, std::size_t limit = SIZE_MAX);

// The text after its leading Unicode white space (ill-formed bytes stop the skipping; a
// byte-order mark is not white space).
std::string_view skip_unicode_white_space(std::string_view text);

// Splits the text at runs of Unicode white space and calls fn(piece) for each non-empty
// piece in order; stops early when fn returns false.
template <class Fn>
void for_each_unicode_word(std::string_view text, Fn&& fn) {
  std::size_t i = 0;
  std::size_t start = 0;
  bool in_word = false;
  while (i < text.size()) {
    const Utf8Step step = decode_utf8_at(text, i);
    const bool space = step.valid && is_unicode_white_space(step.scalar);
    if (space && in_word) {
      if (!fn(text.substr(start, i - start))) return;
      in_word = false;
    } else if (!space && !in_word) {
      start = i;
      in_word = true;
    }
    i += step.length;
  }
  if (in_word) fn(text.substr(start));
}

}  // namespace lq
