// Text measuring and line breaking for the block renderer. Widths are estimates from two
// character classes (narrow, and wide CJK at 1.8 narrow advances); no font is loaded.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "document/html/document_blocks.hpp"
#include "document/html/internal.hpp"
#include "text_utf8.hpp"

namespace lq {
namespace {

// Estimates text widths and breaks text into lines along two separate paths. The plain path takes
// one narrow advance for the whole text: wrap_text cuts it into tokens and packs them greedily,
// and fit_text shortens it to a single line. The styled path, RichLineBuilder, derives each
// advance from the run's size and weight. It keeps one unfinished word, one pending space and one
// unfinished line between calls, so finish_lines has to come last to bring out what is still held.
constexpr double kWideFactor = 1.8;
constexpr double kStyledWideFactor = 0.99;
constexpr double kStyledNarrowFactor = 0.55;
constexpr double kStyledBoldFactor = 1.05;
constexpr double kMinStyledSize = 1;
constexpr double kMaxStyledSize = 512;
constexpr std::string_view kEllipsis = "\u2026";

double plain_advance(char32_t c, double advance) { return is_wide_char(c) ? kWideFactor * advance : advance; }

// The scalar values of a text with their byte offsets; ill-formed bytes read as U+FFFD.
struct CharAt {
  char32_t c;
  std::size_t pos;
  std::size_t len;
};

std::vector<CharAt> decode_all(std::string_view text) {
  std::vector<CharAt> out;
  // The byte count is an upper bound for the number of characters, so the vector does not grow in
  // the loop.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step s = decode_utf8_at(text, i);
    out.push_back({s.valid ? s.scalar : char32_t{0xFFFD}, i, s.length});
    i += s.length;
  }
  return out;
}

// One token of a piece: its bytes and measured width, and whether it begins and ends with a
// wide character (which decides whether a space joins it to its neighbours).
struct Token {
  std::string_view text;
  double width = 0;
  bool first_wide = false;
  bool last_wide = false;
};

// Narrow characters gather into words, while a wide character forms its own token together with
// the closing punctuation after it, so no line can break between them. With advance 10, "ab 中。cd"
// gives "ab" (20), "中。" (36) and "cd" (20).
void tokenize_piece(std::string_view piece, double advance, std::vector<Token>& tokens) {
  const std::vector<CharAt> chars = decode_all(piece);
  std::size_t word_start = 0;
  std::size_t word_end = 0;
  double word_width = 0;
  bool in_word = false;
  // A word never holds a wide character, so it neither begins nor ends with one.
  auto end_word = [&] {
    if (in_word) tokens.push_back({piece.substr(word_start, word_end - word_start), word_width, false, false});
    in_word = false;
    word_width = 0;
  };
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const CharAt& ch = chars[i];
    if (is_unicode_white_space(ch.c)) {
      end_word();
      continue;
    }
    if (is_wide_char(ch.c)) {
      end_word();
      std::size_t end = ch.pos + ch.len;
      double width = kWideFactor * advance;
      while (i + 1 < chars.size() && is_closing_punctuation(chars[i + 1].c)) {
        ++i;
        width += plain_advance(chars[i].c, advance);
        end = chars[i].pos + chars[i].len;
      }
      // Read from the last character taken in, because U+2026 is closing punctuation but not wide:
      // "中…" begins wide and ends narrow.
      const bool last_wide = is_wide_char(chars[i].c);
      tokens.push_back({piece.substr(ch.pos, end - ch.pos), width, true, last_wide});
      continue;
    }
    if (!in_word) {
      in_word = true;
      word_start = ch.pos;
    }
    word_end = ch.pos + ch.len;
    word_width += advance;
  }
  end_word();
}

// The text is not compared. An unset size differs from a set one, even where the set value equals
// the default size.
bool style_fields_equal(const StyledRun& a, const StyledRun& b) {
  if (a.font_size.has_value() != b.font_size.has_value()) return false;
  if (a.font_size && !(*a.font_size == *b.font_size)) return false;
  return a.font_family == b.font_family && a.fill == b.fill && a.bold == b.bold && a.italic == b.italic;
}

// Copies the same five fields that style_fields_equal compares and leaves the text empty. A new
// style field has to go into both, or runs would merge wrongly or lose it.
StyledRun style_of(const StyledRun& run) {
  StyledRun s;
  s.font_size = run.font_size;
  s.font_family = run.font_family;
  s.fill = run.fill;
  s.bold = run.bold;
  s.italic = run.italic;
  return s;
}

}  // namespace

