// The Markdown block grammar (parse_markdown_blocks): one pass over the lines, each rule
// consuming at least one line, in the fixed order stand-alone image, fence, ATX heading,
// rule, quote, table, list item, paragraph (with its setext underline).
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "core/page.hpp"
#include "markup/internal.hpp"
#include "markup/markup_text.hpp"

namespace lq {
namespace {

constexpr std::uint64_t kMaxPlacedImages = 10000;
constexpr std::size_t kMaxListLevel = 4;
constexpr std::string_view kBlockLimitNotice =
    "Markdown image blocks exceeded the supported limit; remaining images were omitted";
constexpr std::string_view kInlineLimitNotice =
    "Markdown image references exceeded the supported limit; remaining images were omitted";
constexpr std::string_view kOmittedNotice =
    "Markdown image source was omitted because it was not a validated local PNG/JPEG resource";

bool starts_fence(std::string_view t) { return t.size() >= 3 && (t.starts_with("```") || t.starts_with("~~~")); }

bool is_footnote_line(std::string_view t) { return t.starts_with("[^") && t.find("]:") != std::string_view::npos; }

// "---", "***" or "___" followed only by the same marker and spaces.
bool is_rule_line(std::string_view t) {
  if (t.size() < 3) return false;
  for (const char m : {'-', '*', '_'}) {
    if (t[0] == m && t[1] == m && t[2] == m && t.find_first_not_of(std::string{m, ' '}) == std::string_view::npos)
      return true;
  }
  return false;
}

// A setext underline: at least two bytes, all "=" (level 1) or all "-" (level 2); 0 otherwise.
int setext_level(std::string_view t) {
  if (t.size() < 2) return 0;
  if (t.find_first_not_of('=') == std::string_view::npos) return 1;
  if (t.find_first_not_of('-') == std::string_view::npos) return 2;
  return 0;
}

bool stops_paragraph(std::string_view t) {
  if (t.empty()) return true;
  for (const std::string_view prefix : {"#", ">", "```", "~~~", "- ", "* ", "+ ", ": ", "|"}) {
    if (t.starts_with(prefix)) return true;
  }
  return is_footnote_line(t);
}

bool is_delimiter_row(const std::vector<std::string>& cells) {
  if (cells.empty()) return false;
  for (const std::string& cell : cells) {
    if (cell.empty() || cell.find_first_not_of(" -:") != std::string::npos) return false;
  }
  return true;
}

class BlockGrammar {
 public:
  BlockGrammar(std::string_view text, const ImageMap& images)
      : text_(text), lines_(collect_lines(text)), images_(images) {}

  MarkdownBlocks run() {
    std::size_t i = 0;
    while (i < lines_.size()) {
      const std::string_view t = trim_unicode_white_space(lines_[i]);
      i = t.empty() ? i + 1 : take(i, t);
    }
    if (out_.blocks.empty()) {
      const std::string_view whole = trim_unicode_white_space(text_);
      if (!whole.empty()) push(DocumentBlock::Paragraph{markdown_inline_text(whole)});
    }
    return std::move(out_);
  }

 private:
  template <class B>
  void push(B block) {
    out_.blocks.push_back(DocumentBlock{std::move(block)});
  }

  void warn(std::string_view text) { add_warning_to_list(out_.warnings, text); }

  std::size_t take(std::size_t i, std::string_view t) {
    if (t.starts_with("![") && t.ends_with(')')) {
      std::vector<MarkdownImageMatch> matches = find_markdown_images(t);
      if (matches.size() == 1 && matches[0].start == 0 && matches[0].end == t.size()) {
        place_image(matches[0], true);
        return i + 1;
      }
    }
    if (starts_fence(t)) return fenced_code(i, t.substr(0, 3));
    if (t.starts_with('#')) {
      const std::size_t k = t.find_first_not_of('#') == std::string_view::npos ? t.size() : t.find_first_not_of('#');
      const std::string_view rest = trim_unicode_white_space(t.substr(k));
      if (k <= 6 && !rest.empty()) {
        push(DocumentBlock::Heading{markdown_inline_text(rest), static_cast<std::uint8_t>(k)});
        return i + 1;
      }
    }
    if (is_rule_line(t)) {
      push(DocumentBlock::Rule{});
      return i + 1;
    }
    if (t.starts_with('>')) return quote(i, t);
    if (t.starts_with('|')) return table(i);
    if (list_item(lines_[i], t)) return i + 1;
    return paragraph(i, t);
  }

  std::size_t fenced_code(std::size_t i, std::string_view fence) {
    markup::DelimitedBody body = markup::delimited_body(lines_, i, fence, 3);
    push(DocumentBlock::CodeBlock{std::move(body.text)});
    return body.next;
  }

  std::size_t quote(std::size_t i, std::string_view t) {
    std::vector<std::string_view> pieces{trim_unicode_white_space(t.substr(1))};
    std::size_t j = i + 1;
    for (; j < lines_.size(); ++j) {
      std::string_view tj = trim_unicode_white_space(lines_[j]);
      if (tj.empty()) break;
      if (tj.starts_with('>')) tj = trim_unicode_white_space(tj.substr(1));
      pieces.push_back(tj);
    }
    push(DocumentBlock::Paragraph{markdown_inline_text(markup::join_with_spaces(pieces))});
    return j;
  }

