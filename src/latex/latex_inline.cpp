// LaTeX inline text and the small command readers: comments, brace groups, includegraphics,
// the graphics path and lengths. Pure functions that never fail.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/text_alphabetic.hpp"
#include "base/text_scan.hpp"
#include "base/text_utf8.hpp"
#include "latex/latex.hpp"
#include "text_records/tex_text.hpp"
#include "xml/xml_attr.hpp"

namespace lq {
namespace {

constexpr std::uint64_t kMaxLatexInlineDepth = 32;
constexpr std::size_t kMaxGraphicsTarget = 32768;

bool is_latex_letter(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  return c >= 0xAA && is_unicode_alphabetic(c);
}

// The text of a command that stands for a fixed word or sign.
std::optional<std::string_view> latex_logo(std::string_view name) {
  if (name == "dots" || name == "ldots") return "\xE2\x80\xA6";
  if (name == "LaTeX") return "LaTeX";
  if (name == "LaTeXe") return "LaTeX2\xCE\xB5";
  if (name == "TeX") return "TeX";
  if (name == "textbackslash") return "\\";
  return std::nullopt;
}

std::size_t skip_ascii_space(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_ascii_white_space(text[pos])) ++pos;
  return pos;
}

// After an optional argument at `pos` ("[...]", brackets and braces balanced, within 4096
// bytes); `pos` itself when none stands there. Each byte looked at is taken from `budget`,
// so that the text's many unclosed brackets cost a bounded reading in all.
std::size_t skip_optional_argument(std::string_view text, std::size_t pos, std::size_t& budget) {
  if (pos >= text.size() || text[pos] != '[') return pos;
  std::size_t brackets = 0, braces = 0;
  std::size_t last = std::min({text.size(), pos + 4096, pos + budget});
  for (std::size_t i = pos; i < last; ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++i;
    } else if (c == '{') {
      ++braces;
    } else if (c == '}') {
      if (braces == 0) {
        last = i;
        break;
      }
      --braces;
    } else if (c == '[' && braces == 0) {
      ++brackets;
    } else if (c == ']' && braces == 0 && --brackets == 0) {
      budget -= std::min(budget, i + 1 - pos);
      return i + 1;
    }
  }
  budget -= std::min(budget, last - pos);
  return pos;
}

// After the token that starts at `pos` (spaces before it skipped): a command's name, or one
// character.
std::size_t skip_token(std::string_view text, std::size_t pos) {
  pos = skip_ascii_space(text, pos);
  if (pos >= text.size()) return pos;
  if (text[pos] != '\\') return pos + decode_utf8_at(text, pos).length;
  std::size_t end = pos + 1;
  while (end < text.size()) {
    const Utf8Step s = decode_utf8_at(text, end);
    if (!s.valid || !is_latex_letter(s.scalar)) break;
    end += s.length;
  }
  if (end == pos + 1 && end < text.size()) end += decode_utf8_at(text, end).length;
  return end;
}

// After the name of a TeX conditional that ends at `end`: past the tokens it compares or
// tests ("\ifx\themename\undefined", "\ifdefined\foo", "\ifcsname x\endcsname"), which are
// neither text nor expanded; nothing for another command. Its branches and \else and \fi
// are read as they stand.
std::optional<std::size_t> skip_condition(std::string_view text, std::string_view name, std::size_t end) {
  if (name == "ifx" || name == "if" || name == "ifcat") return skip_token(text, skip_token(text, end));
  if (name == "ifdefined") return skip_token(text, end);
  if (name == "ifcsname") {
    constexpr std::string_view kEnd = "\\endcsname";
    // A name is short: the search stops within 256 bytes, so that many of them stay linear.
    const std::size_t close = text.substr(end, 256).find(kEnd);
    return close == std::string_view::npos ? end : end + close + kEnd.size();
  }
  return std::nullopt;
}

