// The LaTeX document converter: one pass over the lines of the body, each classified by the
// commands it holds; ordinary lines gather into paragraphs and every inline construct is
// reduced to plain text. Environments outside the subset are shown as text with a notice.
#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/text_alphabetic.hpp"
#include "base/text_lines.hpp"
#include "base/text_scan.hpp"
#include "base/text_utf8.hpp"
#include "core/page.hpp"
#include "latex/latex.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {
constexpr std::size_t kMaxEnvironmentName = 128;
}  // namespace

// The name of the first "\begin{" or "\end{" of the line when it is 1 to 128 bytes.
std::optional<std::string_view> latex_environment_name(std::string_view c, std::string_view opener) {
  const std::size_t at = c.find(opener);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + opener.size();
  const std::size_t close = c.find('}', start);
  if (close == std::string_view::npos) return std::nullopt;
  const std::size_t length = close - start;
  if (length < 1 || length > kMaxEnvironmentName) return std::nullopt;
  return c.substr(start, length);
}

namespace {

constexpr std::size_t kMaxLatexCommandLine = 32768;
constexpr std::uint64_t kMaxLatexNesting = 64;
constexpr std::uint64_t kMaxLatexRenderedText = 67108864;
constexpr std::uint64_t kMaxSkippedLines = 1000;
constexpr std::size_t kMaxParagraphSource = 1048576;  // source bytes read as one paragraph or item

constexpr std::string_view kEnvironmentNotice = "unsupported LaTeX environments are shown as text without execution";
constexpr std::string_view kImageOmittedNotice =
    "LaTeX image target was omitted because it was not a validated local PNG/JPEG resource";
constexpr std::string_view kImageOptionsNotice =
    "LaTeX includegraphics options such as trim, clip, angle, and exact float placement are approximated";
constexpr std::string_view kNotReadNotice = "LaTeX input/include/shell commands were not executed or read";
constexpr std::string_view kMacroBudgetNotice =
    "LaTeX macros were expanded up to the document's budget; later uses are shown unexpanded";
constexpr std::string_view kControlBytesNotice =
    "LaTeX input held the control characters U+0001 to U+0004, which TeX does not accept; they were dropped";
constexpr std::array<char, 4> kMathMarkBytes = {kLatexInlineMathOpen, kLatexInlineMathClose, kLatexDisplayMathOpen,
                                                kLatexDisplayMathClose};
constexpr std::string_view kLatexMathMarks(kMathMarkBytes.data(), kMathMarkBytes.size());
constexpr std::string_view kFloatNotice =
    "LaTeX figure/table float environment was not closed; layout was approximated";

// "\end{" + name + "}" somewhere in the line.
bool closes(std::string_view c, std::string_view name) {
  std::string needle = "\\end{";
  needle.append(name).push_back('}');
  return contains(c, needle);
}

// The brace group after the first occurrence of the command, ASCII white space skipped.
std::optional<std::string_view> command_group(std::string_view text, std::string_view command) {
  const std::size_t at = text.find(command);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t pos = at + command.size();
  while (pos < text.size() && is_ascii_white_space(text[pos])) ++pos;
  const auto group = read_brace_group(text, pos);
  if (!group) return std::nullopt;
  return group->first;
}

// The same for a line whose commands are judged on `masked` (the line with its inline
// verbatim text blotted out, byte for byte): the group is read from the line itself. A
// short title in brackets ("\section[Short]{Long}") is skipped.
std::optional<std::string_view> command_group(std::string_view text, std::string_view masked,
                                              std::string_view command) {
  const std::size_t at = masked.find(command);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t pos = at + command.size();
  if (pos < masked.size() && masked[pos] == '*') ++pos;
  while (pos < masked.size() && is_ascii_white_space(masked[pos])) ++pos;
  if (pos < masked.size() && masked[pos] == '[') {
    const std::size_t close = masked.find(']', pos);
    if (close == std::string_view::npos) return std::nullopt;
    pos = close + 1;
    while (pos < masked.size() && is_ascii_white_space(masked[pos])) ++pos;
  }
  if (!read_brace_group(masked, pos)) return std::nullopt;
  const auto group = read_brace_group(text, pos);
  if (!group) return std::nullopt;
  return group->first;
}

std::optional<std::string> front_matter_field(std::string_view text, std::string_view command, LatexMacros& macros) {
  const std::optional<std::string_view> group = command_group(text, command);
  if (!group) return std::nullopt;
  return latex_inline_text(*group, 0, LatexMath::Linear, &macros);
}

// Whether the line uses the command as a whole command name (not as the start of a longer
// one: "\include" is not "\includeonly" nor "\includegraphics").
bool uses_command(std::string_view c, std::string_view command) {
  for (std::size_t at = c.find(command); at != std::string_view::npos; at = c.find(command, at + 1)) {
    const std::size_t after = at + command.size();
    if (after >= c.size()) return true;
    const Utf8Step step = decode_utf8_at(c, after);
    const bool letter = step.valid && (step.scalar < 0x80 ? is_ascii_letter(static_cast<char>(step.scalar))
                                                          : is_unicode_alphabetic(step.scalar));
    if (!letter) return true;
  }
  return false;
}

bool reads_or_runs(std::string_view c) {
  if (contains(c, "\\write18") || contains(c, "\\immediate\\write")) return true;
  static constexpr std::string_view kCommands[] = {"\\input", "\\include", "\\subfile", "\\bibliography",
                                                   "\\addbibresource"};
  return std::any_of(std::begin(kCommands), std::end(kCommands),
                     [&](std::string_view k) { return uses_command(c, k); });
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }

// An open list environment.
struct LatexList {
  std::string name;
  std::uint64_t counter = 1;
  // The source of the open item, read as one text when it ends, so that a command's
  // argument may run over its lines.
  std::optional<std::string> item_source;
  // The open item's optional label ("\item[label]"), shown as its mark.
  std::optional<std::string> item_label;
  // Its place in the stack of open environments.
  std::size_t depth = 0;
};

constexpr std::size_t kMaxLatexListIndent = 5;

bool is_list_environment(std::string_view name) {
  return name == "itemize" || name == "enumerate" || name == "description";
}

// An open tabular: its name, the rows read so far, and the source of the row it is in,
// which runs over lines until a row break ("\\\\") ends it.
struct LatexTable {
  std::string name;
  std::vector<std::vector<std::string>> rows;
  std::string row;
};

struct LatexWalkState {
  bool body = false;
  bool front_emitted = false;
  std::optional<std::string> title, author, date;
  // The source of the paragraph so far, its lines joined; `glued` when the last line ended
  // in a comment right after its text, which joins the next line without a space.
  std::string pending;
  bool glued = false;
  std::size_t preamble_depth = 0;  // environments open in the preamble
  // An environment whose content is no text of the document (filecontents, comment).
  std::optional<std::string> skipped;
  std::uint64_t skipped_braces = 0;  // braces left open by front matter or set-up in the body
  std::uint64_t skipped_lines = 0;   // lines hidden so far by those braces
  std::vector<LatexList> lists;      // the open lists, the innermost last
  std::optional<std::pair<std::string, std::vector<std::string>>> code;
  std::optional<std::string> code_caption;  // a diagram source's caption, shown after it
  std::optional<LatexTable> table;
  // An open display formula: the text that closes it and its source so far.
  std::optional<std::pair<std::string, std::string>> math;
  bool math_was_environment = false;  // opened by \begin (and on the stack of open environments)
  // The environments open in the body, the innermost last: an "\end" closes the innermost
  // of its name and every one opened inside it and left open, so that only environments
  // actually nested count for the limit.
  std::vector<std::string> open_environments;
  std::uint64_t floats = 0;  // figure and table environments open
  std::uint64_t rendered = 0;
  LatexMacros macros;
  MarkdownBlocks out;
};

Status push_environment(LatexWalkState& st, std::string_view name) {
  if (st.open_environments.size() >= kMaxLatexNesting) {
    return ConvertError::limit("LaTeX environment nesting exceeds " + std::to_string(kMaxLatexNesting));
  }
  st.open_environments.emplace_back(name);
  if (name == "figure" || name == "table") ++st.floats;
  return {};
}

// The environments from `depth` up closed.
void pop_environments_to(LatexWalkState& st, std::size_t depth) {
  while (st.open_environments.size() > depth) {
    const std::string& name = st.open_environments.back();
    if ((name == "figure" || name == "table") && st.floats > 0) --st.floats;
    st.open_environments.pop_back();
  }
}

// An "\end{name}": the innermost environment of that name open above the innermost list
// closed, with every one opened inside it; nothing when none is open there.
void close_environment(LatexWalkState& st, std::string_view name) {
  const std::size_t floor = st.lists.empty() ? 0 : st.lists.back().depth + 1;
  for (std::size_t i = st.open_environments.size(); i > floor; --i) {
    if (st.open_environments[i - 1] == name) {
      pop_environments_to(st, i - 1);
      return;
    }
  }
}

void add(LatexWalkState& st, DocumentBlock block) { st.out.blocks.push_back(std::move(block)); }
void warn(LatexWalkState& st, std::string_view text) { add_warning_to_list(st.out.warnings, text); }

// A display formula as a block of its own, or its source as text (with the notice) when
// the math parser refuses it.
void add_display_math(LatexWalkState& st, std::string_view written) {
  if (trim_unicode_white_space(written).empty()) return;
  const std::string source = expand_latex_math_macros(written, st.macros);
  Result<MathNode> formula = parse_tex_math(source, 0);
  if (!formula.ok()) {
    warn(st, kMarkdownMathKeptNotice);
    add(st, DocumentBlock{DocumentBlock::Paragraph{std::string(trim_unicode_white_space(source))}});
    return;
  }
  add(st, DocumentBlock{DocumentBlock::Math{std::make_shared<const MathNode>(std::move(*formula))}});
}

// A paragraph whose text holds marked math: the text runs with the inline formulas set on
// their lines as the Markdown reader sets them, and each display formula as a block of its
// own between the paragraph's parts.
void add_paragraph_with_math(LatexWalkState& st, std::string_view text,
                             RichTextKind first = RichTextKind{RichTextKind::Paragraph{}},
                             std::vector<StyledRun> lead = {}) {
  std::vector<StyledRun> runs = std::move(lead);
  std::string plain;
  const auto end_part = [&] {
    if (!plain.empty()) runs.push_back(markup::plain_run(std::move(plain)));
    plain.clear();
    if (runs.empty()) return;
    // The first part is the item when the text is an item's; the parts after a display
    // formula are paragraphs.
    DocumentBlock block = markup::styled_or_plain_block(std::move(runs), first);
    first = RichTextKind{RichTextKind::Paragraph{}};
    runs.clear();
    const auto* p = std::get_if<DocumentBlock::Paragraph>(&block.v);
    if (!p || !trim_unicode_white_space(p->text).empty()) add(st, std::move(block));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != kLatexInlineMathOpen && c != kLatexDisplayMathOpen) {
      plain.push_back(c == '\n' ? ' ' : c);
      continue;
    }
    const bool display = c == kLatexDisplayMathOpen;
    const std::size_t end = text.find(display ? kLatexDisplayMathClose : kLatexInlineMathClose, i + 1);
    // A mark without its close (which the reader never makes) is dropped.
    if (end == std::string_view::npos) continue;
    const std::string_view source = trim_unicode_white_space(text.substr(i + 1, end - i - 1));
    i = end;
    if (display) {
      end_part();
      add_display_math(st, source);
      continue;
    }
    if (source.empty()) continue;
    bool kept = false;
    std::vector<StyledRun> formula;
    if (source.find('$') == std::string_view::npos) {
      formula = markdown_inline_runs("$" + std::string(source) + "$", MarkdownInlineOptions{true, 11}, &kept);
    }
    if (formula.empty() || kept) {
      warn(st, kMarkdownMathKeptNotice);
      plain.append(source);
      continue;
    }
    if (!plain.empty()) runs.push_back(markup::plain_run(std::move(plain)));
    plain.clear();
    for (StyledRun& run : formula) runs.push_back(std::move(run));
  }
  end_part();
}