bool is_wide_char(char32_t c) {
  return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3040 && c <= 0x309F) || (c >= 0x30A0 && c <= 0x30FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool is_closing_punctuation(char32_t c) {
  static constexpr char32_t kClosing[] = {0x2026, 0x3001, 0x3002, 0x300D, 0x300F, 0x30FB, 0xFF01, 0xFF09,
                                          0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D};
  return std::find(std::begin(kClosing), std::end(kClosing), c) != std::end(kClosing);
}

std::vector<std::string> wrap_text(std::string_view text, double max_width, double advance) {
  std::vector<std::string> lines;
  std::vector<Token> tokens;
  std::size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop; start equal to size is still a
  // valid, empty piece.
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view piece = trim_unicode_white_space(text.substr(start, nl - start));
    start = nl + 1;
    if (piece.empty()) continue;

    tokens.clear();
    tokenize_piece(piece, advance, tokens);
    std::string line;
    double width = 0;
    bool line_last_wide = false;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
      const Token& tok = tokens[t];
      // The first token is placed without a width test, so a token wider than max_width overflows
      // its line instead of being split.
      if (t == 0) {
        line.assign(tok.text);
        width = tok.width;
        line_last_wide = tok.last_wide;
        continue;
      }
      // Only two narrow edges get a space, so white space beside a wide character disappears. With
      // advance 10 and max_width 50, "ab cd ef" fills the first line with 20 + 10 + 20 = 50, and
      // "ef" starts the next.
      const bool space_due = !line_last_wide && !tok.first_wide;
      const double space = space_due ? advance : 0;
      if (width + space + tok.width <= max_width) {
        if (space_due) line.push_back(' ');
        line.append(tok.text);
        width += space + tok.width;
      } else {
        lines.push_back(std::move(line));
        line.assign(tok.text);
        width = tok.width;
      }
      line_last_wide = tok.last_wide;
    }
    if (!line.empty()) lines.push_back(std::move(line));
  }
  // Empty or blank input comes back unchanged as one line, so callers get at least one entry.
  if (lines.empty()) lines.emplace_back(text);
  return lines;
}

std::string fit_text(std::string_view text, double max_width, double advance) {
  const std::vector<CharAt> chars = decode_all(text);
  double total = 0;
  for (const CharAt& ch : chars) total += plain_advance(ch.c, advance);
  if (text.empty() ? max_width >= 0 : total <= max_width) return std::string(text);

  // Keeps one narrow advance free for the ellipsis. With advance 10 and max_width 45, "abcdef"
  // (60) leaves room for 35, which keeps "abc" and gives "abc…". When nothing fits, the ellipsis
  // stands alone.
  const double room = std::max(max_width - advance, 0.0);
  double used = 0;
  std::size_t keep = 0;
  for (const CharAt& ch : chars) {
    const double next = used + plain_advance(ch.c, advance);
    if (next > room) break;
    used = next;
    keep = ch.pos + ch.len;
  }
  std::string out(text.substr(0, keep));
  out.append(kEllipsis);
  return out;
}

bool same_style(const StyledRun& a, const StyledRun& b) { return style_fields_equal(a, b); }

double styled_advance(char32_t c, const StyledRun& style, double default_size) {
  // The clamp covers the default size too. At size 10 a narrow character takes 5.5, a wide one 9.9
  // and a bold narrow one 5.775.
  const double size = std::clamp(style.font_size.value_or(default_size), kMinStyledSize, kMaxStyledSize);
  double w = size * (is_wide_char(c) ? kStyledWideFactor : kStyledNarrowFactor);
  if (style.bold.value_or(false)) w *= kStyledBoldFactor;
  return w;
}

// Extends the last run when the style matches, so text added one character at a time still ends up
// as one run per stretch of equal style.
void append_styled_text(std::vector<StyledRun>& runs, std::string_view text, const StyledRun& style) {
  if (!runs.empty() && style_fields_equal(runs.back(), style)) {
    runs.back().text.append(text);
    return;
  }
  StyledRun run = style_of(style);
  run.text.assign(text);
  runs.push_back(std::move(run));
}

