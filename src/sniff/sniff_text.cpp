#include "sniff_text.hpp"

#include <array>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"

namespace lq {

namespace {

thread_local const ScopedHeadTexts* innermost_head_texts = nullptr;

}  // namespace

ScopedHeadTexts::ScopedHeadTexts(HeadBytes head)
    : head_(head), text_(utf8_lossy(head_view(head))), lower_text_(ascii_lower(text_)), outer_(innermost_head_texts) {
  innermost_head_texts = this;
}

ScopedHeadTexts::~ScopedHeadTexts() { innermost_head_texts = outer_; }

const ScopedHeadTexts* ScopedHeadTexts::find(HeadBytes head) {
  const ScopedHeadTexts* texts = innermost_head_texts;
  if (texts && texts->head_.data() == head.data() && texts->head_.size() == head.size()) return texts;
  return nullptr;
}

std::string head_text(HeadBytes head) {
  if (const ScopedHeadTexts* texts = ScopedHeadTexts::find(head)) return texts->text();
  return utf8_lossy(head_view(head));
}

std::string head_lower_text(HeadBytes head) {
  if (const ScopedHeadTexts* texts = ScopedHeadTexts::find(head)) return texts->lower_text();
  return ascii_lower(utf8_lossy(head_view(head)));
}

std::string_view skip_bom_and_white_space(std::string_view text) {
  while (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty()) {
    Utf8Step step = decode_utf8_at(text, 0);
    if (!step.valid || !is_unicode_white_space(step.scalar)) break;
    text.remove_prefix(step.length);
  }
  return text;
}

std::string_view skip_ascii_white_space(std::string_view text) { return trim_start_if(text, is_c_white_space); }

namespace {

// Line openings of program source. A word is followed by its blank, so that names which
// merely begin the same way ("variables", "constant") do not count.
constexpr std::string_view kProgramOpeners[] = {
    // JavaScript and TypeScript
    "var ",
    "let ",
    "const ",
    "import ",
    "export ",
    "return ",
    "return;",
    "async ",
    "await ",
    "declare ",
    "require(",
    "module.exports",
    "exports.",
    "'use strict'",
    "\"use strict\"",
    "this.",
    "console.",
    // Python
    "def ",
    "class ",
    "from ",
    "elif ",
    "except",
    "lambda ",
    "self.",
    "print(",
    "@property",
    // C and C++
    "#include",
    "#define",
    "#if",
    "#pragma",
    "#undef",
    "typedef ",
    "struct ",
    "static ",
    "extern ",
    "void ",
    "template<",
    "template <",
    "using ",
    // Go
    "package ",
    "func ",
    // Perl
    "use strict",
    "use warnings",
    "my ",
    "our ",
    "sub ",
    // Tcl and shells
    "proc ",
    "#!",
};

// The first bytes of the openers: a line that begins with none of them opens no statement.
constexpr std::array<bool, 256> kOpenerStarts = [] {
  std::array<bool, 256> starts{};
  for (std::string_view opener : kProgramOpeners) starts[static_cast<unsigned char>(opener.front())] = true;
  return starts;
}();

bool opens_program_line(std::string_view line) {
  const std::string_view t = skip_unicode_white_space(line);
  if (t.empty() || !kOpenerStarts[static_cast<unsigned char>(t.front())]) return false;
  // OpenSCAD's let takes its bindings in parentheses: "let (r = 5) circle(r);".
  if (t.starts_with("let (")) return false;
  for (std::string_view opener : kProgramOpeners) {
    if (t.starts_with(opener)) return true;
  }
  return false;
}

}  // namespace

bool has_program_source_line(std::string_view text) { return any_line(text, opens_program_line); }

bool has_unindented_program_line(std::string_view text) {
  return any_line(text, [](std::string_view line) {
    return !line.empty() && !is_unicode_white_space(static_cast<unsigned char>(line.front())) &&
           opens_program_line(line);
  });
}

}  // namespace lq
