// The TeX math parser: one pass over the formula with one character of look-ahead, nested
// parses for groups, arguments and matrix cells, bounded by the depth limit.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/text_alphabetic.hpp"
#include "base/text_utf8.hpp"
#include "math/tex_math.hpp"

namespace lq {
namespace {

enum class CommandKind : std::uint8_t {
  Symbol,
  Literal,  // appends its text (spacing, function names)
  Ignored,
  IgnoredWithArgument,
  LeftRight,
  Raw,
  Blackboard,
  Script,
  Accent,
  Fraction,
  Binomial,
  Root,
  Begin,
};

struct Command {
  CommandKind kind;
  std::string_view text;  // the symbol, the literal text or the combining mark
};

const std::unordered_map<std::string_view, Command>& command_table() {
  static const std::unordered_map<std::string_view, Command> table = [] {
    std::unordered_map<std::string_view, Command> t;
    static constexpr std::pair<std::string_view, std::string_view> kSymbols[] = {
        {"alpha", "α"},
        {"beta", "β"},
        {"gamma", "γ"},
        {"delta", "δ"},
        {"epsilon", "ε"},
        {"varepsilon", "ε"},
        {"zeta", "ζ"},
        {"eta", "η"},
        {"theta", "θ"},
        {"iota", "ι"},
        {"kappa", "κ"},
        {"lambda", "λ"},
        {"mu", "μ"},
        {"nu", "ν"},
        {"xi", "ξ"},
        {"pi", "π"},
        {"rho", "ρ"},
        {"varrho", "ρ"},
        {"sigma", "σ"},
        {"tau", "τ"},
        {"upsilon", "υ"},
        {"phi", "φ"},
        {"varphi", "φ"},
        {"chi", "χ"},
        {"psi", "ψ"},
        {"omega", "ω"},
        {"Gamma", "Γ"},
        {"Delta", "Δ"},
        {"Theta", "Θ"},
        {"Lambda", "Λ"},
        {"Xi", "Ξ"},
        {"Pi", "Π"},
        {"Sigma", "Σ"},
        {"Upsilon", "Υ"},
        {"Phi", "Φ"},
        {"Psi", "Ψ"},
        {"Omega", "Ω"},
        {"pm", "±"},
        {"mp", "∓"},
        {"times", "×"},
        {"div", "÷"},
        {"cdot", "·"},
        {"circ", "∘"},
        {"bullet", "•"},
        {"oplus", "⊕"},
        {"ominus", "⊖"},
        {"otimes", "⊗"},
        {"oslash", "⊘"},
        {"odot", "⊙"},
        {"cap", "∩"},
        {"cup", "∪"},
        {"setminus", "∖"},
        {"wedge", "∧"},
        {"land", "∧"},
        {"vee", "∨"},
        {"lor", "∨"},
        {"neg", "¬"},
        {"dagger", "†"},
        {"ddagger", "‡"},
        {"sum", "∑"},
        {"prod", "∏"},
        {"coprod", "∐"},
        {"int", "∫"},
        {"iint", "∬"},
        {"iiint", "∭"},
        {"oint", "∮"},
        {"ne", "≠"},
        {"neq", "≠"},
        {"le", "≤"},
        {"leq", "≤"},
        {"ge", "≥"},
        {"geq", "≥"},
        {"approx", "≈"},
        {"sim", "∼"},
        {"simeq", "≃"},
        {"cong", "≅"},
        {"equiv", "≡"},
        {"propto", "∝"},
        {"asymp", "≍"},
        {"doteq", "≐"},
        {"in", "∈"},
        {"notin", "∉"},
        {"ni", "∋"},
        {"owns", "∋"},
        {"subset", "⊂"},
        {"supset", "⊃"},
        {"subseteq", "⊆"},
        {"supseteq", "⊇"},
        {"mid", "∣"},
        {"nmid", "∤"},
        {"parallel", "∥"},
        {"perp", "⊥"},
        {"bot", "⊥"},
        {"top", "⊤"},
        {"to", "→"},
        {"rightarrow", "→"},
        {"gets", "←"},
        {"leftarrow", "←"},
        {"leftrightarrow", "↔"},
        {"uparrow", "↑"},
        {"downarrow", "↓"},
        {"Rightarrow", "⇒"},
        {"implies", "⇒"},
        {"Leftarrow", "⇐"},
        {"impliedby", "⇐"},
        {"Leftrightarrow", "⇔"},
        {"iff", "⇔"},
        {"longrightarrow", "⟶"},
        {"longleftarrow", "⟵"},
        {"Longrightarrow", "⟹"},
        {"Longleftrightarrow", "⟺"},
        {"infty", "∞"},
        {"partial", "∂"},
        {"nabla", "∇"},
        {"forall", "∀"},
        {"exists", "∃"},
        {"nexists", "∄"},
        {"emptyset", "∅"},
        {"varnothing", "∅"},
        {"aleph", "ℵ"},
        {"hbar", "ħ"},
        {"ell", "ℓ"},
        {"wp", "℘"},
        {"Re", "ℜ"},
        {"Im", "ℑ"},
        {"prime", "′"},
        {"angle", "∠"},
        {"degree", "°"},
        {"dots", "…"},
        {"ldots", "…"},
        {"cdots", "…"},
        {"hdots", "…"},
        {"vdots", "⋮"},
        {"ddots", "⋱"},
    };
    for (const auto& [name, symbol] : kSymbols) t.emplace(name, Command{CommandKind::Symbol, symbol});
    t.emplace("quad", Command{CommandKind::Literal, "  "});
    t.emplace("qquad", Command{CommandKind::Literal, "    "});
    static constexpr std::string_view kFunctions[] = {
        "ln",  "sin", "cos", "tan", "log", "exp", "lim", "max",  "min",  "det",  "dim",    "ker",    "gcd",   "deg",
        "sup", "inf", "sec", "csc", "cot", "hom", "arg", "sinh", "cosh", "tanh", "arcsin", "arccos", "arctan"};
    for (const std::string_view name : kFunctions) t.emplace(name, Command{CommandKind::Literal, name});
    for (const std::string_view name :
         {"limits", "nolimits", "nonumber", "notag", "hline", "textstyle", "displaystyle"}) {
      t.emplace(name, Command{CommandKind::Ignored, {}});
    }
    t.emplace("label", Command{CommandKind::IgnoredWithArgument, {}});
    t.emplace("end", Command{CommandKind::IgnoredWithArgument, {}});
    t.emplace("left", Command{CommandKind::LeftRight, {}});
    t.emplace("right", Command{CommandKind::LeftRight, {}});
    for (const std::string_view name :
         {"text", "bm", "mathrm", "mathbf", "mathit", "mathsf", "mathtt", "mathfrak", "frak", "operatorname"}) {
      t.emplace(name, Command{CommandKind::Raw, {}});
    }
    t.emplace("mathbb", Command{CommandKind::Blackboard, {}});
    t.emplace("mathcal", Command{CommandKind::Script, {}});
    t.emplace("mathscr", Command{CommandKind::Script, {}});
    t.emplace("hat", Command{CommandKind::Accent, "\xCC\x82"});
    t.emplace("bar", Command{CommandKind::Accent, "\xCC\x84"});
    t.emplace("overline", Command{CommandKind::Accent, "\xCC\x84"});
    t.emplace("tilde", Command{CommandKind::Accent, "\xCC\x83"});
    t.emplace("dot", Command{CommandKind::Accent, "\xCC\x87"});
    t.emplace("ddot", Command{CommandKind::Accent, "\xCC\x88"});
    t.emplace("vec", Command{CommandKind::Accent, "\xE2\x83\x97"});
    t.emplace("frac", Command{CommandKind::Fraction, {}});
    t.emplace("binom", Command{CommandKind::Binomial, {}});
    t.emplace("sqrt", Command{CommandKind::Root, {}});
    t.emplace("begin", Command{CommandKind::Begin, {}});
    return t;
  }();
  return table;
}

bool is_command_letter(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  return c >= 0xAA && is_unicode_alphabetic(c);
}

// A cursor over UTF-8 text; ill-formed bytes read as U+FFFD one step at a time.
class MathCursor {
 public:
  explicit MathCursor(std::string_view text) : text_(text) {}
  bool at_end() const { return pos_ >= text_.size(); }
  std::size_t pos() const { return pos_; }
  char32_t peek() const { return at_end() ? 0 : step().scalar; }
  std::size_t peek_length() const { return at_end() ? 0 : step().length; }
  void advance() { pos_ += peek_length(); }
  std::string_view slice(std::size_t from, std::size_t to) const { return text_.substr(from, to - from); }
  void skip_white() {
    while (!at_end() && is_unicode_white_space(peek())) advance();
  }
  // The longest run of command letters from here.
  std::string_view letters() {
    const std::size_t start = pos_;
    while (!at_end() && is_command_letter(peek())) advance();
    return slice(start, pos_);
  }
  // At '{': the inner text up to the matching '}' (or to the end), which is consumed.
  std::string_view group() {
    advance();
    const std::size_t start = pos_;
    std::size_t depth = 1;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '{') {
        ++depth;
      } else if (c == '}' && --depth == 0) {
        const std::string_view inner = slice(start, pos_);
        ++pos_;
        return inner;
      }
      ++pos_;
    }
    return slice(start, pos_);
  }
  std::string_view one_char() {
    const std::size_t start = pos_;
    advance();
    return slice(start, pos_);
  }