void flush_latex_paragraph(LatexWalkState& st) {
  if (!st.pending.empty()) {
    std::string text = latex_inline_text(st.pending, 0, LatexMath::Marked, &st.macros);
    const bool math =
        text.find(kLatexInlineMathOpen) != std::string::npos || text.find(kLatexDisplayMathOpen) != std::string::npos;
    if (math) {
      add_paragraph_with_math(st, text);
    } else if (!trim_unicode_white_space(text).empty()) {
      add(st, DocumentBlock{DocumentBlock::Paragraph{std::move(text)}});
    }
  }
  st.pending.clear();
  st.glued = false;
}

void push_latex_front_matter(LatexWalkState& st) {
  st.front_emitted = true;
  if (st.title && !trim_unicode_white_space(*st.title).empty()) {
    add(st, DocumentBlock{DocumentBlock::Heading{*st.title, 1}});
  }
  if (st.author && !trim_unicode_white_space(*st.author).empty()) {
    add(st, DocumentBlock{DocumentBlock::Paragraph{"Author: " + *st.author}});
  }
  if (st.date && !trim_unicode_white_space(*st.date).empty()) {
    add(st, DocumentBlock{DocumentBlock::Paragraph{"Date: " + *st.date}});
  }
}

std::string mask_inline_verbatim(std::string_view c);