// How many brace groups after the command are not text: its lengths, colours, counters,
// keys and environment names (0 for a command whose first group is text).
std::size_t groups_not_text(std::string_view name) {
  static constexpr std::pair<std::string_view, std::size_t> kCommands[] = {
      {"begin", 1},
      {"end", 1},
      {"vspace", 1},
      {"hspace", 1},
      {"color", 1},
      {"pagecolor", 1},
      {"pagestyle", 1},
      {"thispagestyle", 1},
      {"fontfamily", 1},
      {"fontseries", 1},
      {"fontshape", 1},
      {"fontsize", 2},
      {"usetikzlibrary", 1},
      {"tikzset", 1},
      {"pgfplotsset", 1},
      {"hypersetup", 1},
      {"setcounter", 2},
      {"addtocounter", 2},
      {"setlength", 2},
      {"addtolength", 2},
      {"definecolor", 3},
      {"textcolor", 1},
      {"colorbox", 1},
      {"fcolorbox", 2},
      {"raisebox", 1},
      {"rule", 2},
      {"parbox", 1},
      {"settowidth", 2},
      {"newlength", 1},
      {"linespread", 1},
      {"input", 1},
      {"include", 1},
      {"enlargethispage", 1},
      {"pgfkeys", 1},
      {"hyphenation", 1},
      {"bibliographystyle", 1},
      {"bibliography", 1},
      {"addbibresource", 1},
      {"graphicspath", 1},
      {"lstset", 1},
      {"captionsetup", 1},
      {"sisetup", 1},
      {"newcounter", 1},
      {"stepcounter", 1},
      {"refstepcounter", 1},
      {"includegraphics", 1},
      {"hvFloat", 1},  // the float type: "\\hvFloat[opts]{figure}{object}..."
      {"usetheme", 1},
      {"usecolortheme", 1},
      {"useinnertheme", 1},
      {"useoutertheme", 1},
      {"usefonttheme", 1},
      {"setbeamercolor", 2},
      {"setbeamerfont", 2},
      {"setbeamertemplate", 2},
      {"markright", 1},
      {"markboth", 2},
      {"geometry", 1},
      {"pgfmathsetmacro", 2},
      {"setkeys", 2},
      {"nocite", 1},
      // Index and contents entries are set elsewhere, if at all; table spans, box scales and
      // picture code are no text, while the cell or box text after them is.
      {"index", 1},
      {"glossary", 1},
      {"addcontentsline", 3},
      {"addtocontents", 2},
      {"multicolumn", 2},
      {"multirow", 2},
      {"cline", 1},
      {"cmidrule", 1},
      {"scalebox", 1},
      {"resizebox", 2},
      {"rotatebox", 1},
      {"tikz", 1},
      {"psset", 1},
      {"pgfsetlayers", 1}};
  for (const auto& [command, groups] : kCommands) {
    if (command == name) return groups;
  }
  return 0;
}

}  // namespace

std::optional<std::pair<std::string_view, std::size_t>> read_brace_group(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || text[pos] != '{') return std::nullopt;
  std::size_t depth = 0;
  for (std::size_t i = pos; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++i;
    } else if (c == '{') {
      if (depth < SIZE_MAX) ++depth;
    } else if (c == '}') {
      if (depth == 1) return std::make_pair(text.substr(pos + 1, i - pos - 1), i + 1);
      --depth;
    }
  }
  return std::nullopt;
}

LatexGroupReader::LatexGroupReader(std::string_view text) : text_(text) {}

std::optional<std::pair<std::string_view, std::size_t>> LatexGroupReader::read(std::size_t pos) {
  if (pos >= text_.size() || text_[pos] != '{') return std::nullopt;
  if (text_.size() <= kDirectBytes) return read_brace_group(text_, pos);
  if (depth_.empty()) {
    // depth_[i]: the braces open before byte i, read from the start as read_brace_group reads
    // (a backslash takes the byte after it); lowest_[i]: the least depth from i on.
    const std::size_t n = text_.size();
    depth_.assign(n + 1, 0);
    escaped_.assign(n, false);
    std::int32_t d = 0;
    for (std::size_t i = 0; i < n; ++i) {
      depth_[i] = d;
      const char c = text_[i];
      if (c == '\\' && i + 1 < n) {
        depth_[i + 1] = d;
        escaped_[i + 1] = true;
        ++i;
        continue;
      }
      if (c == '{') ++d;
      if (c == '}') --d;
    }
    depth_[n] = d;
    lowest_.assign(n + 1, 0);
    lowest_[n] = depth_[n];
    for (std::size_t i = n; i-- > 0;) lowest_[i] = std::min(depth_[i], lowest_[i + 1]);
  }
  // A group that never closes is known without reading the rest of the text; one that
  // closes is read as read_brace_group reads it.
  if (!escaped_[pos] && (pos + 2 > text_.size() || lowest_[pos + 2] > depth_[pos])) return std::nullopt;
  return read_brace_group(text_, pos);
}

