// Markdown inline markup reduced to plain text (markdown_inline_text). The text is walked
// once; each look-ahead for a closing byte resumes from the last one found (NextByte), so
// a line full of unclosed brackets stays linear. Link texts may hold brackets of their own
// (a linked badge image) to a bounded depth, HTML tags are removed whatever their
// attributes hold (an <img> leaves its alternative text), and character references decode
// (numeric ones and the named references of HTML).
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ascii.hpp"
#include "base/html_entities.hpp"
#include "markup/internal.hpp"
#include "markup/markup_text.hpp"
#include "math/tex_math.hpp"
#include "table/table.hpp"

namespace lq {
namespace {

// Every ASCII punctuation character may be escaped.
constexpr std::string_view kEscapable = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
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
// Link texts are read as links this deep; a "[" deeper down is text, so that no input nests
// the scan past a fixed depth.
constexpr int kMaxLinkNesting = 64;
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

// An absolute URI as an autolink holds it: a scheme of 2 to 32 letters, digits, "+", "." and
// "-" (a letter first), a colon, then no space, control character or angle bracket.
bool is_uri_autolink(std::string_view content) {
  const std::size_t colon = content.find(':');
  if (colon == std::string_view::npos || colon < 2 || colon > 32 || !is_ascii_letter(content[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = content[i];
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '.' && c != '-') return false;
  }
  for (std::size_t i = colon + 1; i < content.size(); ++i) {
    const auto c = static_cast<unsigned char>(content[i]);
    if (c <= 0x20 || c == 0x7F || c == '<' || c == '>') return false;
  }
  return true;
}

// An e-mail address as an autolink holds it: a local part of letters, digits and
// ".!#$%&'*+/=?^_`{|}~-", "@", then labels of letters, digits and "-" joined by ".".
bool is_email_autolink(std::string_view content) {
  const std::size_t at = content.find('@');
  if (at == 0 || at == std::string_view::npos || at + 1 >= content.size()) return false;
  for (std::size_t i = 0; i < at; ++i) {
    if (!is_ascii_alnum(content[i]) &&
        std::string_view(".!#$%&'*+/=?^_`{|}~-").find(content[i]) == std::string_view::npos)
      return false;
  }
  std::size_t label = 0;
  for (std::size_t i = at + 1; i <= content.size(); ++i) {
    if (i == content.size() || content[i] == '.') {
      if (label == 0 || label > 63 || content[i - 1] == '-' || content[i - label] == '-') return false;
      label = 0;
    } else if (is_ascii_alnum(content[i]) || content[i] == '-') {
      ++label;
    } else {
      return false;
    }
  }
  return true;
}

AngleSpan classify_angle_span(std::string_view content) {
  if (is_uri_autolink(content) || is_email_autolink(content)) return AngleSpan::Autolink;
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

// ASCII punctuation, and the general and CJK punctuation blocks and Latin-1 signs beyond it:
// what the emphasis rules count as punctuation beside a delimiter run.
bool is_punctuation(char32_t c) {
  if (c < 0x80)
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
  return (c >= 0xA1 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2010 && c <= 0x205E) ||
         (c >= 0x3001 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F);
}

// The character before byte `at` and the one at `at`: white space (line ends and the ends of
// the text count as white space) or punctuation.
enum class Neighbour { Space, Punctuation, Other };

Neighbour neighbour_before(std::string_view t, std::size_t at) {
  if (at == 0) return Neighbour::Space;
  if (markup::previous_is_white_space(t, at)) return Neighbour::Space;
  std::size_t start = at - 1;
  while (start > 0 && at - start < 4 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80) --start;
  const Utf8Step step = decode_utf8_at(t, start);
  return step.valid && is_punctuation(step.scalar) ? Neighbour::Punctuation : Neighbour::Other;
}

Neighbour neighbour_at(std::string_view t, std::size_t at) {
  if (at >= t.size() || markup::next_is_white_space(t, at)) return Neighbour::Space;
  const Utf8Step step = decode_utf8_at(t, at);
  return step.valid && is_punctuation(step.scalar) ? Neighbour::Punctuation : Neighbour::Other;
}

// One piece of styled inline text before emphasis is resolved: literal text, a code span,
// linked text, or a run of "*" or "_" that may open or close emphasis.
struct InlineNode {
  std::string text;
  char delimiter = 0;      // '*' or '_' for a delimiter run, else 0
  std::size_t count = 0;   // the run's characters not yet used by a match
  std::size_t length = 0;  // the run's length as written
  bool can_open = false;
  bool can_close = false;
  bool code = false;
  bool link = false;
  bool italic = false;
  bool bold = false;
  // Formula text: its size as a share of the block's, its baseline raised by a share of
  // the block's size, set in the serif face.
  double scale = 1;
  double raise = 0;
  bool serif = false;
};

// The function names a formula sets upright.
constexpr std::string_view kUprightFunctions[] = {"ln",   "sin",  "cos",  "tan",    "log",    "exp",   "lim",
                                                  "max",  "min",  "det",  "dim",    "ker",    "gcd",   "deg",
                                                  "sinh", "cosh", "tanh", "arcsin", "arccos", "arctan"};

// A formula on the text line as pieces: letters italic serif, scripts smaller and raised or
// lowered as the math layout places them, fractions, roots and matrices in linear form.
class InlineFormula {
 public:
  explicit InlineFormula(std::vector<InlineNode>& out) : out_(out) {}

  // `inherited` is the face of the nodes around the node, which holds unless it names its own.
  void add(const MathNode& node, double scale, double raise, MathFont inherited = MathFont::Normal) {
    const MathFont font = node.font != MathFont::Normal ? node.font : inherited;
    switch (node.kind) {
      case MathNode::Kind::Text: text(node.text, font, scale, raise); return;
      case MathNode::Kind::Superscript:
        for (const MathNode& c : node.children) add(c, scale * 0.7, raise + 0.45 * scale, font);
        return;
      case MathNode::Kind::Subscript:
        for (const MathNode& c : node.children) add(c, scale * 0.7, raise - 0.3 * scale, font);
        return;
      case MathNode::Kind::Fraction:
        if (node.children.size() == 2) {
          grouped(node.children[0], scale, raise, font);
          symbol("/", scale, raise);
          grouped(node.children[1], scale, raise, font);
        }
        return;
      case MathNode::Kind::Sqrt:
        symbol("\xE2\x88\x9A", scale, raise);
        for (const MathNode& c : node.children) grouped(c, scale, raise, font);
        return;
      case MathNode::Kind::Matrix: {
        symbol("(", scale, raise);
        for (std::size_t r = 0; r < node.rows.size(); ++r) {
          if (r > 0) symbol("; ", scale, raise);
          for (std::size_t c = 0; c < node.rows[r].size(); ++c) {
            if (c > 0) symbol(" ", scale, raise);
            add(node.rows[r][c], scale, raise, font);
          }
        }
        symbol(")", scale, raise);
        return;
      }
      case MathNode::Kind::Row:
        for (const MathNode& c : node.children) add(c, scale, raise, font);
        return;
    }
  }

 private:
  // A part of a fraction or root in parentheses unless it is one piece of text.
  void grouped(const MathNode& node, double scale, double raise, MathFont font) {
    const bool single =
        node.kind == MathNode::Kind::Text || (node.kind == MathNode::Kind::Row && node.children.size() == 1 &&
                                              node.children[0].kind == MathNode::Kind::Text);
    if (!single) symbol("(", scale, raise);
    add(node, scale, raise, font);
    if (!single) symbol(")", scale, raise);
  }

  void symbol(std::string_view t, double scale, double raise) { piece(std::string(t), scale, raise, false, false); }

  // A text in its face: in the normal face letters are italic serif and function names,
  // digits and signs upright; the others are those their commands name.
  void text(const std::string& t, MathFont font, double scale, double raise) {
    switch (font) {
      case MathFont::Roman: return piece(t, scale, raise, true, false);
      case MathFont::Bold: return piece(t, scale, raise, true, false, true);
      case MathFont::Italic: return piece(t, scale, raise, true, true);
      case MathFont::Sans: return piece(t, scale, raise, false, false);
      case MathFont::Mono: return piece(t, scale, raise, false, false, false, true);
      case MathFont::Normal:
      case MathFont::BoldSymbol:
      case MathFont::Script: break;
    }
    const bool function =
        std::find(std::begin(kUprightFunctions), std::end(kUprightFunctions), t) != std::end(kUprightFunctions);
    const bool letters = !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return is_ascii_letter(c); });
    const bool variable = letters && !function;
    piece(t, scale, raise, variable, variable, font == MathFont::BoldSymbol);
  }

  void piece(std::string t, double scale, double raise, bool serif, bool italic, bool bold = false, bool mono = false) {
    if (t.empty()) return;
    InlineNode n;
    n.text = std::move(t);
    n.scale = scale;
    n.raise = raise;
    n.serif = serif;
    n.italic = italic;
    n.bold = bold;
    n.code = mono;
    out_.push_back(std::move(n));
  }

  std::vector<InlineNode>& out_;
};

// A code span's text: line ends as spaces, and one space taken from each end when both ends
// hold one and the span is not all spaces.
std::string code_span_text(std::string_view content) {
  std::string text(content);
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  if (text.size() >= 2 && text.front() == ' ' && text.back() == ' ' &&
      text.find_first_not_of(' ') != std::string::npos) {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

// Resolves the delimiter runs of `nodes` into emphasis by the rules of the common Markdown
// grammar (a run closes the nearest opener of its character that the rule of three allows;
// two characters each give strong emphasis, one gives emphasis) and styles the nodes between
// each pair; what a run does not use stays as literal text. Linear apart from the look-back
// for an opener, which never passes below the lowest place a closer of its kind failed at.
void resolve_emphasis(std::vector<InlineNode>& nodes) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> prev(nodes.size(), kNone), next(nodes.size(), kNone);
  std::size_t last = kNone, first = kNone;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].delimiter == 0) continue;
    if (last == kNone) {
      first = i;
    } else {
      next[last] = i;
    }
    prev[i] = last;
    last = i;
  }
  const auto unlink = [&](std::size_t d) {
    if (prev[d] != kNone) next[prev[d]] = next[d];
    if (next[d] != kNone) prev[next[d]] = prev[d];
    if (first == d) first = next[d];
  };
  // The lowest opener worth trying per closer kind ('*' or '_', whether it can open, its
  // length modulo 3): below it a closer of that kind found nothing before.
  std::array<std::size_t, 12> bottom;
  bottom.fill(kNone);
  std::vector<int> italic(nodes.size() + 1, 0), bold(nodes.size() + 1, 0);
  std::size_t current = first;
  while (current != kNone) {
    InlineNode& closer = nodes[current];
    if (!closer.can_close) {
      current = next[current];
      continue;
    }
    const std::size_t kind = (closer.delimiter == '*' ? 0 : 6) + (closer.can_open ? 3 : 0) + closer.length % 3;
    std::size_t opener = prev[current];
    bool found = false;
    while (opener != kNone && (bottom[kind] == kNone || opener > bottom[kind])) {
      const InlineNode& o = nodes[opener];
      if (o.delimiter == closer.delimiter && o.can_open) {
        const bool odd = (o.can_close || closer.can_open) && (o.length + closer.length) % 3 == 0 &&
                         !(o.length % 3 == 0 && closer.length % 3 == 0);
        if (!odd) {
          found = true;
          break;
        }
      }
      opener = prev[opener];
    }
    if (!found) {
      bottom[kind] = prev[current];
      const std::size_t after = next[current];
      if (!closer.can_open) unlink(current);
      current = after;
      continue;
    }
    InlineNode& o = nodes[opener];
    const std::size_t use = closer.count >= 2 && o.count >= 2 ? 2 : 1;
    std::vector<int>& depth = use == 2 ? bold : italic;
    ++depth[opener + 1];
    --depth[current];
    o.count -= use;
    closer.count -= use;
    // The runs between the pair can no longer match anything.
    for (std::size_t d = next[opener]; d != current && d != kNone;) {
      const std::size_t after = next[d];
      unlink(d);
      d = after;
    }
    if (o.count == 0) unlink(opener);
    if (closer.count == 0) {
      const std::size_t after = next[current];
      unlink(current);
      current = after;
    }
  }
  int in_italic = 0, in_bold = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    in_italic += italic[i];
    in_bold += bold[i];
    InlineNode& n = nodes[i];
    if (n.delimiter != 0) {
      n.text.assign(n.count, n.delimiter);
      n.delimiter = 0;
    }
    n.italic = n.italic || in_italic > 0;
    n.bold = n.bold || in_bold > 0;
  }
}

