// Markdown inline markup reduced to plain text (markdown_inline_text). The text is walked
// once; each look-ahead for a closing byte resumes from the last one found (NextByte), so
// a line full of unclosed brackets stays linear.
#include <array>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "markup/internal.hpp"
#include "markup/markup_text.hpp"
#include "table/table.hpp"

namespace lq {
namespace {

using markup::NextByte;

constexpr std::string_view kEscapable = "*_[]()#|~`\\";
constexpr std::string_view kClosingPunctuation = ",.!?;:)\"";

struct MarkdownEntity {
  std::string_view name;
  std::string_view text;
};
constexpr std::array<MarkdownEntity, 10> kMarkdownEntities = {{{"lt", "<"},
                                                               {"gt", ">"},
                                                               {"amp", "&"},
                                                               {"#39", "'"},
                                                               {"quot", "\""},
                                                               {"apos", "'"},
                                                               {"nbsp", " "},
                                                               {"copy", "\xC2\xA9"},
                                                               {"mdash", "\xE2\x80\x94"},
                                                               {"ndash", "\xE2\x80\x93"}}};

bool is_tag_char(char c) {
  return c == ' ' || c == '-' || c == '_' || c == '"' || c == '=' || c == '/' || c == ':' || is_ascii_alnum(c);
}

// What an angle-bracket span [j+1, k) does: a line break, an autolink, a removed tag, or
// nothing (the "<" is text).
enum class AngleSpan { LineBreak, Autolink, Tag, Text };

AngleSpan classify_angle_span(std::string_view content) {
  const std::string_view trimmed = trim_unicode_white_space(content);
  if (trimmed.size() <= 4) {
    const std::string lower = ascii_lower(trimmed);
    if (lower == "br" || lower == "br/" || lower == "br /") return AngleSpan::LineBreak;
  }
  if ((trimmed.size() >= 7 && starts_with_ascii_ci(trimmed, "http://")) ||
      (trimmed.size() >= 8 && starts_with_ascii_ci(trimmed, "https://")) || starts_with_ascii_ci(trimmed, "mailto:")) {
    return AngleSpan::Autolink;
  }
  for (const char c : trimmed) {
    if (!is_tag_char(c)) return AngleSpan::Text;
  }
  return AngleSpan::Tag;
}

class InlineScan {
 public:
  explicit InlineScan(std::string_view text)
      : t_(text), close_bracket_(text, ']'), close_paren_(text, ')'), close_angle_(text, '>') {}

  std::string run() {
    out_.reserve(t_.size());
    std::size_t j = 0;
    while (j < t_.size()) j = step(j);
    return std::move(out_);
  }

 private:
  std::size_t step(std::size_t j) {
    const char c = t_[j];
    switch (c) {
      case '\\':
        if (j + 1 < t_.size() && kEscapable.find(t_[j + 1]) != std::string_view::npos) {
          out_.push_back(t_[j + 1]);
          return j + 2;
        }
        break;
      case '[':
        if (j + 1 < t_.size() && t_[j + 1] == '^') {
          const std::size_t d = close_bracket_.find(j);
          if (d != std::string_view::npos) {
            out_.push_back('[');
            out_.append(t_.substr(j + 2, d - (j + 2)));
            out_.push_back(']');
            return d + 1;
          }
        }
        if (const std::size_t next = link_or_image(j, j + 1); next != 0) return next;
        break;
      case '<':
        if (const std::size_t next = angle(j); next != 0) return next;
        break;
      case '!':
        if (j + 1 < t_.size() && t_[j + 1] == '[') {
          if (const std::size_t next = link_or_image(j + 1, j + 2); next != 0) return next;
        }
        break;
      case '&':
        if (const std::size_t next = entity(j); next != 0) return next;
        break;
      case '*':
      case '_':
        if (j + 1 < t_.size() && t_[j + 1] == c) return j + 2;
        if (j == 0 || j + 1 == t_.size() || markup::previous_is_white_space(t_, j) ||
            markup::next_is_white_space(t_, j + 1) || kClosingPunctuation.find(t_[j + 1]) != std::string_view::npos) {
          return j + 1;
        }
        break;
      case '`': return j + 1;
      case '~':
        if (j + 1 < t_.size() && t_[j + 1] == '~') return j + 2;
        break;
      default: break;
    }
    out_.push_back(c);
    return j + 1;
  }

  // A link or image whose "[" stands at `open` and whose text starts at `text_start`: its
  // text processed once more, its target dropped. 0 when the syntax does not close.
  std::size_t link_or_image(std::size_t open, std::size_t text_start) {
    const std::size_t e = close_bracket_.find(open + 1);
    if (e == std::string_view::npos || e + 1 >= t_.size() || t_[e + 1] != '(') return 0;
    const std::size_t close = close_paren_.find(e + 2);
    if (close == std::string_view::npos) return 0;
    out_.append(markdown_inline_text(t_.substr(text_start, e - text_start)));
    return close + 1;
  }

  std::size_t angle(std::size_t j) {
    const std::size_t k = close_angle_.find(j + 1);
    if (k == std::string_view::npos) return 0;
    const std::string_view content = t_.substr(j + 1, k - j - 1);
    switch (classify_angle_span(content)) {
      case AngleSpan::LineBreak: out_.push_back('\n'); return k + 1;
      case AngleSpan::Autolink: out_.append(content); return k + 1;
      case AngleSpan::Tag: return k + 1;
      case AngleSpan::Text: return 0;
    }
    return 0;
  }

  std::size_t entity(std::size_t j) {
    const std::size_t found = t_.substr(j + 1, 8).find(';');
    if (found == std::string_view::npos) return 0;
    const std::size_t semi = j + 1 + found;
    const std::string_view name = t_.substr(j + 1, semi - j - 1);
    for (const MarkdownEntity& e : kMarkdownEntities) {
      if (e.name == name) {
        out_.append(e.text);
        return semi + 1;
      }
    }
    return 0;
  }

  std::string_view t_;
  std::string out_;
  NextByte close_bracket_;
  NextByte close_paren_;
  NextByte close_angle_;
};

}  // namespace

std::string markdown_inline_text(std::string_view text) { return InlineScan(text).run(); }

std::vector<std::string> markdown_table_cells(std::string_view line) {
  std::vector<std::string> cells = split_pipe_row(line);
  for (std::string& cell : cells) cell = markdown_inline_text(trim_unicode_white_space(cell));
  return cells;
}

}  // namespace lq