namespace {

// The text in Unicode's superscript or subscript letters, when it has one for every
// character: x² and aₙ rather than x^{2} and a_{n}.
std::optional<std::string> script_text(std::string_view text, bool super) {
  static constexpr std::pair<char32_t, char32_t> kSuper[] = {
      {U'0', 0x2070},   {U'1', 0x00B9},   {U'2', 0x00B2}, {U'3', 0x00B3}, {U'4', 0x2074}, {U'5', 0x2075},
      {U'6', 0x2076},   {U'7', 0x2077},   {U'8', 0x2078}, {U'9', 0x2079}, {U'+', 0x207A}, {U'-', 0x207B},
      {0x2212, 0x207B}, {U'=', 0x207C},   {U'(', 0x207D}, {U')', 0x207E}, {U'n', 0x207F}, {U'i', 0x2071},
      {0x2032, 0x2032}, {0x2033, 0x2033}, {U'*', 0x002A}};
  static constexpr std::pair<char32_t, char32_t> kSub[] = {
      {U'0', 0x2080}, {U'1', 0x2081}, {U'2', 0x2082}, {U'3', 0x2083}, {U'4', 0x2084}, {U'5', 0x2085},   {U'6', 0x2086},
      {U'7', 0x2087}, {U'8', 0x2088}, {U'9', 0x2089}, {U'+', 0x208A}, {U'-', 0x208B}, {0x2212, 0x208B}, {U'=', 0x208C},
      {U'(', 0x208D}, {U')', 0x208E}, {U'a', 0x2090}, {U'e', 0x2091}, {U'h', 0x2095}, {U'i', 0x1D62},   {U'j', 0x2C7C},
      {U'k', 0x2096}, {U'l', 0x2097}, {U'm', 0x2098}, {U'n', 0x2099}, {U'o', 0x2092}, {U'p', 0x209A},   {U'r', 0x1D63},
      {U's', 0x209B}, {U't', 0x209C}, {U'u', 0x1D64}, {U'v', 0x1D65}, {U'x', 0x2093}};
  if (text.empty()) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = decode_utf8_at(text, i);
    if (!step.valid) return std::nullopt;
    bool mapped = false;
    for (const auto& [from, to] : super ? std::span<const std::pair<char32_t, char32_t>>(kSuper)
                                        : std::span<const std::pair<char32_t, char32_t>>(kSub)) {
      if (from == step.scalar) {
        append_utf8(out, to);
        mapped = true;
        break;
      }
    }
    if (!mapped) return std::nullopt;
    i += step.length;
  }
  return out;
}

}  // namespace

std::string math_node_to_text(const MathNode& node) {
  switch (node.kind) {
    case MathNode::Kind::Text: return node.text;
    case MathNode::Kind::Superscript:
    case MathNode::Kind::Subscript: {
      const bool super = node.kind == MathNode::Kind::Superscript;
      const std::string inner = math_node_to_text(node.children[0]);
      if (std::optional<std::string> scripted = script_text(inner, super)) return *scripted;
      return (super ? "^{" : "_{") + inner + "}";
    }
    case MathNode::Kind::Fraction:
      return "(" + math_node_to_text(node.children[0]) + ")/(" + math_node_to_text(node.children[1]) + ")";
    case MathNode::Kind::Sqrt: return "\xE2\x88\x9A(" + math_node_to_text(node.children[0]) + ")";
    case MathNode::Kind::Matrix: {
      std::string joined;
      for (std::size_t r = 0; r < node.rows.size(); ++r) {
        if (r > 0) joined += "; ";
        for (std::size_t c = 0; c < node.rows[r].size(); ++c) {
          if (c > 0) joined.push_back(' ');
          joined += math_node_to_text(node.rows[r][c]);
        }
      }
      if (!node.open) return joined;
      std::string out;
      append_utf8(out, *node.open);
      out += joined;
      append_utf8(out, node.close);
      return out;
    }
    case MathNode::Kind::Row: {
      std::string out;
      for (const MathNode& child : node.children) out += math_node_to_text(child);
      return out;
    }
  }
  return {};
}