class InlineScan {
 public:
  InlineScan(std::string_view text, int depth, bool styled = false, bool tex_math = false, bool backslash_math = false)
      : t_(text),
        depth_(depth),
        styled_(styled),
        tex_math_(tex_math),
        backslash_math_(backslash_math),
        tail_budget_(16 * text.size() + 4096),
        close_bracket_(text, ']'),
        close_paren_(text, ')'),
        close_angle_(text, '>'),
        close_dollar_(text, '$'),
        close_paren_math_(text, "\\)"),
        close_bracket_math_(text, "\\]") {}

  std::string run() {
    out_.reserve(t_.size());
    std::size_t j = 0;
    while (j < t_.size()) j = step(j);
    return std::move(out_);
  }

  // Whether a formula that did not read was kept as its source.
  bool kept_math_source() const { return kept_math_source_; }

  // The text as styled pieces with emphasis resolved (the scanner made with `styled`).
  std::vector<InlineNode> nodes() {
    std::size_t j = 0;
    while (j < t_.size()) j = step(j);
    flush();
    resolve_emphasis(nodes_);
    return std::move(nodes_);
  }

 private:
  // The literal text gathered since the last piece becomes a piece of its own.
  void flush() {
    if (out_.empty()) return;
    InlineNode n;
    n.text = std::move(out_);
    nodes_.push_back(std::move(n));
    out_.clear();
  }

