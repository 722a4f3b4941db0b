// The "rst" format: its content sniffer and its converter entry.
#include "base/ascii.hpp"
#include "markup/markup.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "core/page.hpp"
#include "core/read_input.hpp"
#include "markup/internal.hpp"
#include "markup/markup_text.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {

// A section adornment: at least 3 ASCII bytes, all equal to the first, which is printable
// punctuation rather than a letter, a digit or white space.
bool is_rst_adornment(std::string_view line) {
  if (line.size() < 3) return false;
  const char first = line.front();
  if (static_cast<unsigned char>(first) >= 0x80 || is_ascii_alnum(first)) return false;
  if (is_ascii_white_space(first)) return false;
  for (const char c : line) {
    if (c != first) return false;
  }
  return true;
}

// A trimmed line ".. name:: argument" whose name is ASCII letters, digits, '-' and '_', with
// single colons inside for a domain's directives ("py:function").
bool is_rst_directive_line(std::string_view trimmed) {
  if (trimmed.size() < 3 || !trimmed.starts_with(".. ")) return false;
  const std::string_view rest = trimmed.substr(3);
  const std::size_t sep = rest.find("::");
  if (sep == std::string_view::npos) return false;
  const std::string_view name = trim_unicode_white_space(rest.substr(0, sep));
  if (name.empty() || name.front() == ':' || name.back() == ':') return false;
  for (const char c : name) {
    if (!is_ascii_alnum(c) && c != '-' && c != '_' && c != ':') return false;
  }
  return true;
}

constexpr std::uint64_t kMaxRstLines = 200000;
constexpr std::size_t kMaxRstLineBytes = 1048576;
constexpr std::size_t kMaxRstImageRefs = 10000;
constexpr std::string_view kRstImageNotice =
    "reStructuredText images are embedded as centered flow blocks; figure alignment and scaling are approximated";
constexpr std::string_view kRstImageOmitted =
    "reStructuredText image directive was omitted because it was not a validated local PNG/JPEG";
constexpr std::string_view kRstUnsupported = "unsupported reStructuredText directive was kept as literal text";

using Lines = std::vector<std::string_view>;

Status check_rst_limits(std::string_view text) {
  std::uint64_t count = 0;
  bool long_line = false;
  for_each_line(text, [&](std::string_view) {
    ++count;
    return count <= kMaxRstLines;
  });
  if (count > kMaxRstLines) {
    return ConvertError::limit("reStructuredText exceeds " + std::to_string(kMaxRstLines) + " lines");
  }
  for_each_line(text, [&](std::string_view line) {
    long_line = line.size() > kMaxRstLineBytes;
    return !long_line;
  });
  if (long_line)
    return ConvertError::limit("reStructuredText line exceeds " + std::to_string(kMaxRstLineBytes) + " bytes");
  return {};
}

struct RstDirective {
  std::string_view name;
  std::string_view argument;
};

std::optional<RstDirective> parse_rst_directive_line(std::string_view line) {
  const std::string_view trimmed = trim_unicode_white_space(line);
  if (!is_rst_directive_line(trimmed)) return std::nullopt;
  const std::string_view rest = trimmed.substr(3);
  const std::size_t sep = rest.find("::");
  return RstDirective{trim_unicode_white_space(rest.substr(0, sep)), trim_unicode_white_space(rest.substr(sep + 2))};
}

bool is_blank(std::string_view line) { return trim_unicode_white_space(line).empty(); }

// The width of a line's leading spaces and tabs, a tab reaching the next multiple of 8.
std::size_t rst_indent(std::string_view line) {
  std::size_t width = 0;
  for (const char c : line) {
    if (c == ' ') {
      ++width;
    } else if (c == '\t') {
      width = (width / 8 + 1) * 8;
    } else {
      break;
    }
  }
  return width;
}

// The indented block from `start`: blank lines first skipped; then blank lines give empty
// lines and lines indented deeper than `outer` (the indentation of the line that opens the
// block) lose their leading white space, until a line that is not. So the body of a
// directive or comment inside a list item ends where the item's own text goes on.
std::pair<std::vector<std::string_view>, std::size_t> collect_rst_indented_block(const Lines& lines, std::size_t start,
                                                                                 std::size_t outer = 0) {
  std::size_t i = start;
  while (i < lines.size() && is_blank(lines[i])) ++i;
  std::vector<std::string_view> block;
  if (i == lines.size()) return {block, lines.size()};
  for (; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (is_blank(line)) {
      block.emplace_back();
    } else if ((line.front() == ' ' || line.front() == '\t') && rst_indent(line) > outer) {
      block.push_back(trim_start_unicode_white_space(line));
    } else {
      break;
    }
  }
  while (!block.empty() && block.back().empty()) block.pop_back();
  return {block, i};
}