// The position of the next '&' from `from` that parts a table's cells (inline verbatim masked
// in `masked`, the row's twin byte for byte), or npos: a "\\&" is text.
std::size_t next_cell_mark(std::string_view masked, std::size_t from) {
  for (std::size_t at = masked.find('&', from); at != std::string_view::npos; at = masked.find('&', at + 1)) {
    std::size_t slashes = 0;
    while (slashes < at && masked[at - 1 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 0) return at;
  }
  return std::string_view::npos;
}

std::vector<std::string> split_latex_table_cells(std::string_view row, LatexMacros& macros) {
  const std::string masked = mask_inline_verbatim(row);
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (;;) {
    const std::size_t amp = next_cell_mark(masked, start);
    const std::string_view piece =
        row.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    cells.emplace_back(trim_unicode_white_space(latex_inline_text(piece, 0, LatexMath::Linear, &macros)));
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return cells;
}

// One row's source, its row break's length aside: a row that shows text (rules such as
// \\hline show none).
void finish_latex_table_row(LatexWalkState& st, std::string_view source) {
  std::string_view row = trim_unicode_white_space(source);
  if (row.starts_with('*')) row = trim_unicode_white_space(row.substr(1));
  if (row.starts_with('[')) {
    const std::size_t close = row.find(']');
    row = trim_unicode_white_space(row.substr(close == std::string_view::npos ? row.size() : close + 1));
  }
  while (row.ends_with('&') && !row.ends_with("\\&")) row.remove_suffix(1);
  std::vector<std::string> cells = split_latex_table_cells(trim_unicode_white_space(row), st.macros);
  const bool text = std::any_of(cells.begin(), cells.end(), [](const std::string& cell) { return !cell.empty(); });
  if (text) st.table->rows.push_back(std::move(cells));
}

// The next row break of a table's text from `from`: its position and length, or npos. A row
// ends at "\\\\" (its star and length aside, read with the next row) or at \\tabularnewline.
std::pair<std::size_t, std::size_t> next_row_break(std::string_view masked, std::size_t from) {
  static constexpr std::string_view kNewline = "\\tabularnewline";
  const std::size_t slashes = masked.find("\\\\", from);
  std::size_t named = masked.find(kNewline, from);
  while (named != std::string_view::npos && named + kNewline.size() < masked.size() &&
         is_ascii_letter(masked[named + kNewline.size()])) {
    named = masked.find(kNewline, named + 1);
  }
  if (named != std::string_view::npos && (slashes == std::string_view::npos || named < slashes)) {
    return {named, kNewline.size()};
  }
  return {slashes, 2};
}

// A line of a table: it goes on the row it is in, and every "\\\\" in it ends a row, so that
// a row written over several lines is one row and a line of several rows is several.
void add_latex_table_rows(LatexWalkState& st, std::string_view c) {
  std::string& row = st.table->row;
  if (!row.empty()) row.push_back(' ');
  row.append(c);
  const std::string masked = mask_inline_verbatim(row);
  std::size_t start = 0;
  for (auto brk = next_row_break(masked, 0); brk.first != std::string_view::npos; brk = next_row_break(masked, start)) {
    finish_latex_table_row(st, std::string_view(row).substr(start, brk.first - start));
    start = brk.first + brk.second;
  }
  row.erase(0, start);
  // A row that never ends is cut where a paragraph would be.
  if (row.size() > kMaxParagraphSource) {
    finish_latex_table_row(st, row);
    row.clear();
  }
}

DocumentBlock build_latex_table(std::vector<std::vector<std::string>> rows) {
  Table table;
  if (!rows.empty()) table.header = std::move(rows.front());
  std::size_t cols = std::max<std::size_t>(table.header.size(), 1);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    cols = std::max(cols, rows[r].size());
    table.rows.push_back(std::move(rows[r]));
  }
  table.header.resize(cols);
  for (auto& row : table.rows) row.resize(cols);
  table.alignments.assign(cols, ColumnAlignment::Left);
  return DocumentBlock{DocumentBlock::Table{std::move(table), true}};
}

// The table's block, with the row it was in when it ended.
DocumentBlock finish_latex_table(LatexWalkState& st) {
  finish_latex_table_row(st, st.table->row);
  return build_latex_table(std::move(st.table->rows));
}

void place_latex_image(LatexWalkState& st, const IncludeGraphics& g, const ImageMap& images,
                       const std::vector<std::string>& dirs) {
  const std::string ref = apply_graphics_path(dirs, g.target);
  const auto found = images.find(ref);
  if (found != images.end()) {
    const std::uint64_t w0 = std::max<std::uint32_t>(found->second.width, 1);
    const std::uint64_t h0 = std::max<std::uint32_t>(found->second.height, 1);
    std::optional<std::uint32_t> width, height;
    std::string_view options = g.options;
    for (std::size_t start = 0; start <= options.size();) {
      std::size_t comma = options.find(',', start);
      if (comma == std::string_view::npos) comma = options.size();
      const std::string_view piece = options.substr(start, comma - start);
      start = comma + 1;
      const std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos) continue;
      const std::string key = ascii_lower(trim_unicode_white_space(piece.substr(0, eq)));
      if (key == "width") width = parse_latex_length(piece.substr(eq + 1));
      if (key == "height") height = parse_latex_length(piece.substr(eq + 1));
    }
    std::uint64_t w = w0, h = h0;
    if (width && height) {
      w = *width;
      h = *height;
    } else if (width) {
      w = *width;
      h = w * h0 < w0 ? 1 : std::min<std::uint64_t>(w * h0 / w0, 4096);
    } else if (height) {
      h = *height;
      w = h * w0 < h0 ? 1 : std::min<std::uint64_t>(h * w0 / h0, 4096);
    }
    DocumentBlock::Image block = image_block(found->second, g.alt);
    block.width = static_cast<std::uint32_t>(w);
    block.height = static_cast<std::uint32_t>(h);
    add(st, DocumentBlock{std::move(block)});
  } else {
    warn(st, kImageOmittedNotice);
    if (!g.alt.empty()) add(st, DocumentBlock{DocumentBlock::Paragraph{"[Image omitted: " + g.alt + "]"}});
  }
  if (!trim_unicode_white_space(g.options).empty()) warn(st, kImageOptionsNotice);
}

