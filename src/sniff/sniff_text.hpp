// Small text views of a file head shared by the content sniffers. Sniffers are pure
// questions on at most 4096 bytes; none of these functions fails.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/ascii.hpp"

namespace lq {

using HeadBytes = std::span<const std::uint8_t>;

inline std::string_view head_view(HeadBytes head) { return {reinterpret_cast<const char*>(head.data()), head.size()}; }

// The head decoded as UTF-8 with each ill-formed sequence replaced by U+FFFD.
std::string head_text(HeadBytes head);

// head_text(head) with its ASCII letters lower-cased.
std::string head_lower_text(HeadBytes head);

// The texts that sniffers derive from a head, made once while format detection asks its
// sniffers about that head. While an instance lives, head_text and head_lower_text called
// on this thread with exactly these bytes (the same address and length) copy the texts
// made here instead of decoding again; any other bytes (a prefix of the head, another
// buffer) are decoded as usual. Instances nest: the innermost one answers. The head must
// stay alive and unchanged while the instance lives; the instance must be destroyed on the
// thread that made it, innermost first (a local variable does both).
class ScopedHeadTexts {
 public:
  explicit ScopedHeadTexts(HeadBytes head);
  ~ScopedHeadTexts();
  ScopedHeadTexts(const ScopedHeadTexts&) = delete;
  ScopedHeadTexts& operator=(const ScopedHeadTexts&) = delete;

  // The texts for `head` when it is the head of the innermost instance on this thread.
  static const ScopedHeadTexts* find(HeadBytes head);

  const std::string& text() const { return text_; }
  const std::string& lower_text() const { return lower_text_; }

 private:
  HeadBytes head_;
  std::string text_;
  std::string lower_text_;
  const ScopedHeadTexts* outer_;
};

// The text after any number of leading U+FEFF characters and then leading Unicode white
// space.
std::string_view skip_bom_and_white_space(std::string_view text);

// Whether the text, after its byte-order marks and leading white space, begins with '<':
// markup (XML, HTML, SVG). The sniffers of languages whose files never begin that way use it
// to leave markup alone, since their keyword tests also match words of ordinary markup
// (an SVG transform="translate(…)", an HTML <body> line).
inline bool begins_like_markup(std::string_view text) { return skip_bom_and_white_space(text).starts_with('<'); }

// The text after leading ASCII white space (tab, line feed, vertical tab, form feed,
// carriage return, space).
std::string_view skip_ascii_white_space(std::string_view text);

inline bool contains(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}

// Whether some line of the text, after its leading white space, opens with a statement of
// a general-purpose programming language: declarations and imports of JavaScript and
// TypeScript, Python, C and C++, Go, Perl and Tcl ("const ", "def ", "#include", "func ",
// "my ", "proc ", ...). The sniffers of small languages whose keywords or calls also occur
// in such source (OpenSCAD's translate(, GraphQL's type and interface, an EnergyPlus class
// name in an import list) use it to leave program source alone; none of those languages
// opens a line this way. Lines inside block comments are not told apart.
bool has_program_source_line(std::string_view text);
// The same for lines that start at the margin only: documents whose code samples are
// indented (reStructuredText literal blocks) keep them.
bool has_unindented_program_line(std::string_view text);

}  // namespace lq
