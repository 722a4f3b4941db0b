// Markdown images, reference definitions and text limits: the limit check every Markdown
// text passes first, the inline-image finder shared by the grammar and the pre-scan, the
// pre-scan of image sources for the embedder, and the rewriting of reference-style images
// and links.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "markup/internal.hpp"
#include "markup/markup_text.hpp"

namespace lq {
namespace {

// Whether an odd number of backslashes stands directly before `at`.
bool is_escaped(std::string_view text, std::size_t at) {
  std::size_t count = 0;
  while (count < at && text[at - 1 - count] == '\\') ++count;
  return count % 2 == 1;
}

// Tracks whether a code span is open at a position, moving forward over the text once:
// runs of grave accents open a span, and a run of the opening run's length closes it.
class CodeSpanState {
 public:
  explicit CodeSpanState(std::string_view text) : text_(text) {}
  bool open_at(std::size_t at) {
    while (pos_ < at) {
      const std::size_t tick = text_.find('`', pos_);
      if (tick == std::string_view::npos || tick >= at) {
        pos_ = at;
        break;
      }
      std::size_t end = tick;
      while (end < at && text_[end] == '`') ++end;
      const std::size_t run = end - tick;
      if (open_ == 0) {
        open_ = run;
      } else if (run == open_) {
        open_ = 0;
      }
      pos_ = end;
    }
    return open_ != 0;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t open_ = 0;
};

std::string_view first_word(std::string_view text) {
  std::string_view word;
  for_each_unicode_word(text, [&](std::string_view w) {
    word = w;
    return false;
  });
  return word;
}

// A run of at least three of `fence` at the start of `s`.
bool begins_fence_run(std::string_view s, char fence) {
  return s.size() >= 3 && s[0] == fence && s[1] == fence && s[2] == fence;
}

// The fence state shared by the pre-scan and the reference expansion: whether the line
// opens, closes or lies inside a fence (and so is not read for images).
class FenceState {
 public:
  bool fenced_line(std::string_view line) {
    const std::string_view s = trim_start_unicode_white_space(line);
    if (fence_ != 0) {
      if (begins_fence_run(s, fence_)) fence_ = 0;
      return true;
    }
    if (begins_fence_run(s, '`')) {
      fence_ = '`';
      return true;
    }
    if (begins_fence_run(s, '~')) {
      fence_ = '~';
      return true;
    }
    return false;
  }