  // A run of "*" or "_" at j: whether it may open or close by the flanking rules.
  std::size_t delimiter_run(std::size_t j) {
    const char c = t_[j];
    std::size_t k = j;
    while (k < t_.size() && t_[k] == c) ++k;
    const Neighbour before = neighbour_before(t_, j);
    const Neighbour after = neighbour_at(t_, k);
    const bool left = after != Neighbour::Space && (after != Neighbour::Punctuation || before != Neighbour::Other);
    const bool right = before != Neighbour::Space && (before != Neighbour::Punctuation || after != Neighbour::Other);
    flush();
    InlineNode n;
    n.delimiter = c;
    n.count = n.length = k - j;
    if (c == '*') {
      n.can_open = left;
      n.can_close = right;
    } else {
      n.can_open = left && (!right || before == Neighbour::Punctuation);
      n.can_close = right && (!left || after == Neighbour::Punctuation);
    }
    nodes_.push_back(std::move(n));
    return k;
  }

  // A code span opened by the backtick run at j: closed by the next run of the same length,
  // its content literal; an unclosed run is literal text.
  std::size_t code_span(std::size_t j) {
    if (ticks_.runs.empty()) ticks_ = markup::index_backtick_runs(t_);
    const auto at = ticks_.at.find(j);
    std::size_t k = j;
    while (k < t_.size() && t_[k] == '`') ++k;
    if (at == ticks_.at.end() || ticks_.close[at->second] == markup::kNoRun) {
      out_.append(t_.substr(j, k - j));
      return k;
    }
    const markup::BacktickRun& close = ticks_.runs[ticks_.close[at->second]];
    flush();
    InlineNode n;
    n.text = code_span_text(t_.substr(k, close.start - k));
    n.code = true;
    nodes_.push_back(std::move(n));
    return close.start + close.length;
  }

