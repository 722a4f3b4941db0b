// The "org" format: its content sniffer and its converter entry. The outline is read line
// by line into headings, paragraphs, list items, blocks, tables, rules and stand-alone
// image links; keywords that would run or include something are noted and skipped.
#include "markup/markup.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "core/page.hpp"
#include "core/read_input.hpp"
#include "markup/internal.hpp"
#include "markup/markup_text.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {

// A comment line (trimmed): "#" alone or followed by white space; it draws nothing, at the
// margin or indented, and ends the paragraph before it.
bool is_org_comment(std::string_view t) { return t == "#" || t.starts_with("# ") || t.starts_with("#\t"); }

// Caps both the read in convert_org and the text check in parse_org_blocks.
constexpr std::uint64_t kMaxOrgBytes = 67108864;
constexpr std::uint64_t kMaxOrgLines = 200000;
constexpr std::uint64_t kMaxOrgLineBytes = 1048576;
constexpr std::size_t kMaxOrgImages = 10000;
// Counted per table, and so are the columns; the cell budget below is shared by all tables of a
// document.
constexpr std::size_t kMaxOrgTableRows = 10000;
constexpr std::size_t kMaxOrgTableColumns = 64;
constexpr std::uint64_t kMaxOrgTableCells = 500000;

constexpr std::string_view kOrgImageNotice =
    "Org-mode file links to images are rendered as centered flow blocks; inline positioning is approximated";
constexpr std::string_view kOrgWidthNotice =
    "Org-mode image width must be an integer in pixels from 1 to 4096; the attribute was ignored";
constexpr std::string_view kOrgOmittedNotice =
    "Org-mode local image link was omitted because it was not a validated local PNG/JPEG file";

// Keywords that are skipped without a warning. They are matched as prefixes in any letter case,
// with the colon included, so "#+TITLES:" does not match "#+TITLE:".
constexpr std::array<std::string_view, 20> kKnownKeywords = {
    "#+TITLE:",       "#+SUBTITLE:", "#+AUTHOR:",   "#+DATE:", "#+EMAIL:",    "#+OPTIONS:",    "#+STARTUP:",
    "#+LANGUAGE:",    "#+FILETAGS:", "#+PROPERTY:", "#+TODO:", "#+SEQ_TODO:", "#+PRIORITIES:", "#+BIBLIOGRAPHY:",
    "#+LATEX_CLASS:", "#+RESULTS:",  "#+CAPTION:",  "#+NAME:", "#+ATTR_ORG:", "#+ATTR_HTML:"};

// The result of org_block_begin. `rest` is what follows the name, with its leading white space,
// and points into the document text.
struct OrgBlockStart {
  std::string name;  // upper case
  std::string_view rest;
};

// "#+begin_src python" gives the name "SRC" and the rest " python". A name may hold ASCII letters,
// digits and underscores; with any other character, or no name at all, the line is no block start
// and step treats it as a keyword.
std::optional<OrgBlockStart> org_block_begin(std::string_view t) {
  if (t.size() <= 8 || !starts_with_ascii_ci(t, "#+BEGIN_")) return std::nullopt;
  std::size_t end = 8;
  while (end < t.size()) {
    const Utf8Step step = decode_utf8_at(t, end);
    if (step.valid && is_unicode_white_space(step.scalar)) break;
    if (!is_ascii_alnum(t[end]) && t[end] != '_') return std::nullopt;
    ++end;
  }
  if (end == 8) return std::nullopt;
  std::string name(t.substr(8, end - 8));
  for (char& c : name) c = ascii_upper(c);
  return OrgBlockStart{std::move(name), t.substr(end)};
}

// Takes only a link that fills the whole trimmed line and has no description: "[[file:a.png]]" is
// 14 bytes, so the path is the 5 bytes from offset 7, "a.png". The form "[[file:a.png][text]]"
// holds a "]" inside and is refused, which leaves it to the inline pass.
std::optional<std::string_view> org_file_link_target(std::string_view t) {
  if (!t.starts_with("[[file:") || !t.ends_with("]]") || t.size() <= 9) return std::nullopt;
  const std::string_view path = t.substr(7, t.size() - 9);
  if (path.empty() || path.find(']') != std::string_view::npos) return std::nullopt;
  return path;
}