 private:
  char fence_ = 0;
};

bool is_setext_underline(std::string_view line) {
  const std::string_view t = trim_unicode_white_space(line);
  if (t.size() < 2) return false;
  const char c = t[0];
  if (c != '=' && c != '-') return false;
  return t.find_first_not_of(c) == std::string_view::npos;
}

// Lines whose images the block grammar reduces to text: headings, quotes, tables, list
// items, footnotes and setext headings.
bool is_non_image_line(std::string_view s, std::string_view next_line) {
  for (const std::string_view prefix : {"#", ">", "|", "- ", "* ", "+ ", ": "}) {
    if (s.starts_with(prefix)) return true;
  }
  if (s.starts_with("[^") && s.find("]:") != std::string_view::npos) return true;
  const std::size_t dot = s.find(". ");
  if (dot != std::string_view::npos && markup::is_ascii_digits(s.substr(0, dot))) return true;
  return is_setext_underline(next_line);
}

}  // namespace

Status check_markdown_limits(std::string_view text) {
  TextLines lines(text);
  std::uint64_t k = 0;
  while (const std::optional<std::string_view> line = lines.next()) {
    if (k >= kMaxMarkdownLines) {
      return ConvertError::limit("Markdown input exceeds " + std::to_string(kMaxMarkdownLines) + " lines");
    }
    if (line->size() > kMaxMarkdownLineBytes) {
      return ConvertError::limit("Markdown line " + std::to_string(k + 1) + " exceeds " +
                                 std::to_string(kMaxMarkdownLineBytes) + " bytes");
    }
    ++k;
  }
  return ok_status();
}

std::vector<MarkdownImageMatch> find_markdown_images(std::string_view text) {
  std::vector<MarkdownImageMatch> matches;
  CodeSpanState spans(text);
  NextPair bracket_paren(text, "](");
  NextByte close_paren(text, ')');
  std::size_t pos = 0;
  while (true) {
    const std::size_t p = text.find("![", pos);
    if (p == std::string_view::npos) break;
    if (is_escaped(text, p) || spans.open_at(p)) {
      pos = p + 2;
      continue;
    }
    const std::size_t q = bracket_paren.find(p + 2);
    if (q == std::string_view::npos) break;
    const std::size_t r = close_paren.find(q + 2);
    if (r == std::string_view::npos) break;
    const std::string_view inner = trim_unicode_white_space(text.substr(q + 2, r - q - 2));
    std::string_view source;
    if (inner.starts_with('<')) {
      const std::size_t gt = inner.find('>');
      if (gt != std::string_view::npos) source = trim_unicode_white_space(inner.substr(1, gt - 1));
    } else {
      source = first_word(inner);
    }
    if (source.empty() || source.find_first_of("()") != std::string_view::npos) {
      pos = p + 2;
      continue;
    }
    matches.push_back({std::string(text.substr(p + 2, q - p - 2)), std::string(source), p, r + 1});
    if (matches.size() >= kMaxMarkdownImageMatches) break;
    pos = r + 1;
  }
  return matches;
}

MarkdownImageSources collect_markdown_image_sources(std::string_view text) {
  MarkdownImageSources out;
  const std::vector<std::string_view> lines = collect_lines(text);
  FenceState fences;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (fences.fenced_line(lines[i])) continue;
    const std::string_view s = trim_start_unicode_white_space(lines[i]);
    if (is_non_image_line(s, i + 1 < lines.size() ? lines[i + 1] : std::string_view())) continue;
    if (s.find("![") == std::string_view::npos) continue;
    for (MarkdownImageMatch& match : find_markdown_images(lines[i])) {
      if (out.sources.size() < kMaxMarkdownImageSources) {
        out.sources.push_back(std::move(match.source));
      } else {
        out.overflow = true;
      }
    }
  }
  return out;
}

std::string normalize_reference_label(std::string_view text) {
  std::string out;
  for_each_unicode_word(text, [&](std::string_view word) {
    if (!out.empty()) out.push_back(' ');
    for (const char c : word) out.push_back(ascii_lower(c));
    return true;
  });
  return out;
}

namespace {

// A definition found in a text: its key, its destination and the offset just past its last
// line.
struct FoundDefinition {
  std::string label;
  std::string destination;
  std::size_t end = 0;
};

constexpr std::size_t kMaxLabelBytes = 999;
constexpr int kMaxDestinationParens = 32;

bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::size_t skip_blank_chars(std::string_view text, std::size_t p) {
  while (p < text.size() && is_blank_char(text[p])) ++p;
  return p;
}

// Whether the line after the line break at `lf` holds only white space (a blank line, which
// no label or title may span).
bool blank_line_after(std::string_view text, std::size_t lf) {
  const std::size_t p = skip_blank_chars(text, lf + 1);
  return p >= text.size() || text[p] == '\n';
}

// The offset past the end of the line holding `p` when only white space follows `p` there.
std::optional<std::size_t> rest_of_line_blank(std::string_view text, std::size_t p) {
  p = skip_blank_chars(text, p);
  if (p >= text.size()) return p;
  if (text[p] == '\n') return p + 1;
  return std::nullopt;
}

// A link title opening at `p` ("..." or '...' or (...)): the offset past the end of its line
// when nothing but white space follows the closing mark.
std::optional<std::size_t> title_end(std::string_view text, std::size_t p) {
  if (p >= text.size()) return std::nullopt;
  const char open = text[p];
  if (open != '"' && open != '\'' && open != '(') return std::nullopt;
  const char close = open == '(' ? ')' : open;
  for (++p; p < text.size(); ++p) {
    const char c = text[p];
    if (c == '\\') {
      ++p;
    } else if (c == close) {
      return rest_of_line_blank(text, p + 1);
    } else if (open == '(' && c == '(') {
      return std::nullopt;
    } else if (c == '\n' && blank_line_after(text, p)) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The reference definition starting at the line beginning at `start`: "[label]:", the
// destination (on that line or the next), then an optional title (on the destination's line
// or the next) and nothing else on the title's line. A label or title may span lines but no
// blank line; the line is indented at most three spaces.
std::optional<FoundDefinition> definition_at(std::string_view text, std::size_t start) {
  std::size_t p = start;
  while (p < text.size() && p - start < 4 && text[p] == ' ') ++p;
  if (p - start > 3 || p >= text.size() || text[p] != '[') return std::nullopt;
  const std::size_t label_start = ++p;
  for (; p < text.size() && text[p] != ']'; ++p) {
    if (p - label_start > kMaxLabelBytes || text[p] == '[') return std::nullopt;
    if (text[p] == '\\') {
      ++p;
    } else if (text[p] == '\n' && blank_line_after(text, p)) {
      return std::nullopt;
    }
  }
  if (p + 1 >= text.size() || text[p + 1] != ':') return std::nullopt;
  const std::string_view raw_label = text.substr(label_start, p - label_start);
  if (raw_label.starts_with('^')) return std::nullopt;
  std::string label = normalize_reference_label(raw_label);
  if (label.empty()) return std::nullopt;
  p += 2;
  if (p < text.size() && text[p] == '[') return std::nullopt;
  p = skip_blank_chars(text, p);
  if (p < text.size() && text[p] == '\n') p = skip_blank_chars(text, p + 1);

  std::string_view destination;
  if (p < text.size() && text[p] == '<') {
    const std::size_t open = ++p;
    for (; p < text.size() && text[p] != '>'; ++p) {
      if (text[p] == '\n' || text[p] == '<') return std::nullopt;
      if (text[p] == '\\') ++p;
    }
    if (p >= text.size()) return std::nullopt;
    destination = text.substr(open, p - open);
    ++p;
  } else {
    const std::size_t open = p;
    int depth = 0;
    for (; p < text.size(); ++p) {
      const unsigned char c = static_cast<unsigned char>(text[p]);
      if (c <= ' ' || c == 0x7F) break;
      if (c == '\\') {
        if (p + 1 < text.size() && text[p + 1] > ' ') ++p;
      } else if (c == '(') {
        if (++depth > kMaxDestinationParens) return std::nullopt;
      } else if (c == ')') {
        if (--depth < 0) break;
      }
    }
    if (p == open || depth != 0) return std::nullopt;
    destination = text.substr(open, p - open);
  }

  FoundDefinition out{std::move(label), std::string(destination), 0};
  const std::size_t after = skip_blank_chars(text, p);
  if (after < text.size() && text[after] != '\n') {
    // A title on the destination's line, set apart from it by white space.
    if (after == p) return std::nullopt;
    const std::optional<std::size_t> end = title_end(text, after);
    if (!end) return std::nullopt;
    out.end = *end;
    return out;
  }
  out.end = after >= text.size() ? after : after + 1;
  // A title on the next line belongs to the definition only when it is well formed.
  if (const std::optional<std::size_t> end = title_end(text, skip_blank_chars(text, out.end))) out.end = *end;
  return out;
}

// Whether a trimmed line leaves no paragraph open (blank, a heading, a rule or a setext
// underline): a definition may begin on the line after it.
bool ends_paragraph(std::string_view trimmed) {
  if (trimmed.empty() || trimmed.starts_with('#')) return true;
  const char mark = trimmed.front();
  if (mark != '-' && mark != '*' && mark != '_' && mark != '=') return false;
  return trimmed.find_first_not_of(std::string{mark, ' ', '\t'}) == std::string_view::npos;
}

}  // namespace

Result<std::string> expand_reference_images(std::string_view text, std::uint64_t cap) {
  // The definitions and the ranges of text they take, outside fences and never inside a
  // paragraph (a "[label]: x" line after paragraph text continues the paragraph).
  markup::ReferenceDefinitions definitions;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  {
    FenceState fences;
    bool may_start = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t lf = text.find('\n', pos);
      const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
      const std::string_view line = text.substr(pos, (lf == std::string_view::npos ? text.size() : lf) - pos);
      if (fences.fenced_line(line)) {
        may_start = true;
        pos = next;
        continue;
      }
      const std::string_view t = trim_unicode_white_space(line);
      if (may_start && t.starts_with('[')) {
        if (std::optional<FoundDefinition> def = definition_at(text, pos)) {
          definitions[std::move(def->label)] = std::move(def->destination);
          spans.emplace_back(pos, def->end);
          pos = def->end;
          continue;
        }
      }
      may_start = ends_paragraph(t);
      pos = next;
    }
  }
  if (spans.empty()) return std::string(text);

  // Consecutive lines with no blank line, fence or definition between them are one unit: a
  // link's text or label may go on to the next line of its paragraph.
  std::string out;
  std::string unit;
  FenceState fences;
  bool failed = false;
  std::size_t pos = 0;
  std::size_t span = 0;
  const auto flush = [&] {
    if (!unit.empty() && !markup::write_reference_links(unit, definitions, cap, out)) failed = true;
    unit.clear();
  };
  for_each_line(text, [&](std::string_view line) {
    const std::size_t start = pos;
    pos += line.size();
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    while (span < spans.size() && spans[span].second <= start) ++span;
    if (span < spans.size() && start >= spans[span].first) {
      // The definition's lines themselves become empty.
      flush();
      out.push_back('\n');
    } else if (fences.fenced_line(line) || trim_unicode_white_space(line).empty()) {
      flush();
      out.append(line);
      out.push_back('\n');
    } else {
      unit.append(line);
      unit.push_back('\n');
    }
    if (out.size() > cap) failed = true;
    return !failed;
  });
  if (!failed) flush();
  if (out.size() > cap) failed = true;
  if (failed) {
    return ConvertError::limit("expanded Markdown reference images exceed maximum bytes (" + std::to_string(cap) + ")");
  }
  if (!text.empty() && text.back() != '\n' && text.back() != '\r' && !out.empty()) out.pop_back();
  LQ_TRY(check_markdown_limits(out));
  return out;
}

}  // namespace lq