  // The next "$" at or after `from` that no backslash escapes, or npos. The scan only
  // moves forward.
  std::size_t next_dollar(std::size_t from) {
    std::size_t at = close_dollar_.find(from);
    while (at != std::string_view::npos && t_[at - 1] == '\\') at = close_dollar_.find(at + 1);
    return at;
  }

  // A formula "$...$" (or "$$...$$" on the text line) at j, laid on the line; 0 when it
  // does not close. A formula the parser refuses stays as its source.
  std::size_t formula(std::size_t j) {
    const bool doubled = j + 1 < t_.size() && t_[j + 1] == '$';
    const std::size_t open = doubled ? j + 2 : j + 1;
    if (open >= t_.size() || markup::next_is_white_space(t_, open)) return 0;
    std::size_t close = std::string_view::npos;
    if (doubled) {
      close = t_.find("$$", open);
    } else if (t_[open] != '$') {
      // The next "$" closes the formula when it follows a non-space and no digit follows it
      // (so that "$5 and $10" holds no formula); otherwise the "$" is text.
      close = next_dollar(open + 1);
      if (close != std::string_view::npos &&
          (markup::previous_is_white_space(t_, close) || (close + 1 < t_.size() && is_ascii_digit(t_[close + 1])))) {
        return 0;
      }
    }
    if (close == std::string_view::npos || close <= open) return 0;
    return formula_between(j, open, close, close + (doubled ? 2 : 1));
  }

  // "\(...\)" or "\[...\]" at j (R Markdown and Quarto), laid on the line; 0 when it does
  // not close or holds nothing.
  std::size_t backslash_formula(std::size_t j) {
    const bool display = t_[j + 1] == '[';
    const std::size_t close = (display ? close_bracket_math_ : close_paren_math_).find(j + 2);
    if (close == std::string_view::npos || trim_unicode_white_space(t_.substr(j + 2, close - j - 2)).empty()) return 0;
    return formula_between(j, j + 2, close, close + 2);
  }