struct OrgListItem {
  std::string marker;
  std::string_view text;
};

// Accepts "- x" and "+ x" as bullets and numbers such as "3. x" or "3) x". A number keeps its
// token as written, so "3) x" gives the marker "3) " and the text "x". The line must be trimmed,
// and a marker with nothing after it is not an item.
std::optional<OrgListItem> org_list_item(std::string_view t) {
  if (t.size() >= 2 && (t.starts_with("- ") || t.starts_with("+ "))) return OrgListItem{"\xE2\x80\xA2 ", t.substr(2)};
  std::size_t space = 0;
  while (space < t.size()) {
    const Utf8Step step = decode_utf8_at(t, space);
    if (step.valid && is_unicode_white_space(step.scalar)) break;
    space += step.length;
  }
  if (space >= t.size()) return std::nullopt;
  const std::string_view token = t.substr(0, space);
  if (token.size() < 2 || (token.back() != '.' && token.back() != ')')) return std::nullopt;
  std::string_view digits = token.substr(0, token.size() - 1);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (!markup::is_ascii_digits(digits) || !parse_u64_text(std::string(digits))) return std::nullopt;
  return OrgListItem{std::string(token) + " ", trim_start_unicode_white_space(t.substr(space))};
}

// Needs one to six stars and then a space, so "** Plan" is a heading, while "**bold" and a line of
// seven stars are not.
bool is_org_heading(std::string_view t) {
  std::size_t stars = 0;
  while (stars < t.size() && t[stars] == '*') ++stars;
  return stars >= 1 && stars <= 6 && stars < t.size() && t[stars] == ' ';
}

bool is_org_table_line(std::string_view t) { return t.size() >= 2 && t.front() == '|' && t.back() == '|'; }

// The length test also keeps out the empty line, which holds no character other than "-" either.
bool is_org_rule(std::string_view t) { return t.size() >= 5 && t.find_first_not_of('-') == std::string_view::npos; }

// Org's emphasis rule: an opening marker follows the start, white space or one of -({'"
// and is followed by a non-space other than itself; a closing marker follows a non-space and is followed by
// the end, white space or punctuation.
bool is_org_marker(char c) { return c == '*' || c == '/' || c == '_' || c == '=' || c == '~' || c == '+'; }

// In "snake_case" the "_" follows a letter and so opens nothing; in "(_x_)" the first one follows
// a parenthesis and does. A doubled marker such as "**" never opens at its first character.
bool opens_emphasis(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || markup::next_is_white_space(text, at + 1) || text[at + 1] == text[at]) return false;
  if (at == 0 || markup::previous_is_white_space(text, at)) return true;
  return std::string_view("-({'\"").find(text[at - 1]) != std::string_view::npos;
}

// A marker followed by a letter or digit does not close, so in "/a/b/" the emphasis ends at the
// last slash.
bool closes_emphasis(std::string_view text, std::size_t at) {
  if (at == 0 || markup::previous_is_white_space(text, at)) return false;
  if (at + 1 >= text.size() || markup::next_is_white_space(text, at + 1)) return true;
  const char next = text[at + 1];
  return std::string_view("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~").find(next) != std::string_view::npos;
}

// The style an emphasis marker gives its text: bold, italic, verbatim and code monospace;
// underline and strike-through are not drawn.
std::uint8_t org_marker_style(char marker) {
  switch (marker) {
    case '*': return markup::kBold;
    case '/': return markup::kItalic;
    case '=':
    case '~': return markup::kMonospace;
    // "_" and "+" land here: org_inline still removes the markers, but the text between them gets
    // no style.
    default: return 0;
  }
}

