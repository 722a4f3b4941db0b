// The Markdown block grammar (parse_markdown_blocks): one pass over the lines, each rule
// consuming at least one line, in the fixed order stand-alone image, fence, ATX heading,
// rule, quote, table, list item, paragraph (with its setext underline).
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "core/page.hpp"
#include "markup/internal.hpp"
#include "markup/markup_text.hpp"
#include "math/tex_math.hpp"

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

// Three or more of one of "-", "*" and "_", with spaces or tabs between them if any ("---",
// "- - -", "** *").
bool is_rule_line(std::string_view t) {
  if (t.empty() || (t[0] != '-' && t[0] != '*' && t[0] != '_')) return false;
  if (t.find_first_not_of(std::string{t[0], ' ', '\t'}) != std::string_view::npos) return false;
  return std::count(t.begin(), t.end(), t[0]) >= 3;
}

// The length of the number of an ordered item's marker at the start of `t` (one to nine
// digits, then "." or ")" and a space, a tab or the end), or 0.
std::size_t ordered_number_length(std::string_view t) {
  std::size_t n = 0;
  while (n < t.size() && n < 10 && t[n] >= '0' && t[n] <= '9') ++n;
  if (n == 0 || n > 9 || n >= t.size() || (t[n] != '.' && t[n] != ')')) return 0;
  return n + 1 == t.size() || t[n + 1] == ' ' || t[n + 1] == '\t' ? n : 0;
}

