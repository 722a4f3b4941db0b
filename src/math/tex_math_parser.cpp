// The TeX math parser: one pass over the formula with one character of look-ahead, nested
// parses for groups, arguments and matrix cells, bounded by the depth limit.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/text_alphabetic.hpp"
#include "base/text_utf8.hpp"
#include "math/internal.hpp"
#include "math/tex_math.hpp"

namespace lq {

using math_internal::parse_math_text_box;

namespace {

// Reads a formula into a MathNode tree by recursive descent: the loop in parse_tex_math appends
// items for characters, commands, scripts and groups to a list, and the text of an argument is
// parsed by a nested call one level deeper. A table leads from a command's name to a handler by
// kind; the handlers share the cursor, which they move past what they read, and the item list.
// Font switches and infix fractions such as "\over" depend on items still to come, so their places
// are noted and applied at the group's end, faces first.
enum class CommandKind : std::uint8_t {
  Symbol,
  Literal,  // appends its text (spacing, function names)
  // Leaves no item, and what follows it is read as usual.
  Ignored,
  // The argument is consumed as well, so that the name in "\label{eq}" does not show up as
  // letters.
  IgnoredWithArgument,
  IgnoredWithDimension,  // a shift or kern and its length: "\raise5pt", "\mkern-3mu"
  // Drops the command and a "." after it; another delimiter stays in the input and is read as the
  // next item.
  LeftRight,
  TextBox,     // its argument read in text mode, in the command's face
  Font,        // its argument as text, or as a formula when it holds commands or scripts
  FontSwitch,  // the face of what follows it in its group
  Blackboard,
  Script,
  Accent,
  Fraktur,
  Group,  // its argument parsed as a formula of its own
  Fraction,
  Binomial,
  Root,
  Begin,
};

// The text is a view of a string literal in kCommands, so it stays valid for the whole run of the
// program.
struct Command {
  CommandKind kind;
  std::string_view text;  // the symbol, the literal text or the combining mark
  MathFont font = MathFont::Normal;  // the face of a font command, switch or text box
};

// A font switch met among a group's items: its face holds from item `from` on.
struct FaceSwitch {
  // The size of the item list when the switch was read, which is the index the next item gets.
  std::size_t from;
  MathFont font;
};

// Every command the parser knows, in the order of precedence: where a name stands twice,
// its first entry holds.
struct CommandEntry {
  std::string_view name;
  Command command;
};

constexpr CommandEntry kCommands[] = {
    {"alpha", {CommandKind::Symbol, "α"}},
    {"beta", {CommandKind::Symbol, "β"}},
    {"gamma", {CommandKind::Symbol, "γ"}},
    {"delta", {CommandKind::Symbol, "δ"}},
    {"epsilon", {CommandKind::Symbol, "ε"}},
    {"varepsilon", {CommandKind::Symbol, "ε"}},
    {"vartheta", {CommandKind::Symbol, "ϑ"}},
    {"varkappa", {CommandKind::Symbol, "ϰ"}},
    {"varpi", {CommandKind::Symbol, "ϖ"}},
    {"varsigma", {CommandKind::Symbol, "ς"}},
    {"digamma", {CommandKind::Symbol, "ϝ"}},
    {"omicron", {CommandKind::Symbol, "ο"}},
    {"zeta", {CommandKind::Symbol, "ζ"}},
    {"eta", {CommandKind::Symbol, "η"}},
    {"theta", {CommandKind::Symbol, "θ"}},
    {"iota", {CommandKind::Symbol, "ι"}},
    {"kappa", {CommandKind::Symbol, "κ"}},
    {"lambda", {CommandKind::Symbol, "λ"}},
    {"mu", {CommandKind::Symbol, "μ"}},
    {"nu", {CommandKind::Symbol, "ν"}},
    {"xi", {CommandKind::Symbol, "ξ"}},
    {"pi", {CommandKind::Symbol, "π"}},
    {"rho", {CommandKind::Symbol, "ρ"}},
    {"varrho", {CommandKind::Symbol, "ρ"}},
    {"sigma", {CommandKind::Symbol, "σ"}},
    {"tau", {CommandKind::Symbol, "τ"}},
    {"upsilon", {CommandKind::Symbol, "υ"}},
    {"phi", {CommandKind::Symbol, "φ"}},
    {"varphi", {CommandKind::Symbol, "φ"}},
    {"chi", {CommandKind::Symbol, "χ"}},
    {"psi", {CommandKind::Symbol, "ψ"}},
    {"omega", {CommandKind::Symbol, "ω"}},
    {"Gamma", {CommandKind::Symbol, "Γ"}},
    {"Delta", {CommandKind::Symbol, "Δ"}},
    {"Theta", {CommandKind::Symbol, "Θ"}},
    {"Lambda", {CommandKind::Symbol, "Λ"}},
    {"Xi", {CommandKind::Symbol, "Ξ"}},
    {"Pi", {CommandKind::Symbol, "Π"}},
    {"Sigma", {CommandKind::Symbol, "Σ"}},
    {"Upsilon", {CommandKind::Symbol, "Υ"}},
    {"Phi", {CommandKind::Symbol, "Φ"}},
    {"Psi", {CommandKind::Symbol, "Ψ"}},
    {"Omega", {CommandKind::Symbol, "Ω"}},
    {"pm", {CommandKind::Symbol, "±"}},
    {"mp", {CommandKind::Symbol, "∓"}},
    {"times", {CommandKind::Symbol, "×"}},
    {"div", {CommandKind::Symbol, "÷"}},
    {"cdot", {CommandKind::Symbol, "·"}},
    {"circ", {CommandKind::Symbol, "∘"}},
    {"bullet", {CommandKind::Symbol, "•"}},
    {"oplus", {CommandKind::Symbol, "⊕"}},
    {"ominus", {CommandKind::Symbol, "⊖"}},
    {"otimes", {CommandKind::Symbol, "⊗"}},
    {"oslash", {CommandKind::Symbol, "⊘"}},
    {"odot", {CommandKind::Symbol, "⊙"}},
    {"cap", {CommandKind::Symbol, "∩"}},
    {"cup", {CommandKind::Symbol, "∪"}},
    {"setminus", {CommandKind::Symbol, "∖"}},
    {"wedge", {CommandKind::Symbol, "∧"}},
    {"land", {CommandKind::Symbol, "∧"}},
    {"vee", {CommandKind::Symbol, "∨"}},
    {"lor", {CommandKind::Symbol, "∨"}},
    {"neg", {CommandKind::Symbol, "¬"}},
    {"dagger", {CommandKind::Symbol, "†"}},
    {"ddagger", {CommandKind::Symbol, "‡"}},
    {"sum", {CommandKind::Symbol, "∑"}},
    {"prod", {CommandKind::Symbol, "∏"}},
    {"coprod", {CommandKind::Symbol, "∐"}},
    {"int", {CommandKind::Symbol, "∫"}},
    {"iint", {CommandKind::Symbol, "∬"}},
    {"iiint", {CommandKind::Symbol, "∭"}},
    {"oint", {CommandKind::Symbol, "∮"}},
    {"ne", {CommandKind::Symbol, "≠"}},
    {"neq", {CommandKind::Symbol, "≠"}},
    {"le", {CommandKind::Symbol, "≤"}},
    {"leq", {CommandKind::Symbol, "≤"}},
    {"ge", {CommandKind::Symbol, "≥"}},
    {"geq", {CommandKind::Symbol, "≥"}},
    {"approx", {CommandKind::Symbol, "≈"}},
    {"sim", {CommandKind::Symbol, "∼"}},
    {"simeq", {CommandKind::Symbol, "≃"}},
    {"cong", {CommandKind::Symbol, "≅"}},
    {"equiv", {CommandKind::Symbol, "≡"}},
    {"propto", {CommandKind::Symbol, "∝"}},
    {"asymp", {CommandKind::Symbol, "≍"}},
    {"doteq", {CommandKind::Symbol, "≐"}},
    {"in", {CommandKind::Symbol, "∈"}},
    {"notin", {CommandKind::Symbol, "∉"}},
    {"ni", {CommandKind::Symbol, "∋"}},
    {"owns", {CommandKind::Symbol, "∋"}},
    {"subset", {CommandKind::Symbol, "⊂"}},
    {"supset", {CommandKind::Symbol, "⊃"}},
    {"subseteq", {CommandKind::Symbol, "⊆"}},
    {"supseteq", {CommandKind::Symbol, "⊇"}},
    {"mid", {CommandKind::Symbol, "∣"}},
    {"nmid", {CommandKind::Symbol, "∤"}},
    {"parallel", {CommandKind::Symbol, "∥"}},
    {"perp", {CommandKind::Symbol, "⊥"}},
    {"bot", {CommandKind::Symbol, "⊥"}},
    {"top", {CommandKind::Symbol, "⊤"}},
    {"to", {CommandKind::Symbol, "→"}},
    {"rightarrow", {CommandKind::Symbol, "→"}},
    {"gets", {CommandKind::Symbol, "←"}},
    {"leftarrow", {CommandKind::Symbol, "←"}},
    {"leftrightarrow", {CommandKind::Symbol, "↔"}},
    {"uparrow", {CommandKind::Symbol, "↑"}},
    {"downarrow", {CommandKind::Symbol, "↓"}},
    {"Rightarrow", {CommandKind::Symbol, "⇒"}},
    {"implies", {CommandKind::Symbol, "⇒"}},
    {"Leftarrow", {CommandKind::Symbol, "⇐"}},
    {"impliedby", {CommandKind::Symbol, "⇐"}},
    {"Leftrightarrow", {CommandKind::Symbol, "⇔"}},
    {"iff", {CommandKind::Symbol, "⇔"}},
    {"longrightarrow", {CommandKind::Symbol, "⟶"}},
    {"longleftarrow", {CommandKind::Symbol, "⟵"}},
    {"Longrightarrow", {CommandKind::Symbol, "⟹"}},
    {"Longleftrightarrow", {CommandKind::Symbol, "⟺"}},
    {"infty", {CommandKind::Symbol, "∞"}},
    {"partial", {CommandKind::Symbol, "∂"}},
    {"nabla", {CommandKind::Symbol, "∇"}},
    {"forall", {CommandKind::Symbol, "∀"}},
    {"exists", {CommandKind::Symbol, "∃"}},
    {"nexists", {CommandKind::Symbol, "∄"}},
    {"emptyset", {CommandKind::Symbol, "∅"}},
    {"varnothing", {CommandKind::Symbol, "∅"}},
    {"aleph", {CommandKind::Symbol, "ℵ"}},
    {"hbar", {CommandKind::Symbol, "ħ"}},
    {"ell", {CommandKind::Symbol, "ℓ"}},
    {"wp", {CommandKind::Symbol, "℘"}},
    {"Re", {CommandKind::Symbol, "ℜ"}},
    {"Im", {CommandKind::Symbol, "ℑ"}},
    {"prime", {CommandKind::Symbol, "′"}},
    {"angle", {CommandKind::Symbol, "∠"}},
    {"degree", {CommandKind::Symbol, "°"}},
    {"dots", {CommandKind::Symbol, "…"}},
    {"ldots", {CommandKind::Symbol, "…"}},
    {"cdots", {CommandKind::Symbol, "…"}},
    {"hdots", {CommandKind::Symbol, "…"}},
    {"vdots", {CommandKind::Symbol, "⋮"}},
    {"ddots", {CommandKind::Symbol, "⋱"}},
    {"lceil", {CommandKind::Symbol, "⌈"}},
    {"rceil", {CommandKind::Symbol, "⌉"}},
    {"lfloor", {CommandKind::Symbol, "⌊"}},
    {"rfloor", {CommandKind::Symbol, "⌋"}},
    {"langle", {CommandKind::Symbol, "⟨"}},
    {"rangle", {CommandKind::Symbol, "⟩"}},
    {"lbrace", {CommandKind::Symbol, "{"}},
    {"rbrace", {CommandKind::Symbol, "}"}},
    {"vert", {CommandKind::Symbol, "|"}},
    {"lvert", {CommandKind::Symbol, "|"}},
    {"rvert", {CommandKind::Symbol, "|"}},
    {"Vert", {CommandKind::Symbol, "‖"}},
    {"lVert", {CommandKind::Symbol, "‖"}},
    {"rVert", {CommandKind::Symbol, "‖"}},
    {"backslash", {CommandKind::Symbol, "\\"}},
    {"colon", {CommandKind::Symbol, ":"}},
    {"nearrow", {CommandKind::Symbol, "↗"}},
    {"searrow", {CommandKind::Symbol, "↘"}},
    {"swarrow", {CommandKind::Symbol, "↙"}},
    {"nwarrow", {CommandKind::Symbol, "↖"}},
    {"mapsto", {CommandKind::Symbol, "↦"}},
    {"hookrightarrow", {CommandKind::Symbol, "↪"}},
    {"hookleftarrow", {CommandKind::Symbol, "↩"}},
    {"Longleftarrow", {CommandKind::Symbol, "⟸"}},
    {"longleftrightarrow", {CommandKind::Symbol, "⟷"}},
    {"longmapsto", {CommandKind::Symbol, "⟼"}},
    {"ll", {CommandKind::Symbol, "≪"}},
    {"gg", {CommandKind::Symbol, "≫"}},
    {"prec", {CommandKind::Symbol, "≺"}},
    {"succ", {CommandKind::Symbol, "≻"}},
    {"preceq", {CommandKind::Symbol, "⪯"}},
    {"succeq", {CommandKind::Symbol, "⪰"}},
    {"sqcup", {CommandKind::Symbol, "⊔"}},
    {"sqcap", {CommandKind::Symbol, "⊓"}},
    {"sqsubseteq", {CommandKind::Symbol, "⊑"}},
    {"sqsupseteq", {CommandKind::Symbol, "⊒"}},
    {"bigcup", {CommandKind::Symbol, "⋃"}},
    {"bigcap", {CommandKind::Symbol, "⋂"}},
    {"bigvee", {CommandKind::Symbol, "⋁"}},
    {"bigwedge", {CommandKind::Symbol, "⋀"}},
    {"bigoplus", {CommandKind::Symbol, "⨁"}},
    {"bigotimes", {CommandKind::Symbol, "⨂"}},
    {"star", {CommandKind::Symbol, "⋆"}},
    {"ast", {CommandKind::Symbol, "∗"}},
    {"diamond", {CommandKind::Symbol, "⋄"}},
    {"triangle", {CommandKind::Symbol, "△"}},
    {"vdash", {CommandKind::Symbol, "⊢"}},
    {"dashv", {CommandKind::Symbol, "⊣"}},
    {"models", {CommandKind::Symbol, "⊨"}},
    {"imath", {CommandKind::Symbol, "ı"}},
    {"jmath", {CommandKind::Symbol, "ȷ"}},
    {"quad", {CommandKind::Literal, "  "}},
    {"qquad", {CommandKind::Literal, "    "}},
    {"ln", {CommandKind::Literal, "ln"}},
    {"sin", {CommandKind::Literal, "sin"}},
    {"cos", {CommandKind::Literal, "cos"}},
    {"tan", {CommandKind::Literal, "tan"}},
    {"log", {CommandKind::Literal, "log"}},
    {"exp", {CommandKind::Literal, "exp"}},
    {"lim", {CommandKind::Literal, "lim"}},
    {"max", {CommandKind::Literal, "max"}},
    {"min", {CommandKind::Literal, "min"}},
    {"det", {CommandKind::Literal, "det"}},
    {"dim", {CommandKind::Literal, "dim"}},
    {"ker", {CommandKind::Literal, "ker"}},
    {"gcd", {CommandKind::Literal, "gcd"}},
    {"deg", {CommandKind::Literal, "deg"}},
    {"sup", {CommandKind::Literal, "sup"}},
    {"inf", {CommandKind::Literal, "inf"}},
    {"sec", {CommandKind::Literal, "sec"}},
    {"csc", {CommandKind::Literal, "csc"}},
    {"cot", {CommandKind::Literal, "cot"}},
    {"hom", {CommandKind::Literal, "hom"}},
    {"arg", {CommandKind::Literal, "arg"}},
    {"sinh", {CommandKind::Literal, "sinh"}},
    {"cosh", {CommandKind::Literal, "cosh"}},
    {"tanh", {CommandKind::Literal, "tanh"}},
    {"arcsin", {CommandKind::Literal, "arcsin"}},
    {"arccos", {CommandKind::Literal, "arccos"}},
    {"arctan", {CommandKind::Literal, "arctan"}},
    {"Pr", {CommandKind::Literal, "Pr"}},
    {"limsup", {CommandKind::Literal, "lim sup"}},
    {"liminf", {CommandKind::Literal, "lim inf"}},
    {"limits", {CommandKind::Ignored, {}}},
    {"nolimits", {CommandKind::Ignored, {}}},
    {"nonumber", {CommandKind::Ignored, {}}},
    {"notag", {CommandKind::Ignored, {}}},
    {"hline", {CommandKind::Ignored, {}}},
    {"textstyle", {CommandKind::Ignored, {}}},
    {"displaystyle", {CommandKind::Ignored, {}}},
    {"scriptstyle", {CommandKind::Ignored, {}}},
    {"scriptscriptstyle", {CommandKind::Ignored, {}}},
    {"mathstrut", {CommandKind::Ignored, {}}},
    {"boldmath", {CommandKind::Ignored, {}}},
    {"unboldmath", {CommandKind::Ignored, {}}},
    {"big", {CommandKind::Ignored, {}}},
    {"Big", {CommandKind::Ignored, {}}},
    {"bigg", {CommandKind::Ignored, {}}},
    {"Bigg", {CommandKind::Ignored, {}}},
    {"bigl", {CommandKind::Ignored, {}}},
    {"bigr", {CommandKind::Ignored, {}}},
    {"Bigl", {CommandKind::Ignored, {}}},
    {"Bigr", {CommandKind::Ignored, {}}},
    {"biggl", {CommandKind::Ignored, {}}},
    {"biggr", {CommandKind::Ignored, {}}},
    {"Biggl", {CommandKind::Ignored, {}}},
    {"Biggr", {CommandKind::Ignored, {}}},
    {"label", {CommandKind::IgnoredWithArgument, {}}},
    {"hspace", {CommandKind::IgnoredWithArgument, {}}},
    {"vspace", {CommandKind::IgnoredWithArgument, {}}},
    {"phantom", {CommandKind::IgnoredWithArgument, {}}},
    {"raise", {CommandKind::IgnoredWithDimension, {}}},
    {"lower", {CommandKind::IgnoredWithDimension, {}}},
    {"kern", {CommandKind::IgnoredWithDimension, {}}},
    {"mkern", {CommandKind::IgnoredWithDimension, {}}},
    {"hskip", {CommandKind::IgnoredWithDimension, {}}},
    {"mskip", {CommandKind::IgnoredWithDimension, {}}},
    {"end", {CommandKind::IgnoredWithArgument, {}}},
    {"left", {CommandKind::LeftRight, {}}},
    {"right", {CommandKind::LeftRight, {}}},
    {"text", {CommandKind::TextBox, {}, MathFont::Roman}},
    {"mbox", {CommandKind::TextBox, {}, MathFont::Roman}},
    {"hbox", {CommandKind::TextBox, {}, MathFont::Roman}},
    {"textrm", {CommandKind::TextBox, {}, MathFont::Roman}},
    {"textup", {CommandKind::TextBox, {}, MathFont::Roman}},
    {"textnormal", {CommandKind::TextBox, {}, MathFont::Roman}},
    {"textit", {CommandKind::TextBox, {}, MathFont::Italic}},
    {"textsl", {CommandKind::TextBox, {}, MathFont::Italic}},
    {"emph", {CommandKind::TextBox, {}, MathFont::Italic}},
    {"textbf", {CommandKind::TextBox, {}, MathFont::Bold}},
    {"textsf", {CommandKind::TextBox, {}, MathFont::Sans}},
    {"texttt", {CommandKind::TextBox, {}, MathFont::Mono}},
    {"bm", {CommandKind::Font, {}, MathFont::BoldSymbol}},
    {"mathrm", {CommandKind::Font, {}, MathFont::Roman}},
    {"mathup", {CommandKind::Font, {}, MathFont::Roman}},
    {"mathbf", {CommandKind::Font, {}, MathFont::Bold}},
    {"mathit", {CommandKind::Font, {}, MathFont::Italic}},
    {"mathsf", {CommandKind::Font, {}, MathFont::Sans}},
    {"mathtt", {CommandKind::Font, {}, MathFont::Mono}},
    {"boldsymbol", {CommandKind::Font, {}, MathFont::BoldSymbol}},
    {"pmb", {CommandKind::Font, {}, MathFont::BoldSymbol}},
    // The old font switches: the face from here to the end of the group.
    {"rm", {CommandKind::FontSwitch, {}, MathFont::Roman}},
    {"bf", {CommandKind::FontSwitch, {}, MathFont::Bold}},
    {"it", {CommandKind::FontSwitch, {}, MathFont::Italic}},
    {"sl", {CommandKind::FontSwitch, {}, MathFont::Italic}},
    {"em", {CommandKind::FontSwitch, {}, MathFont::Italic}},
    {"sf", {CommandKind::FontSwitch, {}, MathFont::Sans}},
    {"tt", {CommandKind::FontSwitch, {}, MathFont::Mono}},
    {"cal", {CommandKind::FontSwitch, {}, MathFont::Script}},
    // Text sizes set nothing of a formula here.
    {"tiny", {CommandKind::Ignored, {}}},
    {"scriptsize", {CommandKind::Ignored, {}}},
    {"footnotesize", {CommandKind::Ignored, {}}},
    {"small", {CommandKind::Ignored, {}}},
    {"normalsize", {CommandKind::Ignored, {}}},
    {"large", {CommandKind::Ignored, {}}},
    {"Large", {CommandKind::Ignored, {}}},
    {"LARGE", {CommandKind::Ignored, {}}},
    {"huge", {CommandKind::Ignored, {}}},
    {"Huge", {CommandKind::Ignored, {}}},
    {"mathfrak", {CommandKind::Fraktur, {}}},
    {"frak", {CommandKind::Fraktur, {}}},
    {"underbrace", {CommandKind::Group, {}}},
    {"overbrace", {CommandKind::Group, {}}},
    {"operatorname", {CommandKind::Font, {}, MathFont::Roman}},
    {"mathbb", {CommandKind::Blackboard, {}}},
    {"mathcal", {CommandKind::Script, {}}},
    {"mathscr", {CommandKind::Script, {}}},
    {"hat", {CommandKind::Accent, "\xCC\x82"}},
    {"bar", {CommandKind::Accent, "\xCC\x84"}},
    {"overline", {CommandKind::Accent, "\xCC\x84"}},
    {"tilde", {CommandKind::Accent, "\xCC\x83"}},
    {"dot", {CommandKind::Accent, "\xCC\x87"}},
    {"ddot", {CommandKind::Accent, "\xCC\x88"}},
    {"vec", {CommandKind::Accent, "\xE2\x83\x97"}},
    {"acute", {CommandKind::Accent, "\xCC\x81"}},
    {"grave", {CommandKind::Accent, "\xCC\x80"}},
    {"breve", {CommandKind::Accent, "\xCC\x86"}},
    {"check", {CommandKind::Accent, "\xCC\x8C"}},
    {"mathring", {CommandKind::Accent, "\xCC\x8A"}},
    {"widehat", {CommandKind::Accent, "\xCC\x82"}},
    {"widetilde", {CommandKind::Accent, "\xCC\x83"}},
    {"underline", {CommandKind::Accent, "\xCC\xB2"}},
    {"overrightarrow", {CommandKind::Accent, "\xE2\x83\x97"}},
    {"frac", {CommandKind::Fraction, {}}},
    {"binom", {CommandKind::Binomial, {}}},
    {"sqrt", {CommandKind::Root, {}}},
    {"begin", {CommandKind::Begin, {}}},
};

// Built on the first call and shared from then on. emplace leaves an entry that is already there,
// which gives the first of two equal names its precedence. The table is not changed afterwards, so
// pointers to its commands stay good.
const std::unordered_map<std::string_view, Command>& command_table() {
  static const std::unordered_map<std::string_view, Command> table = [] {
    std::unordered_map<std::string_view, Command> t;
    for (const CommandEntry& entry : kCommands) t.emplace(entry.name, entry.command);
    return t;
  }();
  return table;
}

// Names may hold letters beyond ASCII. U+00AA is the first alphabetic character there, so the
// lookup is spared for what lies below it.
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
  // 0 stands for the end, but a NUL in the text reads the same, so loops ask at_end as well.
  char32_t peek() const { return at_end() ? 0 : step().scalar; }
  std::size_t peek_length() const { return at_end() ? 0 : step().length; }
  // Moves by one whole character; at the end the length is 0 and the cursor stays put.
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
    // Steps over the "{" without checking, so the caller must have seen it. Going byte by byte is
    // sound because no byte of a longer UTF-8 character equals a brace. From "{a{b}c}d" this
    // returns "a{b}c" and stops before "d".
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
    // No matching brace: the rest of the text is the group and the cursor stands at the end.
    return slice(start, pos_);
  }
  // The bytes of one character as they stand in the text, or an empty view at the end.
  std::string_view one_char() {
    const std::size_t start = pos_;
    advance();
    return slice(start, pos_);
  }