// A directive's body as the indented block from `start`, its lines keeping their
// indentation relative to the least indented one, so that the body reads as blocks of its
// own (a literal block inside an admonition stays one). A line indented with tabs where
// the others use spaces loses all its leading white space.
std::pair<std::vector<std::string_view>, std::size_t> collect_rst_directive_body(const Lines& lines, std::size_t start,
                                                                                 std::size_t outer) {
  std::size_t i = start;
  while (i < lines.size() && is_blank(lines[i])) ++i;
  std::vector<std::string_view> block;
  std::size_t least = SIZE_MAX;
  for (; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (is_blank(line)) {
      block.emplace_back();
    } else if ((line.front() == ' ' || line.front() == '\t') && rst_indent(line) > outer) {
      block.push_back(line);
      least = std::min(least, rst_indent(line));
    } else {
      break;
    }
  }
  while (!block.empty() && block.back().empty()) block.pop_back();
  for (std::string_view& line : block) {
    if (line.empty()) continue;
    const bool spaces = line.size() >= least && line.substr(0, least).find_first_not_of(' ') == std::string_view::npos;
    line = spaces ? line.substr(least) : trim_start_unicode_white_space(line);
  }
  return {block, i};
}

// A footnote or citation line ".. [label] text": the label is a number, "#", "#name", "*" or
// a citation name, with no white space in it.
struct RstNote {
  std::string_view label;
  std::string_view text;
};

std::optional<RstNote> parse_rst_note(std::string_view trimmed) {
  if (!trimmed.starts_with(".. [")) return std::nullopt;
  const std::size_t close = trimmed.find(']', 4);
  if (close == std::string_view::npos || close == 4) return std::nullopt;
  const std::string_view label = trimmed.substr(4, close - 4);
  for (const char c : label) {
    if (c == ' ' || c == '\t' || c == '[') return std::nullopt;
  }
  const std::string_view rest = trimmed.substr(close + 1);
  if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t') return std::nullopt;
  return RstNote{label, trim_unicode_white_space(rest)};
}

std::vector<std::string_view> strip_rst_option_lines(const std::vector<std::string_view>& block) {
  std::vector<std::string_view> out;
  for (const std::string_view line : block) {
    if (!trim_start_unicode_white_space(line).starts_with(':')) out.push_back(line);
  }
  return out;
}

std::string join_lines(const std::vector<std::string_view>& lines, char sep) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back(sep);
    out.append(lines[i]);
  }
  return out;
}

struct RstListItem {
  std::string marker;
  std::string_view text;
};

bool fits_u64_decimal(std::string_view digits) {
  if (digits.empty()) return false;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (!is_ascii_digit(c)) return false;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - d) / 10) return false;
    value = value * 10 + d;
  }
  return true;
}

// A field list's item, ":name: body", as docutils reads its marker: the name does not begin
// with a space or a colon nor end with a space, may hold a colon that no space, backtick or
// line end follows ("a:b") and backslash escapes, and its closing colon stands before a space
// or the line's end (so that a role, ":ref:`x`", starts no field).
struct RstField {
  std::string_view name;
  std::string_view body;
};

std::optional<RstField> parse_rst_field(std::string_view trimmed) {
  if (trimmed.size() < 3 || trimmed.front() != ':' || trimmed[1] == ' ' || trimmed[1] == ':') return std::nullopt;
  for (std::size_t i = 1; i < trimmed.size(); ++i) {
    if (trimmed[i] == '\\') {
      ++i;
      continue;
    }
    if (trimmed[i] != ':') continue;
    const std::size_t next = i + 1;
    if (next < trimmed.size() && trimmed[next] == '`') return std::nullopt;
    if (next < trimmed.size() && trimmed[next] != ' ' && trimmed[next] != '\t') continue;
    if (trimmed[i - 1] == ' ' || trimmed[i - 1] == '\t') return std::nullopt;
    return RstField{trimmed.substr(1, i - 1), trim_unicode_white_space(trimmed.substr(std::min(next, trimmed.size())))};
  }
  return std::nullopt;
}

std::optional<RstListItem> parse_rst_list_item(std::string_view trimmed) {
  if (trimmed.size() >= 2 && (trimmed[0] == '-' || trimmed[0] == '*' || trimmed[0] == '+') && trimmed[1] == ' ') {
    return RstListItem{"\xE2\x80\xA2 ", trimmed.substr(2)};
  }
  std::size_t end = 0;
  while (end < trimmed.size()) {
    const Utf8Step step = decode_utf8_at(trimmed, end);
    if (step.valid && is_unicode_white_space(step.scalar)) break;
    end += step.length;
  }
  if (end == trimmed.size()) return std::nullopt;
  const std::string_view token = trimmed.substr(0, end);
  if (token.size() < 2 || (token.back() != '.' && token.back() != ')')) return std::nullopt;
  const std::string_view body = token.substr(0, token.size() - 1);
  if (token.size() == 2) {
    if (body[0] != '#' && !is_ascii_alnum(body[0])) return std::nullopt;
  } else {
    if (!fits_u64_decimal(body.starts_with('+') ? body.substr(1) : body)) return std::nullopt;
  }
  return RstListItem{std::string(token) + " ", trim_start_unicode_white_space(trimmed.substr(end))};
}

// The first Unicode white space at or after `from`, remembered so that forward scans stay
// linear.
class NextWhiteSpace {
 public:
  explicit NextWhiteSpace(std::string_view text) : text_(text) {}
  std::size_t find(std::size_t from) {
    if (!known_ || from < asked_ || (found_ != std::string_view::npos && from > found_)) {
      found_ = std::string_view::npos;
      for (std::size_t i = from; i < text_.size();) {
        const Utf8Step step = decode_utf8_at(text_, i);
        if (step.valid && is_unicode_white_space(step.scalar)) {
          found_ = i;
          break;
        }
        i += step.length;
      }
      asked_ = from;
      known_ = true;
    }
    return found_;
  }