namespace {

// A formula's source with the document's macros expanded, as TeX reads them in math.
std::string math_source(std::string_view formula, LatexMacros* macros) {
  if (macros == nullptr || macros->table.empty()) return std::string(formula);
  return expand_latex_math_macros(formula, *macros);
}

// The formula source from `from` to the closing `close` (found by `next`), between the marks;
// false when it does not close.

bool mark_formula(std::string_view text, std::size_t& i, std::size_t from, NextPair& next, std::string_view close,
                  bool display, std::string& out, LatexMacros* macros) {
  const std::size_t end = next.find(from);
  if (end == std::string_view::npos) return false;
  out.push_back(display ? kLatexDisplayMathOpen : kLatexInlineMathOpen);
  out.append(math_source(text.substr(from, end - from), macros));
  out.push_back(display ? kLatexDisplayMathClose : kLatexInlineMathClose);
  i = end + close.size();
  return true;
}

// The position of the delimiter that closes "\\verb" text whose name ends at `after_name`.
// `next`, when given, finds the delimiters of the text, one finder per delimiter, so that
// many unclosed "\\verb" of one long text do not search its rest again each.
std::optional<std::size_t> verb_end(std::string_view text, std::size_t after_name,
                                    std::unique_ptr<std::array<std::optional<NextByte>, 128>>* next = nullptr) {
  std::size_t open = after_name;
  if (open < text.size() && text[open] == '*') ++open;
  if (open >= text.size() || is_latex_letter(static_cast<unsigned char>(text[open])) || text[open] == ' ' ||
      static_cast<unsigned char>(text[open]) >= 0x80) {
    return std::nullopt;
  }
  std::size_t close = std::string_view::npos;
  if (next == nullptr) {
    close = text.find(text[open], open + 1);
  } else {
    if (!*next) *next = std::make_unique<std::array<std::optional<NextByte>, 128>>();
    std::optional<NextByte>& finder = (**next)[static_cast<unsigned char>(text[open])];
    if (!finder) finder.emplace(text, text[open]);
    close = finder->find(open + 1);
  }
  if (close == std::string_view::npos) return std::nullopt;
  return close;
}

}  // namespace

namespace {

// The text of a group (or a macro's body) after what is already there: a space the group
// begins or ends with stays a space ("\\textbf{bold }text" is two words).
void append_inner_text(std::string& out, std::string_view inner, std::uint64_t depth, LatexMath math,
                       LatexMacros* macros) {
  const std::string text = latex_inline_text(inner, depth + 1, math, macros);
  if (text.empty()) {
    if (!inner.empty() && (is_ascii_white_space(inner.front()) || is_ascii_white_space(inner.back()))) {
      out.push_back(' ');
    }
    return;
  }
  if (!inner.empty() && is_ascii_white_space(inner.front())) out.push_back(' ');
  out += text;
  if (!inner.empty() && is_ascii_white_space(inner.back())) out.push_back(' ');
}

// One reading of a piece of LaTeX into plain text: where the reading stands, the text so
// far, and the finders and the budget its stages share.
class InlineTextReader {
 public:
  InlineTextReader(std::string_view text, std::uint64_t depth, LatexMath math, LatexMacros* macros)
      : text_(text),
        depth_(depth),
        math_(math),
        macros_(macros),
        marked_(math == LatexMath::Marked),
        dollar_(text, '$'),
        inline_close_(text, kLatexInlineMathClose),
        display_close_(text, kLatexDisplayMathClose),
        double_dollar_(text, "$$"),
        paren_close_(text, "\\)"),
        bracket_close_(text, "\\]"),
        groups_(text),
        option_budget_(8 * text.size() + 65536) {}

  std::string read();