// An item of the innermost list; a nested list's markers are indented two spaces a level.
bool holds_marked_math(std::string_view text) {
  return text.find(kLatexInlineMathOpen) != std::string_view::npos ||
         text.find(kLatexDisplayMathOpen) != std::string_view::npos;
}

// An item of the innermost list: its label replaces the bullet or number; a description's
// label stands in bold before the text, with no bullet.
void add_latex_list_item(LatexWalkState& st, std::string text, std::optional<std::string> label) {
  LatexList& list = st.lists.back();
  std::string marker(std::min(st.lists.size() - 1, kMaxLatexListIndent) * 2, ' ');
  std::vector<StyledRun> lead;
  if (label && list.name == "description") {
    if (!label->empty()) {
      StyledRun bold = markup::plain_run(std::move(*label));
      bold.bold = true;
      lead.push_back(std::move(bold));
      if (!text.empty()) lead.push_back(markup::plain_run(" "));
    }
  } else if (label) {
    // An empty label ("\item[]") shows no mark.
    if (!label->empty()) marker += *label + " ";
  } else if (list.name == "enumerate") {
    marker += std::to_string(list.counter) + ". ";
    ++list.counter;
  } else {
    marker += "\xE2\x80\xA2 ";
  }
  RichTextKind kind{RichTextKind::ListItem{std::move(marker)}};
  if (holds_marked_math(text)) {
    // An item holding math sets its formulas as a paragraph does.
    add_paragraph_with_math(st, text, std::move(kind), std::move(lead));
    return;
  }
  if (!lead.empty()) {
    if (!text.empty()) lead.push_back(markup::plain_run(std::move(text)));
    add(st, markup::styled_or_plain_block(std::move(lead), std::move(kind)));
    return;
  }
  add(st, DocumentBlock{DocumentBlock::ListItem{std::get<RichTextKind::ListItem>(kind.v).marker, std::move(text)}});
}

// The open item of the innermost list, its source read as one text: nothing when the text
// and the label are empty (an item with no text uses up no number).
void finish_latex_list_item(LatexWalkState& st) {
  if (st.lists.empty() || !st.lists.back().item_source) return;
  std::string text = latex_inline_text(*st.lists.back().item_source, 0, LatexMath::Marked, &st.macros);
  std::optional<std::string> label;
  if (st.lists.back().item_label) {
    label = std::string(
        trim_unicode_white_space(latex_inline_text(*st.lists.back().item_label, 0, LatexMath::Linear, &st.macros)));
  }
  st.lists.back().item_source.reset();
  st.lists.back().item_label.reset();
  if (!text.empty() || (label && !label->empty())) add_latex_list_item(st, std::move(text), std::move(label));
}

// The text after "\item": its optional label in brackets (brackets inside braces are the
// label's own), then the item's text.
std::pair<std::optional<std::string>, std::string_view> split_item_label(std::string_view rest) {
  rest = trim_unicode_white_space(rest);
  if (!rest.starts_with('[')) return {std::nullopt, rest};
  std::size_t braces = 0;
  for (std::size_t i = 1; i < rest.size() && i < kMaxParagraphSource; ++i) {
    const char c = rest[i];
    if (c == '\\') {
      ++i;
    } else if (c == '{') {
      ++braces;
    } else if (c == '}') {
      if (braces > 0) --braces;
    } else if (c == ']' && braces == 0) {
      return {std::string(rest.substr(1, i - 1)), trim_unicode_white_space(rest.substr(i + 1))};
    }
  }
  return {std::nullopt, rest};
}

Status begin_environment(LatexWalkState& st, std::string_view name);