// The inline pass, written as plain text or as styled text.
template <class Out>
void org_inline(std::string_view text, Out& out) {
  out.reserve(text.size());
  NextPair link_close(text, "]]");
  // The next valid closing marker of each marker character at or after a position; the
  // scan only moves forward, so each cache is walked once.
  std::array<std::size_t, 6> closer_at{};
  // Where the cached search began. The cached answer covers the range from there on, so it says
  // nothing about an earlier position.
  std::array<std::size_t, 6> closer_from{};
  std::array<bool, 6> closer_known{};
  constexpr std::string_view kMarkers = "*/_=~+";
  // Gives the first closing marker at or after `from`, or npos. The cached answer is reused when
  // its search began no later than `from` and it found nothing, or found a place not yet passed.
  // Without the cache, a text full of unclosed openers would be searched to its end for each of
  // them.
  auto next_closer = [&](char marker, std::size_t from) {
    const std::size_t m = kMarkers.find(marker);
    if (closer_known[m] && closer_from[m] <= from && (closer_at[m] == std::string_view::npos || closer_at[m] >= from)) {
      return closer_at[m];
    }
    std::size_t at = text.find(marker, from);
    while (at != std::string_view::npos && !closes_emphasis(text, at)) at = text.find(marker, at + 1);
    closer_known[m] = true;
    closer_from[m] = from;
    closer_at[m] = at;
    return at;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Without a closing "]]" the bracket falls through and is copied as ordinary text.
    if (c == '[' && i + 1 < text.size() && text[i + 1] == '[') {
      const std::size_t close = link_close.find(i + 2);
      if (close != std::string_view::npos) {
        std::string_view body = text.substr(i + 2, close - i - 2);
        // "[[target][label]]" shows "label". A link without a label shows its target, less a
        // leading "file:", so "[[file:a.txt]]" reads "a.txt".
        const std::size_t sep = body.find("][");
        if (sep != std::string_view::npos) {
          body = body.substr(sep + 2);
        } else if (body.starts_with("file:")) {
          body.remove_prefix(5);
        }
        markup::with_style(out, markup::kLinked, [&](Out& o) { o.append(body); });
        i = close + 2;
        continue;
      }
    }
    if (is_org_marker(c) && opens_emphasis(text, i)) {
      // The search starts two places on, so at least one character lies between the markers. In
      // "*a* b" it starts at 2, finds the star there, emits a bold "a" and goes on at 3.
      const std::size_t close = next_closer(c, i + 2);
      if (close != std::string_view::npos) {
        markup::with_style(out, org_marker_style(c), [&](Out& o) { o.append(text.substr(i + 1, close - i - 1)); });
        i = close + 1;
        continue;
      }
    }
    // Copying byte by byte keeps multi-byte UTF-8 characters whole, since the marks tested above
    // are all ASCII.
    out.push_back(c);
    ++i;
  }
}

// Used where the result must be a plain string: captions and table cells.
std::string org_inline_text(std::string_view text) {
  std::string out;
  org_inline(text, out);
  return out;
}

std::vector<StyledRun> org_inline_runs(std::string_view text) {
  markup::StyledText out;
  org_inline(text, out);
  return out.runs();
}

// Size is checked first, before any scan. Too many lines is reported ahead of an overlong line,
// even when the long line comes earlier.
Status check_org_text_limits(std::string_view text) {
  if (text.size() > kMaxOrgBytes)
    return ConvertError::limit("Org-mode input exceeds " + std::to_string(kMaxOrgBytes) + " bytes");
  std::uint64_t count = 0;
  bool long_line = false;
  for_each_line(text, [&](std::string_view line) {
    ++count;
    if (line.size() > kMaxOrgLineBytes) long_line = true;
    return count <= kMaxOrgLines;
  });
  if (count > kMaxOrgLines)
    return ConvertError::limit("Org-mode input exceeds " + std::to_string(kMaxOrgLines) + " lines");
  if (long_line) return ConvertError::limit("Org-mode line exceeds " + std::to_string(kMaxOrgLineBytes) + " bytes");
  return ok_status();
}

// Line-driven reader: step looks at the line at an index, emits blocks or records state, and gives
// the index to go on from. The text and the image map are only referred to, so both must outlive
// the object.
class OrgGrammar {
 public:
  OrgGrammar(std::string_view text, const ImageMap& images) : lines_(collect_lines(text)), images_(images) {}

  MarkdownBlocks run() {
    // Ends only because step gives an index greater than the one it got; every branch added there
    // must keep to that.
    std::size_t i = 0;
    while (i < lines_.size()) i = step(i);
    // Moves the result out, so an object is good for one run.
    return std::move(out_);
  }

