// DOT tokens: white space and the three comment forms (// and # to the end of the line,
// /* ... */) between tokens; double-quoted strings with \" escapes, joined by '+'; HTML-like
// strings between balanced angle brackets; edge operators; single punctuation; identifiers.
// Every step consumes at least one byte, so every text ends.
#include "diagram/dot_tokens.hpp"

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"

namespace lq::diagram {
namespace {

bool is_punct(char c) { return c == ',' || c == ';' || c == '=' || c == '[' || c == ']' || c == '{' || c == '}'; }

}  // namespace

std::string DotToken::value() const {
  if (kind != DotTokenKind::Quoted) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      if (raw[i + 1] == '"') {
        out.push_back('"');
        ++i;
        continue;
      }
      if (raw[i + 1] == '\n') {
        ++i;
        continue;
      }
      if (raw[i + 1] == '\r' && i + 2 < raw.size() && raw[i + 2] == '\n') {
        i += 2;
        continue;
      }
    }
    // A '"' + '"' join leaves the raw text between the two parts; it is cut out here.
    if (raw[i] == '"') {
      std::size_t j = i + 1;
      while (j < raw.size() && raw[j] != '"') ++j;
      i = j;
      continue;
    }
    out.push_back(raw[i]);
  }
  return out;
}

void DotTokenizer::skip_space_and_comments() {
  bool line_start = pos_ == 0 || text_[pos_ - 1] == '\n';
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '\n') {
      line_start = true;
      ++pos_;
      continue;
    }
    const Utf8Step step = decode_utf8_at(text_, pos_);
    if (step.valid && is_unicode_white_space(step.scalar)) {
      pos_ += step.length;
      continue;
    }
    const bool slash_slash = c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/';
    if (slash_slash || (c == '#' && line_start)) {
      const std::size_t lf = text_.find('\n', pos_);
      pos_ = lf == std::string_view::npos ? text_.size() : lf + 1;
      line_start = true;
      continue;
    }
    if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
      const std::size_t close = text_.find("*/", pos_ + 2);
      pos_ = close == std::string_view::npos ? text_.size() : close + 2;
      line_start = false;
      continue;
    }
    return;
  }
}

DotToken DotTokenizer::next() {
  skip_space_and_comments();
  if (pos_ >= text_.size()) return {};
  const char c = text_[pos_];
  if (c == '"') {
    // The string runs to the next unescaped quote; "a" + "b" continues it with the next
    // part, and an unterminated string runs to the end of the text.
    const std::size_t start = pos_ + 1;
    std::size_t i = start;
    while (true) {
      while (i < text_.size() && text_[i] != '"') i += text_[i] == '\\' && i + 1 < text_.size() ? 2 : 1;
      const std::size_t end = std::min(i, text_.size());
      std::size_t after = end + 1;
      while (after < text_.size() && is_xml_white_space(text_[after])) ++after;
      if (end < text_.size() && after < text_.size() && text_[after] == '+') {
        std::size_t part = after + 1;
        while (part < text_.size() && is_xml_white_space(text_[part])) ++part;
        if (part < text_.size() && text_[part] == '"') {
          i = part + 1;
          continue;
        }
      }
      pos_ = std::min(end + 1, text_.size());
      return {DotTokenKind::Quoted, text_.substr(start, end - start)};
    }
  }
  if (c == '<') {
    // Balanced angle brackets; an unbalanced string runs to the end of the text.
    std::size_t depth = 0;
    std::size_t i = pos_;
    for (; i < text_.size(); ++i) {
      if (text_[i] == '<') ++depth;
      if (text_[i] == '>' && --depth == 0) break;
    }
    const std::size_t start = pos_ + 1;
    const std::size_t end = std::min(i, text_.size());
    pos_ = std::min(end + 1, text_.size());
    return {DotTokenKind::Html, text_.substr(start, end - start)};
  }
  if (c == '-' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == '-' || text_[pos_ + 1] == '>')) {
    pos_ += 2;
    return {DotTokenKind::EdgeOp, text_.substr(pos_ - 2, 2)};
  }
  if (is_punct(c)) {
    ++pos_;
    return {DotTokenKind::Punct, text_.substr(pos_ - 1, 1)};
  }
  const std::size_t start = pos_;
  ++pos_;
  while (pos_ < text_.size()) {
    const char d = text_[pos_];
    if (d == '"' || d == '<' || d == '-' || d == '/' || is_punct(d)) break;
    const Utf8Step step = decode_utf8_at(text_, pos_);
    if (step.valid && is_unicode_white_space(step.scalar)) break;
    pos_ += step.length;
  }
  return {DotTokenKind::Id, text_.substr(start, pos_ - start)};
}

}  // namespace lq::diagram
