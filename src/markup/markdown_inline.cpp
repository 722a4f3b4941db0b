// Markdown inline markup reduced to plain text (markdown_inline_text). The text is walked
// once; each look-ahead for a closing byte resumes from the last one found (NextByte), so
// a line full of unclosed brackets stays linear. Link texts may hold brackets of their own
// (a linked badge image) to a bounded depth, HTML tags are removed whatever their
// attributes hold (an <img> leaves its alternative text), and character references decode
// (numeric ones and the named references of HTML).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/html_entities.hpp"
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

// Link texts nest brackets this deep; deeper ones end at their first "]".
constexpr int kMaxLinkDepth = 8;
// An HTML tag, comment or declaration longer than this is text.
constexpr std::size_t kMaxTagBytes = 4096;
// The longest reference body: the longest named reference has 31 letters.
constexpr std::size_t kMaxReferenceBody = 32;

bool is_html_space(char c) { return is_ascii_white_space(c); }

struct HtmlTag {
  std::size_t end = 0;  // past the ">"
  std::string name;     // lower case; empty for comments and declarations
  std::optional<std::string> alt;
};

// The raw HTML that starts at t[j] == '<': an open tag with its attributes (quoted values
// may hold ">"), a closing tag, a comment, a processing instruction or a declaration.
std::optional<HtmlTag> scan_html_tag(std::string_view t, std::size_t j) {
  const std::string_view s = t.substr(j, kMaxTagBytes);
  const auto until = [&](std::size_t from, std::string_view close) -> std::optional<HtmlTag> {
    const std::size_t at = s.find(close, from);
    if (at == std::string_view::npos) return std::nullopt;
    return HtmlTag{j + at + close.size(), {}, {}};
  };
  if (s.starts_with("<!--")) return until(4, "-->");
  if (s.starts_with("<?")) return until(2, "?>");
  if (s.starts_with("<![CDATA[")) return until(9, "]]>");
  if (s.size() > 2 && s[1] == '!' && is_ascii_letter(s[2])) return until(2, ">");
  std::size_t i = 1;
  const bool closing = i < s.size() && s[i] == '/';
  if (closing) ++i;
  const std::size_t name_start = i;
  if (i >= s.size() || !is_ascii_letter(s[i])) return std::nullopt;
  while (i < s.size() && (is_ascii_alnum(s[i]) || s[i] == '-')) ++i;
  HtmlTag tag;
  tag.name = ascii_lower(s.substr(name_start, i - name_start));
  while (true) {
    const std::size_t before_space = i;
    while (i < s.size() && is_html_space(s[i])) ++i;
    if (i >= s.size()) return std::nullopt;
    if (s[i] == '>' || (!closing && s[i] == '/' && i + 1 < s.size() && s[i + 1] == '>')) {
      tag.end = j + i + (s[i] == '>' ? 1 : 2);
      return tag;
    }
    if (closing || i == before_space) return std::nullopt;  // attributes need space before them
    const std::size_t attr_start = i;
    if (!(is_ascii_letter(s[i]) || s[i] == '_' || s[i] == ':')) return std::nullopt;
    while (i < s.size() && (is_ascii_alnum(s[i]) || s[i] == '_' || s[i] == '.' || s[i] == ':' || s[i] == '-')) ++i;
    const std::string attr = ascii_lower(s.substr(attr_start, i - attr_start));
    std::size_t k = i;
    while (k < s.size() && is_html_space(s[k])) ++k;
    if (k >= s.size() || s[k] != '=') continue;
    ++k;
    while (k < s.size() && is_html_space(s[k])) ++k;
    if (k >= s.size()) return std::nullopt;
    std::string_view value;
    if (s[k] == '"' || s[k] == '\'') {
      const std::size_t close = s.find(s[k], k + 1);
      if (close == std::string_view::npos) return std::nullopt;
      value = s.substr(k + 1, close - k - 1);
      i = close + 1;
    } else {
      const std::size_t start = k;
      while (k < s.size() && !is_html_space(s[k]) && std::string_view("\"'=<>`").find(s[k]) == std::string_view::npos)
        ++k;
      if (k == start) return std::nullopt;
      value = s.substr(start, k - start);
      i = k;
    }
    if (attr == "alt") tag.alt = std::string(value);
  }
}