bool is_display_math_environment(std::string_view name) {
  static constexpr std::string_view kNames[] = {"equation",    "equation*", "align",    "align*",
                                                "gather",      "gather*",   "multline", "multline*",
                                                "displaymath", "eqnarray",  "eqnarray*"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

void display_math_line(LatexWalkState& st, std::string_view c);

// The environments that give blocks of their own (or hide their content).
bool gives_blocks(std::string_view name) {
  if (is_verbatim_environment(name)) return true;
  static constexpr std::string_view kNames[] = {"verbatim", "lstlisting", "minted",       "tabular",       "tabular*",
                                                "figure",   "table",      "filecontents", "filecontents*", "comment"};
  return is_list_environment(name) || is_display_math_environment(name) ||
         std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// A line that begins an environment; a display formula's source may follow on it.
Status begin_environment_line(LatexWalkState& st, std::string_view c, std::string_view name) {
  LQ_TRY(begin_environment(st, name));
  if (name == "ditaa" && st.code) {
    // A diagram's caption stands after its name and options: "\begin{ditaa}[opts]{caption}{label}".
    const std::string open = "\\begin{ditaa}";
    std::size_t at = c.find(open);
    if (at != std::string_view::npos) {
      at += open.size();
      if (at < c.size() && c[at] == '[') {
        const std::size_t close = c.find(']', at);
        at = close == std::string_view::npos ? c.size() : close + 1;
      }
      if (const auto caption = read_brace_group(c, at)) {
        st.code_caption = latex_inline_text(caption->first, 0, LatexMath::Linear, &st.macros);
      }
    }
  }
  if (st.math) {
    const std::string open = "\\begin{" + std::string(name) + "}";
    const std::size_t at = c.find(open);
    display_math_line(st, at == std::string_view::npos ? std::string_view() : c.substr(at + open.size()));
  }
  return ok_status();
}

// A line of an open display formula: its source up to the closing text, which ends it.
void display_math_line(LatexWalkState& st, std::string_view c) {
  const std::size_t end = c.find(st.math->first);
  std::string& source = st.math->second;
  if (!source.empty()) source.push_back('\n');
  source.append(c.substr(0, end));
  if (end == std::string_view::npos) return;
  // An environment's own end closes the rows the parser splits.
  if (st.math_was_environment && source.starts_with("\\begin{")) source.append(st.math->first);
  add_display_math(st, source);
  if (st.math_was_environment) {
    const std::string_view close = st.math->first;  // "\end{name}"
    close_environment(st, close.substr(5, close.size() - 6));
  }
  st.math.reset();
}

// Steps of an open code environment, table or list; true when the line was taken.
Result<bool> open_environment_line(LatexWalkState& st, std::string_view raw, std::string_view c, std::string_view k) {
  if (st.skipped) {
    if (closes(c, *st.skipped)) {
      close_environment(st, *st.skipped);
      st.skipped.reset();
    }
    return true;
  }
  if (st.code) {
    if (closes(c, st.code->first)) {
      std::string text;
      for (std::size_t i = 0; i < st.code->second.size(); ++i) {
        if (i > 0) text.push_back('\n');
        text += st.code->second[i];
      }
      add(st, DocumentBlock{DocumentBlock::CodeBlock{std::move(text)}});
      if (st.code_caption && !st.code_caption->empty()) {
        add(st, DocumentBlock{DocumentBlock::Paragraph{"Figure: " + *st.code_caption}});
      }
      st.code_caption.reset();
      close_environment(st, st.code->first);
      st.code.reset();
    } else {
      st.code->second.emplace_back(raw);
    }
    return true;
  }
  if (st.table) {
    if (closes(k, st.table->name)) {
      add(st, finish_latex_table(st));
      close_environment(st, st.table->name);
      st.table.reset();
    } else if (!c.empty() && !c.starts_with('%')) {
      add_latex_table_rows(st, c);
    }
    return true;
  }
  if (!st.lists.empty()) {
    LatexList& list = st.lists.back();
    if (closes(k, list.name)) {
      finish_latex_list_item(st);
      const std::size_t depth = list.depth;
      st.lists.pop_back();
      pop_environments_to(st, depth);
    } else if (k.size() >= 5 && k.starts_with("\\item") && (k.size() == 5 || !is_ascii_letter(k[5]))) {
      // The item's text runs from here to the next item, the list's end or a nested
      // environment; an "\item" alone on its line takes its text from the lines below.
      finish_latex_list_item(st);
      auto [label, rest] = split_item_label(c.substr(5));
      list.item_label = std::move(label);
      list.item_source = std::string(rest);
    } else if (const auto name = latex_environment_name(k, "\\begin{")) {
      // A list, code or table inside an item opens as it would outside; other environments
      // give their notice. The begin line shows nothing.
      // Those that give blocks of their own end the item's text; others go on in it.
      if (gives_blocks(*name)) finish_latex_list_item(st);
      LQ_TRY(begin_environment_line(st, c, *name));
    } else if (const auto end_name = latex_environment_name(k, "\\end{")) {
      close_environment(st, *end_name);
    } else if (!c.empty()) {
      if (list.item_source) {
        st.rendered = saturating_add(st.rendered, c.size());
        if (st.rendered > kMaxLatexRenderedText) {
          return ConvertError::limit("LaTeX rendered text exceeds " + std::to_string(kMaxLatexRenderedText) + " bytes");
        }
        if (!list.item_source->empty()) list.item_source->push_back(' ');
        list.item_source->append(c);
        if (list.item_source->size() > kMaxParagraphSource) finish_latex_list_item(st);
        return true;
      }
      // Text after a nested list or code block inside the item goes on below it.
      std::string text = latex_inline_text(c, 0, LatexMath::Linear, &st.macros);
      if (!text.empty()) add(st, DocumentBlock{DocumentBlock::Paragraph{std::move(text)}});
    }
    return true;
  }
  return false;
}

Status begin_environment(LatexWalkState& st, std::string_view name) {
  const std::size_t depth = st.open_environments.size();
  LQ_TRY(push_environment(st, name));
  if (name == "filecontents" || name == "filecontents*" || name == "comment") {
    // The text of a file the document writes, or text commented out: none of it is shown.
    st.skipped = std::string(name);
  } else if (is_list_environment(name)) {
    flush_latex_paragraph(st);
    st.lists.push_back(LatexList{std::string(name), 1, std::nullopt, std::nullopt, depth});
  } else if (is_verbatim_environment(name)) {
    flush_latex_paragraph(st);
    st.code = std::make_pair(std::string(name), std::vector<std::string>());
  } else if (name == "tabular" || name == "tabular*") {
    flush_latex_paragraph(st);
    st.table = LatexTable{std::string(name), {}, {}};
  } else if (name == "figure" || name == "table") {
    flush_latex_paragraph(st);
  } else if (is_display_math_environment(name)) {
    flush_latex_paragraph(st);
    st.math = std::make_pair("\\end{" + std::string(name) + "}", std::string());
    // The equation environments hold one formula; the others are rows the parser splits.
    if (!name.starts_with("equation")) st.math->second = "\\begin{" + std::string(name) + "}";
    st.math_was_environment = true;
  } else {
    warn(st, kEnvironmentNotice);
  }
  return {};
}

// Sectioning commands and their levels, tried in this order.
constexpr std::pair<std::string_view, std::uint8_t> kSections[] = {
    {"\\part", 1},          {"\\chapter", 1},   {"\\section", 2},     {"\\subsection", 3},
    {"\\subsubsection", 4}, {"\\paragraph", 5}, {"\\subparagraph", 6}};

// The line with the text of every inline verbatim ("\verb|...|") replaced by 'x', byte for
// byte: what the line's commands are judged on, so that quoted markup commands nothing.
std::string mask_inline_verbatim(std::string_view c) {
  std::string out(c);
  std::array<std::optional<NextByte>, 128> delimiters;
  for (std::size_t at = c.find("\\verb"); at != std::string_view::npos; at = c.find("\\verb", at + 1)) {
    const std::size_t after = at + 5;
    const std::size_t open = after + (after < c.size() && c[after] == '*' ? 1 : 0);
    if (open >= c.size() || is_ascii_letter(c[open]) || c[open] == ' ' || static_cast<unsigned char>(c[open]) >= 0x80) {
      continue;
    }
    std::optional<NextByte>& finder = delimiters[static_cast<unsigned char>(c[open])];
    if (!finder) finder.emplace(c, c[open]);
    const std::size_t close = finder->find(open + 1);
    if (close == std::string_view::npos) break;
    for (std::size_t p = open + 1; p < close; ++p) out[p] = 'x';
    at = close;
  }
  return out;
}

// Commands of the front matter, read before the walk: in the body their lines show nothing.
bool is_front_matter_command(std::string_view k) {
  static constexpr std::string_view kNames[] = {"\\title",     "\\author",   "\\date",       "\\address",
                                                "\\email",     "\\thanks",   "\\curraddr",   "\\urladdr",
                                                "\\subjclass", "\\keywords", "\\dedicatory", "\\translator"};
  return std::any_of(std::begin(kNames), std::end(kNames), [&](std::string_view name) {
    return k.starts_with(name) && (k.size() == name.size() || !is_ascii_letter(k[name.size()]));
  });
}

// The braces the text leaves open (escaped braces aside).
std::uint64_t open_braces(std::string_view text, std::uint64_t depth) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '{') {
      depth = saturating_add(depth, 1);
    } else if (text[i] == '}' && depth > 0) {
      --depth;
    }
  }
  return depth;
}