 private:
  Utf8Step step() const {
    Utf8Step s = decode_utf8_at(text_, pos_);
    if (!s.valid) s.scalar = 0xFFFD;
    return s;
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::string_view read_tex_argument(MathCursor& cur) {
  cur.skip_white();
  if (cur.at_end()) return {};
  if (cur.peek() == U'{') return cur.group();
  return cur.one_char();
}

std::string_view read_script_argument(MathCursor& cur) {
  cur.skip_white();
  if (cur.at_end()) return {};
  if (cur.peek() == U'{') return cur.group();
  if (cur.peek() == U'\\') {
    const std::size_t start = cur.pos();
    cur.advance();
    cur.letters();
    return cur.slice(start, cur.pos());
  }
  return cur.one_char();
}

std::string read_environment_body(MathCursor& cur, std::string_view name) {
  std::string body;
  std::size_t open = 1;
  while (!cur.at_end()) {
    if (cur.peek() != U'\\') {
      body.append(cur.one_char());
      continue;
    }
    cur.advance();
    const std::string_view word = cur.letters();
    if (word == "end") {
      const std::string_view arg = read_tex_argument(cur);
      if (arg == name && --open == 0) return body;
      body.append("\\end{").append(arg).append("}");
    } else if (word == "begin") {
      const std::string_view arg = read_tex_argument(cur);
      if (arg == name) ++open;
      body.append("\\begin{").append(arg).append("}");
    } else {
      body.push_back('\\');
      body.append(word);
    }
  }
  return body;
}

// Brace and environment depth of the row and cell splits.
struct SplitDepth {
  std::size_t braces = 0;
  std::size_t environments = 0;
  bool top() const { return braces == 0 && environments == 0; }
};

bool is_split_word_char(char32_t c) { return c == U'*' || is_command_letter(c); }

// Scans a body, calling `at_top(pos)` at every position where both depths are 0; it
// returns how many bytes it consumed there as a separator (0 for none).
template <class Fn>
void scan_split(std::string_view text, Fn&& at_top) {
  SplitDepth depth;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (depth.top()) {
      const std::size_t used = at_top(i);
      if (used > 0) {
        i += used;
        continue;
      }
    }
    if (c == '{') {
      ++depth.braces;
    } else if (c == '}') {
      if (depth.braces > 0) --depth.braces;
    } else if (c == '\\') {
      std::size_t j = i + 1;
      while (j < text.size()) {
        const Utf8Step s = decode_utf8_at(text, j);
        if (!s.valid || !is_split_word_char(s.scalar)) break;
        j += s.length;
      }
      const std::string_view word = text.substr(i + 1, j - i - 1);
      if (word == "begin") {
        ++depth.environments;
      } else if (word == "end") {
        if (depth.environments > 0) --depth.environments;
      }
      if (j > i + 1) {
        i = j;
        continue;
      }
    }
    ++i;
  }
}

Result<std::vector<std::vector<MathNode>>> parse_tex_matrix_rows(std::string_view body, std::uint64_t depth) {
  std::vector<std::string_view> row_texts;
  std::size_t row_start = 0;
  bool ended = false;
  scan_split(body, [&](std::size_t i) -> std::size_t {
    if (body[i] == '\\' && i + 1 < body.size() && body[i + 1] == '\\') {
      row_texts.push_back(body.substr(row_start, i - row_start));
      row_start = i + 2;
      ended = true;
      return 2;
    }
    return 0;
  });
  const std::string_view last = body.substr(std::min(row_start, body.size()));
  if (!trim_unicode_white_space(last).empty() || !ended) row_texts.push_back(last);

  std::vector<std::vector<MathNode>> rows;
  for (const std::string_view row : row_texts) {
    if (trim_unicode_white_space(row).empty()) continue;
    std::vector<std::string_view> cells;
    std::size_t cell_start = 0;
    scan_split(row, [&](std::size_t i) -> std::size_t {
      if (row[i] != '&') return 0;
      cells.push_back(row.substr(cell_start, i - cell_start));
      cell_start = i + 1;
      return 1;
    });
    cells.push_back(row.substr(cell_start));
    std::vector<MathNode> parsed;
    for (const std::string_view cell : cells) {
      LQ_ASSIGN_OR_RETURN(MathNode node, parse_tex_math(trim_unicode_white_space(cell), depth));
      parsed.push_back(std::move(node));
    }
    rows.push_back(std::move(parsed));
  }
  return rows;
}

void set_delimiters(MathNode& m, std::string_view name) {
  if (name == "pmatrix") {
    m.open = U'(';
    m.close = U')';
  } else if (name == "bmatrix") {
    m.open = U'[';
    m.close = U']';
  } else if (name == "Bmatrix") {
    m.open = U'{';
    m.close = U'}';
  } else if (name == "vmatrix") {
    m.open = U'|';
    m.close = U'|';
  } else if (name == "Vmatrix") {
    m.open = U'\u2016';
    m.close = U'\u2016';
  } else if (name == "cases") {
    m.open = U'{';
    m.close = U'.';
  } else if (name == "aligned" || name == "align" || name == "align*" || name == "gather" || name == "gather*" ||
             name == "split") {
    m.open = U'.';
    m.close = U'.';
  } else {
    m.open.reset();
    m.close = U'.';
  }
}

std::string blackboard(std::string_view arg) {
  static constexpr std::pair<char, std::string_view> kLetters[] = {{'C', "ℂ"}, {'H', "ℍ"}, {'N', "ℕ"}, {'P', "ℙ"},
                                                                   {'Q', "ℚ"}, {'R', "ℝ"}, {'Z', "ℤ"}};
  if (arg.size() == 1) {
    for (const auto& [letter, symbol] : kLetters) {
      if (arg[0] == letter) return std::string(symbol);
    }
  }
  return std::string(arg);
}

std::string script_letters(std::string_view arg) {
  std::string out;
  for (const char c : arg) {
    char32_t mapped = 0;
    if (c >= 'A' && c <= 'Z') {
      switch (c) {
        case 'B': mapped = 0x212C; break;
        case 'E': mapped = 0x2130; break;
        case 'F': mapped = 0x2131; break;
        case 'H': mapped = 0x210B; break;
        case 'I': mapped = 0x2110; break;
        case 'L': mapped = 0x2112; break;
        case 'M': mapped = 0x2133; break;
        case 'R': mapped = 0x211B; break;
        default: mapped = 0x1D49C + static_cast<char32_t>(c - 'A');
      }
    } else if (c >= 'a' && c <= 'z') {
      switch (c) {
        case 'e': mapped = 0x212F; break;
        case 'g': mapped = 0x210A; break;
        case 'o': mapped = 0x2134; break;
        default: mapped = 0x1D4B6 + static_cast<char32_t>(c - 'a');
      }
    }
    if (mapped != 0) {
      append_utf8(out, mapped);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

MathNode wrap(MathNode::Kind kind, MathNode child) {
  MathNode n;
  n.kind = kind;
  n.children.push_back(std::move(child));
  return n;
}

Status parse_command(MathCursor& cur, std::uint64_t depth, std::vector<MathNode>& items) {
  if (cur.at_end()) {
    items.push_back(MathNode::make_text({}));
    return {};
  }
  if (!is_command_letter(cur.peek())) {
    const std::string_view c = cur.one_char();
    if (c == " " || c == "," || c == ":" || c == ";" || c == "\\") {
      items.push_back(MathNode::make_text(" "));
    } else if (c != "!") {
      items.push_back(MathNode::make_text(std::string(c)));
    }
    return {};
  }
  const std::string_view name = cur.letters();
  if (name.size() < 2 || name.size() > 18) {
    items.push_back(MathNode::make_text(std::string(name)));
    return {};
  }
  const auto& table = command_table();
  const auto found = table.find(name);
  if (found == table.end()) {
    items.push_back(MathNode::make_text(std::string(name)));
    return {};
  }
  const Command& command = found->second;
  switch (command.kind) {
    case CommandKind::Symbol:
    case CommandKind::Literal: items.push_back(MathNode::make_text(std::string(command.text))); break;
    case CommandKind::Ignored: break;
    case CommandKind::IgnoredWithArgument: read_tex_argument(cur); break;
    case CommandKind::LeftRight:
      cur.skip_white();
      if (!cur.at_end() && cur.peek() == U'.') cur.advance();
      break;
    case CommandKind::Raw: items.push_back(MathNode::make_text(std::string(read_tex_argument(cur)))); break;
    case CommandKind::Blackboard: items.push_back(MathNode::make_text(blackboard(read_tex_argument(cur)))); break;
    case CommandKind::Script: items.push_back(MathNode::make_text(script_letters(read_tex_argument(cur)))); break;
    case CommandKind::Accent: {
      std::string text(read_tex_argument(cur));
      text.append(command.text);
      items.push_back(MathNode::make_text(std::move(text)));
      break;
    }
    case CommandKind::Fraction:
    case CommandKind::Binomial: {
      const std::string_view top = read_tex_argument(cur);
      const std::string_view bottom = read_tex_argument(cur);
      LQ_ASSIGN_OR_RETURN(MathNode a, parse_tex_math(top, depth + 1));
      LQ_ASSIGN_OR_RETURN(MathNode b, parse_tex_math(bottom, depth + 1));
      MathNode n;
      if (command.kind == CommandKind::Fraction) {
        n.kind = MathNode::Kind::Fraction;
        n.children.push_back(std::move(a));
        n.children.push_back(std::move(b));
      } else {
        n.kind = MathNode::Kind::Matrix;
        n.rows.resize(2);
        n.rows[0].push_back(std::move(a));
        n.rows[1].push_back(std::move(b));
        n.open = U'(';
        n.close = U')';
      }
      items.push_back(std::move(n));
      break;
    }
    case CommandKind::Root: {
      cur.skip_white();
      if (!cur.at_end() && cur.peek() == U'[') {
        while (!cur.at_end() && cur.peek() != U']') cur.advance();
        if (!cur.at_end()) cur.advance();
      }
      LQ_ASSIGN_OR_RETURN(MathNode body, parse_tex_math(read_tex_argument(cur), depth + 1));
      items.push_back(wrap(MathNode::Kind::Sqrt, std::move(body)));
      break;
    }
    case CommandKind::Begin: {
      const std::string name_text(read_tex_argument(cur));
      if (name_text == "array") read_tex_argument(cur);
      const std::string body = read_environment_body(cur, name_text);
      MathNode m;
      m.kind = MathNode::Kind::Matrix;
      LQ_ASSIGN_OR_RETURN(m.rows, parse_tex_matrix_rows(body, depth + 1));
      set_delimiters(m, name_text);
      items.push_back(std::move(m));
      break;
    }
  }
  return {};
}

}  // namespace

Result<MathNode> parse_tex_math(std::string_view text, std::uint64_t depth) {
  if (depth > kMaxMathDepth) return ConvertError::limit("math recursion depth limit exceeded");
  MathCursor cur(text);
  std::vector<MathNode> items;
  while (!cur.at_end()) {
    const char32_t c = cur.peek();
    if (is_unicode_white_space(c)) {
      cur.advance();
    } else if (c == U'\\') {
      cur.advance();
      LQ_TRY(parse_command(cur, depth, items));
    } else if (c == U'{') {
      LQ_ASSIGN_OR_RETURN(MathNode group, parse_tex_math(read_tex_argument(cur), depth + 1));
      items.push_back(std::move(group));
    } else if (c == U'}') {
      cur.advance();
    } else if (c == U'^' || c == U'_') {
      cur.advance();
      LQ_ASSIGN_OR_RETURN(MathNode arg, parse_tex_math(read_script_argument(cur), depth + 1));
      items.push_back(wrap(c == U'^' ? MathNode::Kind::Superscript : MathNode::Kind::Subscript, std::move(arg)));
    } else {
      items.push_back(MathNode::make_text(std::string(cur.one_char())));
    }
  }
  if (items.size() == 1) return std::move(items.front());
  MathNode row;
  row.kind = MathNode::Kind::Row;
  row.children = std::move(items);
  return row;
}

}  // namespace lq