 private:
  template <class B>
  void push(B block) {
    out_.blocks.push_back(DocumentBlock{std::move(block)});
  }
  void warn(std::string_view text) { add_warning_to_list(out_.warnings, text); }
  // A block of inline Org text, styled where its emphasis, code or links say so; `lead` is
  // plain text put before it.
  void styled(std::string_view text, RichTextKind kind, std::string_view lead = {}) {
    std::vector<StyledRun> runs = org_inline_runs(text);
    // The lead goes in as a run of its own after the inline pass, so its characters are not read
    // as markup.
    if (!lead.empty()) runs.insert(runs.begin(), markup::plain_run(std::string(lead)));
    out_.blocks.push_back(markup::styled_or_plain_block(std::move(runs), std::move(kind)));
  }
  void heading(std::string_view text, std::uint8_t level) {
    styled(trim_unicode_white_space(text), RichTextKind{RichTextKind::Heading{level}});
  }
  // Caption and width belong to the next image only. Whatever else is drawn or skipped as a
  // keyword in between drops them, so that they do not attach to a later image.
  void reset() {
    caption_.reset();
    width_.reset();
  }

  // The order of the tests matters: the specific "#+" forms must come before the general keyword
  // branch, which would take them all, and a paragraph is what is left when nothing else fits.
  std::size_t step(std::size_t i) {
    const std::string_view t = trim_unicode_white_space(lines_[i]);
    // Returns without a reset, so blank lines and comments may stand between a caption and its
    // image.
    if (t.empty() || is_org_comment(t)) return i + 1;
    if (starts_with_ascii_ci(t, "#+TITLE:")) {
      heading(t.substr(8), 1);
      reset();
      return i + 1;
    }
    if (starts_with_ascii_ci(t, "#+CAPTION:")) {
      caption_ = std::string(trim_unicode_white_space(org_inline_text(t.substr(10))));
      // No reset here or after the width attribute, so the two can come in either order before the
      // image.
      return i + 1;
    }
    if (starts_with_ascii_ci(t, "#+ATTR_ORG:")) {
      width_attribute(t.substr(11));
      return i + 1;
    }
    // Tested before the keyword branch because a block start also begins with "#+". An "#+END_"
    // line with no open block does reach that branch and is warned about as unknown.
    if (std::optional<OrgBlockStart> block = org_block_begin(t)) {
      const std::size_t next = read_block(i, *block);
      reset();
      return next;
    }
    if (t.starts_with("#+")) {
      keyword(t);
      reset();
      return i + 1;
    }
    if (const std::optional<std::string_view> path = org_file_link_target(t);
        path && has_png_or_jpeg_extension(*path)) {
      image(*path);
      reset();
      return i + 1;
    }
    caption_.reset();
    if (is_org_table_line(t)) {
      const std::size_t next = read_table(i);
      // Zero can stand for "no row kept" because a table that was read ends at least one line
      // after i.
      if (next != 0) {
        reset();
        return next;
      }
    }
    if (is_org_heading(t)) {
      // is_org_heading has established that a space follows the stars directly, so its position is
      // the level: 2 for "** Plan".
      const std::size_t stars = t.find(' ');
      heading(t.substr(stars), static_cast<std::uint8_t>(stars));
      reset();
      return i + 1;
    }
    if (std::optional<OrgListItem> item = org_list_item(t)) {
      styled(item->text, RichTextKind{RichTextKind::ListItem{std::move(item->marker)}});
      reset();
      return i + 1;
    }
    if (is_org_rule(t)) {
      push(DocumentBlock::Rule{});
      reset();
      return i + 1;
    }
    return paragraph(i);
  }