  // The formula whose source is [open, close) and whose delimiters span [j, end): set on the
  // line, or kept as written when the parser refuses it.
  std::size_t formula_between(std::size_t j, std::size_t open, std::size_t close, std::size_t end) {
    Result<MathNode> parsed = parse_tex_math(t_.substr(open, close - open), 0);
    if (!parsed.ok()) {
      kept_math_source_ = true;
      out_.append(t_.substr(j, end - j));
      return end;
    }
    flush();
    InlineFormula(nodes_).add(*parsed, 1, 0);
    return end;
  }

  // Whether a code span that opens in [from, bracket) closes after `bracket`, or one that
  // opens in the target (bracket, paren) closes after `paren`.
  bool code_span_crosses(std::size_t from, std::size_t bracket, std::size_t paren) {
    if (t_.substr(from, paren - from).find('`') == std::string_view::npos) return false;
    if (ticks_.runs.empty()) ticks_ = markup::index_backtick_runs(t_);
    const auto first = std::lower_bound(ticks_.runs.begin(), ticks_.runs.end(), from,
                                        [](const markup::BacktickRun& run, std::size_t at) { return run.start < at; });
    for (auto r = static_cast<std::size_t>(first - ticks_.runs.begin());
         r < ticks_.runs.size() && ticks_.runs[r].start < paren; ++r) {
      if (ticks_.close[r] == markup::kNoRun) continue;
      const std::size_t end = ticks_.runs[ticks_.close[r]].start;
      if ((ticks_.runs[r].start < bracket && end > bracket) || (ticks_.runs[r].start > bracket && end > paren))
        return true;
      r = ticks_.close[r];  // the span's inside holds no opener
    }
    return false;
  }