// Whether the paragraph so far leaves a command open: a brace or an optional argument's
// bracket not closed, or a last line that ended in a comment right after its text.
bool command_left_open(const LatexWalkState& st) {
  if (st.pending.empty()) return false;
  if (st.glued || open_braces(st.pending, 0) > 0) return true;
  std::uint64_t brackets = 0;
  for (std::size_t i = 0; i < st.pending.size(); ++i) {
    const char c = st.pending[i];
    if (c == '\\') {
      ++i;
    } else if (c == '[') {
      brackets = saturating_add(brackets, 1);
    } else if (c == ']' && brackets > 0) {
      --brackets;
    }
  }
  return brackets > 0;
}

// A line of paragraph text, joined to the paragraph's source.
Status paragraph_line(LatexWalkState& st, std::string_view c, bool glues) {
  st.rendered = saturating_add(st.rendered, c.size());
  if (st.rendered > kMaxLatexRenderedText) {
    return ConvertError::limit("LaTeX rendered text exceeds " + std::to_string(kMaxLatexRenderedText) + " bytes");
  }
  if (!st.pending.empty() && !st.glued) st.pending.push_back(' ');
  st.pending.append(c);
  st.glued = glues;
  // A paragraph of more source than any text holds is set in parts.
  if (st.pending.size() > kMaxParagraphSource) flush_latex_paragraph(st);
  return {};
}

// A line whose environment markers are all of environments that give no blocks of their own
// (center, small, quote, minipage, ...): the markers open and close environments and give the notice,
// and `text` tells whether the line holds anything else, which is then paragraph text. False
// for a line without markers or with one of another environment.
Result<bool> inline_environment_markers(LatexWalkState& st, std::string_view k, bool& text) {
  std::vector<std::pair<bool, std::string_view>> markers;  // begin or end, and the name, in order
  std::string rest;
  std::size_t from = 0;
  for (std::size_t at = k.find('\\'); at != std::string_view::npos; at = k.find('\\', at + 1)) {
    const std::string_view tail = k.substr(at);
    const bool begin = tail.starts_with("\\begin{");
    if (!begin && !tail.starts_with("\\end{")) {
      ++at;  // an escaped backslash is no marker
      continue;
    }
    const auto name = latex_environment_name(tail, begin ? "\\begin{" : "\\end{");
    if (!name || *name == "document" || gives_blocks(*name)) return false;
    markers.emplace_back(begin, *name);
    rest.append(k.substr(from, at - from));
    from = at + (begin ? 7 : 5) + name->size() + 1;
    at = from - 1;
  }
  if (markers.empty()) return false;
  rest.append(k.substr(std::min(from, k.size())));
  for (const auto& [begin, name] : markers) {
    if (begin) {
      LQ_TRY(push_environment(st, name));
      warn(st, kEnvironmentNotice);
    } else {
      close_environment(st, name);
    }
  }
  text = !trim_unicode_white_space(rest).empty();
  return true;
}

// One line of the body as the walk reads it: as written, with its comment cut and trimmed
// (`c`), and with its inline verbatim text masked (`k`, byte for byte as long as `c`: what
// its commands are judged on).
struct LatexLine {
  std::string_view raw, c, k;
  bool glues;  // it ended in a comment right after its text, which joins the next line to it
};

// A line before the body. Only the document environment outside every other counts: a file
// the preamble writes (filecontents) may hold a whole document of its own.
void read_preamble_line(LatexWalkState& st, std::string_view c) {
  if (opens_document_outside_environments(c, st.preamble_depth)) {
    st.body = true;
    if (!st.front_emitted) push_latex_front_matter(st);
  }
}

// A line of an open display formula, counted as rendered text.
Status read_display_math_line(LatexWalkState& st, std::string_view c) {
  st.rendered = saturating_add(st.rendered, c.size());
  if (st.rendered > kMaxLatexRenderedText) {
    return ConvertError::limit("LaTeX rendered text exceeds " + std::to_string(kMaxLatexRenderedText) + " bytes");
  }
  display_math_line(st, c);
  return {};
}

// The rest of a front-matter or set-up command that runs over lines; a brace that never
// closes hides at most 1000 lines.
void skip_braced_line(LatexWalkState& st, std::string_view k) {
  st.skipped_braces = ++st.skipped_lines > kMaxSkippedLines ? 0 : open_braces(k, st.skipped_braces);
  if (st.skipped_braces == 0) st.skipped_lines = 0;
}

// A display formula that opens on a line of its own and closes on a later one; false for a
// line that opens none.
bool open_display_formula(LatexWalkState& st, const LatexLine& line) {
  for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{"\\[", "\\]"}, {"$$", "$$"}}) {
    if (line.k.starts_with(open) && line.k.find(close, open.size()) == std::string_view::npos) {
      flush_latex_paragraph(st);
      st.math = std::make_pair(std::string(close), std::string());
      st.math_was_environment = false;
      display_math_line(st, line.c.substr(open.size()));
      return true;
    }
  }
  return false;
}

// A line an open environment takes, or one that begins or ends an environment or a display
// formula; true when the line was taken.
Result<bool> environment_line(LatexWalkState& st, const LatexLine& line) {
  LQ_ASSIGN_OR_RETURN(const bool taken, open_environment_line(st, line.raw, line.c, line.k));
  if (taken) return true;
  bool inline_markers_text = false;
  LQ_ASSIGN_OR_RETURN(const bool inline_markers, inline_environment_markers(st, line.k, inline_markers_text));
  if (inline_markers && !inline_markers_text) return true;
  if (!inline_markers) {
    if (const auto name = latex_environment_name(line.k, "\\begin{")) {
      LQ_TRY(begin_environment_line(st, line.c, *name));
      return true;
    }
  }
  if (open_display_formula(st, line)) return true;
  if (const auto name = inline_markers ? std::nullopt : latex_environment_name(line.k, "\\end{")) {
    close_environment(st, *name);
    return true;
  }
  return false;
}

// A sectioning command's heading; false for a line with none.
bool heading_line(LatexWalkState& st, const LatexLine& line) {
  for (const auto& [command, level] : kSections) {
    if (const auto group = command_group(line.c, line.k, command)) {
      flush_latex_paragraph(st);
      std::string heading = latex_inline_text(*group, 0, LatexMath::Marked, &st.macros);
      if (holds_marked_math(heading)) {
        add_paragraph_with_math(st, heading, RichTextKind{RichTextKind::Heading{level}});
      } else {
        add(st, DocumentBlock{DocumentBlock::Heading{std::move(heading), level}});
      }
      return true;
    }
  }
  return false;
}