  // The first ":width" decides and later ones are not looked at. ":width 300px" and ":width 300"
  // both set 300; a missing value, 0 or 5000 warns and sets nothing. Attributes without ":width"
  // pass silently.
  void width_attribute(std::string_view rest) {
    std::vector<std::string_view> tokens;
    for_each_unicode_word(rest, [&](std::string_view w) {
      tokens.push_back(w);
      return true;
    });
    for (std::size_t k = 0; k < tokens.size(); ++k) {
      if (!equals_ascii_ci(tokens[k], ":width")) continue;
      std::optional<std::uint64_t> value;
      if (k + 1 < tokens.size()) {
        std::string_view v = tokens[k + 1];
        if (v.size() >= 2 && equals_ascii_ci(v.substr(v.size() - 2), "px")) v.remove_suffix(2);
        value = parse_u64_text(std::string(v));
      }
      if (value && *value >= 1 && *value <= 4096) {
        width_ = static_cast<std::uint32_t>(*value);
      } else {
        warn(kOrgWidthNotice);
      }
      return;
    }
  }

  // The three keywords that would include, run or compute something get their own warnings, the
  // listed ones pass silently, and all others share one warning.
  void keyword(std::string_view t) {
    if (starts_with_ascii_ci(t, "#+INCLUDE:")) return warn("Org-mode #+INCLUDE was not evaluated");
    if (starts_with_ascii_ci(t, "#+CALL:")) return warn("Org-mode Babel calls were not executed");
    if (starts_with_ascii_ci(t, "#+TBLFM:")) return warn("Org-mode table formulas were not evaluated");
    for (const std::string_view known : kKnownKeywords) {
      if (starts_with_ascii_ci(t, known)) return;
    }
    warn("unknown Org-mode keyword was omitted");
  }

  // Only the end marker with the same name closes a block, in any letter case and indentation;
  // other block marks inside are body text. Without an end marker the block takes all remaining
  // lines.
  std::size_t read_block(std::size_t i, const OrgBlockStart& block) {
    const std::string end_marker = "#+END_" + block.name;
    std::vector<std::string_view> body;
    std::size_t j = i + 1;
    for (; j < lines_.size(); ++j) {
      if (equals_ascii_ci(trim_unicode_white_space(lines_[j]), end_marker)) break;
      body.push_back(lines_[j]);
    }
    const std::size_t next = j < lines_.size() ? j + 1 : lines_.size();
    auto joined = [&](char sep) {
      std::string out;
      for (std::size_t k = 0; k < body.size(); ++k) {
        if (k > 0) out.push_back(sep);
        out.append(body[k]);
      }
      return out;
    };
    if (block.name == "SRC" || block.name == "EXAMPLE") {
      // Body lines were collected untrimmed, so the code keeps its indentation, and its text skips
      // the inline pass.
      push(DocumentBlock::CodeBlock{joined('\n')});
    } else if (block.name == "QUOTE" || block.name == "QUOTATION") {
      // The lines form one paragraph, joined by spaces, so emphasis may run across a line break.
      // An empty quote draws nothing.
      if (!body.empty()) styled(joined(' '), RichTextKind{RichTextKind::Paragraph{}}, "> ");
    } else if (block.name == "VERSE" || block.name == "CENTER") {
      if (!body.empty()) styled(joined(' '), RichTextKind{RichTextKind::Paragraph{}});
    } else if (block.name == "EXPORT") {
      warn("Org-mode raw/export blocks were omitted and not interpreted");
    } else {
      warn("unsupported Org-mode block type was shown literally");
      // Rebuilds the block as text. `rest` still has its leading space, so "#+begin_note x" comes
      // back as "#+BEGIN_NOTE x", with the name in upper case.
      std::string code = "#+BEGIN_" + block.name + std::string(block.rest);
      for (const std::string_view line : body) {
        code.push_back('\n');
        code.append(line);
      }
      code += "\n" + end_marker;
      push(DocumentBlock::CodeBlock{std::move(code)});
    }
    return next;
  }