// Where the "]" matching each "[" stands (escaped brackets do not count); npos for one
// that does not close. One pass with a stack.
std::vector<std::size_t> match_brackets(std::string_view t) {
  std::vector<std::size_t> match(t.size(), std::string_view::npos);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\\') {
      ++i;
    } else if (t[i] == '[') {
      open.push_back(i);
    } else if (t[i] == ']' && !open.empty()) {
      match[open.back()] = i;
      open.pop_back();
    }
  }
  return match;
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
  InlineScan(std::string_view text, int depth)
      : t_(text), depth_(depth), close_bracket_(text, ']'), close_paren_(text, ')'), close_angle_(text, '>') {}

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
  // The link text may hold brackets of its own, an image above all ("[![build](b.svg)](ci)").
  std::size_t link_or_image(std::size_t open, std::size_t text_start) {
    std::size_t e = std::string_view::npos;
    if (depth_ < kMaxLinkDepth) {
      if (brackets_.empty()) brackets_ = match_brackets(t_);
      e = brackets_[open];
    }
    if (e == std::string_view::npos) e = close_bracket_.find(open + 1);
    if (e == std::string_view::npos || e + 1 >= t_.size() || t_[e + 1] != '(') return 0;
    const std::size_t close = close_paren_.find(e + 2);
    if (close == std::string_view::npos) return 0;
    out_.append(InlineScan(t_.substr(text_start, e - text_start), depth_ + 1).run());
    return close + 1;
  }

  std::size_t angle(std::size_t j) {
    const std::size_t k = close_angle_.find(j + 1);
    if (k == std::string_view::npos) return 0;
    const std::string_view content = t_.substr(j + 1, k - j - 1);
    switch (classify_angle_span(content)) {
      case AngleSpan::LineBreak: out_.push_back('\n'); return k + 1;
      case AngleSpan::Autolink: out_.append(content); return k + 1;
      case AngleSpan::Tag:
      case AngleSpan::Text: break;
    }
    const std::optional<HtmlTag> tag = scan_html_tag(t_, j);
    if (!tag) return classify_angle_span(content) == AngleSpan::Tag ? k + 1 : 0;
    if (tag->name == "img" && tag->alt) {
      const std::string alt = markdown_inline_text(*tag->alt);
      const std::string_view shown = trim_unicode_white_space(alt);
      if (!shown.empty()) {
        out_.append("[Image omitted: ");
        out_.append(shown);
        out_.push_back(']');
      }
    }
    return tag->end;
  }

  std::size_t entity(std::size_t j) {
    const std::size_t found = t_.substr(j + 1, kMaxReferenceBody + 1).find(';');
    if (found == std::string_view::npos || found == 0) return 0;
    const std::size_t semi = j + 1 + found;
    const std::string_view name = t_.substr(j + 1, semi - j - 1);
    for (const MarkdownEntity& e : kMarkdownEntities) {
      if (e.name == name) {
        out_.append(e.text);
        return semi + 1;
      }
    }
    if (std::optional<std::string> text = html_reference_text(name)) {
      out_.append(*text);
      return semi + 1;
    }
    return 0;
  }

  std::string_view t_;
  int depth_ = 0;
  std::string out_;
  std::vector<std::size_t> brackets_;  // made on the first link
  NextByte close_bracket_;
  NextByte close_paren_;
  NextByte close_angle_;
};

}  // namespace

std::string markdown_inline_text(std::string_view text) { return InlineScan(text, 0).run(); }

std::vector<std::string> markdown_table_cells(std::string_view line) {
  std::vector<std::string> cells = split_pipe_row(line);
  for (std::string& cell : cells) cell = markdown_inline_text(trim_unicode_white_space(cell));
  return cells;
}

}  // namespace lq