// A caption, as a paragraph of its own; false for a line with none.
bool caption_line(LatexWalkState& st, const LatexLine& line) {
  const auto caption = command_group(line.c, line.k, "\\caption");
  if (!caption) return false;
  flush_latex_paragraph(st);
  std::string text = "Figure: " + latex_inline_text(*caption, 0, LatexMath::Marked, &st.macros);
  if (holds_marked_math(text)) {
    add_paragraph_with_math(st, text);
  } else {
    add(st, DocumentBlock{DocumentBlock::Paragraph{std::move(text)}});
  }
  return true;
}

// A picture the line includes, placed; false for a line with none.
Result<bool> graphics_line(LatexWalkState& st, const LatexLine& line, const ImageMap& images,
                           const std::vector<std::string>& dirs) {
  if (!parse_includegraphics(line.k)) return false;
  const auto graphics = parse_includegraphics(line.c);
  if (!graphics) return false;
  if (command_left_open(st)) {
    // The picture is an argument of a command still open over the lines ("\hvFloat[...]%"
    // / "{figure}{\includegraphics{x}}{caption}"): it stands before the paragraph, and
    // the line goes on in it, so the command is read whole (its picture no text).
    place_latex_image(st, *graphics, images, dirs);
    LQ_TRY(paragraph_line(st, line.c, line.glues));
    return true;
  }
  flush_latex_paragraph(st);
  place_latex_image(st, *graphics, images, dirs);
  return true;
}

// An "\item" outside every list, as an item of its own; false for a line that is none.
bool item_line(LatexWalkState& st, const LatexLine& line) {
  const std::string_view k = line.k;
  const bool item = k.size() >= 5 && k.starts_with("\\item") && (k.size() == 5 || !is_ascii_letter(k[5]));
  if (!item) return false;
  flush_latex_paragraph(st);
  const auto [label, rest] = split_item_label(line.c.substr(5));
  std::string marker = "\xE2\x80\xA2 ";
  if (label) {
    const std::string shown(trim_unicode_white_space(latex_inline_text(*label, 0, LatexMath::Linear, &st.macros)));
    if (!shown.empty()) marker = shown + " ";
  }
  add(st, DocumentBlock{
              DocumentBlock::ListItem{std::move(marker), latex_inline_text(rest, 0, LatexMath::Linear, &st.macros)}});
  return true;
}

// A line outside the environments' own reading: a command that stands alone on it, or
// paragraph text.
Status command_or_text_line(LatexWalkState& st, const LatexLine& line, const ImageMap& images,
                            const std::vector<std::string>& dirs) {
  const std::string_view k = line.k;
  if (k == "\\maketitle") return {};
  if (line.c.empty()) {
    flush_latex_paragraph(st);
    return {};
  }
  if (is_front_matter_command(k)) {
    st.skipped_braces = open_braces(k, 0);
    return {};
  }
  if (heading_line(st, line) || caption_line(st, line)) return {};
  LQ_ASSIGN_OR_RETURN(const bool picture, graphics_line(st, line, images, dirs));
  if (picture || item_line(st, line)) return {};
  if (reads_or_runs(k)) {
    warn(st, kNotReadNotice);
    return {};
  }
  // Macro and package set-up typesets nothing, also where a definition's body runs on over
  // the lines that follow.
  if (starts_with_setup_command(k)) {
    st.skipped_braces = open_braces(k, 0);
    return {};
  }
  // Links keep their text (\href) or their URL as inert text (\url); nothing is followed.
  if (uses_command(k, "\\href") || uses_command(k, "\\url")) warn(st, kNotReadNotice);
  return paragraph_line(st, line.c, line.glues);
}

Status walk_piece(LatexWalkState& st, std::string_view raw, const ImageMap& images,
                  const std::vector<std::string>& dirs, bool& stop) {
  const std::string cut = strip_latex_comment(raw);
  const std::string_view c = trim_unicode_white_space(cut);
  if (c.size() > kMaxLatexCommandLine) {
    return ConvertError::limit("LaTeX command line exceeds " + std::to_string(kMaxLatexCommandLine) + " bytes");
  }
  // A comment cut right after the text joins the next line to it, as TeX reads it.
  const bool glues = cut.size() < raw.size() && !cut.empty() && !is_ascii_white_space(cut.back());
  if (!st.body) {
    read_preamble_line(st, c);
    return {};
  }
  const std::string masked = mask_inline_verbatim(c);
  const LatexLine line{raw, c, masked, glues};
  // Only the outermost pair counts: verbatim text may quote the marker, and an environment
  // may hold a whole example document.
  if (!st.code && !st.skipped && st.open_environments.empty() && contains(line.k, "\\end{document}")) {
    stop = true;
    return {};
  }
  if (!st.front_emitted) push_latex_front_matter(st);
  if (st.math) return read_display_math_line(st, c);
  if (st.skipped_braces > 0) {
    skip_braced_line(st, line.k);
    return {};
  }
  LQ_ASSIGN_OR_RETURN(const bool environment, environment_line(st, line));
  if (environment) return {};
  return command_or_text_line(st, line, images, dirs);
}

bool blank(std::string_view text) { return trim_unicode_white_space(text).empty(); }

// The end of an environment's opening that starts at `at` (its name read): the arguments the
// environments that give blocks take skipped, the placement of a float, a table's column
// specification (and a tabular*'s width), a list's or a listing's options, a diagram's caption.
std::size_t skip_opening_arguments(std::string_view k, std::size_t at, std::string_view name) {
  if (name == "verbatim" || name == "verbatim*" || name == "comment") return at;
  std::size_t groups = 0;
  if (name == "tabular" || name == "filecontents" || name == "filecontents*") groups = 1;
  if (name == "tabular*") groups = 2;
  const bool code = is_verbatim_environment(name);
  const auto skip_space = [&](std::size_t pos) {
    while (pos < k.size() && (k[pos] == ' ' || k[pos] == '\t')) ++pos;
    return pos;
  };
  for (std::size_t round = 0; round < 4; ++round) {
    const std::size_t pos = skip_space(at);
    if (pos < k.size() && k[pos] == '[') {
      const std::size_t close = k.find(']', pos);
      if (close == std::string_view::npos) return at;
      at = close + 1;
    } else if (pos < k.size() && k[pos] == '{' && (groups > 0 || code)) {
      const auto group = read_brace_group(k, pos);
      if (!group) return at;
      at = group->second;
      if (groups > 0) --groups;
    } else {
      break;
    }
  }
  return at;
}