 private:
  Utf8Step step() const {
    Utf8Step s = decode_utf8_at(text_, pos_);
    // The replacement matches none of the syntax characters, so an ill-formed byte cannot open a
    // group or start a command.
    if (!s.valid) s.scalar = 0xFFFD;
    return s;
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Takes a braced group or else a single character, so "\frac12" is 1 over 2. At the end it returns
// an empty view, which callers parse as an empty formula instead of failing. The view points into
// the cursor's text and is valid no longer than that.
std::string_view read_tex_argument(MathCursor& cur) {
  cur.skip_white();
  if (cur.at_end()) return {};
  if (cur.peek() == U'{') return cur.group();
  return cur.one_char();
}

// Unlike read_tex_argument it takes the letters after a backslash along, so that "x^\alpha" raises
// α as a whole and "\hat\beta" puts the mark on β.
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

// A TeX length after a shift or kern: a sign, a number and a two-letter unit.
void skip_dimension(MathCursor& cur) {
  // In "\kern-3mu x" the sign, the 3 and the unit "mu" are passed over, and the cursor stops
  // before the space.
  cur.skip_white();
  while (!cur.at_end() && (cur.peek() == U'-' || cur.peek() == U'+')) cur.advance();
  bool number = false;
  while (!cur.at_end() && ((cur.peek() >= U'0' && cur.peek() <= U'9') || cur.peek() == U'.' || cur.peek() == U',')) {
    cur.advance();
    number = true;
  }
  // Without a number there is no length, so letters that look like a unit stay in the formula.
  if (!number) return;
  cur.skip_white();
  static constexpr std::string_view kUnits[] = {"pt", "em", "ex", "mu", "mm", "cm", "in", "bp", "pc", "sp", "dd", "cc"};
  for (const std::string_view unit : kUnits) {
    // A copy tries the unit, and the real cursor moves once both letters match. Half a match, such
    // as the "p" of "px", consumes nothing.
    MathCursor probe = cur;
    if (probe.peek() != static_cast<char32_t>(unit[0])) continue;
    probe.advance();
    if (probe.peek() != static_cast<char32_t>(unit[1])) continue;
    probe.advance();
    cur = probe;
    return;
  }
}

// Copies the text up to the "\end" of this environment and leaves the cursor behind it. `open`
// counts environments of the same name: for a matrix within a matrix, the inner "\end{matrix}"
// lowers it from 2 to 1 and is copied, and the outer one brings it to 0 and is left out. Nested
// environments are written out again with their "\begin" and "\end", because they are parsed later
// with the cell they stand in. Without a closing "\end" the rest of the text is the body.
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
      // The name is tested first, so that the end of some other environment does not lower the
      // count.
      if (arg == name && --open == 0) return body;
      body.append("\\end{").append(arg).append("}");
    } else if (word == "begin") {
      const std::string_view arg = read_tex_argument(cur);
      if (arg == name) ++open;
      body.append("\\begin{").append(arg).append("}");
    } else {
      // Puts back the backslash consumed above. A row separator comes through here one backslash
      // at a time and so reaches the row split intact.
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
  // A separator counts only where this holds; one inside braces or a nested environment belongs to
  // that part.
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
      // The callback is asked before the character is looked at here, so a separator it consumes
      // does not reach the brace and word handling. In "a{b&c}&d" it is not asked at the first
      // "&", where a brace is open, but it is at the second.
      const std::size_t used = at_top(i);
      if (used > 0) {
        i += used;
        continue;
      }
    }
    if (c == '{') {
      ++depth.braces;
    } else if (c == '}') {
      // An unmatched "}" leaves the count at 0; it is unsigned and would wrap below that, and the
      // rest of the body would then never be split.
      if (depth.braces > 0) --depth.braces;
    } else if (c == '\\') {
      std::size_t j = i + 1;
      while (j < text.size()) {
        const Utf8Step s = decode_utf8_at(text, j);
        if (!s.valid || !is_split_word_char(s.scalar)) break;
        j += s.length;
      }
      const std::string_view word = text.substr(i + 1, j - i - 1);
      // The environment depth changes at the word itself. The braces around the name that follows
      // are counted like others and cancel out.
      if (word == "begin") {
        ++depth.environments;
      } else if (word == "end") {
        if (depth.environments > 0) --depth.environments;
      }
      // Jumps past the whole word; a backslash without one moves the scan on by a single byte.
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
  // What follows the last separator; after a closing "\\" this is blank and no row.
  const std::string_view last = body.substr(std::min(row_start, body.size()));
  if (!trim_unicode_white_space(last).empty() || !ended) row_texts.push_back(last);

  std::vector<std::vector<MathNode>> rows;
  for (const std::string_view row : row_texts) {
    // Blank rows vanish, so an empty body gives no rows at all. A row of "&" alone is not blank
    // and gives two empty cells; each parses to an empty Row, which keeps its column's place.
    if (trim_unicode_white_space(row).empty()) continue;
    std::vector<std::string_view> cells;
    std::size_t cell_start = 0;
    scan_split(row, [&](std::size_t i) -> std::size_t {
      if (row[i] != '&') return 0;
      cells.push_back(row.substr(cell_start, i - cell_start));
      cell_start = i + 1;
      return 1;
    });
    // The text behind the last "&", or the whole row when there is none.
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

// The pair steers the layout too. "." on both sides draws nothing and sets the cells at their
// column's left; an absent open delimiter, as for "matrix", "array" and names not listed, also
// draws nothing but centres them. "cases" has a brace on the left and nothing on the right.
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

// A letter run in a mathematical alphabet: capitals from `upper`, small letters from
// `lower` and digits from `digit` (0 for none), except the letters that stand in the
// letterlike block; other characters as they are.
struct MathAlphabet {
  char32_t upper;
  char32_t lower;
  char32_t digit;
  // A letter's position here picks its symbol in exception_symbols, so both must have the same
  // length and order.
  std::string_view exception_letters;
  std::u32string_view exception_symbols;  // one a letter
};

// Letters and digits map by their distance from the first of their run: with kDoubleStruck "B" is
// 0x1D538 + 1 and "3" is 0x1D7D8 + 3. An exception overrides that sum: "N" stands third in
// "CHNPQRZ" and takes the third symbol, U+2115. Bytes of other characters, UTF-8 sequences
// included, are copied one by one and so stay whole.
std::string alphabet_letters(std::string_view arg, const MathAlphabet& alphabet) {
  std::string out;
  for (const char c : arg) {
    char32_t mapped = 0;
    if (c >= 'A' && c <= 'Z') {
      mapped = alphabet.upper + static_cast<char32_t>(c - 'A');
    } else if (c >= 'a' && c <= 'z') {
      mapped = alphabet.lower + static_cast<char32_t>(c - 'a');
    } else if (c >= '0' && c <= '9' && alphabet.digit != 0) {
      mapped = alphabet.digit + static_cast<char32_t>(c - '0');
    }
    const std::size_t exception = alphabet.exception_letters.find(c);
    if (exception != std::string_view::npos) mapped = alphabet.exception_symbols[exception];
    if (mapped != 0) {
      append_utf8(out, mapped);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string blackboard(std::string_view arg) {
  static constexpr MathAlphabet kDoubleStruck{0x1D538, 0x1D552, 0x1D7D8, "CHNPQRZ",
                                              U"\u2102\u210D\u2115\u2119\u211A\u211D\u2124"};
  return alphabet_letters(arg, kDoubleStruck);
}

std::string fraktur(std::string_view arg) {
  // The digit start of 0 leaves digits as they are.
  static constexpr MathAlphabet kFraktur{0x1D504, 0x1D51E, 0, "CHIRZ", U"\u212D\u210C\u2111\u211C\u2128"};
  return alphabet_letters(arg, kFraktur);
}

// The upright Greek of upgreek and its kin: "\upgamma" is γ, "\Upgamma" and "\upGamma" Γ.
const Command* upright_greek(std::string_view name, const std::unordered_map<std::string_view, Command>& table) {
  // At least two characters have to follow the prefix, as many as the shortest Greek names such as
  // "mu" have.
  if (name.size() < 4 || (!name.starts_with("up") && !name.starts_with("Up"))) return nullptr;
  std::string rest(name.substr(2));
  if (name[0] == 'U' && rest[0] >= 'a' && rest[0] <= 'z') rest[0] = static_cast<char>(rest[0] - 'a' + 'A');
  const auto found = table.find(rest);
  if (found == table.end() || found->second.kind != CommandKind::Symbol) return nullptr;
  const Utf8Step s = decode_utf8_at(found->second.text, 0);
  if (!s.valid || s.scalar < 0x0391 || s.scalar > 0x03FF) return nullptr;
  return &found->second;
}

// Maps by distance like alphabet_letters, with the exceptions in the two switches: "C" is 0x1D49C
// + 2, while "B" has a code point outside that run. For digits and other characters `mapped` stays
// 0 and the byte is copied.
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

// Scripts and roots hold exactly one child, which the layout reads as children[0] without a test;
// an empty argument still gives an empty Row to put there.
MathNode wrap(MathNode::Kind kind, MathNode child) {
  MathNode n;
  n.kind = kind;
  n.children.push_back(std::move(child));
  return n;
}

// The one-letter texts of the node's subtree in an alphabet, except below a node that has a
// face of its own (a text box, letters already mapped); the node is then marked as mapped.
// Each node is walked by the innermost mapping over it only, so nested ones stay linear.
void map_letters(MathNode& node, std::string (*letters)(std::string_view)) {
  // A node that already has a face keeps it, and its letters stay as they are.
  if (node.font != MathFont::Normal) return;
  std::vector<MathNode*> stack{&node};
  while (!stack.empty()) {
    MathNode* n = stack.back();
    stack.pop_back();
    if (n != &node && n->font != MathFont::Normal) continue;
    // One byte means one ASCII character. Function names such as "sin" are longer, "α" takes two
    // bytes, and letters mapped before take three or four, so none of these is changed; a one-byte
    // sign such as "|" comes back from `letters` as it was.
    if (n->kind == MathNode::Kind::Text && n->text.size() == 1) n->text = letters(n->text);
    for (MathNode& child : n->children) stack.push_back(&child);
    for (auto& row : n->rows) {
      for (MathNode& cell : row) stack.push_back(&cell);
    }
  }
  // The mark makes a mapping further out stop at this node. The layout treats Script like Normal
  // when it picks a face.
  node.font = MathFont::Script;
}

// An alphabet command's argument (double-struck, fraktur or script letters). Commands in
// the argument ("\mathbb{A\dots Z}") are set as they are; the letters written as letters
// take the alphabet.
Status parse_alphabet_argument(MathCursor& cur, std::uint64_t depth, CommandKind kind, std::vector<MathNode>& items) {
  std::string (*letters)(std::string_view) = kind == CommandKind::Blackboard ? blackboard
                                             : kind == CommandKind::Fraktur  ? fraktur
                                                                             : script_letters;
  const std::string_view arg = read_tex_argument(cur);
  // Without a command the argument becomes one text with its spaces kept, and no nested parse is
  // needed.
  if (arg.find('\\') == std::string_view::npos) {
    items.push_back(MathNode::make_text(letters(arg), MathFont::Script));
    return {};
  }
  LQ_ASSIGN_OR_RETURN(MathNode body, parse_tex_math(arg, depth + 1));
  // Mapping comes after parsing: by now "\dots" is its symbol, whereas mapping the raw argument
  // would alter the letters of the command's name.
  map_letters(body, letters);
  items.push_back(std::move(body));
  return {};
}

// The face a font command or switch gives the node: a mathematical alphabet maps its letters,
// another face is the node's own unless it has one.
void set_math_face(MathNode& node, MathFont font) {
  // An inner face wins over an outer one: "\mathbf{\mathrm{y}}" parses its argument to the single
  // text y in Roman, and the second test leaves it so.
  if (font == MathFont::Script) {
    map_letters(node, script_letters);
  } else if (node.font == MathFont::Normal) {
    node.font = font;
  }
}

// A font command's argument: as text, or as a formula when it holds commands or scripts,
// in the command's face.
Status parse_font_argument(MathCursor& cur, std::uint64_t depth, MathFont font, std::vector<MathNode>& items) {
  const std::string_view arg = read_tex_argument(cur);
  // Plain text stays in one piece, so "\operatorname{arg max}" keeps its space and has no item
  // gaps between its letters. A formula parse would drop the space and make an item of each
  // letter.
  if (arg.find_first_of("\\^_") == std::string_view::npos) {
    items.push_back(MathNode::make_text(std::string(arg), font));
    return {};
  }
  LQ_ASSIGN_OR_RETURN(MathNode body, parse_tex_math(arg, depth + 1));
  set_math_face(body, font);
  items.push_back(std::move(body));
  return {};
}

// An accent: its mark combines with the base's last character; a base of text alone in one
// face (a letter, a symbol command, a group of them) stays one text.
Status parse_accent(MathCursor& cur, std::uint64_t depth, std::string_view mark, std::vector<MathNode>& items) {
  LQ_ASSIGN_OR_RETURN(MathNode base, parse_tex_math(read_script_argument(cur), depth + 1));
  // "\bar{xy}" parses to a Row of two texts, which are joined to "xy" so that the mark has a
  // character to combine with. Texts of different faces are not joined, since a text node has one
  // face.
  if (base.kind == MathNode::Kind::Row && !base.children.empty()) {
    // A child without a face of its own is drawn in the Row's, so that is the face to compare.
    const auto face = [&](const MathNode& child) { return child.font != MathFont::Normal ? child.font : base.font; };
    const MathFont first = face(base.children.front());
    if (std::all_of(base.children.begin(), base.children.end(), [&](const MathNode& child) {
          return child.kind == MathNode::Kind::Text && face(child) == first;
        })) {
      std::string joined;
      for (const MathNode& child : base.children) joined += child.text;
      // The Row and its own face go away here; `first` has already taken that face into account.
      base = MathNode::make_text(std::move(joined), first);
    }
  }
  if (base.kind == MathNode::Kind::Text) {
    // A combining mark belongs to the character before it, so appending U+0304 to "xy" sets the
    // bar on the y.
    base.text.append(mark);
    items.push_back(std::move(base));
  } else {
    // A script, a fraction or a mixed Row has no last character to carry the mark, so the mark
    // follows the base as a text of its own.
    items.push_back(std::move(base));
    items.push_back(MathNode::make_text(std::string(mark)));
  }
  return {};
}

// A fraction, or a binomial as a column of two in parentheses.
Status parse_fraction(MathCursor& cur, std::uint64_t depth, CommandKind kind, std::vector<MathNode>& items) {
  // Both reads move the same cursor, so their order tells top from bottom. A missing argument is
  // empty and parses to an empty Row, which still gives the fraction the two children that the
  // layout indexes.
  const std::string_view top = read_tex_argument(cur);
  const std::string_view bottom = read_tex_argument(cur);
  LQ_ASSIGN_OR_RETURN(MathNode a, parse_tex_math(top, depth + 1));
  LQ_ASSIGN_OR_RETURN(MathNode b, parse_tex_math(bottom, depth + 1));
  MathNode n;
  if (kind == CommandKind::Fraction) {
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
  return {};
}

// A square root; the degree in brackets is skipped.
Status parse_root(MathCursor& cur, std::uint64_t depth, std::vector<MathNode>& items) {
  cur.skip_white();
  // The first "]" ends the degree, so "\sqrt[3]{x}" becomes the root of x. Without a "]" the rest
  // of the text is skipped and the radicand is empty.
  if (!cur.at_end() && cur.peek() == U'[') {
    while (!cur.at_end() && cur.peek() != U']') cur.advance();
    if (!cur.at_end()) cur.advance();
  }
  LQ_ASSIGN_OR_RETURN(MathNode body, parse_tex_math(read_tex_argument(cur), depth + 1));
  items.push_back(wrap(MathNode::Kind::Sqrt, std::move(body)));
  return {};
}

// An environment after "\begin": its rows and cells as a matrix with the environment's
// delimiters (an array's column spec skipped).
Status parse_environment(MathCursor& cur, std::uint64_t depth, std::vector<MathNode>& items) {
  const std::string name_text(read_tex_argument(cur));
  // The column spec, as in "{cc}", is consumed here; left in place it would be read as part of the
  // first cell.
  if (name_text == "array") read_tex_argument(cur);
  // A copy owned by this call, as the rows and cells are parsed from views into it.
  const std::string body = read_environment_body(cur, name_text);
  MathNode m;
  m.kind = MathNode::Kind::Matrix;
  // The level is added once here for all cells of the environment.
  LQ_ASSIGN_OR_RETURN(m.rows, parse_tex_matrix_rows(body, depth + 1));
  set_delimiters(m, name_text);
  items.push_back(std::move(m));
  return {};
}

// What a known command gives, by its kind: one row per kind.
Status parse_known_command(MathCursor& cur, std::uint64_t depth, const Command& command, std::vector<MathNode>& items,
                           std::vector<FaceSwitch>& switches) {
  // A handler reads its arguments from the cursor and appends to `items`. A case that breaks out
  // ends in success below. There is no default, so a compiler that checks enum switches can point
  // out a kind without a case.
  switch (command.kind) {
    case CommandKind::Symbol:
    case CommandKind::Literal: items.push_back(MathNode::make_text(std::string(command.text))); break;
    case CommandKind::Ignored: break;
    // Called to move the cursor; the text it returns is dropped.
    case CommandKind::IgnoredWithArgument: read_tex_argument(cur); break;
    case CommandKind::IgnoredWithDimension: skip_dimension(cur); break;
    case CommandKind::LeftRight:
      cur.skip_white();
      // "\left." stands for no delimiter, so the dot must not show. In "\left(" the parenthesis
      // stays in the input and becomes the next item.
      if (!cur.at_end() && cur.peek() == U'.') cur.advance();
      break;
    case CommandKind::TextBox: return parse_math_text_box(read_tex_argument(cur), depth, command.font, items);
    case CommandKind::Font: return parse_font_argument(cur, depth, command.font, items);
    // Nothing is set yet, since the items it applies to do not exist; apply_face_switches does
    // that at the group's end.
    case CommandKind::FontSwitch: switches.push_back({items.size(), command.font}); break;
    case CommandKind::Group: {
      LQ_ASSIGN_OR_RETURN(MathNode body, parse_tex_math(read_script_argument(cur), depth + 1));
      items.push_back(std::move(body));
      break;
    }
    case CommandKind::Blackboard:
    case CommandKind::Fraktur:
    case CommandKind::Script: return parse_alphabet_argument(cur, depth, command.kind, items);
    case CommandKind::Accent: return parse_accent(cur, depth, command.text, items);
    case CommandKind::Fraction:
    case CommandKind::Binomial: return parse_fraction(cur, depth, command.kind, items);
    case CommandKind::Root: return parse_root(cur, depth, items);
    case CommandKind::Begin: return parse_environment(cur, depth, items);
  }
  return {};
}

// The command after a backslash: a control symbol, a name the table knows, or the name as
// text.
Status parse_command(MathCursor& cur, std::uint64_t depth, std::vector<MathNode>& items,
                     std::vector<FaceSwitch>& switches) {
  // A backslash that ends the text gives an empty text instead of an error.
  if (cur.at_end()) {
    items.push_back(MathNode::make_text({}));
    return {};
  }
  if (!is_command_letter(cur.peek())) {
    const std::string_view c = cur.one_char();
    // The spacing symbols become one space, and so does "\\" where no matrix split has taken it as
    // a row end. "\!" adds nothing. Other symbols stand for their own character, as "\%" does for
    // "%".
    if (c == " " || c == "," || c == ":" || c == ";" || c == "\\") {
      items.push_back(MathNode::make_text(" "));
    } else if (c != "!") {
      items.push_back(MathNode::make_text(std::string(c)));
    }
    return {};
  }
  const std::string_view name = cur.letters();
  // The names in the table are 2 ("pi") to 18 ("Longleftrightarrow") bytes long, so others are
  // written as text without a lookup. A longer name added to the table needs the upper bound
  // raised with it.
  if (name.size() < 2 || name.size() > 18) {
    items.push_back(MathNode::make_text(std::string(name)));
    return {};
  }
  const auto& table = command_table();
  const auto found = table.find(name);
  const Command* known = found != table.end() ? &found->second : upright_greek(name, table);
  if (known == nullptr) {
    // An unknown name stays one text, so "\foo" shows as "foo".
    items.push_back(MathNode::make_text(std::string(name)));
    return {};
  }
  return parse_known_command(cur, depth, *known, items, switches);
}

// Each switch's face on the items from its place to the next switch or the group's end.
void apply_face_switches(std::vector<MathNode>& items, const std::vector<FaceSwitch>& switches) {
  // For "a \bf b c \it d" the items are a, b, c, d and the switches stand at 1 (Bold) and 3
  // (Italic): a stays Normal, b and c become Bold and d Italic. A switch at the end of the group
  // has no items to set, and an item with a face of its own keeps it.
  for (std::size_t k = 0; k < switches.size(); ++k) {
    const std::size_t end = k + 1 < switches.size() ? switches[k + 1].from : items.size();
    for (std::size_t i = switches[k].from; i < end; ++i) set_math_face(items[i], switches[k].font);
  }
}

}  // namespace

// Takes the name without its backslash and answers for symbols alone: "alpha" gives α, while
// "sin", "frac" and unknown names give nothing. The view points at a literal of the table and so
// stays valid.
std::optional<std::string_view> math_internal::math_symbol_text(std::string_view name) {
  const auto& table = command_table();
  const auto found = table.find(name);
  if (found == table.end() || found->second.kind != CommandKind::Symbol) return std::nullopt;
  return found->second.text;
}

namespace {

// The generalized fractions of plain TeX, written between their two parts in a group
// ("{n \\choose k}"), and the delimiters each sets its column of two in (none: a fraction
// for \\over, a bare column for \\atop).
struct InfixFraction {
  std::string_view name;
  // Absent for "over" as well as "atop"; infix_node tells the two apart by name.
  std::optional<char32_t> open;
  char32_t close;
};
const InfixFraction kInfixFractions[] = {{"over", std::nullopt, U'.'},
                                         {"atop", std::nullopt, U'.'},
                                         {"choose", U'(', U')'},
                                         {"brack", U'[', U']'},
                                         {"brace", U'{', U'}'}};

// The name must match as a whole. "\overline" arrives here complete and so is not taken for
// "\over".
const InfixFraction* infix_fraction(std::string_view name) {
  for (const InfixFraction& f : kInfixFractions) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// A single item stands for itself, so "{x}" is the text x without a Row around it, and tests for a
// Text, as in parse_accent, see through such braces. No items give an empty Row.
MathNode math_row(std::vector<MathNode> items) {
  if (items.size() == 1) return std::move(items.front());
  MathNode row;
  row.kind = MathNode::Kind::Row;
  row.children = std::move(items);
  return row;
}

// The group's items parted at its generalized fraction: what stands before it over what
// stands after it.
MathNode infix_node(const InfixFraction& infix, std::vector<MathNode> items, std::size_t at) {
  // The tail is moved out first, and resize then drops the emptied items left behind. For "a+b
  // \over c" the items are a, +, b, c and `at` is 3, so the top is a Row of three and the bottom
  // the text c. Either part may be empty.
  std::vector<MathNode> bottom(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(at)),
                               std::make_move_iterator(items.end()));
  items.resize(at);
  MathNode n;
  if (infix.name == "over") {
    n.kind = MathNode::Kind::Fraction;
    n.children.push_back(math_row(std::move(items)));
    n.children.push_back(math_row(std::move(bottom)));
    return n;
  }
  n.kind = MathNode::Kind::Matrix;
  n.rows.resize(2);
  n.rows[0].push_back(math_row(std::move(items)));
  n.rows[1].push_back(math_row(std::move(bottom)));
  n.open = infix.open;
  n.close = infix.close;
  return n;
}

}  // namespace

Result<MathNode> parse_tex_math(std::string_view text, std::uint64_t depth) {
  // Levels 0 to 256 pass and a call at 257 fails. The check comes before any work and so bounds
  // the recursion through groups, arguments and matrix cells.
  if (depth > kMaxMathDepth) return ConvertError::limit("math recursion depth limit exceeded");
  MathCursor cur(text);
  std::vector<MathNode> items;
  std::vector<FaceSwitch> switches;
  // The group's first generalized fraction and where it stands among the items (TeX takes
  // no second one in a group).
  const InfixFraction* infix = nullptr;
  std::size_t infix_at = 0;
  while (!cur.at_end()) {
    const char32_t c = cur.peek();
    // White space between items is dropped; commands such as "\quad" or "\," bring a space in as
    // text.
    if (is_unicode_white_space(c)) {
      cur.advance();
    } else if (c == U'\\') {
      cur.advance();
      // A copy looks ahead for an infix name. If it finds something else, the real cursor still
      // stands right behind the backslash, where parse_command expects it.
      MathCursor probe = cur;
      const InfixFraction* found = infix_fraction(probe.letters());
      if (found != nullptr) {
        cur = probe;
        // A second infix command is consumed without effect: "a \over b \over c" gives a over a
        // Row of b and c.
        if (infix == nullptr) {
          infix = found;
          infix_at = items.size();
        }
        continue;
      }
      LQ_TRY(parse_command(cur, depth, items, switches));
    } else if (c == U'{') {
      // The nested call has its own lists of items and switches and its own infix place, so a font
      // switch or "\over" inside the braces ends with them. The outer list gets a single item.
      LQ_ASSIGN_OR_RETURN(MathNode group, parse_tex_math(read_tex_argument(cur), depth + 1));
      items.push_back(std::move(group));
    } else if (c == U'}') {
      // The "}" of a matched pair is consumed with its group, so one met here has no partner and
      // is skipped.
      cur.advance();
    } else if (c == U'^' || c == U'_') {
      cur.advance();
      LQ_ASSIGN_OR_RETURN(MathNode arg, parse_tex_math(read_script_argument(cur), depth + 1));
      // A script is an item beside its base and not a child of it: "x_i^2" gives x, a Subscript
      // and a Superscript, which the layout sets one after another.
      items.push_back(wrap(c == U'^' ? MathNode::Kind::Superscript : MathNode::Kind::Subscript, std::move(arg)));
    } else {
      items.push_back(MathNode::make_text(std::string(cur.one_char())));
    }
  }
  // The switches hold indices into the undivided list, so faces are set before infix_node takes it
  // apart. A switch before "\over" therefore reaches into the lower part too, unless another one
  // follows it.
  apply_face_switches(items, switches);
  if (infix != nullptr) return infix_node(*infix, std::move(items), infix_at);
  return math_row(std::move(items));
}

}  // namespace lq
