// Markdown images, reference definitions and text limits: the limit check every Markdown
// text passes first, the inline-image finder shared by the grammar and the pre-scan, the
// pre-scan of image sources for the embedder, and the rewriting of reference-style images.
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "markup/internal.hpp"
#include "markup/markup_text.hpp"

namespace lq {
namespace {

using markup::NextByte;
using markup::NextPair;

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

std::optional<std::pair<std::string, std::string>> parse_reference_definition(std::string_view line) {
  const std::string_view t = trim_unicode_white_space(line);
  const std::size_t colon = t.find("]:");
  if (colon == std::string_view::npos || colon < 2 || !t.starts_with('[')) return std::nullopt;
  if (colon + 2 < t.size() && t[colon + 2] == '[') return std::nullopt;
  std::string label = normalize_reference_label(t.substr(1, colon - 1));
  if (label.starts_with('^')) return std::nullopt;
  const std::string_view rest = trim_unicode_white_space(t.substr(colon + 2));
  if (rest.empty()) return std::nullopt;
  std::string_view destination;
  if (rest.starts_with('<')) {
    const std::size_t gt = rest.find('>');
    if (gt == std::string_view::npos || gt == 1) return std::nullopt;
    destination = rest.substr(1, gt - 1);
  } else {
    destination = first_word(rest);
  }
  if (label.empty()) return std::nullopt;
  return std::make_pair(std::move(label), std::string(destination));
}

namespace {

// One line outside fences with its reference-style images written inline.
void expand_line(std::string_view line, const std::unordered_map<std::string, std::string>& definitions,
                 std::string& out) {
  CodeSpanState spans(line);
  NextByte close_bracket(line, ']');
  std::size_t pos = 0;
  while (true) {
    const std::size_t p = line.find("![", pos);
    if (p == std::string_view::npos) break;
    out.append(line.substr(pos, p - pos));
    if (is_escaped(line, p) || spans.open_at(p)) {
      out.append("![");
      pos = p + 2;
      continue;
    }
    const std::size_t e = close_bracket.find(p + 2);
    if (e == std::string_view::npos) {
      pos = p;
      break;
    }
    const std::string_view alt = line.substr(p + 2, e - p - 2);
    std::string_view label = alt;
    std::size_t ref_end = e + 1;
    if (e + 1 < line.size() && line[e + 1] == '(') {
      out.append(line.substr(p, e + 1 - p));
      pos = e + 1;
      continue;
    }
    if (e + 1 < line.size() && line[e + 1] == '[') {
      const std::size_t f = close_bracket.find(e + 2);
      if (f == std::string_view::npos) {
        pos = p;
        break;
      }
      if (f > e + 2) label = line.substr(e + 2, f - e - 2);
      ref_end = f + 1;
    }
    const auto found = definitions.find(normalize_reference_label(label));
    if (found != definitions.end()) {
      out.append("![");
      out.append(alt);
      out.append("](<");
      out.append(found->second);
      out.append(">)");
    } else {
      out.append(line.substr(p, ref_end - p));
    }
    pos = ref_end;
  }
  out.append(line.substr(pos));
}

}  // namespace

Result<std::string> expand_reference_images(std::string_view text, std::uint64_t cap) {
  std::unordered_map<std::string, std::string> definitions;
  for_each_line(text, [&](std::string_view line) {
    if (line.find("]:") == std::string_view::npos) return true;
    if (auto def = parse_reference_definition(line)) definitions[std::move(def->first)] = std::move(def->second);
    return true;
  });
  if (definitions.empty()) return std::string(text);

  std::string out;
  FenceState fences;
  bool failed = false;
  for_each_line(text, [&](std::string_view line) {
    if (fences.fenced_line(line)) {
      out.append(line);
    } else if (line.find("]:") != std::string_view::npos && parse_reference_definition(line)) {
      // The definition line itself becomes empty.
    } else {
      expand_line(line, definitions, out);
    }
    out.push_back('\n');
    if (out.size() > cap) {
      failed = true;
      return false;
    }
    return true;
  });
  if (failed) {
    return ConvertError::limit("expanded Markdown reference images exceed maximum bytes (" + std::to_string(cap) + ")");
  }
  if (!text.empty() && text.back() != '\n' && text.back() != '\r' && !out.empty()) out.pop_back();
  LQ_TRY(check_markdown_limits(out));
  return out;
}

}  // namespace lq