  // The path is looked up exactly as written, which is also how convert_org collects it. An image
  // not in the map leaves a warning, and a placeholder only when there is a caption to show.
  void image(std::string_view path) {
    const auto found = images_.find(std::string(path));
    if (found == images_.end()) {
      warn(kOrgOmittedNotice);
      if (caption_) push(DocumentBlock::Paragraph{"[Image omitted: " + *caption_ + "]"});
      return;
    }
    std::uint32_t w = found->second.width;
    std::uint32_t h = found->second.height;
    // A zero stored width would divide by zero below, so such an image keeps its stored size.
    if (width_ && w != 0) {
      // Keeps the aspect ratio, rounding to the nearest pixel: 300 by 200 at width 100 gives
      // (20000 + 150) / 300 = 67. The product needs 64 bits.
      const std::uint64_t scaled = (static_cast<std::uint64_t>(h) * *width_ + w / 2) / w;
      // A very flat image can round to 0, for instance 4096 by 1 at width 1; the clamp keeps its
      // height at 1.
      h = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(scaled, 1, UINT32_MAX));
      w = *width_;
    }
    DocumentBlock::Image block = image_block(found->second, caption_.value_or(std::string()));
    block.width = w;
    block.height = h;
    push(std::move(block));
    // The caption is drawn as a paragraph below the image, besides being handed to the image
    // block.
    if (caption_) push(DocumentBlock::Paragraph{*caption_});
  }

  // Reads the table starting at line i; the index after it, or 0 when it kept no row.
  std::size_t read_table(std::size_t i) {
    std::vector<std::vector<std::string>> rows;
    std::size_t j = i;
    bool stopped = false;
    for (; j < lines_.size(); ++j) {
      const std::string_view t = trim_unicode_white_space(lines_[j]);
      if (!is_org_table_line(t)) break;
      // Once a limit is hit the remaining table lines are still consumed, so that they are not
      // read again as a new table.
      if (stopped) continue;
      // Skips separator lines such as "|---+---|". The dash is required, so a row of blank cells
      // like "|  |  |" stays a row.
      if (t.find('-') != std::string_view::npos && t.find_first_not_of(" +-|") == std::string_view::npos) continue;
      if (rows.size() >= kMaxOrgTableRows) {
        warn("Org-mode table exceeded the supported row limit; remaining rows were omitted");
        stopped = true;
        continue;
      }
      std::vector<std::string> cells = split_row(t);
      // The first row fixes the column count: shorter rows are filled with empty cells and longer
      // ones cut. Doing this before the budget test makes the count match what is kept.
      if (!rows.empty()) cells.resize(rows.front().size());
      if (cells_ + cells.size() > kMaxOrgTableCells) {
        warn("Org-mode tables exceeded the document cell budget; remaining table rows were omitted");
        stopped = true;
        continue;
      }
      cells_ += cells.size();
      rows.push_back(std::move(cells));
    }
    // Happens when the table has only separator lines, or when its first row no longer fits the
    // cell budget.
    if (rows.empty()) return 0;
    Table table;
    // The first kept row becomes the header, whether or not a separator line follows it.
    table.header = std::move(rows.front());
    for (std::size_t r = 1; r < rows.size(); ++r) {
      rows[r].resize(table.header.size());
      table.rows.push_back(std::move(rows[r]));
    }
    table.alignments.assign(table.header.size(), ColumnAlignment::Left);
    push(DocumentBlock::Table{std::move(table)});
    return j;
  }

  std::vector<std::string> split_row(std::string_view t) {
    while (t.starts_with('|')) t.remove_prefix(1);
    while (t.ends_with('|')) t.remove_suffix(1);
    std::vector<std::string> cells;
    std::size_t start = 0;
    // Reads up to one cell past the limit, which tells a row of exactly 64 cells from a longer one
    // without splitting the rest of the line.
    while (cells.size() <= kMaxOrgTableColumns) {
      const std::size_t bar = t.find('|', start);
      // For the last cell `bar` is npos; the length is then larger than what remains, and substr
      // cuts it at the end of the row.
      cells.push_back(org_inline_text(trim_unicode_white_space(t.substr(start, bar - start))));
      if (bar == std::string_view::npos) break;
      start = bar + 1;
    }
    if (cells.size() > kMaxOrgTableColumns) {
      warn("Org-mode table exceeded the supported column limit; extra cells were omitted");
      cells.resize(kMaxOrgTableColumns);
    }
    return cells;
  }

  // Mirrors the tests in step. A block form added there must be added here as well, or its lines
  // are absorbed by a paragraph that stands directly before them.
  bool stops_paragraph(std::string_view t) const {
    return t.empty() || t.starts_with("#+") || is_org_comment(t) || is_org_heading(t) || org_list_item(t) ||
           is_org_table_line(t) || is_org_rule(t) || org_file_link_target(t);
  }

  std::size_t paragraph(std::size_t i) {
    std::vector<std::string_view> pieces;
    std::size_t j = i;
    for (; j < lines_.size(); ++j) {
      const std::string_view t = trim_unicode_white_space(lines_[j]);
      if (stops_paragraph(t)) break;
      pieces.push_back(t);
    }
    reset();
    // The first line can itself be one that stops a paragraph, such as a table line whose table
    // kept no row. Going on by one line keeps run from looping on it.
    if (pieces.empty()) return i + 1;
    styled(markup::join_with_spaces(pieces), RichTextKind{RichTextKind::Paragraph{}});
    return j;
  }

  // Views into the text given to the constructor, not copies.
  std::vector<std::string_view> lines_;
  const ImageMap& images_;
  MarkdownBlocks out_;
  // Caption and width wait here for the next image; see reset.
  std::optional<std::string> caption_;
  std::optional<std::uint32_t> width_;
  // Cells kept so far in all tables, measured against kMaxOrgTableCells.
  std::uint64_t cells_ = 0;
};

}  // namespace