// Where the first piece of the rest of a body line from `from` ends: before an environment's
// marker that text precedes, after a marker (with its opening's arguments) that text follows,
// before each item of an open list; the line's end when it is one piece. `k` is the line with
// its comment cut and its inline verbatim masked, byte for byte as long as that much of `raw`.
std::size_t piece_end(const LatexWalkState& st, std::string_view raw, std::string_view k, std::size_t from) {
  const auto after = [&](std::size_t end) { return end >= k.size() || blank(k.substr(end)) ? raw.size() : end; };
  const auto closing = [&](std::string_view text, std::string_view needle) {
    const std::size_t at = text.find(needle, from);
    if (at == std::string_view::npos) return raw.size();
    if (!blank(text.substr(from, at - from))) return at;
    // After a code environment's end the rest is read again, its comment cut anew.
    return st.code ? at + needle.size() : after(at + needle.size());
  };
  if (!st.body) {
    const std::size_t at = k.find("\\begin{document}", from);
    return at == std::string_view::npos ? raw.size() : after(at + 16);
  }
  if (st.skipped_braces > 0) return raw.size();
  if (st.math) {
    const std::size_t at = k.find(st.math->first, from);
    return at == std::string_view::npos ? raw.size() : after(at + st.math->first.size());
  }
  if (st.skipped) return closing(k, "\\end{" + *st.skipped + "}");
  // A code environment's text is read as written, comment signs and all.
  if (st.code) return closing(raw, "\\end{" + st.code->first + "}");
  if (st.table) return closing(k, "\\end{" + st.table->name + "}");
  for (std::size_t at = k.find('\\', from); at != std::string_view::npos; at = k.find('\\', at + 1)) {
    const std::string_view tail = k.substr(at);
    if (tail.starts_with("\\\\")) {
      ++at;  // an escaped backslash is no marker
      continue;
    }
    const bool item =
        !st.lists.empty() && tail.starts_with("\\item") && (tail.size() == 5 || !is_ascii_letter(tail[5]));
    if (item && !blank(k.substr(from, at - from))) return at;
    const bool begin = tail.starts_with("\\begin{");
    if (!begin && !tail.starts_with("\\end{")) continue;
    const auto name = latex_environment_name(tail, begin ? "\\begin{" : "\\end{");
    if (!name || (*name != "document" && !gives_blocks(*name))) continue;
    if (!blank(k.substr(from, at - from))) return at;
    const std::size_t end = at + (begin ? 7 : 5) + name->size() + 1;
    if (!begin) return after(end);
    // A display formula's source goes with its opening up to its close.
    if (is_display_math_environment(*name)) {
      const std::size_t close = k.find("\\end{" + std::string(*name) + "}", end);
      return close == std::string_view::npos ? raw.size() : after(close + name->size() + 6);
    }
    return after(skip_opening_arguments(k, end, *name));
  }
  return raw.size();
}

// A line of the source: the text before an environment's end and after its beginning on the
// same line is content of its place, as are several items on one line, so the line is read
// as pieces, each as a line of its own.
Status walk_line(LatexWalkState& st, std::string_view raw, const ImageMap& images, const std::vector<std::string>& dirs,
                 bool& stop) {
  // Most lines hold no marker a piece could end at: they are read whole at once.
  const bool markers = contains(raw, "\\begin{") || contains(raw, "\\end{") ||
                       (!st.lists.empty() && contains(raw, "\\item")) || (st.math && contains(raw, st.math->first));
  if (!markers) return walk_piece(st, raw, images, dirs, stop);
  const std::string cut = strip_latex_comment(raw);
  if (cut.size() > kMaxLatexCommandLine) return walk_piece(st, raw, images, dirs, stop);
  const std::string k = mask_inline_verbatim(cut);
  std::size_t from = 0;
  while (!stop) {
    const std::size_t end = piece_end(st, raw, k, from);
    LQ_TRY(walk_piece(st, raw.substr(from, end - from), images, dirs, stop));
    if (end >= raw.size()) break;
    from = end;
  }
  return {};
}

}  // namespace

Result<MarkdownBlocks> convert_latex_document(std::string_view input, const ImageMap& images,
                                              const std::vector<std::string>& dirs) {
  LatexWalkState st;
  // The reader marks the math of paragraph text with the bytes 0x01 to 0x04: the same bytes
  // in the input (which TeX refuses as invalid characters) are dropped, so that every mark
  // the walk meets is one it made, with its close.
  std::string cleaned;
  std::string_view text = input;
  if (text.find_first_of(kLatexMathMarks) != std::string_view::npos) {
    cleaned.reserve(text.size());
    for (const char c : text) {
      if (kLatexMathMarks.find(c) == std::string_view::npos) cleaned.push_back(c);
    }
    text = cleaned;
    warn(st, kControlBytesNotice);
  }
  st.body = !classify_latex_source(text).has_document_environment;
  st.macros = collect_latex_macros(text);
  st.title = front_matter_field(text, "\\title", st.macros);
  st.author = front_matter_field(text, "\\author", st.macros);
  st.date = front_matter_field(text, "\\date", st.macros);
  TextLines lines(text);
  bool stop = false;
  while (!stop) {
    const std::optional<std::string_view> line = lines.next();
    if (!line) break;
    LQ_TRY(walk_line(st, *line, images, dirs, stop));
  }
  if (st.code) {
    warn(st, "LaTeX environment '" + st.code->first + "' ended at EOF; code was still shown");
    std::string code_text;
    for (std::size_t i = 0; i < st.code->second.size(); ++i) {
      if (i > 0) code_text.push_back('\n');
      code_text += st.code->second[i];
    }
    add(st, DocumentBlock{DocumentBlock::CodeBlock{std::move(code_text)}});
  }
  if (st.table) add(st, finish_latex_table(st));
  if (st.math) {
    // A display formula that never closes is still shown: set, or as its source.
    std::string& source = st.math->second;
    if (st.math_was_environment && source.starts_with("\\begin{")) source.append(st.math->first);
    add_display_math(st, source);
    st.math.reset();
  }
  finish_latex_list_item(st);
  flush_latex_paragraph(st);
  if (st.floats > 0) warn(st, kFloatNotice);
  if (st.macros.exhausted) warn(st, kMacroBudgetNotice);
  return std::move(st.out);
}

}  // namespace lq