  std::size_t step(std::size_t j) {
    const char c = t_[j];
    switch (c) {
      case '\\':
        if (backslash_math_ && j + 1 < t_.size() && (t_[j + 1] == '(' || t_[j + 1] == '[')) {
          if (const std::size_t next = backslash_formula(j); next != 0) return next;
        }
        if (j + 1 < t_.size() &&
            (kEscapable.find(t_[j + 1]) != std::string_view::npos || (tex_math_ && t_[j + 1] == '$'))) {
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
        if (const std::size_t next = link_or_image(j, j + 1, true); next != 0) return next;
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
        if (styled_) return delimiter_run(j);
        if (j + 1 < t_.size() && t_[j + 1] == c) return j + 2;
        if (j == 0 || j + 1 == t_.size() || markup::previous_is_white_space(t_, j) ||
            markup::next_is_white_space(t_, j + 1) || kClosingPunctuation.find(t_[j + 1]) != std::string_view::npos) {
          return j + 1;
        }
        break;
      case '`':
        if (styled_) return code_span(j);
        return j + 1;
      case '$':
        if (tex_math_) {
          if (const std::size_t next = formula(j); next != 0) return next;
        }
        break;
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
  std::size_t link_or_image(std::size_t open, std::size_t text_start, bool link = false) {
    if (depth_ >= kMaxLinkNesting) return 0;
    std::size_t e = std::string_view::npos;
    if (depth_ < kMaxLinkDepth) {
      if (brackets_.empty()) brackets_ = match_brackets(t_);
      e = brackets_[open];
    }
    if (e == std::string_view::npos) e = close_bracket_.find(open + 1);
    if (e == std::string_view::npos || e + 1 >= t_.size() || t_[e + 1] != '(') return 0;
    const std::size_t end = link_tail_end(e + 1);
    if (end == std::string_view::npos) return 0;
    // A code span binds tighter than the brackets: one that opens in the text and closes
    // past its "]" (or in the target) makes this no link.
    if (styled_ && code_span_crosses(text_start, e, end - 1)) return 0;
    const std::string_view inner = t_.substr(text_start, e - text_start);
    // A link's text holds no link: brackets around one are text. The text read once is
    // kept between its brackets and the scan goes on after the "]", so that every opener is
    // tried once (reading it again from the next "[" took time exponential in the nesting).
    InlineScan scan(inner, depth_ + 1, styled_);
    bool literal = false;
    if (!styled_) {
      std::string text = scan.run();
      literal = link && scan.made_link_;
      if (literal) out_.push_back('[');
      out_.append(text);
      if (literal) out_.push_back(']');
    } else {
      std::vector<InlineNode> nodes = scan.nodes();
      literal = link && scan.made_link_;
      if (literal) out_.push_back('[');
      flush();
      for (InlineNode& n : nodes) {
        n.link = n.link || (link && !literal);
        nodes_.push_back(std::move(n));
      }
      if (literal) out_.push_back(']');
    }
    made_link_ = made_link_ || link || scan.made_link_;
    return literal ? e + 1 : end;
  }

  // The end of the link tail whose "(" stands at `open`, or npos when it is none; once the
  // text's budget for reading tails is spent, the first ")" closes a tail.
  std::size_t link_tail_end(std::size_t open) {
    const markup::LinkTail tail = markup::read_link_tail(t_, open, tail_budget_);
    if (tail.kind == markup::LinkTail::Kind::Link) return tail.end;
    if (tail.kind == markup::LinkTail::Kind::None) return std::string_view::npos;
    const std::size_t close = close_paren_.find(open + 1);
    return close == std::string_view::npos ? close : close + 1;
  }

  std::size_t angle(std::size_t j) {
    const std::size_t k = close_angle_.find(j + 1);
    if (k == std::string_view::npos) return 0;
    const std::string_view content = t_.substr(j + 1, k - j - 1);
    // A tag's name begins with a letter (after "/" when it closes); "<" before anything else
    // is text, unless a declaration, instruction or comment opens there.
    const bool named = !content.empty() && (is_ascii_letter(content[0]) ||
                                            (content[0] == '/' && content.size() > 1 && is_ascii_letter(content[1])) ||
                                            content[0] == '!' || content[0] == '?');
    if (!named) return 0;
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
  bool styled_ = false;
  bool tex_math_ = false;
  bool backslash_math_ = false;
  bool kept_math_source_ = false;
  bool made_link_ = false;  // a link (not an image alone) was read in this text
  std::size_t tail_budget_ = 0;
  std::string out_;  // the plain text, or in styled mode the literal text of the next piece
  std::vector<InlineNode> nodes_;
  markup::BacktickRuns ticks_;         // made on the first backtick
  std::vector<std::size_t> brackets_;  // made on the first link
  NextByte close_bracket_;
  NextByte close_paren_;
  NextByte close_angle_;
  NextByte close_dollar_;
  NextPair close_paren_math_;
  NextPair close_bracket_math_;
};

}  // namespace

markup::BacktickRuns markup::index_backtick_runs(std::string_view text) {
  BacktickRuns out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '`') {
      ++i;
      continue;
    }
    std::size_t k = i;
    while (k < text.size() && text[k] == '`') ++k;
    out.at.emplace(i, out.runs.size());
    out.runs.push_back({i, k - i});
    i = k;
  }
  out.close.assign(out.runs.size(), kNoRun);
  std::unordered_map<std::size_t, std::size_t> later;
  for (std::size_t r = out.runs.size(); r-- > 0;) {
    const auto found = later.find(out.runs[r].length);
    if (found != later.end()) out.close[r] = found->second;
    later[out.runs[r].length] = r;
  }
  return out;
}

std::size_t markup::html_tag_end(std::string_view text, std::size_t at) {
  const std::optional<HtmlTag> tag = scan_html_tag(text, at);
  return tag ? tag->end : std::string_view::npos;
}

std::string markdown_inline_text(std::string_view text) { return InlineScan(text, 0).run(); }

std::vector<StyledRun> markdown_inline_runs(std::string_view text, const MarkdownInlineOptions& options,
                                            bool* kept_math_source) {
  std::vector<StyledRun> runs;
  InlineScan scan(text, 0, true, options.tex_math, options.tex_math && options.backslash_math);
  std::vector<InlineNode> nodes = scan.nodes();
  if (kept_math_source && scan.kept_math_source()) *kept_math_source = true;
  for (InlineNode& n : nodes) {
    if (n.text.empty()) continue;
    StyledRun style;
    if (n.italic) style.italic = true;
    if (n.bold) style.bold = true;
    if (n.code) style.font_family = "monospace";
    if (n.serif) style.font_family = "serif";
    if (n.link) style.fill = std::string(markup::kLinkColor);
    if (n.scale != 1) style.font_size = n.scale * options.base_size;
    if (n.raise != 0) style.baseline_shift = n.raise * options.base_size;
    append_styled_text(runs, n.text, style);
  }
  return runs;
}

std::vector<std::string> markdown_table_cells(std::string_view line) {
  std::vector<std::string> cells = split_pipe_row(line);
  for (std::string& cell : cells) cell = markdown_inline_text(trim_unicode_white_space(cell));
  return cells;
}

}  // namespace lq