Result<MarkdownBlocks> parse_org_blocks(std::string_view text, const ImageMap& images) {
  // Checked here although convert_org has done so already, because this function can also be
  // called directly.
  LQ_TRY(check_org_text_limits(text));
  return OrgGrammar(text, images).run();
}

// One of the first 12 lines, trimmed, is a #+TITLE: keyword line in any letter case.
bool sniff_org(std::span<const std::uint8_t> head) {
  // Must stay a named variable: the lines collected below are views into it.
  const std::string text = head_text(head);
  for (const std::string_view line : collect_lines(text, 12)) {
    const std::string_view t = trim_unicode_white_space(line);
    if (t.size() >= 8 && starts_with_ascii_ci(t, "#+TITLE:")) return true;
  }
  return false;
}

ConvertResult convert_org(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The smaller of the caller's limit and the format's own applies, so options can lower the bound
  // but not raise it.
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, kMaxOrgBytes), "Org-mode input"));
  // A view over `bytes`, which therefore has to live until parsing is done.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("Org-mode file is not valid UTF-8: " + *fault);
  }
  // Comes before the image pass, so a text over the limits fails before any image is looked for.
  LQ_TRY(check_org_text_limits(text));
  std::vector<std::string> references;
  bool overflow = false;
  // Collects the references with the same two tests that step uses, so each image line it draws
  // has been offered for embedding. Block state is not tracked, so links inside blocks are
  // collected too.
  for_each_line(text, [&](std::string_view line) {
    const std::optional<std::string_view> path = org_file_link_target(trim_unicode_white_space(line));
    if (path && has_png_or_jpeg_extension(*path)) {
      // Later references are not stored; the flag passes on that there were more.
      if (references.size() < kMaxOrgImages) {
        references.emplace_back(*path);
      } else {
        overflow = true;
      }
    }
    return true;
  });
  Warnings warnings;
  LocalImages images;
  // Without image links the input folder is not resolved at all, so a failure there cannot stop a
  // text-only document.
  if (!references.empty() || overflow) {
    LQ_ASSIGN_OR_RETURN(const Path base_dir, canonical_input_dir(input_path));
    LQ_ASSIGN_OR_RETURN(images, embed_local_image(base_dir, references, overflow));
    // Image warnings come first in the result; those of the grammar are added after them.
    warnings = std::move(images.warnings);
    if (!images.images.empty()) add_warning_to_list(warnings, kOrgImageNotice);
  }
  LQ_ASSIGN_OR_RETURN(MarkdownBlocks parsed, parse_org_blocks(text, images.images));
  for (const std::string& w : parsed.warnings) add_warning_to_list(warnings, w);
  // A document of only comments, blank lines and keywords other than a title ends here, before
  // anything is rendered to the sink.
  if (parsed.blocks.empty()) return ConvertError::invalid("Org-mode document contains no renderable content");
  LQ_TRY(render_document_blocks(std::move(parsed.blocks), sink, options));
  return warnings;
}

}  // namespace lq