// A list marker with nothing after it ("-", "*", "+", "1.", "2)"): an empty item.
bool is_empty_item_line(std::string_view t) {
  if (t == "-" || t == "*" || t == "+") return true;
  const std::size_t n = ordered_number_length(t);
  return n > 0 && n + 1 == t.size();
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

// The width of a line's leading spaces and tabs, a tab reaching the next multiple of 4.
std::size_t indent_width(std::string_view line) {
  std::size_t width = 0;
  for (const char c : line) {
    if (c == ' ') {
      ++width;
    } else if (c == '\t') {
      width = (width / 4 + 1) * 4;
    } else {
      break;
    }
  }
  return width;
}

// The line without its first `columns` columns of indentation (a tab that straddles the cut
// goes whole).
std::string_view drop_indent(std::string_view line, std::size_t columns) {
  std::size_t width = 0, i = 0;
  while (i < line.size() && width < columns && (line[i] == ' ' || line[i] == '\t')) {
    width = line[i] == '\t' ? (width / 4 + 1) * 4 : width + 1;
    ++i;
  }
  return line.substr(i);
}

// Block quotes nest this deep; deeper quote markers are text.
constexpr int kMaxQuoteDepth = 16;

// Which TeX math a text holds: none, "$...$", "$$...$$" and the math environments (Markdown,
// notebooks), or those and "\(...\)", "\[...\]" (R Markdown, Quarto).
enum class MathMode : std::uint8_t { None, Tex, TexAndBackslash };

class BlockGrammar {
 public:
  BlockGrammar(std::string_view text, const ImageMap& images, MathMode math, int depth = 0)
      : text_(text),
        lines_(collect_lines(text)),
        images_(images),
        depth_(depth),
        tex_math_(math != MathMode::None),
        math_(math),
        display_(text, false, math == MathMode::TexAndBackslash) {}

  MarkdownBlocks run() {
    std::size_t i = 0;
    while (i < lines_.size()) {
      const std::string_view t = trim_unicode_white_space(lines_[i]);
      if (t.empty()) {
        ++i;
      } else if (!in_list_ && indent_width(lines_[i]) >= 4) {
        i = indented_code(i);
      } else {
        if (indent_width(lines_[i]) < 2 && !is_list_line(t)) in_list_ = false;
        i = take(i, t);
      }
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
    if (const std::optional<markup::DisplayMathSpan> math = display_math_at(t)) return display_math_block(i, *math);
    if (t.starts_with('#')) {
      const std::size_t k = t.find_first_not_of('#') == std::string_view::npos ? t.size() : t.find_first_not_of('#');
      std::string_view rest = trim_unicode_white_space(t.substr(k));
      // "#" to "######" alone is an empty heading: nothing to draw.
      if (k <= 6 && rest.empty() && k == t.size()) return i + 1;
      if (k <= 6 && !rest.empty()) {
        // A closing run of "#" after a space (or alone) is no part of the heading.
        const std::size_t hashes = rest.find_last_not_of('#');
        if (hashes == std::string_view::npos) {
          rest = {};
        } else if (hashes + 1 < rest.size() && (rest[hashes] == ' ' || rest[hashes] == '\t')) {
          rest = trim_unicode_white_space(rest.substr(0, hashes));
        }
        if (!rest.empty()) push_heading(rest, static_cast<std::uint8_t>(k));
        return i + 1;
      }
    }
    if (is_rule_line(t)) {
      push(DocumentBlock::Rule{});
      return i + 1;
    }
    if (t.starts_with('>')) return quote(i, t);
    if (t.starts_with('|')) return table(i);
    if (list_item(lines_[i], t)) {
      in_list_ = true;
      if (starts_fence(open_item_->raw)) return fenced_item(i, indent_width(lines_[i]));
      const std::size_t next = list_continuation(i + 1, indent_width(lines_[i]));
      finish_item();
      return next;
    }
    return paragraph(i, t);
  }

  // A list item whose text opens a fence: the item's marker, then the code block of the
  // lines under it up to the closing fence (or to the first line not indented under the item,
  // which ends the item and the fence with it).
  std::size_t fenced_item(std::size_t i, std::size_t indent) {
    const std::string fence = open_item_->raw.substr(0, 3);
    OpenItem item = std::move(*open_item_);
    open_item_.reset();
    push_item(std::move(item.marker), "");
    std::string text;
    std::size_t j = i + 1;
    for (bool first = true; j < lines_.size(); ++j) {
      const std::string_view raw = lines_[j];
      const std::string_view tj = trim_unicode_white_space(raw);
      if (!tj.empty() && indent_width(raw) < indent + 2) break;
      if (tj.starts_with(fence)) {
        ++j;
        break;
      }
      if (!first) text.push_back('\n');
      first = false;
      text.append(drop_indent(raw, indent + 2));
    }
    push(DocumentBlock::CodeBlock{std::move(text)});
    return j;
  }

  static bool is_list_line(std::string_view t) {
    if (t.starts_with("- ") || t.starts_with("* ") || t.starts_with("+ ") || is_empty_item_line(t)) return true;
    return ordered_number_length(t) > 0;
  }

  // An indented code block: the lines indented four columns or more, blank lines between
  // them included, each without its first four columns.
  std::size_t indented_code(std::size_t i) {
    std::vector<std::string_view> body;
    std::size_t j = i, last = i;
    for (; j < lines_.size(); ++j) {
      const bool blank = trim_unicode_white_space(lines_[j]).empty();
      if (!blank && indent_width(lines_[j]) < 4) break;
      body.push_back(blank ? std::string_view() : drop_indent(lines_[j], 4));
      if (!blank) last = j;
    }
    body.resize(last - i + 1);
    std::string text;
    for (std::size_t k = 0; k < body.size(); ++k) {
      if (k > 0) text.push_back('\n');
      text.append(body[k]);
    }
    push(DocumentBlock::CodeBlock{std::move(text)});
    return last + 1;
  }

  // The lines after a list item that belong to it: indented or lazy continuation lines join
  // its text; after a blank line, fences and paragraphs indented under the item stay in it
  // (drawn indented below it). The item's own indentation is `indent`.
  std::size_t list_continuation(std::size_t j, std::size_t indent) {
    bool after_blank = false;
    while (j < lines_.size()) {
      const std::string_view raw = lines_[j];
      const std::string_view t = trim_unicode_white_space(raw);
      if (t.empty()) {
        after_blank = true;
        ++j;
        continue;
      }
      const bool under = indent_width(raw) >= indent + 2;
      if (is_list_line(t) || (!under && (after_blank || stops_paragraph(t) || is_rule_line(t)))) break;
      if (under && t.starts_with('>')) {
        // A quote under the item, with or without a blank line before it: its lines (and
        // their lazy continuations) read as a quote of their own.
        finish_item();
        j = item_quote(j, indent + 2);
        // What follows under the item stands as blocks of its own, as after a blank line.
        after_blank = true;
        continue;
      }
      if (after_blank) {
        finish_item();
        if (starts_fence(t)) {
          j = fenced_code(j, t.substr(0, 3));
          // The fence's lines lose the indentation that puts them under the item.
          if (auto* code = std::get_if<DocumentBlock::CodeBlock>(&out_.blocks.back().v)) {
            std::string dedented;
            bool first = true;
            for (const std::string_view line : collect_lines(code->text)) {
              if (!first) dedented.push_back('\n');
              first = false;
              dedented.append(drop_indent(line, indent + 2));
            }
            code->text = std::move(dedented);
          }
        } else {
          const std::size_t k = paragraph_end(j);
          std::vector<std::string_view> pieces;
          for (std::size_t m = j; m < k; ++m) pieces.push_back(trim_unicode_white_space(lines_[m]));
          push_item(std::string(indent + 2, ' ') + "  ", markup::join_with_spaces(pieces));
          j = k;
        }
        after_blank = false;
        continue;
      }
      if (open_item_) {
        open_item_->raw.push_back(' ');
        open_item_->raw.append(t);
      }
      ++j;
    }
    return j;
  }

  // The quote that starts at line j under a list item whose content stands `indent` columns
  // in: the quote's lines, without that indentation, read as the quote they hold.
  std::size_t item_quote(std::size_t j, std::size_t indent) {
    std::string inner;
    std::size_t k = j;
    for (; k < lines_.size(); ++k) {
      const std::string_view raw = lines_[k];
      const std::string_view t = trim_unicode_white_space(raw);
      if (t.empty() || is_list_line(t) || (k > j && indent_width(raw) < indent && t.starts_with('>'))) break;
      if (k > j && !t.starts_with('>') && (stops_paragraph(t) || is_rule_line(t))) break;
      inner.append(drop_indent(raw, indent));
      inner.push_back('\n');
    }
    MarkdownBlocks quoted = BlockGrammar(inner, images_, math_, depth_).run();
    for (const std::string& w : quoted.warnings) warn(w);
    for (DocumentBlock& block : quoted.blocks) out_.blocks.push_back(std::move(block));
    return k;
  }

  std::size_t paragraph_end(std::size_t j) const {
    ++j;
    while (j < lines_.size()) {
      const std::string_view t = trim_unicode_white_space(lines_[j]);
      if (stops_paragraph(t) || is_list_line(t)) break;
      ++j;
    }
    return j;
  }

  std::size_t fenced_code(std::size_t i, std::string_view fence) {
    markup::DelimitedBody body = markup::delimited_body(lines_, i, fence, 3);
    push(DocumentBlock::CodeBlock{std::move(body.text)});
    return body.next;
  }

  // A block quote: its lines without their ">" (and one space after it) read as Markdown
  // blocks of their own, each standing one quote deeper (indented, a bar beside it). A line
  // without ">" continues the quote only as more text of a paragraph (a lazy line); one that
  // opens a block of its own (a rule, a fence, a heading, a list item) ends the quote.
  std::size_t quote(std::size_t i, std::string_view) {
    std::string inner;
    std::size_t j = i;
    bool in_paragraph = false;
    for (; j < lines_.size(); ++j) {
      std::string_view tj = trim_unicode_white_space(lines_[j]);
      if (tj.empty()) break;
      if (tj.starts_with('>')) {
        tj = tj.substr(1);
        if (tj.starts_with(' ')) tj.remove_prefix(1);
        // Inside nested markers the innermost content decides whether a paragraph is open.
        std::string_view nested = tj;
        while (trim_unicode_white_space(nested).starts_with('>')) {
          nested = trim_unicode_white_space(nested).substr(1);
          if (nested.starts_with(' ')) nested.remove_prefix(1);
        }
        const std::string_view content = trim_unicode_white_space(nested);
        // A list item's text is a paragraph that lazy lines continue too.
        in_paragraph = !content.empty() && !is_empty_item_line(content) && !is_rule_line(content) &&
                       (!stops_paragraph(content) || is_list_line(content)) && !nested.starts_with("    ");
      } else if (!in_paragraph) {
        break;
      } else if (indent_width(lines_[j]) < 4 && (stops_paragraph(tj) || is_rule_line(tj) || is_list_line(tj))) {
        break;
      } else if (stops_paragraph(tj) || is_rule_line(tj) || is_list_line(tj)) {
        // A line indented four columns opens no block of its own: it stays lazy text, its
        // first mark escaped so that the quote's own blocks read it as text too.
        inner.push_back('\\');
      }
      inner.append(tj);
      inner.push_back('\n');
    }
    if (depth_ >= kMaxQuoteDepth) {
      push(DocumentBlock::Paragraph{markdown_inline_text(markup::join_with_spaces(collect_lines(inner)))});
      return j;
    }
    MarkdownBlocks quoted = BlockGrammar(inner, images_, math_, depth_ + 1).run();
    for (const std::string& w : quoted.warnings) warn(w);
    for (DocumentBlock& block : quoted.blocks) {
      if (block.quote_depth < UINT8_MAX) ++block.quote_depth;
      out_.blocks.push_back(std::move(block));
    }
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
    if (is_empty_item_line(t)) {
      marker = prefix + (t.size() == 1 ? std::string("\xE2\x80\xA2 ") : std::string(t) + " ");
    } else if (t.size() > 1 && (t.starts_with("- ") || t.starts_with("* ") || t.starts_with("+ "))) {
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
    } else if (const std::size_t n = ordered_number_length(t); n > 0) {
      marker = prefix + std::string(t.substr(0, n + 1)) + " ";
      text = trim_unicode_white_space(t.substr(n + 1));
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
    if (!is_footnote_line(t)) text = nested_item_content(marker, text);
    open_item_ = OpenItem{std::move(marker), std::string(text)};
    return true;
  }

  // An item whose content opens a list item, a heading or a quote of its own: the inner
  // markers join the item's marker on its line, as "- - foo" and "1. - 2. foo" are set, and
  // a heading's "#" or a quote's ">" is not text.
  static std::string_view nested_item_content(std::string& marker, std::string_view text) {
    for (int level = 0; level < 8; ++level) {
      text = trim_unicode_white_space(text);
      if (is_empty_item_line(text)) {
        marker += text.size() == 1 ? std::string("\xE2\x80\xA2 ") : std::string(text) + " ";
        return {};
      }
      if (text.starts_with("- ") || text.starts_with("* ") || text.starts_with("+ ")) {
        marker += "\xE2\x80\xA2 ";
        text.remove_prefix(2);
        continue;
      }
      if (const std::size_t n = ordered_number_length(text); n > 0) {
        marker += std::string(text.substr(0, n + 1)) + " ";
        text.remove_prefix(n + 1);
        continue;
      }
      const std::size_t hashes = text.find_first_not_of('#');
      if (hashes >= 1 && hashes <= 6 &&
          (hashes == std::string_view::npos || text[hashes] == ' ' || text[hashes] == '\t')) {
        return trim_unicode_white_space(text.substr(std::min(hashes, text.size())));
      }
      if (text.starts_with('>')) {
        text.remove_prefix(1);
        continue;
      }
      return text;
    }
    return text;
  }

  std::size_t paragraph(std::size_t i, std::string_view t) {
    std::vector<std::string_view> pieces{t};
    std::size_t j = i + 1;
    for (; j < lines_.size(); ++j) {
      const std::string_view tj = trim_unicode_white_space(lines_[j]);
      if (const int level = setext_level(tj); level != 0) {
        push_heading(markup::join_with_spaces(pieces), static_cast<std::uint8_t>(level));
        return j + 1;
      }
      // A rule interrupts a paragraph ("---" after text was its setext underline above).
      if (stops_paragraph(tj) || display_math_at(tj) || is_rule_line(tj)) break;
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

  // The runs of inline text in a block whose text size is `size`.
  std::vector<StyledRun> runs(std::string_view raw, double size = 11) {
    bool kept = false;
    const MarkdownInlineOptions options{tex_math_, size, math_ == MathMode::TexAndBackslash};
    std::vector<StyledRun> out = markdown_inline_runs(raw, options, &kept);
    if (kept) warn(kMarkdownMathKeptNotice);
    return out;
  }

  void push_heading(std::string_view raw, std::uint8_t level) {
    const double size = level == 1 ? 22 : level == 2 ? 17 : level == 3 ? 14 : 12.5;
    out_.blocks.push_back(markup::styled_or_plain_block(runs(raw, size), RichTextKind{RichTextKind::Heading{level}}));
  }

  void push_item(std::string marker, std::string_view raw) {
    out_.blocks.push_back(
        markup::styled_or_plain_block(runs(raw), RichTextKind{RichTextKind::ListItem{std::move(marker)}}));
  }

  // The list item whose text is still being gathered goes out.
  void finish_item() {
    if (!open_item_) return;
    OpenItem item = std::move(*open_item_);
    open_item_.reset();
    push_item(std::move(item.marker), item.raw);
  }

  // The display formula (a math environment, or "\[...\]" in R Markdown and Quarto) that
  // opens a block's trimmed line `t`, when it closes.
  std::optional<markup::DisplayMathSpan> display_math_at(std::string_view t) {
    if (math_ == MathMode::None || !t.starts_with('\\')) return std::nullopt;
    return display_.at(static_cast<std::size_t>(t.data() - text_.data()));
  }

  // A display formula standing as a block from line i, over as many lines as it takes; what
  // follows its closer on the last line is a paragraph.
  std::size_t display_math_block(std::size_t i, const markup::DisplayMathSpan& math) {
    std::size_t j = i;
    while (j + 1 < lines_.size() &&
           static_cast<std::size_t>(lines_[j].data() - text_.data()) + lines_[j].size() < math.end) {
      ++j;
    }
    push_formula(text_.substr(math.open, math.end - math.open), math.source);
    const std::size_t line_end = static_cast<std::size_t>(lines_[j].data() - text_.data()) + lines_[j].size();
    if (math.end < line_end) push_text_paragraph(text_.substr(math.end, line_end - math.end));
    return j + 1;
  }

  // A display formula as a block of its own, or its source as written when the parser
  // refuses it.
  void push_formula(std::string_view written, std::string_view source) {
    Result<MathNode> formula = parse_tex_math(source, 0);
    if (!formula.ok()) {
      warn(kMarkdownMathKeptNotice);
      push(DocumentBlock::Paragraph{std::string(written)});
      return;
    }
    push(DocumentBlock::Math{std::make_shared<const MathNode>(std::move(*formula))});
  }

  // A paragraph's text, with its display formulas ("$$...$$", the math environments and in
  // R Markdown and Quarto "\[...\]") as blocks of their own when the text has TeX math.
  void push_paragraph(std::string_view span) {
    if (!tex_math_) return push_text_paragraph(span);
    markup::DisplayMathFinder finder(span, true, math_ == MathMode::TexAndBackslash);
    std::size_t p = 0;
    while (const std::optional<markup::DisplayMathSpan> math = finder.next(p)) {
      if (trim_unicode_white_space(math->source).empty()) break;
      Result<MathNode> formula = parse_tex_math(math->source, 0);
      if (!formula.ok()) {
        warn(kMarkdownMathKeptNotice);
        break;
      }
      push_text_paragraph(span.substr(p, math->open - p));
      push(DocumentBlock::Math{std::make_shared<const MathNode>(std::move(*formula))});
      p = math->end;
    }
    push_text_paragraph(span.substr(p));
  }

  void push_text_paragraph(std::string_view span) {
    DocumentBlock block = markup::styled_or_plain_block(runs(span), RichTextKind{RichTextKind::Paragraph{}});
    const auto* p = std::get_if<DocumentBlock::Paragraph>(&block.v);
    if (p && trim_unicode_white_space(p->text).empty()) return;
    out_.blocks.push_back(std::move(block));
  }

  void place_image(const MarkdownImageMatch& match, bool stand_alone) {
    if (placed_ < UINT64_MAX) ++placed_;
    if (placed_ > kMaxPlacedImages) {
      warn(stand_alone ? kBlockLimitNotice : kInlineLimitNotice);
      return;
    }
    const auto found = images_.find(match.source);
    if (found != images_.end()) {
      push(image_block(found->second, markdown_inline_text(match.alt)));
      return;
    }
    warn(kOmittedNotice);
    if (!match.alt.empty()) push(DocumentBlock::Paragraph{"[Image omitted: " + markdown_inline_text(match.alt) + "]"});
  }

  std::string_view text_;
  std::vector<std::string_view> lines_;
  const ImageMap& images_;
  int depth_ = 0;
  bool tex_math_ = false;
  MathMode math_ = MathMode::None;
  markup::DisplayMathFinder display_;  // the formulas that stand as blocks
  bool in_list_ = false;  // an indented line continues a list item, not a code block
  // The list item being read: its marker and its inline text as written so far.
  struct OpenItem {
    std::string marker;
    std::string raw;
  };
  std::optional<OpenItem> open_item_;
  MarkdownBlocks out_;
  std::uint64_t placed_ = 0;
};

}  // namespace

MarkdownBlocks parse_markdown_blocks(std::string_view text, const ImageMap& images) {
  return BlockGrammar(text, images, MathMode::None).run();
}

MarkdownBlocks parse_markdown_blocks_with_math(std::string_view text, const ImageMap& images) {
  return BlockGrammar(text, images, MathMode::Tex).run();
}

MarkdownBlocks parse_quarto_markdown_blocks(std::string_view text, const ImageMap& images) {
  return BlockGrammar(text, images, MathMode::TexAndBackslash).run();
}

}  // namespace lq