// The word buffer outlives the call, so a word whose letters come from several runs is still
// measured and moved as one unit.
void RichLineBuilder::push_run(const StyledRun& run) {
  const std::string_view text = run.text;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step s = decode_utf8_at(text, i);
    const char32_t c = s.valid ? s.scalar : char32_t{0xFFFD};
    const std::string_view bytes = text.substr(i, s.length);
    i += s.length;
    if (c == U'\n') {
      flush_word();
      // Ends only a line that has content, so repeated newlines produce no empty lines.
      if (!line_.empty()) finish_line();
      pending_space_.reset();
    } else if (is_unicode_white_space(c)) {
      flush_word();
      // The flush must come first, since it uses up the space that stood before the word. A run of
      // white space collapses to one space in the style of its last character, and leading white
      // space is dropped.
      if (!line_.empty()) pending_space_ = style_of(run);
    } else if (is_wide_char(c)) {
      // Flushing on both sides makes each wide character a word of its own, which allows a line
      // break before and after it.
      flush_word();
      push_word_char(bytes, c, run);
      flush_word();
    } else {
      push_word_char(bytes, c, run);
    }
  }
}

void RichLineBuilder::push_word_char(std::string_view bytes, char32_t c, const StyledRun& style) {
  append_styled_text(word_, bytes, style);
  word_width_ += styled_advance(c, style, default_size_);
}

double RichLineBuilder::measure(const StyledRun& run) const {
  double w = 0;
  for (std::size_t i = 0; i < run.text.size();) {
    const Utf8Step s = decode_utf8_at(run.text, i);
    w += styled_advance(s.valid ? s.scalar : char32_t{0xFFFD}, run, default_size_);
    i += s.length;
  }
  return w;
}

void RichLineBuilder::finish_line() {
  lines_.push_back(std::move(line_));
  line_.clear();
  line_width_ = 0;
}

void RichLineBuilder::flush_word() {
  if (word_.empty()) return;
  std::vector<StyledRun> word = std::move(word_);
  const double word_width = word_width_;
  word_.clear();
  word_width_ = 0;
  std::optional<StyledRun> space = std::move(pending_space_);
  pending_space_.reset();
  const double space_width = space ? styled_advance(U' ', *space, default_size_) : 0;

  if (!line_.empty()) {
    // A word made only of closing punctuation stays on the current line even past the limit. With
    // max_width_ 100 and 95 used, a "。" at size 10 is still appended, reaching 104.9.
    bool has_breakable = false;
    for (const StyledRun& r : word) {
      for (std::size_t i = 0; i < r.text.size() && !has_breakable;) {
        const Utf8Step s = decode_utf8_at(r.text, i);
        if (!is_closing_punctuation(s.valid ? s.scalar : char32_t{0xFFFD})) has_breakable = true;
        i += s.length;
      }
    }
    // When the line breaks here, the pending space is written to neither line.
    if (line_width_ + space_width + word_width > max_width_ && has_breakable) {
      finish_line();
    } else if (space) {
      append_styled_text(line_, " ", *space);
      line_width_ += space_width;
    }
  }

  if (word_width <= max_width_) {
    for (const StyledRun& r : word) {
      append_styled_text(line_, r.text, r);
      line_width_ += measure(r);
    }
    return;
  }
  // Wider than a whole line: break by character, never before closing punctuation.
  for (const StyledRun& r : word) {
    for (std::size_t i = 0; i < r.text.size();) {
      const Utf8Step s = decode_utf8_at(r.text, i);
      const char32_t c = s.valid ? s.scalar : char32_t{0xFFFD};
      const double a = styled_advance(c, r, default_size_);
      // The empty-line test puts at least one character on each line, even one wider than
      // max_width_. With max_width_ 20 and size 10, "abcde" splits into "abc" (16.5) and "de".
      if (!line_.empty() && line_width_ + a > max_width_ && !is_closing_punctuation(c)) finish_line();
      append_styled_text(line_, std::string_view(r.text).substr(i, s.length), r);
      line_width_ += a;
      i += s.length;
    }
  }
}

// Places the word still held; a trailing space is never written because no word follows it. The
// lines are moved out, so call this once, after the last push_run.
std::vector<std::vector<StyledRun>> RichLineBuilder::finish_lines() {
  flush_word();
  if (!line_.empty()) finish_line();
  return std::move(lines_);
}

}  // namespace lq
