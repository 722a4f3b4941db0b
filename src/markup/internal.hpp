// Private helpers of the markup readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text_scan.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "markup/markup_text.hpp"

namespace lq::markup {

// The character that ends just before byte `at` (a UTF-8 text), or nothing at the start.
inline bool previous_is_white_space(std::string_view text, std::size_t at) {
  if (at == 0) return false;
  std::size_t start = at - 1;
  while (start > 0 && at - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const Utf8Step step = decode_utf8_at(text, start);
  return step.valid && is_unicode_white_space(step.scalar);
}

inline bool next_is_white_space(std::string_view text, std::size_t at) {
  if (at >= text.size()) return false;
  const Utf8Step step = decode_utf8_at(text, at);
  return step.valid && is_unicode_white_space(step.scalar);
}

// The lines joined by one space.
template <class Range>
std::string join_with_spaces(const Range& pieces) {
  std::string out;
  bool first = true;
  for (const auto& piece : pieces) {
    if (!first) out.push_back(' ');
    out.append(piece);
    first = false;
  }
  return out;
}

// One or more ASCII digits and nothing else.
inline bool is_ascii_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The body of a delimited block that opens at line `open`: the lines up to the closing one
// (a line that, trimmed, starts with `fence` and is at least `min_length` bytes long) joined
// with line feeds, and the line after the close. An unclosed block runs to the end.
struct DelimitedBody {
  std::string text;
  std::size_t next = 0;
};
inline DelimitedBody delimited_body(const std::vector<std::string_view>& lines, std::size_t open,
                                    std::string_view fence, std::size_t min_length) {
  DelimitedBody body;
  std::size_t j = open + 1;
  for (; j < lines.size(); ++j) {
    const std::string_view t = trim_unicode_white_space(lines[j]);
    if (t.size() >= min_length && t.starts_with(fence)) break;
    if (j > open + 1) body.text.push_back('\n');
    body.text.append(lines[j]);
  }
  body.next = j < lines.size() ? j + 1 : lines.size();
  return body;
}

// ---- styled inline text ----------------------------------------------------------------
//
// The inline passes of the reST, AsciiDoc and Org readers write either plain text (a
// std::string) or StyledText, which keeps beside every byte the style it was written in, so
// one pass serves both and the styled text's characters are exactly the plain ones.

// The colour of linked text.
inline constexpr std::string_view kLinkColor = "#1d4ed8";

enum StyleFlag : std::uint8_t { kItalic = 1, kBold = 2, kMonospace = 4, kLinked = 8 };

class StyledText {
 public:
  void reserve(std::size_t n) {
    text_.reserve(n);
    style_.reserve(n);
  }
  void append(std::string_view s) {
    text_.append(s);
    style_.insert(style_.end(), s.size(), flags_);
  }
  void push_back(char c) {
    text_.push_back(c);
    style_.push_back(flags_);
  }
  std::size_t size() const { return text_.size(); }
  void resize(std::size_t n) {
    text_.resize(n);
    style_.resize(n, flags_);
  }
  std::string_view view() const { return text_; }
  std::uint8_t flags() const { return flags_; }
  void set_flags(std::uint8_t flags) { flags_ = flags; }

  // The text as runs: italic, bold, monospace and the link colour where written so, every
  // field unset elsewhere.
  std::vector<StyledRun> runs() const;

 private:
  std::string text_;
  std::vector<std::uint8_t> style_;
  std::uint8_t flags_ = 0;
};

inline std::string_view text_view(const std::string& out) { return out; }
// The style being written (plain text has none to keep).
inline std::uint8_t style_flags(const std::string&) { return 0; }
inline std::uint8_t style_flags(const StyledText& out) { return out.flags(); }
inline void set_style_flags(std::string&, std::uint8_t) {}
inline void set_style_flags(StyledText& out, std::uint8_t flags) { out.set_flags(flags); }
inline std::string_view text_view(const StyledText& out) { return out.view(); }

// Writes what `write` appends with `flag` added to the current style (plain text ignores it).
template <class Write>
void with_style(std::string& out, std::uint8_t, Write write) {
  write(out);
}
template <class Write>
void with_style(StyledText& out, std::uint8_t flag, Write write) {
  const std::uint8_t before = out.flags();
  out.set_flags(before | flag);
  write(out);
  out.set_flags(before);
}

// ---- Markdown links ----------------------------------------------------------------------

// The tail of an inline link whose "(" stands at `open`: Link with the offset past its ")"
// when a destination and an optional title fit (the common Markdown grammar's forms),
// None when they do not (the brackets are text), Unknown when `budget` (bytes read, shared
// by the tails of one text) ran out first.
struct LinkTail {
  enum class Kind : std::uint8_t { Link, None, Unknown };
  Kind kind = Kind::None;
  std::size_t end = 0;
};
LinkTail read_link_tail(std::string_view text, std::size_t open, std::size_t& budget);

// The backtick runs of a text in order, each with the index of the next run of its length
// after it (the run that closes the code span it opens) or kNoRun, found once from the end.
struct BacktickRun {
  std::size_t start = 0;
  std::size_t length = 0;
};
inline constexpr std::size_t kNoRun = static_cast<std::size_t>(-1);
struct BacktickRuns {
  std::vector<BacktickRun> runs;
  std::vector<std::size_t> close;
  std::unordered_map<std::size_t, std::size_t> at;  // a run's start -> its index
};
BacktickRuns index_backtick_runs(std::string_view text);

// The offset past the raw HTML (a tag, comment, instruction or declaration) that opens with
// the "<" at `at`, or npos when none does.
std::size_t html_tag_end(std::string_view text, std::size_t at);

// Normalized label -> destination, the later definition of a label winning.
using ReferenceDefinitions = std::unordered_map<std::string, std::string>;

// Appends `unit` (consecutive lines, outside fences, with no blank line and no definition)
// with its full, collapsed and shortcut reference links and images whose label is defined
// written as inline ones: "![text](<source>)" for an image, "[text]()" for a link (whose
// destination is never drawn); everything else as written. False (the
// output cut short) when the output would grow past `cap` bytes.
bool write_reference_links(std::string_view unit, const ReferenceDefinitions& definitions, std::uint64_t cap,
                           std::string& out);

// ---- Markdown display formulas -------------------------------------------------------

// A display formula in a text: its first delimiter byte, the offset past its last, and the
// source the math parser reads (the body between the delimiters, or an alignment
// environment whole, "\begin{align}" to "\end{align}", whose rows the parser reads).
struct DisplayMathSpan {
  std::size_t open = 0;
  std::size_t end = 0;
  std::string_view source;
};

// Finds display formulas in one text: "$$...$$" when `dollars`, "\[...\]" when
// `backslash_brackets` (R Markdown and Quarto), and always the math environments
// (equation, align, gather, multline, eqnarray and their starred forms). Queries should move
// forward: each closer is looked for once. The text must outlive the finder.
class DisplayMathFinder {
 public:
  DisplayMathFinder(std::string_view text, bool dollars, bool backslash_brackets);
  // The formula that opens exactly at `open` and closes in the text.
  std::optional<DisplayMathSpan> at(std::size_t open);
  // The first formula that opens at or after `from` and closes in the text.
  std::optional<DisplayMathSpan> next(std::size_t from);

 private:
  std::string_view text_;
  bool dollars_;
  bool backslash_brackets_;
  NextPair dollar_;
  NextPair open_bracket_;
  NextPair close_bracket_;
  NextPair begin_;
  std::vector<NextPair> closers_;
};

}  // namespace lq::markup