 private:
  std::string_view text_;
  std::size_t asked_ = 0;
  std::size_t found_ = 0;
  bool known_ = false;
};

std::string_view cut_before_target(std::string_view text) {
  const std::size_t lt = text.find(" <");
  return lt == std::string_view::npos ? text : text.substr(0, lt);
}

}  // namespace

namespace {

bool is_rst_name_char(char c) { return is_ascii_alnum(c) || static_cast<unsigned char>(c) >= 0x80; }

// Whether the one or two underscores at `at` end a reference: a simple reference name
// ("Python_", "pypi__": letters and digits with isolated internal "-_.:+") or a footnote or
// citation label ("[1]_", "[#note]_"), with no name character after them. Such markers link
// and are not shown; "__init__" and "snake_case" are no references.
std::size_t rst_reference_end(std::string_view text, std::size_t at) {
  std::size_t n = 0;
  while (at + n < text.size() && text[at + n] == '_' && n < 3) ++n;
  if (n == 0 || n > 2 || at == 0) return 0;
  if (at + n < text.size() && is_rst_name_char(text[at + n])) return 0;
  std::size_t j = at;
  if (text[j - 1] == ']') {
    const std::size_t open = text.rfind('[', j - 1);
    if (open == std::string_view::npos || open + 2 > j - 1) return 0;
    for (std::size_t k = open + 1; k + 1 < j; ++k) {
      if (text[k] == ' ' || text[k] == '\t') return 0;
    }
    return n;
  }
  while (j > 0) {
    const char c = text[j - 1];
    if (is_rst_name_char(c)) {
      --j;
    } else if ((c == '-' || c == '_' || c == '.' || c == ':' || c == '+') && j >= 2 && is_rst_name_char(text[j - 2]) &&
               j < at) {
      --j;
    } else {
      break;
    }
  }
  if (j == at || !is_rst_name_char(text[j])) return 0;
  if (j > 0 && (is_rst_name_char(text[j - 1]) || text[j - 1] == '_')) return 0;
  return n;
}

}  // namespace

// The style a role gives its text: the emphasis and literal roles theirs, the code-object
// roles of the documentation tools monospace, the cross-reference roles the link colour.
std::uint8_t rst_role_style(std::string_view role) {
  if (const std::size_t colon = role.rfind(':'); colon != std::string_view::npos) role = role.substr(colon + 1);
  constexpr std::string_view kMonospaceRoles[] = {"literal", "code", "samp",  "file", "command", "program",
                                                  "func",    "meth", "class", "mod",  "attr",    "data",
                                                  "exc",     "obj",  "const", "var",  "envvar",  "option"};
  if (role == "strong") return markup::kBold;
  if (role == "emphasis" || role == "title-reference" || role == "title" || role == "t") return markup::kItalic;
  if (std::find(std::begin(kMonospaceRoles), std::end(kMonospaceRoles), role) != std::end(kMonospaceRoles)) {
    return markup::kMonospace;
  }
  if (role == "ref" || role == "doc" || role == "pep" || role == "rfc" || role == "term") return markup::kLinked;
  return 0;
}

// The inline pass, written as plain text or as styled text.
template <class Out>
void rst_inline(std::string_view text, Out& out) {
  out.reserve(text.size());
  NextPair role_pair(text, ":`");
  NextPair strong(text, "**");
  NextPair literal(text, "``");
  NextByte star(text, '*');
  NextByte tick(text, '`');
  NextWhiteSpace white(text);
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      if (i + 1 >= text.size()) {
        out.push_back(c);
        ++i;
        continue;
      }
      const Utf8Step step = decode_utf8_at(text, i + 1);
      out.append(text.substr(i + 1, step.length));
      i += 1 + step.length;
      continue;
    }
    if (c == ':') {
      const std::size_t pair = role_pair.find(i + 1);
      if (pair != std::string_view::npos) {
        const std::size_t ws = white.find(i + 1);
        const std::size_t close = tick.find(pair + 2);
        if ((ws == std::string_view::npos || ws >= pair) && close != std::string_view::npos) {
          const std::uint8_t style = rst_role_style(text.substr(i + 1, pair - i - 1));
          markup::with_style(out, style,
                             [&](Out& o) { o.append(cut_before_target(text.substr(pair + 2, close - pair - 2))); });
          i = close + 1;
          if (i < text.size() && text[i] == '_') ++i;
          if (i < text.size() && text[i] == '_') ++i;
          continue;
        }
      }
      out.push_back(c);
      ++i;
      continue;
    }
    if (c == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t close = strong.find(i + 2);
      if (close != std::string_view::npos) {
        markup::with_style(out, markup::kBold, [&](Out& o) { o.append(text.substr(i + 2, close - i - 2)); });
        i = close + 2;
        continue;
      }
      out.push_back(c);
      ++i;
      continue;
    }
    if (c == '`' && i + 1 < text.size() && text[i + 1] == '`') {
      const std::size_t close = literal.find(i + 2);
      if (close != std::string_view::npos) {
        markup::with_style(out, markup::kMonospace, [&](Out& o) { o.append(text.substr(i + 2, close - i - 2)); });
        i = close + 2;
        continue;
      }
      out.push_back(c);
      ++i;
      continue;
    }
    if (c == '*') {
      const std::size_t close = star.find(i + 1);
      if (close != std::string_view::npos) {
        markup::with_style(out, markup::kItalic, [&](Out& o) { o.append(text.substr(i + 1, close - i - 1)); });
        i = close + 1;
        continue;
      }
    } else if (c == '`') {
      const std::size_t close = tick.find(i + 1);
      if (close != std::string_view::npos) {
        // Interpreted text is a title reference (italic); followed by "_" it is a link.
        const bool link = close + 1 < text.size() && text[close + 1] == '_';
        markup::with_style(out, link ? markup::kLinked : markup::kItalic,
                           [&](Out& o) { o.append(cut_before_target(text.substr(i + 1, close - i - 1))); });
        i = close + 1;
        // One "_" ends a named reference, two an anonymous one.
        if (i < text.size() && text[i] == '_') ++i;
        if (i < text.size() && text[i] == '_') ++i;
        continue;
      }
    }
    if (c == '_') {
      if (const std::size_t marker = rst_reference_end(text, i)) {
        i += marker;
        continue;
      }
    }
    out.push_back(c);
    ++i;
  }
}