  std::size_t table(std::size_t i) {
    std::vector<std::string_view> rows;
    std::size_t j = i;
    for (; j < lines_.size(); ++j) {
      const std::string_view tj = trim_unicode_white_space(lines_[j]);
      if (tj.empty() || !tj.starts_with('|')) break;
      rows.push_back(tj);
    }
    Table table;
    table.header = markdown_table_cells(rows[0]);
    std::size_t data_start = 1;
    if (rows.size() >= 2) {
      const std::vector<std::string> delimiter = markdown_table_cells(rows[1]);
      if (is_delimiter_row(delimiter)) {
        const std::size_t columns = std::max(table.header.size(), delimiter.size());
        table.alignments.assign(columns, ColumnAlignment::Left);
        for (std::size_t c = 0; c < delimiter.size(); ++c) {
          const bool left = delimiter[c].starts_with(':');
          const bool right = delimiter[c].ends_with(':');
          table.alignments[c] = left && right ? ColumnAlignment::Center
                                : right       ? ColumnAlignment::Right
                                              : ColumnAlignment::Left;
        }
        data_start = 2;
      }
    }
    if (data_start == 1) table.alignments.assign(table.header.size(), ColumnAlignment::Left);
    for (std::size_t r = data_start; r < rows.size(); ++r) {
      std::vector<std::string> cells = markdown_table_cells(rows[r]);
      if (!cells.empty()) table.rows.push_back(std::move(cells));
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (r > 0) table.source_text.push_back('\n');
      table.source_text.append(rows[r]);
    }
    push(DocumentBlock::Table{std::move(table)});
    return j;
  }

  bool list_item(std::string_view raw, std::string_view t) {
    std::size_t indent = 0;
    while (indent < raw.size() && (raw[indent] == ' ' || raw[indent] == '\t')) ++indent;
    const std::string prefix(std::min(indent / 2, kMaxListLevel) * 2, ' ');
    std::string marker;
    std::string_view text;
    if (t.size() > 1 && (t.starts_with("- ") || t.starts_with("* ") || t.starts_with("+ "))) {
      const std::string_view rest = t.substr(2);
      if (rest.size() >= 4 && (rest.starts_with("[x] ") || rest.starts_with("[X] "))) {
        marker = prefix + "\xE2\x98\x91 ";
        text = t.substr(6);
      } else if (rest.size() >= 4 && rest.starts_with("[ ] ")) {
        marker = prefix + "\xE2\x98\x90 ";
        text = t.substr(6);
      } else {
        marker = prefix + "\xE2\x80\xA2 ";
        text = rest;
      }
    } else if (const std::size_t dot = t.find(". ");
               dot != std::string_view::npos && markup::is_ascii_digits(t.substr(0, dot))) {
      marker = prefix + std::string(t.substr(0, dot)) + ". ";
      text = trim_unicode_white_space(t.substr(dot + 2));
    } else if (t.size() > 1 && t.starts_with(": ")) {
      marker = prefix + "  \xE2\x80\xA2 ";
      text = t.substr(2);
    } else if (is_footnote_line(t)) {
      const std::size_t q = t.find("]:");
      marker = "[" + std::string(t.substr(2, q - 2)) + "] ";
      text = trim_unicode_white_space(t.substr(q + 2));
    } else {
      return false;
    }
    push(DocumentBlock::ListItem{std::move(marker), markdown_inline_text(text)});
    return true;
  }

  std::size_t paragraph(std::size_t i, std::string_view t) {
    std::vector<std::string_view> pieces{t};
    std::size_t j = i + 1;
    for (; j < lines_.size(); ++j) {
      const std::string_view tj = trim_unicode_white_space(lines_[j]);
      if (const int level = setext_level(tj); level != 0) {
        push(DocumentBlock::Heading{markdown_inline_text(markup::join_with_spaces(pieces)),
                                    static_cast<std::uint8_t>(level)});
        return j + 1;
      }
      if (stops_paragraph(tj)) break;
      pieces.push_back(tj);
    }
    const std::string joined = markup::join_with_spaces(pieces);
    std::size_t p = 0;
    if (joined.find("![") != std::string::npos) {
      for (const MarkdownImageMatch& match : find_markdown_images(joined)) {
        if (match.start < p) continue;
        // A linked image ("[![build](badge.svg)](https://ci)") is the image: the link's
        // brackets and target go with it.
        std::size_t start = match.start, end = match.end;
        if (start > p && joined[start - 1] == '[' && std::string_view(joined).substr(end).starts_with("](")) {
          const std::size_t close = joined.find(')', end + 2);
          if (close != std::string::npos) {
            start -= 1;
            end = close + 1;
          }
        }
        push_paragraph(std::string_view(joined).substr(p, start - p));
        place_image(match, false);
        p = end;
      }
    }
    push_paragraph(std::string_view(joined).substr(p));
    return j;
  }

  void push_paragraph(std::string_view span) {
    std::string text = markdown_inline_text(span);
    if (!trim_unicode_white_space(text).empty()) push(DocumentBlock::Paragraph{std::move(text)});
  }

  void place_image(const MarkdownImageMatch& match, bool stand_alone) {
    if (placed_ < UINT64_MAX) ++placed_;
    if (placed_ > kMaxPlacedImages) {
      warn(stand_alone ? kBlockLimitNotice : kInlineLimitNotice);
      return;
    }
    const auto found = images_.find(match.source);
    if (found != images_.end()) {
      push(DocumentBlock::Image{found->second.data_uri, markdown_inline_text(match.alt), found->second.width,
                                found->second.height});
      return;
    }
    warn(kOmittedNotice);
    if (!match.alt.empty()) push(DocumentBlock::Paragraph{"[Image omitted: " + markdown_inline_text(match.alt) + "]"});
  }

  std::string_view text_;
  std::vector<std::string_view> lines_;
  const ImageMap& images_;
  MarkdownBlocks out_;
  std::uint64_t placed_ = 0;
};

}  // namespace

MarkdownBlocks parse_markdown_blocks(std::string_view text, const ImageMap& images) {
  return BlockGrammar(text, images).run();
}

}  // namespace lq