 private:
  void keep_marked_math(char c);
  bool mark_delimited_math(char c);
  void read_dollar_math();
  void read_backslash();
  void read_control_symbol(std::size_t length);
  void read_command();
  bool expand_macro(std::string_view name, std::size_t end);
  bool skip_environment_opening(std::size_t end);
  void skip_groups(std::size_t count, std::size_t at);
  bool copy_verbatim(std::size_t end);
  bool append_logo(std::string_view name, std::size_t end);
  void read_command_argument(std::string_view name, const std::pair<std::string_view, std::size_t>& group);
  void append_inner(std::string_view inner) { append_inner_text(out_, inner, depth_, math_, macros_); }

  std::string_view text_;
  std::uint64_t depth_;
  LatexMath math_;
  LatexMacros* macros_;
  bool marked_;
  NextByte dollar_, inline_close_, display_close_;
  NextPair double_dollar_, paren_close_, bracket_close_;
  std::unique_ptr<std::array<std::optional<NextByte>, 128>> verb_delimiters_;
  LatexGroupReader groups_;
  std::size_t option_budget_;  // bytes optional arguments may take to read
  std::size_t i_ = 0;
  std::string out_;
};

std::string InlineTextReader::read() {
  while (i_ < text_.size()) {
    const char c = text_[i_];
    if (c == kLatexInlineMathOpen || c == kLatexDisplayMathOpen) {
      keep_marked_math(c);
    } else if (c == kLatexInlineMathClose || c == kLatexDisplayMathClose) {
      ++i_;
    } else if (marked_ && mark_delimited_math(c)) {
      continue;
    } else if (c == '$') {
      read_dollar_math();
    } else if (c == '{' || c == '}') {
      ++i_;
    } else if (c == '~') {
      out_ += "\xC2\xA0";  // a tie: a space no line breaks at
      ++i_;
    } else if (c != '\\') {
      const Utf8Step step = decode_utf8_at(text_, i_);
      out_.append(text_.substr(i_, step.length));
      i_ += step.length;
    } else {
      read_backslash();
    }
  }
  return collapse_whitespace(out_);
}

// Math marked by an earlier pass is kept as it stands; a stray mark is dropped.
void InlineTextReader::keep_marked_math(char c) {
  const char close = c == kLatexInlineMathOpen ? kLatexInlineMathClose : kLatexDisplayMathClose;
  const std::size_t end =
      marked_ ? (close == kLatexInlineMathClose ? inline_close_ : display_close_).find(i_ + 1) : std::string_view::npos;
  if (end == std::string_view::npos) {
    ++i_;
    return;
  }
  out_.append(text_.substr(i_, end + 1 - i_));
  i_ = end + 1;
}

// A formula between "$$", "\\(" or "\\[" and its closing, kept between the marks; false when
// none opens here or it does not close.
bool InlineTextReader::mark_delimited_math(char c) {
  if (c == '$' && i_ + 1 < text_.size() && text_[i_ + 1] == '$') {
    if (mark_formula(text_, i_, i_ + 2, double_dollar_, "$$", true, out_, macros_)) return true;
  }
  if (c == '\\' && i_ + 1 < text_.size() && (text_[i_ + 1] == '(' || text_[i_ + 1] == '[')) {
    const bool display = text_[i_ + 1] == '[';
    return mark_formula(text_, i_, i_ + 2, display ? bracket_close_ : paren_close_, display ? "\\]" : "\\)", display,
                        out_, macros_);
  }
  return false;
}

// A formula between single dollars, kept between the marks or set in linear form; a dollar
// that does not close is text.
void InlineTextReader::read_dollar_math() {
  const std::size_t close = i_ + 1 < text_.size() ? dollar_.find(i_ + 1) : std::string_view::npos;
  if (close == std::string_view::npos) {
    out_.push_back('$');
    ++i_;
    return;
  }
  const std::string formula = math_source(text_.substr(i_ + 1, close - i_ - 1), macros_);
  if (marked_) {
    out_.push_back(kLatexInlineMathOpen);
    out_.append(formula);
    out_.push_back(kLatexInlineMathClose);
  } else {
    Result<MathNode> tree = parse_tex_math(formula, 0);
    out_ += tree.ok() ? math_node_to_text(*tree) : std::string(formula);
  }
  i_ = close + 1;
}

// A backslash and what it starts: a letter command, a control symbol or a named command.
void InlineTextReader::read_backslash() {
  if (i_ + 1 >= text_.size()) {
    out_.push_back('\\');
    ++i_;
    return;
  }
  // An accent before its letter, or a letter of its own (\ss, \o, \ae, ...).
  if (const std::optional<std::size_t> after = decode_tex_letter_command(text_, i_, out_)) {
    i_ = *after;
    return;
  }
  const Utf8Step next = decode_utf8_at(text_, i_ + 1);
  if (!next.valid || !is_latex_letter(next.scalar)) {
    read_control_symbol(next.length);
    return;
  }
  read_command();
}

// A backslash and the character after it (`length` bytes), which is no letter.
void InlineTextReader::read_control_symbol(std::size_t length) {
  i_ += 1 + length;
  switch (text_[i_ - length]) {
    case '\\':
      // A line break, its star and its optional space ("\\*[4pt]").
      out_.push_back(' ');
      if (i_ < text_.size() && text_[i_] == '*') ++i_;
      i_ = skip_optional_argument(text_, i_, option_budget_);
      break;
    case ',': out_ += "\xE2\x80\x89"; break;  // a thin space
    case ';':
    case ':':
    case '>':
    case ' ': out_.push_back(' '); break;
    // Discretionary hyphens, italic corrections, kerns and end-of-sentence marks are
    // nothing of the text: "hy\-phen" is one word.
    case '-':
    case '/':
    case '!':
    case '@': break;
    default: out_.append(text_.substr(i_ - length, length));
  }
}

// A named command: a macro of the document expanded, or what the command shows of itself
// and of its arguments.
void InlineTextReader::read_command() {
  std::size_t end = i_ + 1;
  while (end < text_.size()) {
    const Utf8Step s = decode_utf8_at(text_, end);
    if (!s.valid || !is_latex_letter(s.scalar)) break;
    end += s.length;
  }
  const std::string_view name = text_.substr(i_ + 1, end - i_ - 1);
  if (expand_macro(name, end)) return;
  if (const std::optional<std::size_t> after = skip_condition(text_, name, end)) {
    i_ = *after;
    return;
  }
  // A starred form and the optional arguments after the name are no text: "\\section*",
  // "\\lipsum[1-2]", "\\printbibliography[heading=bibintoc]".
  if (end < text_.size() && text_[end] == '*' && name != "verb") ++end;
  if (name != "verb" && name != "item") end = skip_optional_argument(text_, end, option_budget_);
  if (name == "begin" && skip_environment_opening(end)) return;
  if (const std::size_t drop = groups_not_text(name)) {
    skip_groups(drop, end);
    return;
  }
  if (name == "verb" && copy_verbatim(end)) return;
  // A footnote's text is shown where its mark stands, set off from the word before it.
  if (name == "footnote") out_.push_back(' ');
  if (append_logo(name, end)) return;
  if (const auto group = groups_.read(end)) {
    read_command_argument(name, *group);
    return;
  }
  if (name == "newline" || name == "linebreak") {
    out_.push_back('\n');
  }
  i_ = end;
}

// The document's macro of that name, its use read as text; false when there is none or it
// does not expand here.
bool InlineTextReader::expand_macro(std::string_view name, std::size_t end) {
  if (macros_ == nullptr || macros_->table.empty()) return false;
  const auto found = macros_->table.find(std::string(name));
  if (found == macros_->table.end()) return false;
  const auto use = expand_latex_macro(text_, end, found->second, *macros_, groups_);
  if (!use) return false;
  append_inner(use->first);
  i_ = use->second;
  return true;
}

// After "\\begin": an environment's name, options and the widths or column counts some take
// first, all skipped; false when no name group follows.
bool InlineTextReader::skip_environment_opening(std::size_t end) {
  const auto env = groups_.read(end);
  if (!env) return false;
  end = skip_optional_argument(text_, env->second, option_budget_);
  static constexpr std::pair<std::string_view, std::size_t> kWidths[] = {
      {"minipage", 1}, {"multicols", 1}, {"wrapfigure", 2}, {"tabularx", 2}, {"tabular*", 2}, {"tabular", 1}};
  for (const auto& [env_name, widths] : kWidths) {
    if (env->first != env_name) continue;
    for (std::size_t k = 0; k < widths; ++k) {
      const auto group = groups_.read(end);
      if (!group) break;
      end = group->second;
    }
  }
  i_ = end;
  return true;
}

// Lengths, colours, counters, keys and environment names typeset nothing: `count` groups
// from `at` skipped, each with its optional argument; a group the command does not own (one
// that does not close) stays text.
void InlineTextReader::skip_groups(std::size_t count, std::size_t at) {
  for (std::size_t k = 0; k < count; ++k) {
    const auto group = groups_.read(at);
    if (!group) break;
    at = skip_optional_argument(text_, group->second, option_budget_);
  }
  i_ = at;
}

// Inline verbatim text: what stands between the delimiter after "\verb" (or "\verb*") and its
// next occurrence, as written; false with no closing delimiter on the line, where it is text.
bool InlineTextReader::copy_verbatim(std::size_t end) {
  const std::optional<std::size_t> close = verb_end(text_, end, &verb_delimiters_);
  if (!close) return false;
  const std::size_t open = end + (text_[end] == '*' ? 1 : 0);
  const std::string_view body = text_.substr(open + 1, *close - open - 1);
  out_.append(body);
  i_ = *close + 1;
  return true;
}

// Logos and the ellipsis are words of the text; an empty group after one only ends its name
// ("\LaTeX{}", "\dots{}"). False for another command.
bool InlineTextReader::append_logo(std::string_view name, std::size_t end) {
  const std::optional<std::string_view> logo = latex_logo(name);
  if (!logo) return false;
  out_.append(*logo);
  i_ = end;
  if (i_ + 1 < text_.size() && text_[i_] == '{' && text_[i_ + 1] == '}') i_ += 2;
  return true;
}

// The brace group after a command's name: its text, or what the command makes of it.
void InlineTextReader::read_command_argument(std::string_view name,
                                             const std::pair<std::string_view, std::size_t>& group) {
  if (name == "url") {
    // A URL is shown as written, inert.
    out_.append(group.first);
    i_ = group.second;
    return;
  }
  if (name == "href" || name == "hyperlink" || name == "hypertarget") {
    // A link or anchor shows its text only; the target is never followed. When the
    // text's group does not close on this line, the text that follows is read on.
    if (const auto label = groups_.read(group.second)) {
      append_inner(label->first);
      i_ = label->second;
    } else {
      i_ = group.second;
    }
    return;
  }
  if (name == "texorpdfstring") {
    // The typeset form is shown; the plain form for PDF bookmarks is not.
    append_inner(group.first);
    const auto plain = groups_.read(group.second);
    i_ = plain ? plain->second : group.second;
    return;
  }
  if (name == "label") {
    // A cross-reference key is never typeset.
    i_ = group.second;
    return;
  }
  append_inner(group.first);
  i_ = group.second;
}

}  // namespace