std::string render_rst_inline(std::string_view text) {
  std::string out;
  rst_inline(text, out);
  return out;
}

std::vector<StyledRun> render_rst_inline_runs(std::string_view text) {
  markup::StyledText out;
  rst_inline(text, out);
  return out.runs();
}

namespace {

bool is_grid_border(std::string_view line) {
  if (line.size() < 2 || line.front() != '+' || line.back() != '+') return false;
  std::size_t plus = 0;
  for (const char c : line) {
    if (c == '+') {
      ++plus;
    } else if (c != '-' && c != '=' && c != ' ') {
      return false;
    }
  }
  return plus >= 2;
}

std::string_view trim_end_white(std::string_view line) {
  while (!line.empty()) {
    std::size_t start = line.size() - 1;
    while (start > 0 && line.size() - start < 4 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) --start;
    const Utf8Step step = decode_utf8_at(line, start);
    if (!step.valid || start + step.length != line.size() || !is_unicode_white_space(step.scalar)) break;
    line.remove_suffix(step.length);
  }
  return line;
}

bool on_char_boundary(std::string_view text, std::size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The byte range [from, to) of a line when both ends fall on character boundaries.
std::optional<std::string_view> column_text(std::string_view line, std::size_t from, std::size_t to) {
  if (from >= line.size()) return std::nullopt;
  to = std::min(to, line.size());
  if (to < from || !on_char_boundary(line, from) || !on_char_boundary(line, to)) return std::nullopt;
  return line.substr(from, to - from);
}

// Cell texts lose their inline markup as paragraph texts do.
std::optional<Table> build_rst_table(std::vector<std::vector<std::string>> rows) {
  if (rows.empty() || rows.front().empty()) return std::nullopt;
  for (auto& row : rows) {
    for (std::string& cell : row) cell = render_rst_inline(cell);
  }
  Table table;
  table.header = std::move(rows.front());
  const std::size_t cols = table.header.size();
  for (std::size_t r = 1; r < rows.size(); ++r) {
    rows[r].resize(cols);
    table.rows.push_back(std::move(rows[r]));
  }
  table.alignments.assign(cols, ColumnAlignment::Left);
  return table;
}

struct ParsedTable {
  Table table;
  std::size_t next = 0;
};

std::optional<ParsedTable> parse_rst_grid_table(const Lines& lines, std::size_t i) {
  const std::string_view first = trim_unicode_white_space(lines[i]);
  if (!is_grid_border(first)) return std::nullopt;
  std::vector<std::size_t> bounds;
  for (std::size_t k = 0; k < first.size(); ++k) {
    if (first[k] == '+') bounds.push_back(k);
  }
  const std::size_t cols = bounds.size() - 1;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row(cols);
  std::size_t j = i + 1;
  while (j < lines.size()) {
    const std::string_view line = trim_end_white(lines[j]);
    if (line.empty()) break;
    if (line.front() == '+') {
      if (!is_grid_border(line)) break;
      if (std::any_of(row.begin(), row.end(), [](const std::string& cell) { return !cell.empty(); })) {
        rows.push_back(std::move(row));
      }
      row.assign(cols, std::string());
      ++j;
      if (j >= lines.size() || !trim_start_unicode_white_space(lines[j]).starts_with('|')) break;
      continue;
    }
    if (line.front() != '|' || line.size() <= bounds.back()) break;
    for (std::size_t c = 0; c < cols; ++c) {
      const std::optional<std::string_view> piece = column_text(line, bounds[c] + 1, bounds[c + 1]);
      if (!piece) continue;
      const std::string_view t = trim_unicode_white_space(*piece);
      if (t.empty()) continue;
      if (!row[c].empty()) row[c].push_back(' ');
      row[c].append(t);
    }
    ++j;
  }
  std::optional<Table> table = build_rst_table(std::move(rows));
  if (!table) return std::nullopt;
  return ParsedTable{std::move(*table), j};
}

std::optional<ParsedTable> parse_rst_simple_table(const Lines& lines, std::size_t i) {
  const std::string_view border = trim_unicode_white_space(lines[i]);
  std::vector<std::size_t> starts;
  std::size_t k = 0;
  while (k < border.size()) {
    if (border[k] == ' ') {
      ++k;
      continue;
    }
    if (border[k] != '=') return std::nullopt;
    const std::size_t run = k;
    while (k < border.size() && border[k] == '=') ++k;
    if (k - run < 3) return std::nullopt;
    starts.push_back(run);
  }
  if (starts.size() < 2) return std::nullopt;
  std::vector<std::vector<std::string>> rows;
  bool separated = false;
  std::size_t j = i + 1;
  for (; j < lines.size(); ++j) {
    const std::string_view line = lines[j];
    if (trim_unicode_white_space(line) == border) {
      if (rows.empty()) return std::nullopt;
      if (separated) {
        ++j;
        break;
      }
      separated = true;
      // A table with only its top and bottom borders ends at the second one.
      if (j + 1 >= lines.size() || is_blank(lines[j + 1])) {
        ++j;
        break;
      }
      continue;
    }
    if (is_blank(line)) continue;
    std::vector<std::string> row;
    for (std::size_t c = 0; c < starts.size(); ++c) {
      // The last column runs to the end of the row: its text may pass the border.
      const std::size_t to = c + 1 < starts.size() ? starts[c + 1] : line.size();
      const std::optional<std::string_view> piece = column_text(line, starts[c], to);
      row.emplace_back(piece ? trim_unicode_white_space(*piece) : std::string_view());
    }
    rows.push_back(std::move(row));
  }
  std::optional<Table> table = build_rst_table(std::move(rows));
  if (!table) return std::nullopt;
  return ParsedTable{std::move(*table), std::min(j, lines.size())};
}

bool table_starts(const Lines& lines, std::size_t i) {
  const std::string_view t = trim_unicode_white_space(lines[i]);
  if (t.starts_with('+')) return parse_rst_grid_table(lines, i).has_value();
  if (t.starts_with('=')) return parse_rst_simple_table(lines, i).has_value();
  return false;
}

// The heading level of an adornment character, appending it when new.
std::uint8_t adornment_level(std::vector<char>& adornments, char c) {
  auto it = std::find(adornments.begin(), adornments.end(), c);
  std::size_t index = static_cast<std::size_t>(it - adornments.begin());
  if (it == adornments.end()) adornments.push_back(c);
  return static_cast<std::uint8_t>(std::min<std::size_t>(index + 1, 6));
}

bool is_title_at(const Lines& lines, std::size_t i) {
  if (i + 1 >= lines.size()) return false;
  const std::string_view under = trim_unicode_white_space(lines[i + 1]);
  return is_rst_adornment(under) && under.size() >= trim_unicode_white_space(lines[i]).size();
}

bool is_overline_at(const Lines& lines, std::size_t i) {
  const std::string_view t = trim_unicode_white_space(lines[i]);
  if (!is_rst_adornment(t) || i + 2 >= lines.size()) return false;
  const std::string_view under = trim_unicode_white_space(lines[i + 2]);
  return is_rst_adornment(under) && under.size() >= t.size();
}

// Directive bodies are walked as documents of their own this deep; deeper ones are text.
constexpr int kMaxRstBodyDepth = 16;

// What a directive's name asks for: its body shown as blocks, nothing at all (it only sets
// context for other tools), or (any other name) its body's text without the directive line.
constexpr std::string_view kRstTitledDirectives[] = {"topic", "sidebar", "rubric"};
constexpr std::string_view kRstProseDirectives[] = {"epigraph", "highlights", "pull-quote", "container", "compound",
                                                    "only",     "glossary",   "centered",   "hlist",     "class"};
constexpr std::string_view kRstContextDirectives[] = {
    "currentmodule", "module",       "highlight", "default-role", "index",          "toctree",         "meta",
    "contents",      "sectnum",      "role",      "title",        "tabularcolumns", "sectionauthor",   "moduleauthor",
    "codeauthor",    "target-notes", "header",    "footer",       "py:module",      "py:currentmodule"};
constexpr std::string_view kRstAdmonitions[] = {"note",   "tip",   "hint",      "warning",   "caution",
                                                "danger", "error", "important", "attention", "admonition"};

bool one_of(std::string_view name, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class RstWalker {
 public:
  RstWalker(const Lines& lines, const ImageMap& images, int depth = 0)
      : lines_(lines), images_(images), depth_(depth) {}

  MarkdownBlocks run() {
    std::size_t i = 0;
    while (i < lines_.size()) i = step(i);
    return std::move(out_);
  }

 private:
  void add(DocumentBlock block) { out_.blocks.push_back(std::move(block)); }
  // A block of inline text, styled where its markup says so, between plain `lead` and `tail`.
  void styled(std::string_view text, RichTextKind kind, std::string_view lead = {}, std::string_view tail = {}) {
    std::vector<StyledRun> runs = render_rst_inline_runs(text);
    if (!lead.empty()) runs.insert(runs.begin(), markup::plain_run(std::string(lead)));
    if (!tail.empty()) runs.push_back(markup::plain_run(std::string(tail)));
    add(markup::styled_or_plain_block(std::move(runs), std::move(kind)));
  }
  void warn(std::string_view text) { add_warning_to_list(out_.warnings, text); }

  std::size_t step(std::size_t i) {
    const std::string_view t = trim_unicode_white_space(lines_[i]);
    if (t.empty()) return i + 1;
    if (t.starts_with('+')) {
      if (std::optional<ParsedTable> table = parse_rst_grid_table(lines_, i)) {
        add(DocumentBlock{DocumentBlock::Table{std::move(table->table), true}});
        return table->next;
      }
    }
    if (t.starts_with('=')) {
      if (std::optional<ParsedTable> table = parse_rst_simple_table(lines_, i)) {
        add(DocumentBlock{DocumentBlock::Table{std::move(table->table), true}});
        return table->next;
      }
    }
    if (is_rst_adornment(t) && i + 2 < lines_.size()) {
      const std::string_view title = trim_unicode_white_space(lines_[i + 1]);
      const std::string_view under = trim_unicode_white_space(lines_[i + 2]);
      if (title.size() <= t.size() && is_rst_adornment(under) && under.size() >= t.size()) {
        styled(title, RichTextKind{RichTextKind::Heading{adornment_level(adornments_, t.front())}});
        return i + 3;
      }
    }
    if (is_title_at(lines_, i)) {
      const std::string_view under = trim_unicode_white_space(lines_[i + 1]);
      styled(t, RichTextKind{RichTextKind::Heading{adornment_level(adornments_, under.front())}});
      return i + 2;
    }
    const std::size_t indent = rst_indent(lines_[i]);
    if (const std::optional<RstDirective> directive = parse_rst_directive_line(t)) {
      auto [body, next] = collect_rst_directive_body(lines_, i + 1, indent);
      handle_directive(t, *directive, body);
      return next;
    }
    if (const std::optional<RstNote> note = parse_rst_note(t)) {
      auto [body, next] = collect_rst_indented_block(lines_, i + 1, indent);
      footnote(*note, body);
      return next;
    }
    if (t.size() >= 3 && t.starts_with(".. ")) return collect_rst_indented_block(lines_, i + 1, indent).second;
    if (const std::optional<RstField> f = parse_rst_field(t)) {
      auto [body, next] = collect_rst_indented_block(lines_, i + 1, indent);
      field(*f, body);
      return next;
    }
    if (const std::optional<RstListItem> item = parse_rst_list_item(t)) {
      styled(item->text, RichTextKind{RichTextKind::ListItem{item->marker}});
      return i + 1;
    }
    if (is_rst_adornment(t) && t.size() >= 4) {
      add(DocumentBlock{DocumentBlock::Rule{}});
      return i + 1;
    }
    return paragraph(i);
  }

  bool ends_paragraph(std::size_t j) const {
    const std::string_view t = trim_unicode_white_space(lines_[j]);
    if (t.empty() || parse_rst_directive_line(t) || parse_rst_list_item(t)) return true;
    if (is_title_at(lines_, j) || is_overline_at(lines_, j)) return true;
    if (t.size() >= 3 && t.starts_with(".. ")) return true;
    return table_starts(lines_, j);
  }

  std::size_t paragraph(std::size_t i) {
    std::vector<std::string_view> gathered;
    std::size_t j = i;
    while (j < lines_.size() && !ends_paragraph(j)) {
      gathered.push_back(trim_unicode_white_space(lines_[j]));
      ++j;
    }
    if (gathered.empty()) return i + 1;
    std::string joined = join_lines(gathered, ' ');
    if (!joined.ends_with("::")) {
      styled(joined, RichTextKind{RichTextKind::Paragraph{}});
      return j;
    }
    while (joined.ends_with(':')) joined.pop_back();
    const std::string_view lead = trim_unicode_white_space(joined);
    if (!lead.empty()) styled(lead, RichTextKind{RichTextKind::Paragraph{}}, {}, ":");
    // The literal block is indented past the line that ends in "::" (a definition's body may
    // stand deeper than its term, which began the paragraph).
    const std::size_t outer = rst_indent(lines_[j - 1]);
    while (j < lines_.size() && is_blank(lines_[j])) ++j;
    auto [block, next] = collect_rst_indented_block(lines_, j, outer);
    if (!block.empty()) add(DocumentBlock{DocumentBlock::CodeBlock{join_lines(block, '\n')}});
    return next;
  }

  void handle_directive(std::string_view line, const RstDirective& d, const std::vector<std::string_view>& body) {
    const std::string_view name = d.name;
    if (name == "image" || name == "figure") {
      image(d, body);
      if (name == "figure") {
        const std::string caption(trim_unicode_white_space(join_lines(strip_rst_option_lines(body), ' ')));
        if (!caption.empty()) styled(caption, RichTextKind{RichTextKind::Paragraph{}});
      }
      return;
    }
    if (name == "code" || name == "code-block" || name == "sourcecode") {
      add(DocumentBlock{DocumentBlock::CodeBlock{join_lines(strip_rst_option_lines(body), '\n')}});
      return;
    }
    if (name == "raw" || name == "include") {
      warn("reStructuredText " + std::string(name) + " directive was not evaluated");
      return;
    }
    if (one_of(name, kRstAdmonitions)) return admonition(d, body);
    if (one_of(name, kRstContextDirectives) || name.starts_with("auto") ||
        name.find(":auto") != std::string_view::npos) {
      warn(kRstUnsupported);
      return;
    }
    if (one_of(name, kRstTitledDirectives)) {
      if (!d.argument.empty()) styled(d.argument, RichTextKind{RichTextKind::Heading{5}});
      return body_blocks(line, body, {});
    }
    if (name == "versionadded" || name == "versionchanged" || name == "deprecated" || name == "seealso") {
      const std::string lead = name == "versionadded"     ? "New in version " + std::string(d.argument) + ":"
                               : name == "versionchanged" ? "Changed in version " + std::string(d.argument) + ":"
                               : name == "deprecated"     ? "Deprecated since version " + std::string(d.argument) + ":"
                                                          : std::string("See also:");
      return labelled_body(line, name == "seealso" ? d.argument : std::string_view(), body, lead + " ");
    }
    if (one_of(name, kRstProseDirectives)) return body_blocks(line, body, {});
    warn(kRstUnsupported);
    const std::size_t at = out_.blocks.size();
    body_blocks(line, body, {});
    // A directive of no content but its argument (a module stub naming a file) shows that.
    if (out_.blocks.size() == at && !d.argument.empty()) styled(d.argument, RichTextKind{RichTextKind::Paragraph{}});
  }

  // An admonition: its label before the first paragraph of its content, which begins on
  // the directive line (a generic "admonition" takes its title as the label).
  void admonition(const RstDirective& d, const std::vector<std::string_view>& body) {
    std::string label;
    if (d.name == "admonition") {
      label = "[" + render_rst_inline(d.argument) + "] ";
      return labelled_body({}, {}, body, label);
    }
    label = "[" + std::string(d.name) + "] ";
    for (char& c : label) c = ascii_upper(c);
    labelled_body({}, d.argument, body, label);
  }

  // The body's blocks with `label` before the first paragraph (or as one of its own when
  // the body starts otherwise); `first` is content from the directive line.
  void labelled_body(std::string_view line, std::string_view first, const std::vector<std::string_view>& body,
                     const std::string& label) {
    const std::size_t at = out_.blocks.size();
    body_blocks(line, body, first);
    if (at < out_.blocks.size()) {
      if (auto* p = std::get_if<DocumentBlock::Paragraph>(&out_.blocks[at].v)) {
        p->text = label + p->text;
        return;
      }
      auto* rich = std::get_if<DocumentBlock::RichText>(&out_.blocks[at].v);
      if (rich && std::holds_alternative<RichTextKind::Paragraph>(rich->kind.v)) {
        rich->runs.insert(rich->runs.begin(), markup::plain_run(label));
        return;
      }
    }
    out_.blocks.insert(out_.blocks.begin() + static_cast<std::ptrdiff_t>(at),
                       DocumentBlock{DocumentBlock::Paragraph{std::string(trim_unicode_white_space(label))}});
  }

  // The body, options dropped, read as reStructuredText blocks (to a bounded depth, past it
  // as one paragraph); `first` is a line before it.
  void body_blocks(std::string_view, const std::vector<std::string_view>& body, std::string_view first) {
    std::vector<std::string_view> content;
    if (!first.empty()) content.push_back(first);
    bool options = true;
    for (const std::string_view b : body) {
      // Options are the field lines at the top of the body.
      if (options && trim_start_unicode_white_space(b).starts_with(':')) continue;
      if (options && b.empty() && content.empty()) continue;
      options = false;
      content.push_back(b);
    }
    if (depth_ >= kMaxRstBodyDepth) {
      const std::string text(trim_unicode_white_space(join_lines(content, ' ')));
      if (!text.empty()) styled(text, RichTextKind{RichTextKind::Paragraph{}});
      return;
    }
    MarkdownBlocks inner = RstWalker(content, images_, depth_ + 1).run();
    for (DocumentBlock& block : inner.blocks) add(std::move(block));
    for (const std::string& w : inner.warnings) warn(w);
  }

  // A field of a field list (or of the docinfo block under the title) on a line of its own:
  // its name in bold with its colon, then its body's first paragraph; the body's later
  // blocks follow as blocks of their own.
  void field(const RstField& f, const std::vector<std::string_view>& body) {
    std::string head(f.body);
    std::size_t rest = 0;
    // The first paragraph runs on over the body's lines, unless they begin a block of their
    // own (a nested field list, a list, a directive).
    const auto starts_block = [](std::string_view line) {
      const std::string_view t = trim_unicode_white_space(line);
      return parse_rst_field(t) || parse_rst_list_item(t) || parse_rst_directive_line(t) || t.starts_with(".. ");
    };
    for (; rest < body.size() && !body[rest].empty() && !starts_block(body[rest]); ++rest) {
      if (!head.empty()) head.push_back(' ');
      head.append(body[rest]);
    }
    StyledRun name = markup::plain_run(render_rst_inline(f.name) + ":");
    name.bold = true;
    std::vector<StyledRun> runs{std::move(name)};
    if (!trim_unicode_white_space(head).empty()) {
      runs.push_back(markup::plain_run(" "));
      for (StyledRun& run : render_rst_inline_runs(head)) runs.push_back(std::move(run));
    }
    add(markup::styled_or_plain_block(std::move(runs), RichTextKind{RichTextKind::Paragraph{}}));
    while (rest < body.size() && body[rest].empty()) ++rest;
    if (rest == body.size()) return;
    const std::vector<std::string_view> later(body.begin() + static_cast<std::ptrdiff_t>(rest), body.end());
    if (depth_ >= kMaxRstBodyDepth) {
      const std::string text(trim_unicode_white_space(join_lines(later, ' ')));
      if (!text.empty()) styled(text, RichTextKind{RichTextKind::Paragraph{}});
      return;
    }
    MarkdownBlocks inner = RstWalker(later, images_, depth_ + 1).run();
    for (DocumentBlock& block : inner.blocks) add(std::move(block));
    for (const std::string& w : inner.warnings) warn(w);
  }

  // A footnote or citation is shown where it stands, as its label in brackets (as written)
  // and its text: the first line's rest, then the body, joined with spaces.
  void footnote(const RstNote& note, const std::vector<std::string_view>& body) {
    std::string text(note.text);
    for (const std::string_view line : body) {
      if (line.empty()) continue;
      if (!text.empty()) text.push_back(' ');
      text.append(line);
    }
    styled(text, RichTextKind{RichTextKind::Paragraph{}}, "[" + std::string(note.label) + "] ");
  }

  void image(const RstDirective& d, const std::vector<std::string_view>& body) {
    std::string alt;
    for (const std::string_view line : body) {
      if (!line.starts_with(':')) continue;
      const std::size_t second = line.find(':', 1);
      if (second == std::string_view::npos || ascii_lower(line.substr(1, second - 1)) != "alt") continue;
      alt = std::string(trim_unicode_white_space(line.substr(second + 1)));
      break;
    }
    const auto found = images_.find(std::string(d.argument));
    if (found != images_.end()) {
      add(DocumentBlock{image_block(found->second, render_rst_inline(alt))});
      return;
    }
    warn(kRstImageOmitted);
    if (!alt.empty()) add(DocumentBlock{DocumentBlock::Paragraph{"[Image omitted: " + render_rst_inline(alt) + "]"}});
  }

  const Lines& lines_;
  const ImageMap& images_;
  int depth_ = 0;
  std::vector<char> adornments_;
  MarkdownBlocks out_;
};

// The arguments of the image and figure directives of every line, at most 10000.
std::pair<std::vector<std::string>, bool> collect_rst_image_refs(const Lines& lines) {
  std::vector<std::string> refs;
  bool more = false;
  for (const std::string_view line : lines) {
    const std::optional<RstDirective> d = parse_rst_directive_line(line);
    if (!d || (d->name != "image" && d->name != "figure") || d->argument.empty()) continue;
    if (refs.size() >= kMaxRstImageRefs) {
      more = true;
    } else {
      refs.emplace_back(d->argument);
    }
  }
  return {refs, more};
}

}  // namespace

Result<MarkdownBlocks> parse_rst_blocks(std::string_view text, const ImageMap& images) {
  LQ_TRY(check_rst_limits(text));
  const Lines lines = collect_lines(text);
  return RstWalker(lines, images).run();
}

ConvertResult convert_rst(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, options.max_input_bytes, "reStructuredText input"));
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("reStructuredText is not valid UTF-8: " + *fault);
  }
  LQ_TRY(check_rst_limits(text));
  const Lines lines = collect_lines(text);
  auto [refs, more] = collect_rst_image_refs(lines);
  Warnings warnings;
  ImageMap images;
  if (!refs.empty() || more) {
    LQ_ASSIGN_OR_RETURN(const Path base_dir, canonical_input_dir(input_path));
    LQ_ASSIGN_OR_RETURN(LocalImages embedded, embed_local_image(base_dir, refs, more));
    warnings = std::move(embedded.warnings);
    images = std::move(embedded.images);
    if (!images.empty()) add_warning_to_list(warnings, kRstImageNotice);
  }
  MarkdownBlocks parsed = RstWalker(lines, images).run();
  for (const std::string& w : parsed.warnings) add_warning_to_list(warnings, w);
  if (parsed.blocks.empty()) return ConvertError::invalid("reStructuredText document contains no renderable content");
  LQ_TRY(render_document_blocks(std::move(parsed.blocks), sink, options));
  return warnings;
}

// Of the first 8 lines, the non-blank ones trimmed: the first is a directive, or some title
// is underlined by an adornment at least as long as it.
bool sniff_rst(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  // A script's comment banners ("#####") under a docstring read as a title; program
  // statements at the margin never stand in a reStructuredText document.
  if (has_unindented_program_line(text)) return false;
  std::vector<std::string_view> lines;
  for (const std::string_view line : collect_lines(text, 8)) {
    const std::string_view t = trim_unicode_white_space(line);
    if (!t.empty()) lines.push_back(t);
  }
  if (lines.empty()) return false;
  // Markup (an XML declaration, or a comment whose banner lines look like adornments) opens
  // with a tag; a reStructuredText document never does.
  if (lines.front().starts_with('<') || lines.front().starts_with("\xEF\xBB\xBF<")) return false;
  if (is_rst_directive_line(lines.front())) return true;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string_view a = lines[i];
    const std::string_view b = lines[i + 1];
    if (is_rst_adornment(b) && b.size() >= a.size() && !a.starts_with('=') && !a.starts_with('#')) return true;
  }
  return false;
}

}  // namespace lq