std::string latex_inline_text(std::string_view text, std::uint64_t depth, LatexMath math, LatexMacros* macros) {
  if (depth > kMaxLatexInlineDepth) return {};
  return InlineTextReader(text, depth, math, macros).read();
}

std::string strip_latex_comment(std::string_view line) {
  std::string out;
  std::unique_ptr<std::array<std::optional<NextByte>, 128>> verb_delimiters;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // A "%" inside inline verbatim text is text.
    if (c == '\\' && line.substr(i + 1).starts_with("verb")) {
      if (const std::optional<std::size_t> close = verb_end(line, i + 5, &verb_delimiters)) {
        out.append(line.substr(i, *close + 1 - i));
        i = *close;
        continue;
      }
    }
    if (c == '%') break;
    out.push_back(c);
    if (c == '\\' && i + 1 < line.size()) out.push_back(line[++i]);
  }
  return out;
}

std::optional<IncludeGraphics> parse_includegraphics(std::string_view line) {
  constexpr std::string_view kCommand = "\\includegraphics";
  const std::size_t at = line.find(kCommand);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t pos = skip_ascii_space(line, at + kCommand.size());
  if (pos >= line.size()) return std::nullopt;
  IncludeGraphics out;
  if (line[pos] == '[') {
    std::size_t depth = 0;
    std::size_t close = std::string_view::npos;
    for (std::size_t i = pos; i < line.size(); ++i) {
      if (line[i] == '[') {
        if (depth < SIZE_MAX) ++depth;
      } else if (line[i] == ']' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close == std::string_view::npos) return std::nullopt;
    out.options = std::string(line.substr(pos + 1, close - pos - 1));
    pos = skip_ascii_space(line, close + 1);
    if (pos >= line.size()) return std::nullopt;
  }
  const auto group = read_brace_group(line, pos);
  if (!group || group->first.empty() || group->first.size() > kMaxGraphicsTarget) return std::nullopt;
  out.target = std::string(group->first);
  std::string_view name = group->first;
  while (name.ends_with('/')) name.remove_suffix(1);
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  std::string stem;
  if (!name.empty() && name != "." && name != "..") {
    const std::size_t dot = name.rfind('.');
    stem = std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
  }
  for (char& ch : stem) {
    if (ch == '_' || ch == '-') ch = ' ';
  }
  out.alt = stem.empty() ? "Embedded LaTeX image" : stem;
  return out;
}

std::string apply_graphics_path(const std::vector<std::string>& dirs, std::string_view target) {
  if (target.starts_with('/') || dirs.empty() || target.find("://") != std::string_view::npos || dirs.front().empty()) {
    return std::string(target);
  }
  const std::string& dir = dirs.front();
  if (dir.ends_with('/') || dir.ends_with('\\')) return dir + std::string(target);
  return dir + "/" + std::string(target);
}

std::optional<std::uint32_t> parse_latex_length(std::string_view value) {
  std::string text;
  for (const char c : trim_unicode_white_space(value)) {
    if (c != ' ') text.push_back(c);
  }
  double size = 0;
  if (text.find("\\textwidth") != std::string::npos || text.find("\\linewidth") != std::string::npos) {
    const std::string_view prefix = std::string_view(text).substr(0, text.find('\\'));
    const std::optional<double> factor = xml::parse_decimal_f64(prefix);
    size = (prefix.empty() || !factor ? 1.0 : *factor) * 360;
  } else {
    static constexpr std::pair<std::string_view, double> kUnits[] = {
        {"pt", 1}, {"in", 72}, {"cm", 28.346456692913385}, {"mm", 2.834645669291339}, {"px", 0.75}};
    double factor = 1;
    std::string_view number = text;
    if (text.size() >= 2) {
      for (const auto& [unit, f] : kUnits) {
        if (number.ends_with(unit)) {
          number.remove_suffix(unit.size());
          factor = f;
          break;
        }
      }
    }
    const std::optional<double> parsed = xml::parse_decimal_f64(number);
    if (!parsed) return std::nullopt;
    size = *parsed * factor;
  }
  if (!std::isfinite(size)) return std::nullopt;
  const double rounded = std::max(std::round(size), 0.0);
  if (rounded < 1 || rounded > 4096) return std::nullopt;
  return static_cast<std::uint32_t>(rounded);
}

std::vector<std::string> latex_graphics_dirs(std::string_view text) {
  std::vector<std::string> dirs;
  constexpr std::string_view kCommand = "\\graphicspath";
  const std::size_t at = text.find(kCommand);
  if (at == std::string_view::npos) return dirs;
  const std::size_t pos = skip_ascii_space(text, at + kCommand.size());
  const auto outer = read_brace_group(text, pos);
  if (!outer) return dirs;
  const std::string_view inner = outer->first;
  std::size_t i = 0;
  while (i < inner.size()) {
    const std::size_t open = inner.find('{', i);
    if (open == std::string_view::npos) break;
    const auto group = read_brace_group(inner, open);
    if (!group) break;
    const std::string_view dir = group->first;
    if (!dir.empty() && dir.size() <= 32768 && !holds_control_character(dir)) dirs.emplace_back(dir);
    i = group->second;
  }
  return dirs;
}

}  // namespace lq
